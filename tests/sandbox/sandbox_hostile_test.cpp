// Scripts and requests written as an attacker would, through the real kelvora-sandbox
// process: each ends with its own answer, never a crash, and the next call works.
#include <QProcess>

#include "await_future.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// The literal is joined to KELVORA_BIN_DIR at compile time, so the build must define that macro as
// a quoted string.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");
// Compared whole with the error's message, so a change of wording in the worker has to be made
// here too.
const QString kMemory = QStringLiteral("Mémoire dépassée (32 Mo).");
const QString kStack = QStringLiteral("Récursion trop profonde (pile dépassée).");

// Only the code differs from one script to the next; the id and name stay the same.
CustomTransform script(const QString& code) {
  CustomTransform t;
  t.id = QStringLiteral("js-hostile");
  t.name = QStringLiteral("Hostile");
  t.code = code;
  return t;
}

// `depth` lists, one inside the other, around a 1.
Json nested(int depth) {
  // nested(2) parses "[[1]]". The value is made from text, so no list has to be wrapped in another
  // by hand.
  return Json::parse(std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']'));
}

// An empty `kind` selects the second form. `itemErrors` then needs one entry for each item sent,
// including the one that `depth` adds, because its size is compared with that of the result's
// errors. With a `kind` set, `itemErrors` is not looked at.
struct HostileCase {
  const char* name;
  QString code;
  std::vector<Json> values;
  // Either the whole batch fails with this kind and message...
  QString kind, message;
  // ...or each item gets this error (empty: an output).
  std::vector<QString> itemErrors;
  // When set, one more item whose value is nested this many levels deep.
  int depth = 0;
};

