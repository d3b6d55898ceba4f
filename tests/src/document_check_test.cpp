/*
 * Pins down how the JSON text of a project or model is judged and summarised, and how slugify
 * turns a name into a file name stem. checkDocument returns the document's name or throws a
 * CommandError; checkResult folds both outcomes into one string that the tests compare. The format
 * member decides whether a text suits the requested kind, and malformed JSON, header members of
 * the wrong type, deep nesting and excess size are refused.
 */
#include "src/document_check.h"

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "qt_printers.h"
#include "src/command_error.h"
#include "src/slugify.h"

namespace kelvora {
namespace {

using test::modelText;
using test::projectText;

// The error text of checkDocument, or "ok: {name}".
QString checkResult(DocumentKind kind, std::string_view text) {
  try {
    // The prefix keeps an accepted name apart from an error text, even if a document were named
    // like one.
    return QStringLiteral("ok: ") + checkDocument(kind, text);
  } catch (const CommandError& e) {
    // Another exception type is not caught here and fails the test.
    return e.message();
  }
}

TEST(CheckDocument, ReturnsTheNameOrSansNom) {
  EXPECT_EQ(checkResult(DocumentKind::Project, projectText(R"("name":"Manchots")")), "ok: Manchots");
  EXPECT_EQ(checkResult(DocumentKind::Project, projectText()), "ok: sans nom");
  EXPECT_EQ(checkResult(DocumentKind::Project, projectText(R"("name":null)")), "ok: sans nom");
  EXPECT_EQ(checkResult(DocumentKind::Model, modelText(R"("name":"Été 2024","task":"classification")")),
            "ok: Été 2024");
  // Other members are skipped whatever they hold; white space may follow the object.
  EXPECT_EQ(checkResult(DocumentKind::Project,
                        projectText(R"("runs":[{"a":[1,2]},null],"x":{"name":5})") + " \n\t\r"),
            "ok: sans nom");
}

TEST(CheckDocument, WrongFormatGivesTheKindsMessage) {
  // Both texts are valid JSON, so the kind's own message appears instead of a parse error.
  EXPECT_EQ(checkResult(DocumentKind::Project, modelText()), "ce document n'est pas un projet Kelvora");
  EXPECT_EQ(checkResult(DocumentKind::Model, projectText()), "ce document n'est pas un modèle Kelvora");
}

TEST(CheckDocument, InvalidTextsAreJsonInvalide) {
  // In the Latin-1 case the escape \xE9 ends before t, which is not a hexadecimal digit, so the
  // bytes are E9 74 E9 and not UTF-8. 1e999 follows the JSON grammar but is too large for a
  // double.
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF" + projectText(),    // a byte-order mark
      projectText() + " x",              // something after the object
      projectText() + projectText(),     // two values
      R"({"format":"kelvora-project")",  // unfinished
      R"(["kelvora-project"])",          // not an object
      R"("kelvora-project")",
      R"({"name":"sans format"})",  // no format
      R"({"format":null})",
      R"({"format":1})",
      projectText(R"("name":5)"),  // header members of another type
      projectText(R"("savedAt":true)"),
      projectText(R"("task":[])"),
      projectText(R"("guide":{})"),
      projectText(R"("runs":{})"),
      projectText(R"("runs":"3")"),
      projectText("\"name\":\"\xE9t\xE9\""),  // Latin-1 bytes in a string
      projectText(R"("x":1e999)"),
  };
  for (const std::string& text : cases) {
    const QString result = checkResult(DocumentKind::Project, text);
    EXPECT_TRUE(result.startsWith("JSON invalide : ")) << text << " -> " << result.toStdString();
    // The prefix alone is not enough; a description has to follow it.
    EXPECT_GT(result.size(), QString("JSON invalide : ").size());
  }
}

TEST(CheckDocument, ParserDescriptionIsKeptShort) {
  // The unfinished string holds 100,000 characters, so a message quoting all the text read so far
  // would go far beyond the 400 allowed below.
  const std::string unfinished = R"({"format":"kelvora-project","x":")" + std::string(100'000, 'a');
  const QString result = checkResult(DocumentKind::Project, unfinished);
  EXPECT_TRUE(result.startsWith("JSON invalide : ligne 1, colonne ")) << result.toStdString();
  EXPECT_LT(result.size(), 400);
}

