// kelvora-bench sandbox: learners' transforms through SandboxClient and the real
// kelvora-sandbox process (batches of 500), on 200 000 generated items: a one-line transform
// and the built-in indices-spam. The worker is looked for beside kelvora-bench.
// kelvora-bench sandbox --hostile: a script that fills the interpreter's memory, catches the
// error and keeps running ordinary code, on 200 fresh workers; every run must end with the
// memory error, none with a crash.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_registry.h"
#include "bench/c_number.h"
#include "engine/rng.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/guide/builtin_transforms.h"
#include "interface/shell/core/errors.h"

namespace kelvora::bench {
namespace {

constexpr int kItems = 200000;

// The value is also stored in the row under "x", so a transform can read it from either argument.
// Both generators fill kItems entries, which keeps the two measured rates on equal counts.
std::vector<SandboxItem> numberItems(Rng& rng) {
  std::vector<SandboxItem> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    // Floor leaves two decimals and rounds towards minus infinity: a draw of 0.1234 gives 123 and
    // then 1.23, while -0.1234 gives -124 and then -1.24.
    const double x = std::floor(rng.normal() * 1000) / 100;
    items.push_back({Json(x), Json{{"id", i}, {"x", x}}});
  }
  return items;
}

std::vector<SandboxItem> messageItems(Rng& rng) {
  static const char* const openings[] = {
      "Salut, on se voit à 18h ?",   "URGENT ! Votre colis est bloqué",       "Merci pour hier soir",
      "GAGNEZ 500 € MAINTENANT !!!", "Rappel : rendez-vous chez le dentiste", "Votre compte sera suspendu"};
  static const char* const endings[] = {"",
                                        " Cliquez sur https://bit.ly/xK2",
                                        " Bises.",
                                        " WWW.GAGNANT-FACILE.FR",
                                        " Réponds-moi vite !",
                                        " Payez 1,99 euros pour le débloquer."};
  static const char* const channels[] = {"sms", "email"};
  std::vector<SandboxItem> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    // One of 36 combinations of opening and ending. The bounds given to the generator repeat the
    // array lengths by hand, so adding a text means changing its bound too.
    const std::string text = std::string(openings[rng.integer(6)]) + endings[rng.integer(6)];
    items.push_back({Json(text), Json{{"canal", channels[rng.integer(2)]},
                                      {"expediteur_connu", rng.next() < 0.5 ? "oui" : "non"},
                                      {"message", text}}});
  }
  return items;
}

// Items per second of one run, or a negative number after printing why it failed.
double measure(SandboxClient& client, const CustomTransform& transform, std::vector<SandboxItem> items,
               const char* label) {
  // Taken before the items are moved into the client, because the vector can't be relied on for
  // its size afterwards.
  const std::size_t count = items.size();
  QElapsedTimer timer;
  timer.start();
  QFuture<TransformRunResult> future = client.run(transform, std::move(items));
  // A future that has already finished needs no waiting. Otherwise the signal is connected before
  // setFuture, so that the end of the run can't slip by unnoticed and leave the loop turning for
  // ever.
  if (!future.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<TransformRunResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    loop.exec();
  }
  // Read before the result is fetched and its errors counted, so neither adds to the time.
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  try {
    const TransformRunResult result = future.result();
    std::size_t errors = 0;
    // Each entry is an optional, adding 1 when it holds an error. Failed items don't fail the run
    // and still count in the rate.
    for (const auto& e : result.errors) errors += e.has_value();
    std::printf("%s: %zu items in %s s (%zu item errors), %s items/s\n", label, count,
                fixed(seconds, 3).c_str(), errors, fixed(double(count) / seconds, 0).c_str());
  } catch (const std::exception& e) {
    std::printf("%s: failed: %s\n", label, errorText(e).toStdString().c_str());
    return -1;
  }
  std::fflush(stdout);
  return double(count) / seconds;
}