TEST(SandboxHostileScripts, EachEndsWithItsAnswerAndTheNextCallWorks) {
  // Pushes 64-byte arrays until an allocation throws, swallows the error, then drops the last
  // array. The code that follows starts with almost nothing free, and `hog` keeps the rest
  // occupied.
  const QString fillMemory = QStringLiteral(
      "const hog = []; try { for (;;) hog.push(new Uint8Array(64)); } catch (e) {} hog.length -= 1;");
  std::vector<HostileCase> cases;
  // The replace calls go on allocating small strings in what little memory is left, and their
  // errors are caught as well. The function reaches `return 1`, yet the batch must fail: catching
  // the error does not hide that memory ran out.
  cases.push_back({"memory filled, caught, then ordinary code",
                   QStringLiteral("function transform(v) { ") + fillMemory +
                       QStringLiteral(" let k = 0; for (let r = 0; r < 200; r++) { k = r + 0.5;"
                                      " try { ('t' + k).replace(/t/g, (m) => m + m); } catch (e) {} }"
                                      " return 1; }"),
                   {Json(1)},
                   QStringLiteral("memory"),
                   kMemory,
                   {}});
  // 2 ** 28 characters take 256 MiB even at one byte each, far beyond the 32 MB, so a single
  // request is refused while the heap is nearly empty. Returning v normally afterwards must not
  // turn this into a success.
  cases.push_back(
      {"one refused allocation, caught, then a normal return",
       QStringLiteral("function transform(v) { try { 'x'.repeat(2 ** 28); } catch (e) {} return v; }"),
       {Json(1)},
       QStringLiteral("memory"),
       kMemory,
       {}});
  // The failure belongs to the batch, not to item 2: items 1 and 3 would return normally, but no
  // output is expected for them.
  cases.push_back({"memory filled by one item, the others ordinary",
                   QStringLiteral("function transform(v) { if (v === 2) { ") + fillMemory +
                       QStringLiteral(" } return v; }"),
                   {Json(1), Json(2), Json(3)},
                   QStringLiteral("memory"),
                   kMemory,
                   {}});
  // Either the push or the log call may be the one that runs out, and the handler logs again with
  // memory still short.
  cases.push_back(
      {"memory filled inside a caught log call",
       QStringLiteral("function transform(v) { const a = []; try { for (;;) { a.push('x'.repeat(4096));"
                      " log(a.length); } } catch (e) { log('encore'); } return 1; }"),
       {Json(1)},
       QStringLiteral("memory"),
       kMemory,
       {}});
  // The unknown name is met when transform is called, not when the code is loaded, so it is an
  // error of the item and the batch itself succeeds.
  cases.push_back({"the clock",
                   QStringLiteral("function transform(v) { return __date_clock() % 100; }"),
                   {Json(1)},
                   QString(),
                   QString(),
                   {QStringLiteral("« __date_clock » n’est pas défini ('__date_clock' is not defined)")}});
  // v picks one entry of the list. Boxed numbers are judged like plain ones: entries 2 and 5 are
  // valid outputs, NaN and Infinity are refused as not finite, and boxed texts and booleans are
  // named by their primitive type.
  cases.push_back(
      {"boxed numbers, texts and booleans",
       QStringLiteral("function transform(v) { return [Object(NaN), new Number(1 / 0), [new Number(2), 3],"
                      " new String('a'), Object(true), Object(4)][v]; }"),
       {Json(0), Json(1), Json(2), Json(3), Json(4), Json(5)},
       QString(),
       QString(),
       {QStringLiteral("sortie non finie (NaN ou Infinity)"),
        QStringLiteral("sortie non finie (NaN ou Infinity)"), QString(),
        QStringLiteral("sortie de type string : attendu un nombre ou une liste de nombres"),
        QStringLiteral("sortie de type boolean : attendu un nombre ou une liste de nombres"), QString()}});
  // Had the check called the script's valueOf, the item's error would be "non". The expected text
  // shows that the number is read without it.
  cases.push_back({"a boxed number whose valueOf was replaced",
                   QStringLiteral("Number.prototype.valueOf = () => { throw new Error('non'); };"
                                  " function transform(v) { return new Number(NaN); }"),
                   {Json(1)},
                   QString(),
                   QString(),
                   {QStringLiteral("sortie non finie (NaN ou Infinity)")}});
  // `values` is empty, so the nested value is the only item. The refusal comes as a "limit"
  // failure of the whole batch, although the script ignores its input.
  cases.push_back({"a test value nested 115 000 levels deep",
                   QStringLiteral("function transform(v) { return 1; }"),
                   {},
                   QStringLiteral("limit"),
                   QStringLiteral("Données d’entrée trop imbriquées (plus de 1000 niveaux)."),
                   {},
                   115000});
  // The other side of the limit: exactly 1000 levels pass, since the message above refuses more
  // than 1000. The script unwraps the lists in a loop, so it needs no deep stack of its own.
  cases.push_back(
      {"a value nested 1000 levels deep is accepted",
       QStringLiteral("function transform(v) { let n = 0; while (Array.isArray(v)) { v = v[0]; n++; }"
                      " return n; }"),
       {},
       QString(),
       QString(),
       {QString()},
       1000});
  // The list is built by a loop, without recursion, so it is JSON.stringify that runs out of
  // stack.
  cases.push_back(
      {"JSON.stringify of a deeply nested list",
       QStringLiteral("function transform(v) { let a = []; for (let i = 0; i < 200000; i++) a = [a];"
                      " return JSON.stringify(a).length; }"),
       {Json(1)},
       QStringLiteral("memory"),
       kStack,
       {}});
  // As with memory, a caught stack overflow still fails the batch, and the returned 1 is not
  // reported.
  cases.push_back(
      {"JSON.stringify of a deeply nested list, the error caught",
       QStringLiteral("function transform(v) { let a = []; for (let i = 0; i < 200000; i++) a = [a];"
                      " try { JSON.stringify(a); } catch (e) {} return 1; }"),
       {Json(1)},
       QStringLiteral("memory"),
       kStack,
       {}});

  // Messages of any length are cut to 500 characters, whoever throws them.
  const QString tooDeep =
      QStringLiteral("résultat trop imbriqué (plus de 1000 niveaux de listes ou d’objets)");
  // The item's error is the bare message, without "Error: " in front: 500 characters, then the
  // ellipsis.
  cases.push_back(
      {"an error message of 7 000 characters",
       QStringLiteral("function transform(v) { if (v === 2) throw new Error('x'.repeat(7000)); return v; }"),
       {Json(1), Json(2)},
       QString(),
       QString(),
       {QString(), QString(500, u'x') + QStringLiteral("…")}});
  // A thrown text is not an Error object; it becomes the item's message directly and gets the same
  // cut.
  cases.push_back({"a thrown text of 10 million characters",
                   QStringLiteral("function transform(v) { throw 'z'.repeat(1e7); }"),
                   {Json(1)},
                   QString(),
                   QString(),
                   {QString(500, u'z') + QStringLiteral("…")}});
  // Thrown while the code loads, before any item runs, so the batch fails as "contract". The 500
  // characters are counted after the 11 of "TypeError: ", which makes 512 with the ellipsis.
  cases.push_back({"the code throws a message of 10 million characters",
                   QStringLiteral("throw new TypeError('y'.repeat(1e7));"),
                   {Json(1)},
                   QStringLiteral("contract"),
                   QStringLiteral("TypeError: ") + QString(500, u'y') + QStringLiteral("…"),
                   {}});
  // `a` starts one level deep and the loop wraps it N - 1 times, giving N levels. Item 1, at 1000,
  // passes the depth check and is refused only because its element is a list; 4000 and 100 000 are
  // too deep, also when toJSON supplies the list.
  cases.push_back(
      {"results nested 1 000, 4 000 and 100 000 levels deep, and by a toJSON method",
       QStringLiteral("function transform(v) { if (v === 0) return 1; let a = [1];"
                      " for (let i = 1; i < [0, 1000, 4000, 1e5, 1e5][v]; i++) a = [a];"
                      " return v === 4 ? { toJSON() { return a; } } : a; }"),
       {Json(0), Json(1), Json(2), Json(3), Json(4)},
       QString(),
       QString(),
       {QString(), QStringLiteral("liste contenant un élément de type object"), tooDeep, tooDeep, tooDeep}});
  // Unlike the 2 ** 28 case, this one must be reported with the message about the string's length.
  cases.push_back({"a string of 1 GiB",
                   QStringLiteral("function transform(v) { return 'x'.repeat(2 ** 30).length; }"),
                   {Json(1)},
                   QStringLiteral("memory"),
                   QStringLiteral("Mémoire dépassée (32 Mo) : chaîne de caractères trop longue."),
                   {}});
  // Here the overflow is an ordinary error of the item, whereas the JSON.stringify cases above
  // fail the whole batch.
  cases.push_back({"JSON.parse of a text nested 100 000 levels deep",
                   QStringLiteral("function transform(v) { return JSON.parse('['.repeat(1e5)); }"),
                   {Json(1)},
                   QString(),
                   QString(),
                   {QStringLiteral("pile dépassée : récursion trop profonde ou données trop imbriquées "
                                   "(stack overflow)")}});

  // One client serves all the cases, so each starts from whatever state the previous one left
  // behind.
  SandboxClient client(kWorker);
  // Not const, because the values are moved out of the case into the items.
  for (HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SandboxItem> items;
    for (Json& v : c.values) items.push_back({std::move(v), Json::object()});
    if (c.depth > 0) items.push_back({nested(c.depth), Json::object()});  // moved: a copy would recurse
    QFuture<TransformRunResult> future = client.run(script(c.code), std::move(items));
    if (!c.kind.isEmpty()) {
      const SandboxError e = awaitFailure<SandboxError>(future);
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
    } else {
      const TransformRunResult result = awaitFuture(future);
      // Asserted before the loop, which reads the errors by index.
      ASSERT_EQ(result.errors.size(), c.itemErrors.size());
      for (std::size_t i = 0; i < c.itemErrors.size(); ++i) {
        // A missing error becomes an empty text, the same convention as in `itemErrors`. The next
        // check makes output and error exclude each other.
        EXPECT_EQ(result.errors[i].value_or(QString()), c.itemErrors[i]) << "item " << i;
        EXPECT_EQ(result.outputs[i].has_value(), c.itemErrors[i].isEmpty()) << "item " << i;
      }
    }
    // Run after every case, failed or not: 1 + 1 must come back as 2.0.
    const TransformRunResult next = awaitFuture(client.run(
        script(QStringLiteral("function transform(v) { return v + 1; }")), {{Json(1), Json::object()}}));
    ASSERT_EQ(next.outputs.size(), 1u);
    EXPECT_EQ(next.outputs[0], TransformOutput(2.0));
  }
}

