// The sandbox client with the real kelvora-sandbox process: per-item verdicts, whole-batch
// failures, batching, tests with their tolerance, cancellation, a killed or silent worker.
#include "interface/encoding/sandbox_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <limits>

#include "await_future.h"
#include "interface/encoding/transform_test_runner.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kelvora {
namespace {

#ifdef _WIN32
// Calls `use` with each thread of process `pid`, opened with `access`.
template <class Use>
void forEachThread(qint64 pid, DWORD access, Use use) {
  // The snapshot holds the threads of the whole system, whatever process number is passed, so the
  // loop has to compare each owner with `pid`. A thread started after the snapshot is not visited.
  const HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  // Thread32First fails when the size is not filled in, and the loop would then visit nothing.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
    if (entry.th32OwnerProcessID != DWORD(pid)) continue;
    // A thread that ended since the snapshot can no longer be opened: the null handle is skipped.
    // The handle is closed after `use` returns, so `use` must not keep it.
    if (const HANDLE thread = OpenThread(access, FALSE, entry.th32ThreadID)) {
      use(thread);
      CloseHandle(thread);
    }
  }
  CloseHandle(threads);
}
#endif

// The worker, alive but never answering again until it is let go on; the worker, ended from
// outside. Asking for the stop is not the stop: the worker runs on, and may answer a request,
// until each of its threads is next scheduled, so the stop is awaited before the caller goes on.
void stopWorker(qint64 pid) {
#ifdef _WIN32
  // Suspending needs the first right, reading the context the second; a handle without the second
  // could not be used to await the stop.
  forEachThread(pid, THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, [](HANDLE thread) {
    // Each call adds one to the thread's suspend count and ResumeThread takes one off, so one stop
    // is undone by exactly one continueWorker.
    SuspendThread(thread);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(thread, &context);  // returns once the thread is really suspended
  });
#else
  ::kill(pid_t(pid), SIGSTOP);
  // This process is the worker's parent: it is told once every thread of the worker has
  // stopped (or once the worker has ended), and leaves that for the client to collect.
  siginfo_t info{};
  // A signal to the test process can interrupt the wait, which then starts again. Another error,
  // such as a process that is not a child, ends the loop instead of making it spin. WEXITED keeps
  // a worker that died before stopping from blocking the test forever.
  while (waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
#endif
}

// Undoes one stopWorker. On Windows the threads are listed afresh and lose one suspension each;
// elsewhere a single SIGCONT wakes the whole process.
void continueWorker(qint64 pid) {
#ifdef _WIN32
  forEachThread(pid, THREAD_SUSPEND_RESUME, [](HANDLE thread) { ResumeThread(thread); });
#else
  ::kill(pid_t(pid), SIGCONT);
#endif
}

// While a test holds a worker stopped, the test process and the workers it starts form a
// process group of their own. Job control hangs up and continues every stopped process of a
// group that loses its last tie to the session (the job or the shell that started the tests
// ending while they run): a stopped worker in the tests' group would be ended by that, not by
// the client. Windows has no such rule.
class OwnProcessGroup {
 public:
#ifdef _WIN32
  // Does nothing, so that the tests can declare the guard in the same way on each platform.
  OwnProcessGroup() {}
#else
  // The old group is read in the initializer, before the body leaves it. `setpgid(0, 0)` makes
  // this process the leader of a group numbered by its own pid, which child processes started from
  // then on inherit; a worker started earlier would stay in the old group.
  OwnProcessGroup() : previous_(getpgrp()) { setpgid(0, 0); }
  // Only the test process goes back; workers already started stay in the group made for them. The
  // guard is a local of the test body, so this runs before the fixture destroys its client.
  ~OwnProcessGroup() { setpgid(0, previous_); }

 private:
  pid_t previous_;
#endif
};

// Ends the process without letting it answer or tidy up. The call does not wait for the end:
// noticing it is the client's work, which is what the test looks at.
void killWorker(qint64 pid) {
#ifdef _WIN32
  if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
    TerminateProcess(process, 9);
    CloseHandle(process);
  }
#else
  ::kill(pid_t(pid), SIGKILL);
#endif
}


