// The worker's handling of one batch, in-process: result checks, failure classification,
// log rules, limits and the request protocol.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "sandbox/batch_runner.h"
#include "sandbox/failure_classification.h"
#include "sandbox/request_handler.h"
#include "sandbox/result_checks.h"
#include "sandbox/utf8_repair.h"

namespace kelvora {
namespace {

using nlohmann::json;

// Wraps each value in the record a batch expects, with an empty row. nlohmann reads a braced list
// of pairs that start with a text as an object, so each entry becomes {"value": v, "row": {}}.
json items(std::initializer_list<json> values) {
  json list = json::array();
  for (const auto& v : values) list.push_back({{"value", v}, {"row", json::object()}});
  return list;
}

// Repeats whole texts, which std::string(n, c) cannot do for a character of several bytes:
// repeated("é", 500) is 1000 bytes long.
std::string repeated(const std::string& text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// A record is a list: one element is an output, two are null and an error message.
struct RecordCase {
  std::string record;
  std::string error;  // empty: a valid output
};

// Checks single records without running any script. The two long lists stand on either side of the
// limit: 4095 times "1," and a last 1 make 4096 numbers, which pass; one more is refused.
TEST(SandboxResultChecks, EachRecordGivesOutputOrTheFirstMatchingError) {
  const std::string list4096 = "[" + repeated("1,", 4095) + "1]";
  const std::string list4097 = "[" + repeated("1,", 4096) + "1]";
  // The number of elements decides first: [null,42] is an error whose message is the text 42,
  // while [null] is an output of type null. Within a list, a value that is not finite wins over a
  // wrong type even when it comes later, as in [1,"a","__nonfini__"].
  const std::vector<RecordCase> cases = {
      {"[2.5]", ""},
      {"[[1,2]]", ""},
      {"[" + list4096 + "]", ""},
      {R"([null,"boom"])", "boom"},
      {R"([null,42])", "42"},
      {"5", "résultat illisible"},
      {"[]", "résultat illisible"},
      {"[1,2,3]", "résultat illisible"},
      {R"(["__nonfini__"])", "sortie non finie (NaN ou Infinity)"},
      {R"(["__undefined__"])", "aucune valeur rendue (oubli de return ?)"},
      {"[[]]", "liste vide"},
      {"[" + list4097 + "]", "liste de 4097 nombres (maximum 4096)"},
      {R"([[1,"a","__nonfini__"]])", "liste contenant une valeur non finie (NaN ou Infinity)"},
      {R"([[1,"a"]])", "liste contenant un élément de type string"},
      {"[[1,null]]", "liste contenant un élément de type null"},
      {"[[true]]", "liste contenant un élément de type boolean"},
      {"[[[1]]]", "liste contenant un élément de type object"},
      {R"(["x"])", "sortie de type string : attendu un nombre ou une liste de nombres"},
      {"[null]", "sortie de type null : attendu un nombre ou une liste de nombres"},
      {"[{}]", "sortie de type object : attendu un nombre ou une liste de nombres"},
      {"[false]", "sortie de type boolean : attendu un nombre ou une liste de nombres"},
  };
  for (const auto& c : cases) {
    // New for each record and null at the start, so the checks below can tell whether an output
    // was written; with an error it must stay null.
    json output;
    const auto error = checkRecord(json::parse(c.record), output);
    if (c.error.empty()) {
      EXPECT_FALSE(error) << c.record << " -> " << error.value_or("");
      EXPECT_FALSE(output.is_null()) << c.record;
    } else {
      EXPECT_EQ(error.value_or("(output)"), c.error) << c.record;
      EXPECT_TRUE(output.is_null()) << c.record;
    }
  }
}

// These failures concern the whole batch: the text has to be short enough, readable, and a list
// with one record for each item.
TEST(SandboxResultChecks, WholeTextIsCheckedBeforeTheRecords) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string kind, message;
  };
  // `count` is the number of items sent, so two records for three items are inconsistent. In the
  // last case the x's alone fill 8 MiB, and the size is reported rather than the unreadable
  // record.
  const std::vector<Case> cases = {
      {"", 1, "contract", "Résultats illisibles : JSON.stringify a-t-il été remplacé ?"},
      {"[[1],", 1, "contract", "Résultats illisibles : JSON.stringify a-t-il été remplacé ?"},
      {"{}", 1, "contract", "Nombre de résultats incohérent."},
      {"[[1],[2]]", 3, "contract", "Nombre de résultats incohérent."},
      {"[\"" + std::string(8388608, 'x') + "\"]", 1, "limit", "Résultats trop volumineux."},
  };
  for (const auto& c : cases) {
    SandboxBatchResult result;
    checkResults(c.text, c.count, result);
    // Only the start of the text is printed on failure, since one of them is 8 MiB long.
    EXPECT_FALSE(result.ok) << c.text.substr(0, 20);
    EXPECT_EQ(result.failure.kind, c.kind) << c.text.substr(0, 20);
    EXPECT_EQ(result.failure.message, c.message) << c.text.substr(0, 20);
  }
}

TEST(SandboxResultChecks, LoneSurrogateInAMessageDoesNotSpoilTheBatch) {
  SandboxBatchResult result;
  checkResults(R"([[null,"a\ud800b"],[null,"\ud83d\ude00"],[3]])", 3, result);
  ASSERT_TRUE(result.ok);
  // The literal is split because a hexadecimal escape takes every hex digit that follows: "\xBDb"
  // would be read as a single, too large escape.
  EXPECT_EQ(result.errors[0],
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(result.errors[1], "\xF0\x9F\x98\x80");
  EXPECT_EQ(result.outputs[2], 3.0);
}

// Valid text passes unchanged, and each malformed sequence here gives one replacement character,
// not one per byte: the three bytes ED A0 80 become a single U+FFFD.
TEST(SandboxUtf8Repair, MalformedSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(repairUtf8("été \xF0\x9F\x98\x80"), "été \xF0\x9F\x98\x80");
  EXPECT_EQ(repairUtf8("a\xED\xA0\x80z"), "a\xEF\xBF\xBDz");  // an encoded surrogate
  EXPECT_EQ(repairUtf8("a\xC3"), "a\xEF\xBF\xBD");            // cut short
  EXPECT_EQ(repairUtf8("\xC0\xAF"), "\xEF\xBF\xBD");          // overlong
  // In the first text the backslash is itself escaped, so "ud800" is plain letters and must stay.
  // The second starts with a low surrogate that has no high one before it and is replaced; the
  // third is a proper pair.
  EXPECT_EQ(repairJsonSurrogateEscapes(R"(["\\ud800","\udc00x","\ud83d\ude00"])"),
            R"(["\\ud800","\ufffdx","\ud83d\ude00"])");
}

// The order of the rules matters: "SyntaxError: stack overflow" must be reported as memory, not as
// syntax. Messages without a translation pass through as they are.
TEST(SandboxFailureClassification, FirstMatchingRowOfTheTableWins) {
  struct Case {
    std::string text, kind, message;
  };
  // Known messages are put in French with the original in parentheses. The stack rule also has to
  // match "Maximum Call Stack", whatever its capitals.
  const std::vector<Case> cases = {
      {"InternalError: interrupted", "timeout",
       "Temps de calcul dépassé (3 s par lot) : boucle infinie ou calcul trop coûteux."},
      {"InternalError: out of memory", "memory", "Mémoire dépassée (32 Mo)."},
      {"InternalError: stack overflow", "memory", "Récursion trop profonde (pile dépassée)."},
      {"RangeError: Maximum Call Stack size exceeded", "memory", "Récursion trop profonde (pile dépassée)."},
      {"SyntaxError: stack overflow", "memory", "Récursion trop profonde (pile dépassée)."},
      {"SyntaxError: unexpected token in expression: ')'", "syntax",
       "Erreur de syntaxe : symbole inattendu dans l’expression : « ) » (unexpected token in expression: "
       "')')"},
      {"SyntaxError: unknown words", "syntax", "Erreur de syntaxe : unknown words"},
      {"TypeError: x is not a function", "contract",
       "TypeError: ce n’est pas une fonction (x is not a function)"},
      {"ReferenceError: 'total' is not defined", "contract",
       "ReferenceError: « total » n’est pas défini ('total' is not defined)"},
      {"TypeError: cannot read property 'a' of undefined", "contract",
       "TypeError: impossible de lire la propriété « a » de undefined (cannot read property 'a' of "
       "undefined)"},
      {"Error: ma règle", "contract", "Error: ma règle"},
      {"42", "contract", "42"},
      {"InternalError: string too long", "memory",
       "Mémoire dépassée (32 Mo) : chaîne de caractères trop longue."},
      {"TypeError: object is not extensible", "contract",
       "TypeError: impossible d’ajouter une propriété : l’objet est figé (object is not extensible)"},
      {"ReferenceError: total is not initialized", "contract",
       "ReferenceError: « total » est utilisé avant son initialisation (total is not initialized)"},
      {"InternalError: too many arguments", "contract",
       "InternalError: trop d’arguments dans un appel de fonction (too many arguments)"},
      // Texts of any length, matched without backtracking and cut to 500 characters.
      {"TypeError: " + std::string(300, 'f') + " is not a function", "contract",
       "TypeError: ce n’est pas une fonction (" + std::string(300, 'f') + " is not a function)"},
      {"ReferenceError: '" + std::string(100000, 'v') + "' is not defined", "contract",
       "ReferenceError: '" + std::string(499, 'v') + "…"},
      {std::string(1000000, 'y'), "contract", std::string(500, 'y') + "…"},
      {std::string(200000, 'E') + "Error: x", "contract", std::string(100, 'E') + "…x"},
  };
  for (const auto& c : cases) {
    const SandboxFailure f = classifyInterpreterFailure(c.text);
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.message, c.message) << c.text;
  }
  // The line of a syntax error, when the interpreter gives it.
  EXPECT_EQ(classifyInterpreterFailure("SyntaxError: expecting ';'", 3).message,
            "Erreur de syntaxe, ligne 3 : « ; » attendu (expecting ';')");
}

// The cut counts the French prefix: its 32 characters and 468 r's make 500. They are characters,
// not bytes, as "à" takes two bytes.
TEST(SandboxFailures, TheWorkersOwnFailuresAreFrenchAndShort) {
  const SandboxFailure memory = unexpectedFailure(std::bad_alloc());
  EXPECT_EQ(memory.kind, "memory");
  EXPECT_EQ(memory.message, "Mémoire insuffisante pour traiter ce lot.");
  const SandboxFailure other = unexpectedFailure(std::runtime_error(std::string(100000, 'r')));
  EXPECT_EQ(other.kind, "internal");
  EXPECT_EQ(other.message, "Erreur interne du bac à sable : " + std::string(468, 'r') + "…");
}

// The first item already fills the log: three lines, then the numbers 0 to 46, make 50. The rest
// of its loop and all of item 2 are dropped without failing the batch.
TEST(SandboxBatch, LogKeepsFiftyLinesOfFiveHundredCharacters) {
  const auto result = runSandboxBatch(R"(
    function transform(v) {
      log('texte', 1.5, [1, 2], { a: 'b' }, undefined, null, Symbol('s'));
      log('x'.repeat(499), '😀');   // the emoji would be cut in half: it is left out
      log('é'.repeat(600));
      for (let i = 0; i < 100; i++) log(i);
      return 1;
    })",
                                      items({1, 2}));
  ASSERT_TRUE(result.ok) << result.failure.message;
  ASSERT_EQ(result.logs.size(), 50u);
  EXPECT_EQ(result.logs[0], R"(texte 1.5 [1,2] {"a":"b"} undefined null Symbol(s))");
  // 499 x's and the separating space make 500. The emoji takes two UTF-16 units, so only half of
  // it would fit. Log lines get no ellipsis when cut.
  EXPECT_EQ(result.logs[1], std::string(499, 'x') + " ");
  EXPECT_EQ(result.logs[2], repeated("é", 500));
  EXPECT_EQ(result.logs[3], "0");
  EXPECT_EQ(result.logs[49], "46");
}

