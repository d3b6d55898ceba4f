// kelvora-bench encode [--rows N] [--repeat N] [--only numbers|categories|text|vector] [--no-peer]
//                      [--no-window] [--probe]
// Builds the encoding of a generated table (default 200 000 rows) of 20 fields: twelve numbers
// (half read from texts with decimal commas, a few missing) with impute + standardize, five
// categories with impute + one-hot, a free-text column with a 50-word bag of words, a vector
// column of 16 numbers, and a class to predict. Times the build as the worker runs it (split,
// fitting, applying, assembly). The peer is scikit-learn's ColumnTransformer with the same steps
// (bench/encode_peer.py, one thread), fitted on 70 % of the rows and applied to all, on the same
// table written to a temporary CSV file that pandas reads outside the timing. The last line is
//   encode: <rows> rows, <fields> fields in <s> s (scikit-learn <s> s, ratio <r>), peak memory <MiB> MiB
// where the times are the best of the repeats and the peak is this process's resident
// high-water mark (the table included). Before it, unless --no-window, the same encoding is
// applied in the real main window, offscreen, by its button, while a 1 ms timer on the
// interface thread records the longest gap between its firings (what a learner feels as a
// frozen window), from the click until the result has been shown for half a second:
//   window: applying in the real window, longest interface gap <ms> ms (worst of <n>)
// --probe names every event after which the interface stood still for more than 50 ms.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/window_program.h"
#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "bench/encode_case.h"
#include "bench/event_probe.h"
#include "bench/gap_timer.h"
#include "engine/rng.h"
#include "interface/data/column_profile.h"
#include "interface/data/dataset_record.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "src/command_bridge.h"

#ifndef KELVORA_SOURCE_DIR
#define KELVORA_SOURCE_DIR "."
#endif

namespace kelvora::bench {
namespace {

constexpr int kNumbers = 12;
constexpr int kCategories = 5;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return readDouble(std::string_view(line).substr(6)).value_or(0) / 1024.0;
  return 0;
}

const char* const kWords[] = {
    "le",      "la",       "un",        "une",      "produit",   "livraison",   "rapide",  "lent",
    "prix",    "qualité",  "bon",       "mauvais",  "très",      "assez",       "jamais",  "toujours",
    "service", "client",   "colis",     "abîmé",    "parfait",   "moyen",       "cher",    "pas",
    "bien",    "vendeur",  "retour",    "délai",    "emballage", "solide",      "fragile", "couleur",
    "taille",  "petit",    "grand",     "léger",    "lourd",     "vite",        "enfin",   "encore",
    "merci",   "super",    "décevant",  "conforme", "photo",     "description", "stock",   "marque",
    "modèle",  "batterie", "écran",     "son",      "image",     "prise",       "câble",   "notice",
    "montage", "facile",   "difficile", "utile"};

// The peer's copy of the table: ';' between fields, decimal commas, the vector spread over
// one column per number.
class PeerCsv {
 public:
  explicit PeerCsv(const std::filesystem::path& path) : out_(path) {
    for (int i = 1; i <= kNumbers; ++i) out_ << 'n' << i << ';';
    for (int i = 1; i <= kCategories; ++i) out_ << 'c' << i << ';';
    out_ << "avis;";
    for (int i = 1; i <= 16; ++i) out_ << 'm' << i << ';';
    out_ << "classe\n";
  }
  void number(double x, int decimals) {
    std::string text = fixed(x, decimals);
    for (char& c : text)
      if (c == '.') c = ',';
    out_ << text << ';';
  }
  void text(const QString& t) { out_ << t.toStdString() << ';'; }
  void missing() { out_ << ';'; }
  void endRow(const char* label) { out_ << label << '\n'; }