// KELVORA_BIN_DIR must be a string literal given by the build: it is joined to the file name at
// compile time.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// Only the code varies between the tests. The transform's own test list is left as it is by
// default; the tests about runTests fill it afterwards.
CustomTransform script(const QString& code) {
  CustomTransform t;
  t.id = QStringLiteral("js-test");
  t.name = QStringLiteral("Essai");
  t.code = code;
  return t;
}

// Wraps each value as an item whose row is an empty object, for scripts that look only at the
// value.
std::vector<SandboxItem> values(std::initializer_list<Json> list) {
  std::vector<SandboxItem> items;
  for (const Json& v : list) items.push_back({v, Json::object()});
  return items;
}

// Item i holds the value i, counted from 0, so a script can recognise its place in the run: the
// value 500 is the first item of the second batch.
std::vector<SandboxItem> count(int n) {
  std::vector<SandboxItem> items;
  for (int i = 0; i < n; ++i) items.push_back({Json(i), Json::object()});
  return items;
}

// Also a check of the output's kind: a missing output or a list makes the standard library throw,
// which fails the test rather than giving a wrong number.
double number(const std::optional<TransformOutput>& output) { return std::get<double>(output.value()); }

// GoogleTest builds a new fixture for each test, so no worker, log or busy state passes from one
// test to another. Within a test the successive runs share one client, which is how the tests see
// whether it recovers after a failure.
class SandboxClientTest : public ::testing::Test {
 protected:
  SandboxClient client{kWorker};

  TransformRunResult run(const QString& code, std::vector<SandboxItem> items) {
    return awaitFuture(client.run(script(code), std::move(items)));
  }
  // The default is one item and not none, because a run without items makes no call and the code
  // would never be tried.
  SandboxError failure(const QString& code, std::vector<SandboxItem> items = values({1})) {
    return awaitFailure<SandboxError>(client.run(script(code), std::move(items)));
  }
};