// The list is exact, order included, so a global added to or removed from the interpreter fails
// the test until the list is changed on purpose.
TEST(SandboxHostileScripts, ScriptsSeeOnlyTheseGlobals) {
  SandboxClient client(kWorker);
  // Ten names a line: a log line is cut at 500 characters.
  awaitFuture(client.run(script(QStringLiteral("const names = Reflect.ownKeys(globalThis).map(String);"
                                               " for (let i = 0; i < names.length; i += 10)"
                                               " log(names.slice(i, i + 10).join(' '));"
                                               " function transform(v) { return 1; }")),
                         {{Json(1), Json::object()}}));
  // Joining the lines with spaces undoes the grouping by ten. `transform` is listed because a
  // function declaration becomes a property of the global object; the script's `const names` does
  // not.
  EXPECT_EQ(
      client.lastLogs().join(u' '),
      QStringLiteral("Object Function Error EvalError RangeError ReferenceError SyntaxError TypeError "
                     "URIError InternalError AggregateError Array parseInt parseFloat isNaN isFinite "
                     "decodeURI decodeURIComponent encodeURI encodeURIComponent escape unescape Infinity "
                     "NaN undefined Number Boolean String Math Reflect Symbol eval globalThis RegExp JSON "
                     "Map Set WeakMap WeakSet ArrayBuffer SharedArrayBuffer Uint8ClampedArray Int8Array "
                     "Uint8Array Int16Array Uint16Array Int32Array Uint32Array Float32Array Float64Array "
                     "DataView Atomics log __run transform"));
}