 private:
  std::ofstream out_;
};

// The table as an import would give it: texts for CSV-like fields, numbers and vectors for
// the others, cells packed in the table's store; the same rows into `csv` when given.
Table generateTable(int rows, PeerCsv* csv = nullptr) {
  QStringList columns;
  for (int i = 1; i <= kNumbers; ++i) columns.append(QStringLiteral("n%1").arg(i));
  for (int i = 1; i <= kCategories; ++i) columns.append(QStringLiteral("c%1").arg(i));
  columns << QStringLiteral("avis") << QStringLiteral("mesures") << QStringLiteral("classe");
  auto cells = std::make_shared<TableCells>(QString(), columns.size());
  const char* const classes[] = {"nord", "sud", "est", "ouest"};
  Rng rng(42);
  QString cell;
  std::vector<double> vector(16);
  const int wordCount = int(sizeof kWords / sizeof kWords[0]);
  for (int r = 0; r < rows; ++r) {
    cells->beginRow();
    qsizetype c = 0;
    for (int i = 0; i < kNumbers; ++i, ++c) {
      if (rng.next() < 0.02) {
        if (i % 2 == 0) cells->setText(c, u"NA");
        if (csv) csv->missing();
        continue;  // a missing cell
      }
      const double x = std::round((rng.normal() * (i + 1) * 10 + 100 * i) * 100) / 100;
      if (i % 2 == 0) {
        cell = QString::number(x, 'f', 2).replace(u'.', u',');
        cells->setText(c, cell);
      } else {
        cells->setNumber(c, x);
      }
      if (csv) csv->number(x, 2);
    }
    for (int i = 0; i < kCategories; ++i, ++c) {
      if (rng.next() < 0.01) {
        if (csv) csv->missing();
        continue;
      }
      cell = QStringLiteral("cat%1_%2").arg(i).arg(rng.integer(5 + 2 * i));
      cells->setText(c, cell);
      if (csv) csv->text(cell);
    }
    cell.clear();
    const int words = 4 + rng.integer(8);
    for (int w = 0; w < words; ++w) {
      if (w) cell += u' ';
      cell += QString::fromUtf8(kWords[rng.integer(wordCount)]);
      if (rng.next() < 0.05) cell += QString::fromLatin1(rng.next() < 0.5 ? "," : " !");
    }
    cells->setText(c++, cell);
    if (csv) csv->text(cell);
    for (double& v : vector) v = std::round(rng.next() * 1000) / 1000;
    cells->setVector(c++, vector);
    if (csv)
      for (const double v : vector) csv->number(v, 3);
    const char* label = classes[rng.integer(4)];
    cells->setText(c++, QString::fromLatin1(label));
    if (csv) csv->endRow(label);
  }
  cells->finish();
  return Table(QStringLiteral("genere.jsonl"), QStringLiteral("jsonl"), columns, cells, {});
}

StepSpec withType(StepType type) {
  StepSpec s;
  s.type = type;
  return s;
}

EncodingSpec benchPlan(const QStringList& columns) {
  EncodingSpec spec;
  spec.task = Task::classification;
  StepSpec median = withType(StepType::impute), mode = withType(StepType::impute),
           oneHot = withType(StepType::oneHot), words = withType(StepType::bagOfWords);
  median.strategy = ImputeStrategy::median;
  mode.strategy = ImputeStrategy::mode;
  oneHot.maxCategories = 20;
  words.vocabSize = 50;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    FieldSpec f;
    f.column = columns[i];
    f.role = FieldRole::input;
    if (i < kNumbers)
      f.steps = {median, withType(StepType::standardize)};
    else if (i < kNumbers + kCategories)
      f.steps = {mode, oneHot};
    else if (f.column == u"avis")
      f.steps = {words};
    else if (f.column == u"mesures")
      f.steps = {withType(StepType::vector)};
    else
      f.role = FieldRole::target;
    spec.fields.push_back(f);
  }
  return spec;
}

// --only numbers|categories|text|vector keeps the inputs of one kind (to see where time goes).
void keepOnly(EncodingSpec& spec, const std::string& kind) {
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    FieldSpec& f = spec.fields[i];
    if (f.role != FieldRole::input) continue;
    const bool keep = (kind == "numbers" && i < size_t(kNumbers)) ||
                      (kind == "categories" && i >= size_t(kNumbers) && i < size_t(kNumbers + kCategories)) ||
                      (kind == "text" && f.column == u"avis") || (kind == "vector" && f.column == u"mesures");
    if (!keep) f.role = FieldRole::ignore;
  }
}

// Applies the plan `repeat` times in the real window by its button; the longest interface gap
// in ms over all the applications, or a negative number when an application failed.
double applyInWindow(const Table& table, const EncodingSpec& spec, int repeat, bool probing) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char name[] = "kelvora-bench";
  char* qtArgv[] = {name, nullptr};
  QApplication application(qtArgc, qtArgv);
  installApplicationFonts();
  WindowProgram program;
  App& root = program.root();
  MainWindow& window = program.window();

  // The table as an import leaves it: the file's record, the columns' profiles, the plan.
  Workspace& ws = root.workspace();
  writable(ws).dataset() =
      std::make_shared<DatasetRecord>(makeDatasetRecord(table.name, table.name, table.format));
  writable(ws).profiles() = std::make_shared<std::vector<ColumnProfile>>(profileTable(table));
  writable(ws).table() = std::make_shared<Table>(table);
  writable(ws).encoding() = spec;
  ws.notify(WorkspaceChange::All);
  root.ui().setView(ViewId::encodage);
  QApplication::processEvents();
  auto* apply = window.findChild<QPushButton*>(QStringLiteral("ApplyEncoding"));
  if (!apply) {
    std::fprintf(stderr, "window: no apply button\n");
    return -1;
  }

  EventProbe probe;
  if (probing) application.installEventFilter(&probe);
  double longest = 0;
  for (int run = 0; run < repeat; ++run) {
    QEventLoop loop;
    GapTimer gaps;
    if (probing) probe.watchChainsBetweenTicksOf(gaps.ticker());
    // Once the result is in, half a second more: what it makes redraw is part of the cost.
    const auto connection = QObject::connect(&ws, &Workspace::changed, [&](WorkspaceChanges what) {
      if ((what & WorkspaceChange::Encode) && !ws.encode().busy)
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);  // an encoding that never ends is a failure
    gaps.start();
    apply->click();
    loop.exec();
    gaps.stop();
    const double gap = gaps.longestMs();
    QObject::disconnect(connection);
    const bool produced = ws.encode().result && ws.encode().result->data && !ws.encode().busy;
    std::printf("window run %d: longest interface gap %s ms%s\n", run + 1, fixed(gap, 1).c_str(),
                produced ? "" : " (no encoded data)");
    if (!produced) return -1;
    longest = std::max(longest, gap);
  }
  if (probing) application.removeEventFilter(&probe);
  return longest;
}