// All the cases go in a single batch, so this also shows that an item that fails or throws does
// not stop the ones after it.
TEST_F(SandboxClientTest, EachItemGetsItsOutputOrItsOwnError) {
  // The value picks the branch. In the last case, `typeof` gives 'undefined' for an undeclared
  // name instead of throwing, so the result is 1 only if none of the four can be reached. A value
  // without a case falls to the last line, where null gives -1.
  const QString code = QStringLiteral(R"(
    function transform(value, row) {
      switch (value) {
        case 'nombre': return 2.5;
        case 'liste': return [1, 2, 3];
        case 'oubli': return;
        case 'infini': return 1 / 0;
        case 'texte': return 'abc';
        case 'vide': return [];
        case 'melange': return [1, 'a'];
        case 'nan': return [1, NaN];
        case 'objet': return { a: 1 };
        case 'longue': return new Array(4097).fill(0);
        case 'leve': throw new Error('cas refusé');
        case 'cyclique': { const o = {}; o.o = o; return o; }
        case 'absents': return [typeof Date, typeof Math.random, typeof Proxy, typeof Promise]
                                 .every((t) => t === 'undefined') ? 1 : 0;
      }
      return value === null ? -1 : 0;
    })");
  // The order counts: the expected errors below follow it, and the checks at the end use the
  // places directly, 12 being "absents" and 13 the item added after the list.
  const std::vector<std::string> cases = {"nombre", "liste",    "oubli",  "infini", "texte",
                                          "vide",   "melange",  "nan",    "objet",  "longue",
                                          "leve",   "cyclique", "absents"};
  std::vector<SandboxItem> items;
  for (const auto& c : cases) items.push_back({Json(c), Json::object()});
  // JSON has no NaN, and nlohmann::json writes null in its place.
  items.push_back({Json(std::numeric_limits<double>::quiet_NaN()), Json::object()});  // crosses as null

  const TransformRunResult result = run(code, std::move(items));
  ASSERT_EQ(result.outputs.size(), cases.size() + 1);
  // An empty text stands for no error, and so for an item that must have an output. The list has
  // 13 entries for 14 items: the NaN item is checked on its own at the end, which also keeps
  // `cases[i]` in range.
  const std::vector<QString> errors = {
      QString(),
      QString(),
      QStringLiteral("aucune valeur rendue (oubli de return ?)"),
      QStringLiteral("sortie non finie (NaN ou Infinity)"),
      QStringLiteral("sortie de type string : attendu un nombre ou une liste de nombres"),
      QStringLiteral("liste vide"),
      QStringLiteral("liste contenant un élément de type string"),
      QStringLiteral("liste contenant une valeur non finie (NaN ou Infinity)"),
      QStringLiteral("sortie de type object : attendu un nombre ou une liste de nombres"),
      QStringLiteral("liste de 4097 nombres (maximum 4096)"),
      QStringLiteral("cas refusé"),
      QStringLiteral("circular reference"),
      QString(),
  };
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(result.errors[i].value_or(QString()), errors[i]) << cases[i];
    EXPECT_EQ(result.outputs[i].has_value(), errors[i].isEmpty()) << cases[i];
  }
  EXPECT_EQ(number(result.outputs[0]), 2.5);
  EXPECT_EQ(std::get<std::vector<double>>(*result.outputs[1]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(number(result.outputs[12]), 1.0) << "Date, Math.random, Proxy or Promise is reachable";
  EXPECT_EQ(number(result.outputs[13]), -1.0) << "a NaN value should reach the script as null";
}

// The script tries five changes, one at a time, and returns how many threw, then what it still
// reads: 5 refusals, a list of length 1 holding 5, and `a` equal to 1. In JavaScript a plain
// assignment to a frozen object throws only in strict code, so the count of five depends on that
// too. The list inside the value shows that the freezing goes below the first level.
TEST_F(SandboxClientTest, ValueAndRowAreFrozenDeepDown) {
  const QString code = QStringLiteral(R"(
    function transform(value, row) {
      let refused = 0;
      for (const change of [() => { value.liste.push(1); }, () => { value.liste[0] = 9; },
                            () => { row.a = 2; }, () => { row.b = 1; }, () => { delete row.a; }]) {
        try { change(); } catch (e) { refused++; }
      }
      return [refused, value.liste.length, value.liste[0], row.a];
    })");
  std::vector<SandboxItem> items = {{Json::parse(R"({"liste":[5]})"), Json::parse(R"({"a":1})")}};
  const TransformRunResult result = run(code, std::move(items));
  // Stops the test here, with the script's error, since the next line reads an output that would
  // be missing.
  ASSERT_FALSE(result.errors[0]) << result.errors[0]->toStdString();
  EXPECT_EQ(std::get<std::vector<double>>(*result.outputs[0]), (std::vector<double>{5, 1, 5, 1}));
}

TEST_F(SandboxClientTest, WholeBatchFailuresCarryTheirKindAndMessage) {
  struct Case {
    QString code, kind, message;
  };
  // Each code is run on the same client with one item. The third syntax case has its mistake on
  // the third line to check the line number shown. The last code is valid but for its length: 38
  // characters, then 65536 more inside a comment, make 65574, over the 65536 of 64 Ko.
  const std::vector<Case> cases = {
      {QStringLiteral("const f = (v) => v;"), QStringLiteral("contract"),
       QStringLiteral("TypeError: le code doit définir une fonction transform(value, row)")},
      {QStringLiteral("function transform(v) { return v + ; }"), QStringLiteral("syntax"),
       QStringLiteral("Erreur de syntaxe, ligne 1 : symbole inattendu dans l’expression : « ; » "
                      "(unexpected token in expression: ';')")},
      {QStringLiteral("function transform(v) {\n  const x = 1;\n  return x +* 2;\n}"),
       QStringLiteral("syntax"),
       QStringLiteral("Erreur de syntaxe, ligne 3 : symbole inattendu dans l’expression : « * » "
                      "(unexpected token in expression: '*')")},
      {QStringLiteral("function transform(v) { return transform(v) + 1; }"), QStringLiteral("memory"),
       QStringLiteral("Récursion trop profonde (pile dépassée).")},
      {QStringLiteral("function transform(v) { return (new Array(1e9)).fill(0).length; }"),
       QStringLiteral("memory"), QStringLiteral("Mémoire dépassée (32 Mo).")},
      {QStringLiteral("function transform(v) { return 'x'.repeat(2 ** 29).length; }"),
       QStringLiteral("memory"), QStringLiteral("Mémoire dépassée (32 Mo).")},
      {QStringLiteral("throw new RangeError('trop loin');"), QStringLiteral("contract"),
       QStringLiteral("RangeError: trop loin")},
      {QStringLiteral("function transform(v) { return 1; } //") + QString(65536, QChar('x')),
       QStringLiteral("limit"), QStringLiteral("Code trop long (maximum 64 Ko).")},
  };
  // Labels are cut to 60 characters because the last code would otherwise fill the report.
  for (const auto& c : cases) {
    const SandboxError e = failure(c.code);
    EXPECT_EQ(e.kind(), c.kind) << c.code.left(60).toStdString();
    EXPECT_EQ(e.message(), c.message) << c.code.left(60).toStdString();
    // The client must be free as soon as the failure is seen, or the next case would be refused as
    // already busy.
    EXPECT_FALSE(client.busy());
  }
}

TEST_F(SandboxClientTest, InfiniteLoopStopsAfterAboutThreeSeconds) {
  const SandboxError e = failure(QStringLiteral("function transform(v) { for (;;) {} }"));
  EXPECT_EQ(e.kind(), QStringLiteral("timeout"));
  EXPECT_EQ(e.message(),
            QStringLiteral("Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux."));
  // The same client must serve a new run after the time-out. Whether the worker is the same one is
  // left open here, unlike in the next test.
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return v; }"), values({7})).outputs[0],
            TransformOutput(7.0));
}

