// kelvora-bench import: import and profiling of a 50 MiB CSV of 200 000 rows, of a 50 MiB
// JSON Lines file and of a wide 48 MiB CSV (500 columns x 17 000 rows, the column limit),
// against pandas on the same files. The last line:
//   import: csv <s> s (pandas <s> s, ratio <r>), jsonl ..., wide ..., peak memory <m> x file size
//
// The files are generated into a temporary folder (never kept). Each measurement runs in a
// fresh process (this executable, "import --measure"), so that its peak resident memory is
// the import's own; the best of a few runs is kept for us and for pandas alike. With
// KELVORA_BENCH_STAGES set, a measurement also prints to stderr how long the reading took, and
// the parse and the profiling of the same text done again one after the other.
#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "engine/rng.h"
#include "interface/data/imported_dataset.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"

#ifndef KELVORA_SOURCE_DIR
#define KELVORA_SOURCE_DIR "."
#endif

namespace kelvora::bench {
namespace {

constexpr long long kTargetBytes = 51'500'000;  // just under the 50 MiB import limit
constexpr int kCsvRows = 200'000;

const char* const kWords[] = {"le",         "client",  "a",           "trouvé",      "la",      "livraison",
                              "rapide",     "mais",    "l’emballage", "était",       "abîmé",   "très",
                              "bien",       "produit", "conforme",    "à",           "la",      "description",
                              "prix",       "élevé",   "service",     "après-vente", "réactif", "je",
                              "recommande", "pas",     "du",          "tout"};
const char* const kRegions[] = {"Nord", "Sud", "Est", "Ouest", "Centre"};
const char* const kColours[] = {"rouge", "vert", "bleu", "jaune", "noir", "blanc"};
const char* const kGrades[] = {"A", "B", "C", "D", "E", "F", "G"};
const char* const kShops[] = {"Paris",  "Lyon",     "Marseille", "Lille",
                              "Nantes", "Bordeaux", "Toulouse",  "Rennes"};
const char* const kChannels[] = {"web", "magasin", "téléphone"};
const char* const kMissing[] = {"NA", "", "?", "null"};

template <size_t N>
const char* pick(Rng& rng, const char* const (&list)[N]) {
  return list[size_t(rng.integer(int64_t(N)))];
}

// One record's values, shared by both formats so that the files hold the same kind of data.
struct Record {
  long long id;
  double measures[8];
  bool measureMissing[8];
  const char* categories[6];
  bool yes;
  bool flag;
  long long counts[2];
  std::string date;
  std::string comments[2];
  std::string code;
  std::string email;
  double score;
};

std::string sentence(Rng& rng, int words, bool quotes) {
  std::string s;
  for (int w = 0; w < words; ++w) {
    if (w) s += (rng.next() < 0.1) ? "; " : (rng.next() < 0.15 ? ", " : " ");
    if (quotes && w == 2) s += "\"";
    s += pick(rng, kWords);
    if (quotes && w == 3) s += "\"";
  }
  return s;
}

Record makeRecord(Rng& rng, long long id, int commentWords) {
  Record r;
  r.id = id;
  for (int i = 0; i < 8; ++i) {
    r.measureMissing[i] = rng.next() < 0.03;
    r.measures[i] = std::round((rng.normal() * (i + 1) * 25 + 100 * i) * 100) / 100;
  }
  r.categories[0] = pick(rng, kRegions);
  r.categories[1] = pick(rng, kColours);
  r.categories[2] = pick(rng, kGrades);
  r.categories[3] = pick(rng, kShops);
  r.categories[4] = pick(rng, kChannels);
  r.categories[5] = rng.next() < 0.05 ? "" : pick(rng, kRegions);
  r.yes = rng.next() < 0.5;
  r.flag = rng.next() < 0.3;
  r.counts[0] = rng.integer(100);
  r.counts[1] = rng.integer(100000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02d", int(rng.integer(12)) + 1, int(rng.integer(28)) + 1);
  r.date = buf;
  r.comments[0] = sentence(rng, commentWords / 2 + int(rng.integer(5)), rng.next() < 0.3);
  r.comments[1] = sentence(rng, commentWords / 2 + int(rng.integer(5)), rng.next() < 0.3);
  std::snprintf(buf, sizeof buf, "%c%c-%06lld", char('A' + rng.integer(26)), char('A' + rng.integer(26)),
                (long long)rng.integer(1000000));
  r.code = buf;
  std::snprintf(buf, sizeof buf, "client%lld@exemple.fr", (long long)rng.integer(50000));
  r.email = buf;
  r.score = std::round(rng.next() * 10000) / 1000;
  return r;
}

std::string decimalComma(double x) {
  std::string s = fixed(x, 2);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string csvQuoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"')
      out += "\"\"";
    else
      out += c;
  }
  return out + "\"";
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A line of text built piece by piece.
class Line {
 public:
  Line& operator<<(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  Line& operator<<(long long n) { return *this << std::string_view(std::to_string(n)); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A French spreadsheet export: semicolons, decimal commas, quoted free text.
void writeCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "id;mesure_1;mesure_2;mesure_3;mesure_4;mesure_5;mesure_6;mesure_7;mesure_8;region;couleur;note;"
         "magasin;canal;zone;abonne;alerte;articles;points;date;avis;commentaire;code;courriel;score\n";
  Rng rng(20240517);
  // About 51.5 MB over 200 000 rows: the comment length follows the running size.
  long long written = 0;
  int commentWords = 10;
  for (int i = 0; i < kCsvRows; ++i) {
    const long long expected = kTargetBytes * i / kCsvRows;
    commentWords = std::clamp(commentWords + (written > expected ? -1 : 1), 2, 30);
    const Record r = makeRecord(rng, i + 1, commentWords);
    Line line;
    line << r.id;
    for (int m = 0; m < 8; ++m)
      line << ";" << (r.measureMissing[m] ? std::string(pick(rng, kMissing)) : decimalComma(r.measures[m]));
    for (const char* c : r.categories) line << ";" << c;
    line << (r.yes ? ";oui" : ";non") << (r.flag ? ";true" : ";false");
    line << ";" << r.counts[0] << ";" << r.counts[1] << ";" << r.date;
    line << ";" << csvQuoted(r.comments[0]) << ";" << csvQuoted(r.comments[1]);
    line << ";" << r.code << ";" << r.email << ";" << decimalComma(r.score) << "\n";
    out << line.text();
    written += (long long)line.text().size();
  }
}

constexpr int kWideColumns = 500;
constexpr int kWideRows = 17'000;

// A wide measurement table: mostly numbers with two decimals (a few missing), one column in
// 25 a region; about 48 MiB.
void writeWideCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  Line header;
  for (int c = 0; c < kWideColumns; ++c) header << (c ? ";" : "") << "v" << c + 1LL;
  out << header.text() << "\n";
  Rng rng(20240519);
  for (int r = 0; r < kWideRows; ++r) {
    Line line;
    for (int c = 0; c < kWideColumns; ++c) {
      if (c) line << ";";
      if (c % 25 == 24)
        line << pick(rng, kRegions);
      else if (rng.next() >= 0.01)
        line << decimalComma(std::floor(rng.next() * 10000) / 100);
    }
    out << line.text() << "\n";
  }
}

void writeJsonLines(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  Rng rng(20240518);
  static const char* const names[] = {"mesure_1", "mesure_2", "mesure_3", "mesure_4",
                                      "mesure_5", "mesure_6", "mesure_7", "mesure_8"};
  static const char* const categoryNames[] = {"region", "couleur", "note", "magasin", "canal", "zone"};
  long long written = 0;
  for (long long id = 1; written < kTargetBytes - 600; ++id) {
    const Record r = makeRecord(rng, id, 14);
    Line line;
    line << "{\"id\":" << r.id;
    for (int m = 0; m < 8; ++m)
      line << ",\"" << names[m]
           << "\":" << (r.measureMissing[m] ? std::string("null") : fixed(r.measures[m], 2));
    for (int c = 0; c < 6; ++c) line << ",\"" << categoryNames[c] << "\":" << jsonString(r.categories[c]);
    line << ",\"abonne\":" << (r.yes ? "true" : "false") << ",\"alerte\":" << (r.flag ? "true" : "false");
    line << ",\"articles\":" << r.counts[0] << ",\"points\":" << r.counts[1];
    line << ",\"date\":" << jsonString(r.date) << ",\"avis\":" << jsonString(r.comments[0]);
    line << ",\"commentaire\":" << jsonString(r.comments[1]) << ",\"code\":" << jsonString(r.code);
    line << ",\"courriel\":" << jsonString(r.email) << ",\"score\":" << fixed(r.score, 3) << "}\n";
    out << line.text();
    written += (long long)line.text().size();
  }
}

long long peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (long long)usage.ru_maxrss * 1024;
}

// The child: one import as the program does it (read, decode, parse, profile, fingerprint).
int measureOnce(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  // As the program's import does it: the fingerprint is taken while the file is read.
  QString fingerprint;
  const DataText text = readTextFile(QString::fromUtf8(path), &fingerprint);
  const auto read = std::chrono::steady_clock::now();
  const ImportedDataset imported =
      importDataset(text, QFileInfo(QString::fromUtf8(path)).fileName(), fingerprint);
  const auto end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  const long long peak = peakResidentBytes();
  if (std::getenv("KELVORA_BENCH_STAGES")) {
    // The same work again, stage by stage, to see where the time goes.
    const auto t0 = std::chrono::steady_clock::now();
    const Table table = parseDataFile(text, QFileInfo(QString::fromUtf8(path)).fileName());
    const auto t1 = std::chrono::steady_clock::now();
    const auto profiles = profileTable(table);
    const auto t2 = std::chrono::steady_clock::now();
    std::fprintf(stderr, "read %s s, import %s s; again: parse %s s, profile %s s\n",
                 fixed(std::chrono::duration<double>(read - start).count(), 3).c_str(),
                 fixed(std::chrono::duration<double>(end - read).count(), 3).c_str(),
                 fixed(std::chrono::duration<double>(t1 - t0).count(), 3).c_str(),
                 fixed(std::chrono::duration<double>(t2 - t1).count(), 3).c_str());
  }
  std::printf("%s %lld %lld %lld\n", fixed(seconds, 6).c_str(), peak, (long long)imported.table.rowCount(),
              (long long)imported.table.columnCount());
  return 0;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long long peak = 0;
  long long rows = 0;
  long long columns = 0;
};

Run runCommand(const std::string& command) {
  Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[512] = {};
  std::string last;
  while (std::fgets(line, sizeof line, pipe)) last = line;
  const int status = pclose(pipe);
  // "seconds peak [rows columns]"
  const std::vector<std::string> w = words(last);
  std::vector<double> figures;
  for (const std::string& word : w)
    if (const auto x = readDouble(word)) figures.push_back(*x);
  run.ok = status == 0 && figures.size() == w.size() && figures.size() >= 2;
  if (run.ok) {
    run.seconds = figures[0];
    run.peak = (long long)figures[1];
    if (figures.size() >= 4) {
      run.rows = (long long)figures[2];
      run.columns = (long long)figures[3];
    }
  }
  return run;
}

Run best(const std::string& command, int repeat) {
  Run bestRun;
  for (int i = 0; i < repeat; ++i) {
    const Run r = runCommand(command);
    if (!r.ok) return r;
    if (!bestRun.ok || r.seconds < bestRun.seconds) {
      const long long peak = std::max(bestRun.peak, r.peak);
      bestRun = r;
      bestRun.peak = peak;
    } else {
      bestRun.peak = std::max(bestRun.peak, r.peak);
    }
  }
  return bestRun;
}

bool pandasAvailable() { return std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") == 0; }

// One file of the benchmark and the best runs of both readers on it.
struct Result {
  const char* name;
  const char* format;
  std::string path;
  double bytes;
  Run ours, theirs;
};

// The path of this executable, which measures each file in a process of its own.
std::string selfExecutable() {
  const std::string self = "/proc/self/exe";  // resolved by the shell's exec as this executable
  char selfPath[4096] = {};
  const ssize_t n = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
  return n > 0 ? std::string(selfPath, size_t(n)) : self;
}

// The closing line: each file's time beside pandas', and the highest peak of memory.
void printSummary(const Result (&results)[3]) {
  auto part = [](const Result& r) {
    char buf[128];
    if (r.theirs.ok)
      std::snprintf(buf, sizeof buf, "%s %s s (pandas %s s, ratio %s)", r.name,
                    fixed(r.ours.seconds, 2).c_str(), fixed(r.theirs.seconds, 2).c_str(),
                    fixed(r.theirs.seconds / r.ours.seconds, 1).c_str());
    else
      std::snprintf(buf, sizeof buf, "%s %s s (pandas unavailable)", r.name,
                    fixed(r.ours.seconds, 2).c_str());
    return std::string(buf);
  };
  double memory = 0;
  for (const auto& r : results) memory = std::max(memory, double(r.ours.peak) / r.bytes);
  std::printf("import: %s, %s, %s, peak memory %s x file size\n", part(results[0]).c_str(),
              part(results[1]).c_str(), part(results[2]).c_str(), fixed(memory, 2).c_str());
}

int runImportBench(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return measureOnce(argv[2]);
  // --repeat N: best of N runs (3); --keep DIR: generate into DIR and leave the files there
  // (for profiling), reusing them when they already exist.
  int repeat = 3;
  QString keep;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keep") == 0) keep = QString::fromLocal8Bit(argv[i + 1]);
  }

  QTemporaryDir temporary;
  if (keep.isEmpty() && !temporary.isValid()) {
    std::fprintf(stderr, "import: no temporary folder\n");
    return 1;
  }
  const QDir dir(keep.isEmpty() ? temporary.path() : keep);
  const std::string csv = dir.filePath("ventes.csv").toStdString();
  const std::string jsonl = dir.filePath("ventes.jsonl").toStdString();
  const std::string wide = dir.filePath("mesures.csv").toStdString();
  if (keep.isEmpty() || !QFileInfo::exists(QString::fromStdString(csv))) writeCsv(csv);
  if (keep.isEmpty() || !QFileInfo::exists(QString::fromStdString(jsonl))) writeJsonLines(jsonl);
  if (keep.isEmpty() || !QFileInfo::exists(QString::fromStdString(wide))) writeWideCsv(wide);
  auto sizeOf = [](const std::string& path) {
    return double(QFileInfo(QString::fromStdString(path)).size());
  };

  const std::string executable = selfExecutable();
  const std::string script = std::string(KELVORA_SOURCE_DIR) + "/bench/bench_import.py";
  const bool pandas = pandasAvailable();

  Result results[] = {{"csv", "csv", csv, sizeOf(csv), {}, {}},
                      {"jsonl", "jsonl", jsonl, sizeOf(jsonl), {}, {}},
                      {"wide", "csv", wide, sizeOf(wide), {}, {}}};
  for (auto& r : results) {
    r.ours = best("'" + executable + "' import --measure '" + r.path + "'", repeat);
    if (!r.ours.ok) {
      std::fprintf(stderr, "import: the measurement of %s failed\n", r.name);
      return 1;
    }
    std::printf("%s: %s MB, %lld rows, %lld columns: %s s, peak %s MB (%s x file)\n", r.name,
                fixed(r.bytes / 1e6, 1).c_str(), r.ours.rows, r.ours.columns,
                fixed(r.ours.seconds, 3).c_str(), fixed(double(r.ours.peak) / 1e6, 1).c_str(),
                fixed(double(r.ours.peak) / r.bytes, 2).c_str());
    if (pandas) {
      // Without the BLAS settings some machines make for older libraries (they slow numpy).
      r.theirs = best("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" + script + "' " +
                          r.format + " '" + r.path + "'",
                      repeat);
      if (r.theirs.ok)
        std::printf("%s: pandas %s s, peak %s MB (%s x file)\n", r.name, fixed(r.theirs.seconds, 3).c_str(),
                    fixed(double(r.theirs.peak) / 1e6, 1).c_str(),
                    fixed(double(r.theirs.peak) / r.bytes, 2).c_str());
    }
    std::fflush(stdout);
  }

  printSummary(results);
  return 0;
}

const BenchRegistrar registrar("import", &runImportBench);

}  // namespace
}  // namespace kelvora::bench
