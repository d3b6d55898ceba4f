// The ten built-in transforms, run in the real sandbox: each passes its own tests, and the
// cases the guided examples rely on behave as their comments say.
#include "interface/guide/builtin_transforms.h"

#include <set>

#include "await_future.h"
#include "interface/encoding/sandbox_client.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// The macro must expand to a string literal, because it is joined to the worker's file name at
// compile time.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// Pins the size of the list, then checks each entry and the lookup by id, including an id that
// matches nothing. No code runs in the sandbox here.
TEST(BuiltinTransforms, TenDistinctTransformsWithCommentedCodeAndTests) {
  const auto& all = builtinTransforms();
  ASSERT_EQ(all.size(), 10u);
  // A set keeps one copy of equal ids, so its final size reaches ten only if no two transforms
  // share an id.
  std::set<QString> ids;
  for (const CustomTransform& t : all) {
    ids.insert(t.id);
    EXPECT_EQ(t.version, 1) << t.id.toStdString();
    EXPECT_TRUE(t.code.startsWith(QStringLiteral("// "))) << t.id.toStdString();
    EXPECT_FALSE(t.tests.empty()) << t.id.toStdString();
    // Compares addresses, not contents: the lookup must return the list's own element. The loop
    // variable has to stay a reference for this to hold.
    EXPECT_EQ(findBuiltinTransform(t.id), &t);
  }
  EXPECT_EQ(ids.size(), 10u);
  EXPECT_EQ(findBuiltinTransform(QStringLiteral("inconnue")), nullptr);
  EXPECT_EQ(findBuiltinTransform(QStringLiteral("signes-sms"))->name,
            QStringLiteral("Signes d’un SMS d’appât"));
  EXPECT_TRUE(
      findBuiltinTransform(QStringLiteral("jour-semaine"))
          ->code.startsWith(QStringLiteral("// Le jour de la semaine d'une date « AAAA-MM-JJ », sans objet "
                                           "Date (absent du bac à sable,\n")));
}

TEST(BuiltinTransforms, EachPassesItsOwnTestsInTheSandbox) {
  SandboxClient client(kWorker);
  for (const CustomTransform& t : builtinTransforms()) {
    const std::vector<TransformTestResult> results = awaitFuture(client.runTests(t));
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(results.size(), t.tests.size()) << t.id.toStdString();
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(results[i].status, TransformTestStatus::pass)
          << t.id.toStdString() << " " << t.tests[i].id.toStdString() << ": "
          << results[i].message.toStdString();
  }
}

// One run on a single value and its row. A non-null error selects the error check and output is
// then ignored; otherwise output is what the run must give.
struct Case {
  const char* transform;
  Json value;
  Json row;
  std::optional<TransformOutput> output;  // or
  const char* error;
};

// Weekday lists start on Monday: 2025-12-29 is a Monday and sets the first of seven places,
// 2025-06-15 is a Sunday and sets the last. Some failures come from the row, not the value:
// forme-bec receives 40 but is refused because the row's depth is null.
TEST(BuiltinTransforms, EdgeCasesOfTheGuidedExamples) {
  using List = std::vector<double>;
  const std::vector<Case> cases = {
      {"jour-semaine", "2025-12-29", Json::object(), List{1, 0, 0, 0, 0, 0, 0}, nullptr},
      {"jour-semaine", " 2025-06-15 ", Json::object(), List{0, 0, 0, 0, 0, 0, 1}, nullptr},
      {"jour-semaine", "2024-02-29", Json::object(), List{0, 0, 0, 1, 0, 0, 0}, nullptr},  // a Thursday
      {"jour-semaine", "29/12/2025", Json::object(), std::nullopt, "date illisible : 29/12/2025"},
      {"jour-semaine", "2025-13-01", Json::object(), std::nullopt, "date illisible : 2025-13-01"},
      {"prix-texte", "3,70 €", Json::object(), 3.7, nullptr},
      {"prix-texte", "1\u202F250,5\u00A0€", Json::object(), 1250.5, nullptr},
      {"prix-texte", "€", Json::object(), std::nullopt, "prix illisible : €"},
      {"prix-texte", "trois", Json::object(), std::nullopt, "prix illisible : trois"},
      {"boutique-normalisee", " NORD", Json::object(), List{1, 0, 0}, nullptr},
      {"boutique-normalisee", "Sud ", Json::object(), List{0, 1, 0}, nullptr},
      {"boutique-normalisee", "Est", Json::object(), std::nullopt, "boutique inconnue : Est"},
      {"boutique-normalisee", nullptr, Json::object(), std::nullopt, "boutique inconnue : "},
      {"saison", "2024-13", Json::object(), std::nullopt, "mois illisible : 2024-13"},
      {"forme-bec", 40, Json::parse(R"({"longueur_bec_mm": "40", "profondeur_bec_mm": null})"), std::nullopt,
       "mesure du bec manquante"},
      {"part-so2-libre", 11, Json::parse(R"({"so2_libre": 11, "so2_total": "0"})"), std::nullopt,
       "SO2 total nul ou manquant"},
      {"capital-net", 0, Json::parse(R"({"gain_capital": "", "perte_capital": 5})"), std::nullopt,
       "capital illisible"},
      {"traits-chiffre", Json::array({1, 2, 3}), Json::object(), std::nullopt, "64 pixels attendus"},
      {"indices-spam", "voir bit.ly/x et tinyurl.com/y : 20 euros !", Json::object(), List{2, 1, 0, 1},
       nullptr},
  };
  SandboxClient client(kWorker);
  for (const Case& c : cases) {
    const CustomTransform* t = findBuiltinTransform(QString::fromUtf8(c.transform));
    ASSERT_NE(t, nullptr) << c.transform;
    // The batch holds one value and row pair, so the checks below read index 0 only.
    const TransformRunResult result = awaitFuture(client.run(*t, {{c.value, c.row}}));
    // The value is part of the label because several cases share a transform.
    const std::string label = std::string(c.transform) + " " + c.value.dump();
    if (c.error) {
      // If the run unexpectedly succeeds, the placeholder text makes the comparison fail readably
      // instead of dereferencing an empty optional.
      EXPECT_EQ(result.errors[0].value_or(QStringLiteral("(aucune erreur)")), QString::fromUtf8(c.error))
          << label;
    } else {
      // The streamed message is evaluated only when the expectation fails, that is when an error
      // is present, so the dereference is valid there.
      EXPECT_FALSE(result.errors[0]) << label << ": " << result.errors[0]->toStdString();
      EXPECT_EQ(result.outputs[0], c.output) << label;
    }
  }
}

}  // namespace
}  // namespace kelvora