// Forty letters a and no b: the pattern can fail only after trying the ways to share the letters
// among the repeated groups, about 2 to the power 39 from the first letter alone, far more than
// the time limit allows.
TEST_F(SandboxClientTest, RunawayRegularExpressionIsStoppedAndTheNextCallGetsANewWorker) {
  // QuickJS cannot interrupt a backtracking regular expression; the worker's watchdog
  // answers with the time-out and ends the process.
  const SandboxError e =
      failure(QStringLiteral("function transform(v) { return /(a+)+b/.test('a'.repeat(40)) ? 1 : 0; }"));
  EXPECT_EQ(e.kind(), QStringLiteral("timeout"));
  EXPECT_EQ(e.message(),
            QStringLiteral("Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux."));
  // Zero means that the client holds no worker, so the run below has to start one.
  EXPECT_EQ(client.workerProcessId(), 0);
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return v * 3; }"), values({2})).outputs[0],
            TransformOutput(6.0));
}

// A stopped worker cannot enforce its own time limit, so the client has to end the wait. The kind
// is the same as for a script that takes too long; only the message tells the two apart.
TEST_F(SandboxClientTest, ASilentWorkerIsKilledAfterSevenSeconds) {
  const OwnProcessGroup group;  // before the worker starts: it joins the group
  QFuture<TransformRunResult> future =
      client.run(script(QStringLiteral("function transform(v) { return v; }")), values({1}));
  const qint64 pid = client.workerProcessId();
  ASSERT_GT(pid, 0);
  stopWorker(pid);  // alive but never answering
  const SandboxError e = awaitFailure<SandboxError>(future);
  EXPECT_EQ(e.kind(), QStringLiteral("timeout"));
  EXPECT_EQ(e.message(), QStringLiteral("Le bac à sable ne répond plus : exécution arrêtée de force."));
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return v + 1; }"), values({1})).outputs[0],
            TransformOutput(2.0));
  // A different process number shows that the stopped worker was replaced, not woken up.
  EXPECT_NE(client.workerProcessId(), pid);
}

// As when the program is suspended from its terminal and brought back, or held in a debugger:
// the worker, stopped and let go on, answers the batch it was sent as if nothing happened.
TEST_F(SandboxClientTest, AStoppedWorkerLetGoOnAnswersAsBefore) {
  const OwnProcessGroup group;
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return v; }"), values({1})).outputs[0],
            TransformOutput(1.0));  // a worker confined and waiting for the next request
  const qint64 pid = client.workerProcessId();
  ASSERT_GT(pid, 0);
  QFuture<TransformRunResult> future =
      client.run(script(QStringLiteral("function transform(v) { return 2 * v; }")), values({3}));
  stopWorker(pid);
  // This relies on stopWorker having awaited the stop: a SIGCONT sent while the SIGSTOP is still
  // pending cancels it, and the worker would never have been stopped at all.
  continueWorker(pid);
  EXPECT_EQ(awaitFuture(future).outputs[0], TransformOutput(6.0));
  // The same process number shows that the answer came from the stopped worker itself and not from
  // a replacement.
  EXPECT_EQ(client.workerProcessId(), pid);
}