// The outcome of one run that is expected to fail: its error text, or "réussi".
QString failureOf(QFuture<TransformRunResult> future) {
  if (!future.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<TransformRunResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    loop.exec();
  }
  try {
    // Called only because it rethrows the exception stored in the future; the value itself is
    // dropped.
    future.result();
  } catch (const std::exception& e) {
    return errorText(e);
  }
  return QStringLiteral("réussi");
}

constexpr int kHostileRuns = 200;

int runHostileBench(SandboxClient& client) {
  CustomTransform hog;
  hog.id = QStringLiteral("js-hostile");
  hog.name = QStringLiteral("Mémoire");
  // The script pushes small arrays until an allocation throws, then drops one entry so the heap
  // stays almost full. The 200 rounds that follow build strings and call a replace callback, each
  // in its own try: r = 0 turns "t0.5" into "tt0.5". If nothing stops the script it returns 1, and
  // the outcome is "réussi".
  hog.code = QStringLiteral(
      "function transform(v){ const hog=[]; let k=0; try { for(;;) hog.push(new Uint8Array(64)) } catch(e) {}"
      " hog.length-=1; for(let r=0;r<200;r++){ k=r+0.5; try{ ('t'+k).replace(/t/g, m=>m+m) }catch(e){} }"
      " return 1 }");
  // Outcomes are compared with these two texts in full, so a change of wording in the error
  // messages would move runs into the "other" count and make the benchmark return 1.
  const QString memory = QStringLiteral("Mémoire dépassée (32 Mo).");
  const QString crash = QStringLiteral("Le bac à sable s’est arrêté.");
  int memoryErrors = 0, crashes = 0, others = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kHostileRuns; ++i) {
    client.cancel();  // a fresh worker for every run
    const QString outcome = failureOf(client.run(hog, {{Json(1), Json::object()}}));
    if (outcome == memory) {
      ++memoryErrors;
    } else if (outcome == crash) {
      ++crashes;
    } else {
      // A run that succeeds also lands here, since it should have failed.
      ++others;
      std::printf("run %d: %s\n", i, outcome.toStdString().c_str());
    }
  }
  std::printf("sandbox --hostile: %d runs on fresh workers in %s s: %d memory errors, %d crashes, %d other\n",
              kHostileRuns, fixed(double(timer.elapsed()) / 1000, 1).c_str(), memoryErrors, crashes, others);
  return memoryErrors == kHostileRuns ? 0 : 1;
}

int runSandboxBench(int argc, char** argv) {
  // Created before the client and the waits in measure and failureOf, whose event loops need an
  // application object.
  QCoreApplication app(argc, argv);
  const bool hostile = argc > 1 && std::strcmp(argv[1], "--hostile") == 0;
  SandboxClient client;
  std::printf("worker: %s\n", client.workerPath().toStdString().c_str());
  if (hostile) return runHostileBench(client);
  Rng rng(20240607);

  CustomTransform simple;
  simple.id = QStringLiteral("js-bench");
  simple.name = QStringLiteral("Une ligne");
  simple.code = QStringLiteral("function transform(value, row) { return value * 2 + 1; }");
  // A first small call starts the worker, so that its start-up is not counted.
  std::vector<SandboxItem> warmUp = numberItems(rng);
  // The full set is generated and then cut to a single batch.
  warmUp.resize(500);
  measure(client, simple, std::move(warmUp), "warm-up");
  // The items are built as an argument, before measure starts its timer, so generating them isn't
  // timed.
  const double simpleRate = measure(client, simple, numberItems(rng), "simple");
  const double spamRate = measure(client, *findBuiltinTransform(QStringLiteral("indices-spam")),
                                  messageItems(rng), "indices-spam");
  // Tested only after both runs, so a failure of the first still lets the second print its
  // figures. A failed warm-up doesn't count here.
  if (simpleRate < 0 || spamRate < 0) return 1;
  std::printf("sandbox: simple %s items/s, indices-spam %s items/s\n", fixed(simpleRate, 0).c_str(),
              fixed(spamRate, 0).c_str());
  return 0;
}

// Its constructor enters the function in the registry during static initialisation.
const BenchRegistrar registrar("sandbox", &runSandboxBench);

}  // namespace
}  // namespace kelvora::bench