// The two values end differently. An object that contains itself is logged by its plain text and
// the batch succeeds; a list 100 000 levels deep exhausts the stack, which fails the batch with
// the usual message.
TEST(SandboxBatch, LoggingADeepOrCyclicValueNeitherCrashesNorFails) {
  const auto cyclic =
      runSandboxBatch("function transform(v) { const o = {}; o.o = o; log(o); return 1; }", items({1}));
  ASSERT_TRUE(cyclic.ok) << cyclic.failure.message;
  EXPECT_EQ(cyclic.logs, std::vector<std::string>{"[object Object]"});
  const auto deep = runSandboxBatch(
      "function transform(v) { let a = []; for (let i = 0; i < 1e5; i++) a = [a]; log(a); return 1; }",
      items({1}));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.failure.message, "Récursion trop profonde (pile dépassée).");
}

TEST(SandboxBatch, CodeAndInputSizesAreLimited) {
  // The padding sits in a script comment, so the code is valid and only its length can be the
  // reason for the refusal. The x's alone are 64 KiB; the function in front takes the text over
  // it.
  const std::string longCode = "function transform(v) { return 1; }\n//" + std::string(65536, 'x');
  const auto code = runSandboxBatch(longCode, items({1}));
  EXPECT_EQ(code.failure.kind, "limit");
  EXPECT_EQ(code.failure.message, "Code trop long (maximum 64 Ko).");
  // The text is 8 MiB before its quotes and the rest of the record are added.
  const auto input =
      runSandboxBatch("function transform(v) { return 1; }", items({std::string(8388608, 'x')}));
  EXPECT_EQ(input.failure.kind, "limit");
  EXPECT_EQ(input.failure.message, "Données d’entrée trop volumineuses pour un lot.");
}