// 1200 items make batches of 500, 500 and 200. The script's counter starts again in each: item 499
// gives 500, item 500 gives 1, and the last item gives 200.
TEST_F(SandboxClientTest, BatchesOfFiveHundredEachStartAFreshInterpreter) {
  const TransformRunResult result =
      run(QStringLiteral("let n = 0; function transform(v) { n++; log(n); return n; }"), count(1200));
  ASSERT_EQ(result.outputs.size(), 1200u);
  EXPECT_EQ(number(result.outputs[0]), 1);
  EXPECT_EQ(number(result.outputs[499]), 500);
  EXPECT_EQ(number(result.outputs[500]), 1);
  EXPECT_EQ(number(result.outputs[999]), 500);
  EXPECT_EQ(number(result.outputs[1000]), 1);
  EXPECT_EQ(number(result.outputs[1199]), 200);
  EXPECT_EQ(client.lastLogs().size(), 50);  // the first batch's 50 lines; later ones are not kept
}

TEST_F(SandboxClientTest, LogsOfEachBatchAreKeptWhileFewerThanFifty) {
  const TransformRunResult result = run(
      QStringLiteral("let n = 0; function transform(v) { if (n++ < 30) log(v); return 1; }"), count(1200));
  ASSERT_EQ(result.outputs.size(), 1200u);
  ASSERT_EQ(client.lastLogs().size(), 60);  // 30, then 30 more (30 < 50), then none
  EXPECT_EQ(client.lastLogs()[30], QStringLiteral("500"));
  // A new run forgets the logs of the one before, even when it logs nothing itself.
  run(QStringLiteral("function transform(v) { return 1; }"), count(1));
  EXPECT_TRUE(client.lastLogs().isEmpty());
}

// The value 700 falls in the second batch, items 500 to 799, and makes the function call itself
// without end. The first 500 outputs were already computed, yet the caller gets the failure alone.
TEST_F(SandboxClientTest, AFailingBatchFailsTheWholeRun) {
  const SandboxError e =
      failure(QStringLiteral("function transform(v) { return v === 700 ? transform(v) : v; }"), count(800));
  EXPECT_EQ(e.kind(), QStringLiteral("memory"));
  EXPECT_FALSE(client.busy());
}

// Each test gives a name, a value, a row and an expected output, the last three as JSON text; an
// empty row is accepted like "{}". Gaps of 1e-13 on a number and 1e-10 within a list pass, a gap
// of 1e-4 does not, and lists of different lengths never match.
TEST_F(SandboxClientTest, TestsAreJudgedWithTheTolerance) {
  CustomTransform t =
      script(QStringLiteral("function transform(v) { if (v === 'x') throw new Error('non'); return v; }"));
  t.tests = {{QStringLiteral("t1"), QStringLiteral("0.2500000000001"), QString(), QStringLiteral("0.25")},
             {QStringLiteral("t2"), QStringLiteral("0.2501"), QStringLiteral("{}"), QStringLiteral("0.25")},
             {QStringLiteral("t3"), QStringLiteral("\"x\""), QString(), QStringLiteral("1")},
             {QStringLiteral("t4"), QStringLiteral("[1, 2]"), QString(), QStringLiteral("[1, 2.0000000001]")},
             {QStringLiteral("t5"), QStringLiteral("[1, 2]"), QString(), QStringLiteral("[1, 2, 3]")},
             {QStringLiteral("t6"), QStringLiteral("3"), QString(), QStringLiteral("trois")}};
  const std::vector<TransformTestResult> results = awaitFuture(client.runTests(t));
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[0].status, TransformTestStatus::pass);
  EXPECT_EQ(results[0].message, QStringLiteral("Conforme"));
  EXPECT_EQ(results[1].status, TransformTestStatus::fail);
  EXPECT_EQ(results[1].message, QStringLiteral("Attendu 0,25"));
  EXPECT_EQ(results[2].status, TransformTestStatus::error);
  EXPECT_EQ(results[2].message, QStringLiteral("non"));
  EXPECT_FALSE(results[2].output);
  EXPECT_EQ(results[3].status, TransformTestStatus::pass);
  EXPECT_EQ(results[4].status, TransformTestStatus::fail);
  // List elements are parted by semicolons, as the comma is the decimal mark in these messages.
  EXPECT_EQ(results[4].message, QStringLiteral("Attendu [1 ; 2 ; 3]"));
  EXPECT_EQ(results[5].status, TransformTestStatus::error);
  EXPECT_EQ(results[5].message, QStringLiteral("Sortie attendue : JSON invalide."));
  // The script did run for this test, so its output is kept although there is nothing to compare
  // it with; a script that throws leaves no output.
  EXPECT_EQ(results[5].output, TransformOutput(3.0));
}