// Runs the peer on the CSV; its best time in seconds, or a negative number when it failed.
// Its last line is "RESULT <best seconds> <rows> <columns out>".
double runPeer(const std::filesystem::path& csv, int repeat) {
  // Some machines set these for an older BLAS; they slow a current numpy, so the peer runs
  // without them (and says which kernel it got).
  const std::string command =
      "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" KELVORA_SOURCE_DIR
      "/bench/encode_peer.py' '" +
      csv.string() + "' 0.7 " + std::to_string(repeat);
  std::fflush(stdout);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[1024];
  double seconds = -1;
  while (std::fgets(line, sizeof line, pipe)) {
    const std::vector<std::string> w = words(line);
    const auto s = w.size() == 4 && w[0] == "RESULT" ? readDouble(w[1]) : std::nullopt;
    if (s)
      seconds = *s;
    else
      std::fputs(line, stdout);
  }
  return pclose(pipe) == 0 ? seconds : -1;
}

int runEncodeBench(int argc, char** argv) {
  int rows = 200000, repeat = 3;
  std::string only;
  bool peer = true, inWindow = true, probing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-peer") == 0) peer = false;
    if (std::strcmp(argv[i], "--no-window") == 0) inWindow = false;
    if (std::strcmp(argv[i], "--probe") == 0) probing = true;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--rows") == 0)
      rows = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--only") == 0)
      only = argv[++i];
  }
  peer = peer && only.empty();  // the peer always encodes every field
  const auto csvPath = std::filesystem::temp_directory_path() /
                       ("kelvora-bench-encode-" + std::to_string(::getpid()) + ".csv");
  std::optional<PeerCsv> csv;
  if (peer) csv.emplace(csvPath);
  const Table table = generateTable(rows, csv ? &*csv : nullptr);
  csv.reset();  // flushed and closed
  EncodingSpec spec = benchPlan(table.columns);
  if (!only.empty()) keepOnly(spec, only);
  std::printf("table generated: %d rows, %lld columns, resident high-water mark %s MiB\n", rows,
              static_cast<long long>(table.columnCount()), fixed(peakMiB(), 0).c_str());
  double best = 1e300;
  for (int run = 0; run < repeat; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const EncodeResult result = buildEncodingNow(table, spec, SplitSettings{}, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    best = std::min(best, seconds);
    if (!result.data) {
      std::fprintf(stderr, "encoding failed: %s\n", result.report.errors.join(u' ').toUtf8().constData());
      if (peer) std::filesystem::remove(csvPath);
      return 1;
    }
    std::printf(
        "run %d: %s s (processor time %s s), %d examples x %d inputs, %zu drop reasons, %lld warnings\n",
        run + 1, fixed(seconds, 3).c_str(), fixed(cpu, 3).c_str(), result.data->count, result.data->inputSize,
        result.report.dropped.size(), static_cast<long long>(result.report.warnings.size()));
  }
  const double ourPeak = peakMiB();  // before the window and the peer
  if (inWindow) {
    const double gap = applyInWindow(table, spec, repeat, probing);
    if (gap < 0) {
      if (peer) std::filesystem::remove(csvPath);
      return 1;
    }
    std::printf("window: applying in the real window, longest interface gap %s ms (worst of %d)\n",
                fixed(gap, 1).c_str(), repeat);
  }
  std::string peerText;
  if (peer) {
    const double peerSeconds = runPeer(csvPath, repeat);
    std::filesystem::remove(csvPath);
    char text[128];
    if (peerSeconds > 0)
      std::snprintf(text, sizeof text, " (scikit-learn %s s, ratio %s)", fixed(peerSeconds, 2).c_str(),
                    fixed(peerSeconds / best, 2).c_str());
    else
      std::snprintf(text, sizeof text, " (scikit-learn -, ratio -)");
    peerText = text;
    if (peerSeconds <= 0)
      std::fprintf(stderr,
                   "encode: the scikit-learn peer failed (scripts/install-deps.sh --bench installs it)\n");
  }
  std::printf("encode: %d rows, %zu fields in %s s%s, peak memory %s MiB\n", rows, spec.fields.size(),
              fixed(best, 2).c_str(), peerText.c_str(), fixed(ourPeak, 0).c_str());
  return 0;
}

const BenchRegistrar kRegistrar("encode", &runEncodeBench);

}  // namespace

Table encodeBenchTable(int rows) { return generateTable(rows); }

EncodingSpec encodeBenchPlan(const Table& table) { return benchPlan(table.columns); }

}  // namespace kelvora::bench