TEST(CheckDocument, NestingOf128LevelsPassesAnd129Fails) {
  // The brackets balance, so only depth can cause a refusal: nested(127) has 127 + 1 = 128 levels,
  // nested(128) has 129.
  const auto nested = [](int arrays) {
    return R"({"format":"kelvora-project","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_EQ(checkResult(DocumentKind::Project, nested(127)), "ok: sans nom");  // the object is level 1
  EXPECT_EQ(checkResult(DocumentKind::Project, nested(128)),
            "JSON invalide : plus de 128 niveaux d'imbrication");
}

TEST(CheckDocument, VeryDeepTextIsRefusedWithoutExhaustingTheStack) {
  // The arrays are never closed, yet the depth message is expected: the limit has to act during
  // parsing, before the end of the text is found missing.
  const std::string opened = R"({"format":"kelvora-project","x":)" + std::string(100'000, '[');
  EXPECT_EQ(checkResult(DocumentKind::Project, opened), "JSON invalide : plus de 128 niveaux d'imbrication");
  std::string objects = "{";
  for (int i = 0; i < 100'000; ++i) objects += R"("a":{)";
  EXPECT_TRUE(checkResult(DocumentKind::Project, objects).startsWith("JSON invalide : "));
}

TEST(CheckDocument, SizeLimitIsExactly300MiB) {
  std::string text;
  text.reserve(maxDocumentBytes + 1);
  text = projectText(R"("name":"gros","pad":")");
  // The pad string is still open, so the closing brace from projectText becomes part of it. The 2
  // leaves room for the quote and brace added next, which bring the total to exactly
  // maxDocumentBytes.
  text.append(maxDocumentBytes - text.size() - 2, 'x');
  text += "\"}";
  ASSERT_EQ(text.size(), 314'572'800u);
  EXPECT_EQ(checkResult(DocumentKind::Project, text), "ok: gros");
  text += ' ';  // still valid JSON: only the size refuses it
  EXPECT_EQ(checkResult(DocumentKind::Project, text), "document trop volumineux (plus de 300 Mo)");
}

TEST(DocumentHeader, ReadsTheListedMembers) {
  // Only the top-level runs array is counted, by its direct elements: an object, an empty array
  // and 3 make 3. The runs members nested inside it and inside "more" change nothing.
  const DocumentHeader h = readDocumentHeader(projectText(
      R"("name":"N","savedAt":"2024-05-01T10:00:00.000Z","task":null,"guide":"g1","runs":[{"runs":[1]},[],3],"more":{"runs":[]})"));
  EXPECT_EQ(h.format, "kelvora-project");
  EXPECT_EQ(h.name, QString("N"));
  EXPECT_EQ(h.savedAt, QString("2024-05-01T10:00:00.000Z"));
  EXPECT_EQ(h.task, std::nullopt);
  EXPECT_EQ(h.guide, QString("g1"));
  EXPECT_EQ(h.runs, 3);
  // An empty array gives 0, whereas null or a missing member gives no count at all.
  EXPECT_EQ(readDocumentHeader(projectText(R"("runs":[])")).runs, 0);
  EXPECT_EQ(readDocumentHeader(projectText(R"("runs":null)")).runs, std::nullopt);
  EXPECT_EQ(readDocumentHeader(projectText()).runs, std::nullopt);
}

TEST(Slugify, FollowsTheNamingRules) {
  // Accented capitals are not folded to letters but become dashes, and dashes at the ends are
  // dropped, hence "tude" for "Étude". The last case is 59 + 1 + 2 = 62 characters long; the cut
  // at 60 keeps the dash, because trimming has already happened.
  const std::pair<QString, QString> cases[] = {
      {"Étude des manchots (v2)", "tude-des-manchots-v2"},
      {"Manchots - Essai 1", "manchots-essai-1"},
      {"Ventes Annecy 2024", "ventes-annecy-2024"},
      {"àáâä ç èéêë îï ôö ùûü", "aaaa-c-eeee-ii-oo-uuu"},
      {"ÀÇÉ œ ñ ÿ", "sans-nom"},
      {"", "sans-nom"},
      {"--__--", "sans-nom"},
      {"x__y", "x-y"},
      {"Ça 😀 va", "a-va"},
      {QString(70, 'A'), QString(60, 'a')},
      {QString(59, 'a') + " bc", QString(59, 'a') + "-"},  // cut after the dashes collapse
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(slugify(input), expected) << input.toStdString();
}

}  // namespace
}  // namespace kelvora