// A value or row that cannot be read fails the whole call with a KelvoraError, whereas an
// unreadable expected output marks only its own test as an error.
TEST_F(SandboxClientTest, UnreadableTestTextFailsTheWholeTestRun) {
  CustomTransform t = script(QStringLiteral("function transform(v) { return 1; }"));
  t.tests = {{QStringLiteral("t1"), QStringLiteral("1"), QString(), QStringLiteral("1")},
             {QStringLiteral("t2"), QStringLiteral("{ pas du json, vraiment pas du tout du json }"),
              QString(), QStringLiteral("1")}};
  // The message quotes only the first 40 characters of the text, hence the cut after "du j"; the
  // shorter "[1" below is quoted whole.
  EXPECT_EQ(awaitFailure<KelvoraError>(client.runTests(t)).message(),
            QStringLiteral("Valeur : JSON invalide ({ pas du json, vraiment pas du tout du j)"));
  // The value is made readable so that the row is what fails, and the message names the row
  // instead.
  t.tests[1] = {QStringLiteral("t2"), QStringLiteral("1"), QStringLiteral("[1"), QStringLiteral("1")};
  EXPECT_EQ(awaitFailure<KelvoraError>(client.runTests(t)).message(),
            QStringLiteral("Ligne : JSON invalide ([1)"));
}

TEST_F(SandboxClientTest, CancelStopsARunningBatchAndTheNextCallWorks) {
  QList<bool> busy;
  QObject::connect(&client, &SandboxClient::busyChanged, [&busy](bool b) { busy.append(b); });
  QFuture<TransformRunResult> future =
      client.run(script(QStringLiteral("function transform(v) { for (;;) {} }")), count(3));
  EXPECT_TRUE(client.busy());
  const qint64 pid = client.workerProcessId();
  // Set before the wait because the call comes from the event loop, while the test is waiting.
  // Giving the client as context drops the call if the client is gone by then.
  QTimer::singleShot(200, &client, [this] { client.cancel(); });
  const SandboxError e = awaitFailure<SandboxError>(future, 2000);  // well before the 3 s limit
  EXPECT_EQ(e.kind(), QStringLiteral("timeout"));
  // The worker's own time limit has the same kind, so the message is what proves that the
  // cancellation ended the run.
  EXPECT_EQ(e.message(), QStringLiteral("Exécution interrompue."));
  EXPECT_FALSE(client.busy());
  // One change each way, with no repeat. It is checked before the next run, which would add its
  // own changes to the list.
  EXPECT_EQ(busy, (QList<bool>{true, false}));
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return v; }"), values({4})).outputs[0],
            TransformOutput(4.0));
  EXPECT_NE(client.workerProcessId(), pid);
}

// The endless loop keeps the worker at work, so that the kill after 100 ms lands in the middle of
// the batch, well before the time limit could end it. The kind must be internal and not timeout:
// the script is not to blame.
TEST_F(SandboxClientTest, AKilledWorkerFailsTheCallAsInternal) {
  QFuture<TransformRunResult> future =
      client.run(script(QStringLiteral("function transform(v) { for (;;) {} }")), values({1}));
  const qint64 pid = client.workerProcessId();
  ASSERT_GT(pid, 0);
  QTimer::singleShot(100, &client, [pid] { killWorker(pid); });
  const SandboxError e = awaitFailure<SandboxError>(future, 2000);
  EXPECT_EQ(e.kind(), QStringLiteral("internal"));
  EXPECT_EQ(e.message(), QStringLiteral("Le bac à sable s’est arrêté."));
  EXPECT_EQ(run(QStringLiteral("function transform(v) { return -v; }"), values({4})).outputs[0],
            TransformOutput(-4.0));
}