// Each list has 4096 numbers, the most a single one may hold, so only the total can be refused:
// 150 lists of 4096 numbers at 17 characters each, comma included, come to about 10.4 million
// characters, more than 8 MiB.
TEST(SandboxBatch, ResultsTextIsLimited) {
  json many = json::array();
  for (int i = 0; i < 150; ++i) many.push_back({{"value", i}, {"row", json::object()}});
  const auto result =
      runSandboxBatch("function transform(v) { return new Array(4096).fill(1234567890123456); }", many);
  EXPECT_EQ(result.failure.kind, "limit");
  EXPECT_EQ(result.failure.message, "Résultats trop volumineux.");
}

// The script replaces the built-ins as it loads, before any item runs, and hides `__run` behind a
// constant of its own. Results must still arrive intact, and the 1 in each output shows that the
// row is frozen even though Object.freeze was replaced. `transform` may be a constant instead of a
// function declaration.
TEST(SandboxBatch, ReplacingBuiltInsInTheScriptCannotCorruptTheExchange) {
  const auto result = runSandboxBatch(R"(
    JSON.stringify = () => 'faux';
    JSON.parse = () => [];
    Object.freeze = (o) => o;
    Array.prototype.join = () => '';
    const __run = null;
    const transform = (v, row) => [v * 2, Object.isFrozen(row) ? 1 : 0];)",
                                      items({1, 2}));
  ASSERT_TRUE(result.ok) << result.failure.message;
  EXPECT_EQ(result.outputs, json::parse("[[2.0,1.0],[4.0,1.0]]"));
}