// Lines written straight to a worker, as no client would write them.
class WorkerLines {
 public:
  WorkerLines() {
    process_.start(kWorker, {});
    process_.waitForStarted();
  }
  // kill() does not wait, so the end of the process is awaited before `process_` is destroyed.
  ~WorkerLines() {
    process_.kill();
    process_.waitForFinished();
  }
  // One line out, one line back. `line` must hold no line break, and each reply must be read
  // before the next request, or answers would be paired with the wrong questions. Returns a null
  // value when nothing arrives for 60 seconds.
  Json ask(const QByteArray& line) {
    process_.write(line + '\n');
    // Tested before waiting, as a reply may already be buffered; a partial line keeps the loop
    // going.
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(60000)) return Json();
    // The last argument turns exceptions off: an unreadable reply gives a discarded value, which
    // then fails the comparison.
    const QByteArray reply = process_.readLine();
    return Json::parse(reply.constData(), reply.constData() + reply.size(), nullptr, false);
  }

 private:
  QProcess process_;
};

TEST(SandboxHostileRequests, OddRequestsAreAnsweredAndTheWorkerGoesOn) {
  // A fragment without braces, spliced into each request between the id and the items.
  const QByteArray echo = R"("code":"function transform(v) { return v; }")";
  struct Case {
    const char* name;
    QByteArray line;
    const char* reply;
  };
  // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value; one more makes the whole
  // request unreadable, so the reply has a null id. An unreadable item costs only itself: the next
  // one still gives 2.0. The last line repeats three bytes 13 980 913 times, which keeps it just
  // under 40 MiB.
  const std::vector<Case> cases = {
      {"an id beyond 64 bits", R"({"id":9223372036854775808,)" + echo + R"(,"items":[]})",
       R"({"id":null,"ok":false,"kind":"internal","message":"Requête illisible."})"},
      {"the largest id", R"({"id":9223372036854775807,)" + echo + R"(,"items":[]})",
       R"({"id":9223372036854775807,"ok":true,"result":{"outputs":[],"errors":[],"logs":[],"durationMs":0}})"},
      {"an item that is not a record", R"({"id":3,)" + echo + R"(,"items":[null,{"value":2,"row":{}}]})",
       R"({"id":3,"ok":true,"result":{"outputs":[null,2.0],"errors":["élément du lot illisible",null],"logs":[],"durationMs":0}})"},
      {"a request line of 40 MiB of small values",
       R"({"id":4,)" + echo + R"(,"items":[)" + QByteArray("{},").repeated((40 << 20) / 3 - 100) + "{}]}",
       R"({"id":null,"ok":false,"kind":"internal","message":"Requête trop volumineuse."})"},
  };
  // The same process answers every case; a new one for each would not show that it goes on.
  WorkerLines worker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = worker.ask(c.line);
    // The duration varies from run to run, so it is set to 0 as in the expected text. The test for
    // "result" keeps the brackets from adding that key to a failure reply.
    if (reply.contains("result")) reply["result"]["durationMs"] = 0;
    EXPECT_EQ(reply, Json::parse(c.reply));
    // An ordinary request straight after the odd one also shows that no stray reply was left in
    // the pipe.
    EXPECT_EQ(worker.ask(R"({"id":5,)" + echo + R"(,"items":[{"value":1,"row":{}}]})")["ok"], true);
  }
}

}  // namespace
}  // namespace kelvora