// The second run is refused while the first is pending, through its future like other failures,
// and the first still delivers its three outputs.
TEST_F(SandboxClientTest, OneRunAtATime) {
  QFuture<TransformRunResult> first =
      client.run(script(QStringLiteral("function transform(v) { return v; }")), count(3));
  const SandboxError e = awaitFailure<SandboxError>(
      client.run(script(QStringLiteral("function transform(v) { return v; }")), count(1)));
  EXPECT_EQ(e.kind(), QStringLiteral("internal"));
  EXPECT_EQ(e.message(), QStringLiteral("Le bac à sable est déjà occupé."));
  EXPECT_EQ(awaitFuture(first).outputs.size(), 3u);
}

// The code would fail to parse, so an empty result without error shows that it never reached an
// interpreter; the zero shows that no worker was even started.
TEST_F(SandboxClientTest, NoItemsMeansNoCall) {
  EXPECT_TRUE(awaitFuture(client.run(script(QStringLiteral("syntaxe ((")), {})).outputs.empty());
  EXPECT_EQ(client.workerProcessId(), 0);
}

// Does without the fixture because each part needs a client with its own worker path.
TEST(SandboxClientWorker, MissingOrBrokenWorkerIsAnInternalFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "the broken workers of this test are shell scripts";
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CustomTransform t = script(QStringLiteral("function transform(v) { return v; }"));

  SandboxClient missing(dir.filePath(QStringLiteral("absent")));
  const SandboxError notStarted = awaitFailure<SandboxError>(missing.run(t, values({1})));
  EXPECT_EQ(notStarted.kind(), QStringLiteral("internal"));
  EXPECT_EQ(notStarted.message(), QStringLiteral("Le bac à sable n’a pas pu démarrer."));

  // A worker that answers with something other than a reply.
  const QString path = dir.filePath(QStringLiteral("bavard"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The script waits for the request, answers with a line that is not JSON, then stays alive for
  // 30 seconds, so the failure comes from the answer and not from the worker ending. `exec` puts
  // the sleep in the shell's own process, so ending that one process leaves nothing behind.
  file.write("#!/bin/sh\nread line\necho 'pas une réponse'\nexec sleep 30\n");
  // QFile buffers what it writes: closing it puts the whole script in place before the client
  // starts it.
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SandboxClient broken(path);
  const SandboxError unreadable = awaitFailure<SandboxError>(broken.run(t, values({1})));
  EXPECT_EQ(unreadable.kind(), QStringLiteral("internal"));
  EXPECT_EQ(unreadable.message(), QStringLiteral("Réponse du bac à sable illisible."));
  // A worker that gave an unreadable answer is not kept for the next run.
  EXPECT_EQ(broken.workerProcessId(), 0);

  // A worker whose reply never ends.
  const QString endlessPath = dir.filePath(QStringLiteral("intarissable"));
  QFile endless(endlessPath);
  ASSERT_TRUE(endless.open(QIODevice::WriteOnly));
  // Sends 80 million zero bytes without a line end. The client has to give up on the size alone,
  // as it would otherwise gather them all while waiting for the end of the line.
  endless.write("#!/bin/sh\nread line\nexec head -c 80000000 /dev/zero\n");
  endless.close();
  endless.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SandboxClient flooding(endlessPath);
  const SandboxError tooLong = awaitFailure<SandboxError>(flooding.run(t, values({1})));
  EXPECT_EQ(tooLong.kind(), QStringLiteral("internal"));
  EXPECT_EQ(tooLong.message(), QStringLiteral("Réponse du bac à sable trop longue."));
}

// The path is built from the program's own directory and not the current one, so it does not
// depend on where the program is started from.
TEST(SandboxClientDefaults, WorkerIsLookedForBesideTheProgram) {
#ifdef _WIN32
  EXPECT_EQ(SandboxClient::defaultWorkerPath(), QCoreApplication::applicationDirPath() + "/kelvora-sandbox.exe");
#else
  EXPECT_EQ(SandboxClient::defaultWorkerPath(), QCoreApplication::applicationDirPath() + "/kelvora-sandbox");
#endif
}

}  // namespace
}  // namespace kelvora