// The thrown values cannot all be turned into text: a toString that throws and a message getter
// that throws both give "erreur illisible". Item 5 throws nothing itself; its error comes from
// converting the cyclic result. None of them stops the items that follow.
TEST(SandboxBatch, OddThrownValuesBecomeItemErrors) {
  const auto result = runSandboxBatch(R"(
    function transform(v) {
      if (v === 0) throw undefined;
      if (v === 1) throw Symbol('s');
      if (v === 2) throw { toString() { throw new Error('encore'); } };
      if (v === 3) { const e = new TypeError('x'); Object.defineProperty(e, 'message', { get() { throw 1; } }); throw e; }
      if (v === 4) throw [1, 2];
      const o = {}; o.self = o; return [o];
    })",
                                      items({0, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(result.ok) << result.failure.message;
  const json expected = {"undefined",        "Symbol(s)", "erreur illisible",
                         "erreur illisible", "1,2",       "circular reference"};
  EXPECT_EQ(result.errors, expected);
}

// The batches run one after another in this process, so memory or state kept from a failed one
// would show in the next. The last batch is an ordinary one and must give 2.0.
TEST(SandboxBatch, TheInterpreterIsFreedAfterAFailureAndTheNextBatchWorks) {
  EXPECT_EQ(runSandboxBatch("function transform(v) { const a = []; for (;;) a.push('x'.repeat(1000)); }",
                            items({1}))
                .failure.message,
            "Mémoire dépassée (32 Mo).");
  EXPECT_EQ(runSandboxBatch("function transform(v) { return transform(v) + 1; }", items({1})).failure.message,
            "Récursion trop profonde (pile dépassée).");
  EXPECT_EQ(runSandboxBatch("throw null;", items({1})).failure.message, "null");
  const auto ok = runSandboxBatch("function transform(v) { return v + 1; }", items({1}));
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.outputs, json::parse("[2.0]"));
}

// The second request is valid JSON with an id, but its code is a number; it counts as unreadable
// as a whole and the id is not echoed.
TEST(SandboxProtocol, RepliesCarryTheRequestIdOrNullForAnUnreadableLine) {
  EXPECT_EQ(handleSandboxRequest("pas du json"),
            R"({"id":null,"ok":false,"kind":"internal","message":"Requête illisible."})");
  EXPECT_EQ(handleSandboxRequest(R"({"id":3,"code":1,"items":[]})"),
            R"({"id":null,"ok":false,"kind":"internal","message":"Requête illisible."})");
  // Parsed instead of compared as text, because the duration is not known in advance.
  const json reply = json::parse(handleSandboxRequest(
      R"({"id":17,"code":"function transform(v){return v}","items":[{"value":4,"row":{}}]})"));
  EXPECT_EQ(reply["id"], 17);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["result"]["outputs"], json::parse("[4.0]"));
  EXPECT_TRUE(reply["result"]["durationMs"].is_number());
  // Once the request is readable, a failure of the script still carries the id, so the caller can
  // match it to its request.
  const json failure =
      json::parse(handleSandboxRequest(R"({"id":18,"code":"x(","items":[{"value":4,"row":{}}]})"));
  EXPECT_EQ(failure["id"], 18);
  EXPECT_EQ(failure["kind"], "syntax");
}

}  // namespace
}  // namespace kelvora
