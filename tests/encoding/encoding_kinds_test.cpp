/*
 * Checks that the enums of an encoding plan and their document texts convert both ways, and that a
 * whole plan survives the trip through JSON. The first tests exercise the name and parse functions
 * directly, with exact texts and near misses. The later ones go through encodingSpecToJson and
 * encodingSpecFromJson, which must write a fixed text, keep initial values for absent members and
 * throw DocumentFormatError with a precise French message for a bad kind.
 */
#include "interface/encoding/encoding_kinds.h"

#include <gtest/gtest.h>

#include "interface/encoding/encoding_spec.h"
#include "interface/shell/core/errors.h"

namespace kelvora {
namespace {

// Checks both directions for each pair: the name function must give the text, and the parser must
// give the kind back. The parser returns an optional, so a text it does not recognise compares
// unequal to the kind and fails here as well.
template <typename Kind>
void expectRoundTrips(const std::vector<std::pair<Kind, const char*>>& cases, QString (*name)(Kind),
                      std::optional<Kind> (*parse)(QStringView)) {
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(name(kind), QString::fromLatin1(text));
    EXPECT_EQ(parse(QString::fromLatin1(text)), kind) << text;
  }
}

TEST(EncodingKinds, EveryKindReadsBackFromTheTextDocumentsUse) {
  expectRoundTrips<FieldRole>(
      {{FieldRole::input, "input"}, {FieldRole::target, "target"}, {FieldRole::ignore, "ignore"}},
      fieldRoleName, parseFieldRole);
  expectRoundTrips<StepType>({{StepType::impute, "impute"},
                              {StepType::number, "number"},
                              {StepType::boolean, "boolean"},
                              {StepType::standardize, "standardize"},
                              {StepType::minmax, "minmax"},
                              {StepType::log1p, "log1p"},
                              {StepType::clip, "clip"},
                              {StepType::oneHot, "oneHot"},
                              {StepType::bagOfWords, "bagOfWords"},
                              {StepType::textStats, "textStats"},
                              {StepType::vector, "vector"},
                              {StepType::custom, "custom"}},
                             stepTypeName, parseStepType);
  expectRoundTrips<ImputeStrategy>({{ImputeStrategy::mean, "mean"},
                                    {ImputeStrategy::median, "median"},
                                    {ImputeStrategy::mode, "mode"},
                                    {ImputeStrategy::constant, "constant"}},
                                   imputeStrategyName, parseImputeStrategy);
  expectRoundTrips<RowErrorPolicy>({{RowErrorPolicy::drop, "drop"}, {RowErrorPolicy::block, "block"}},
                                   rowErrorPolicyName, parseRowErrorPolicy);
  expectRoundTrips<Task>({{Task::classification, "classification"},
                          {Task::regression, "regression"},
                          {Task::autoencoder, "autoencoder"}},
                         taskText, parseTaskText);
  // Twelve is the number of pairs listed for StepType above. A step type added to kStepTypes
  // breaks this line until the count, and with it the list, is brought up to date.
  EXPECT_EQ(kStepTypes.size(), 12u);
}

// Exact texts only: a document written by hand with another case or spaces is refused.
TEST(EncodingKinds, OtherTextsAreNone) {
  // The near misses cover an empty text, a capital, a French word and a leading space, so the
  // parser may neither trim nor fold case.
  for (const char* text : {"", "Input", "cible", " target"})
    EXPECT_FALSE(parseFieldRole(QString::fromUtf8(text)));
  for (const char* text : {"", "onehot", "OneHot", "log", "custom "})
    EXPECT_FALSE(parseStepType(QString::fromUtf8(text)));
  for (const char* text : {"", "moyenne", "Median"})
    EXPECT_FALSE(parseImputeStrategy(QString::fromUtf8(text)));
  for (const char* text : {"", "skip", "Drop"}) EXPECT_FALSE(parseRowErrorPolicy(QString::fromUtf8(text)));
  // The accented text needs fromUtf8, since its é takes two bytes in the source string.
  for (const char* text : {"", "régression", "clustering"})
    EXPECT_FALSE(parseTaskText(QString::fromUtf8(text)));
}

// Builds a plan with all three roles, a field with a label and two without, and steps with and
// without parameters. Its task and row policy differ from the initial values (classification and
// drop), so a reader that skipped either member would be caught by the round trip.
EncodingSpec everyKindSpec() {
  EncodingSpec spec;
  spec.task = Task::regression;
  spec.onRowError = RowErrorPolicy::block;
  FieldSpec x{"x", FieldRole::input, std::nullopt, {}};
  StepSpec fill;
  fill.type = StepType::impute;
  fill.strategy = ImputeStrategy::constant;
  // The fill value is text and keeps its decimal comma: it must come out as the string "3,5", not
  // as the number 3.5.
  fill.value = QStringLiteral("3,5");
  StepSpec clip;
  clip.type = StepType::clip;
  clip.min = -1;
  clip.max = 2.5;
  x.steps = {fill, clip};
  FieldSpec y{"prix", FieldRole::target, QStringLiteral("prix (log)"), {}};
  StepSpec log;
  log.type = StepType::log1p;
  y.steps = {log};
  spec.fields = {x, y, FieldSpec{"id", FieldRole::ignore, std::nullopt, {}}};
  return spec;
}

// The plan's JSON is the plan's part of the encoding signature: the same texts, byte for byte.
TEST(EncodingSpecJson, WritesTheKindsAsTextAndReadsThemBack) {
  const EncodingSpec spec = everyKindSpec();
  const Json json = encodingSpecToJson(spec);
  // Member order counts, because the comparison is on the whole text. Each step writes the
  // parameters of its own type and no others, so clip has no strategy; an absent label is left
  // out, while an empty step list is still written as []. The label's line uses the delimiter j
  // because the characters )" in "prix (log)" would end a plain raw string early.
  EXPECT_EQ(writeJson(json),
            R"({"task":"regression","fields":[)"
            R"({"column":"x","role":"input","steps":[{"type":"impute","strategy":"constant","value":"3,5"},)"
            R"({"type":"clip","min":-1,"max":2.5}]},)"
            R"j({"column":"prix","role":"target","label":"prix (log)","steps":[{"type":"log1p"}]},)j"
            R"({"column":"id","role":"ignore","steps":[]}],"onRowError":"block"})");
  EXPECT_EQ(encodingSpecFromJson(json), spec);
}

// An absent task or onRowError keeps the plan's initial value, as other absent members do.
TEST(EncodingSpecJson, AbsentTaskAndRowPolicyKeepTheirInitialValue) {
  const EncodingSpec spec = encodingSpecFromJson(Json::parse(R"({"fields":[]})"));
  EXPECT_EQ(spec.task, Task::classification);
  EXPECT_EQ(spec.onRowError, RowErrorPolicy::drop);
}

// A kind the program does not know is refused where the document enters, never replaced.
TEST(EncodingSpecJson, UnknownKindsAreRefusedWithTheirText) {
  // A kind of the wrong JSON type is reported by its text, so the number 3 appears as « 3 ». A
  // field that is a bare string rather than an object counts as one with neither column nor role,
  // hence the empty name in its message. A missing role or type has a message of its own, apart
  // from an unknown one.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"task":"clustering","fields":[]})", "Tâche inconnue : « clustering »."},
      {R"({"task":3,"fields":[]})", "Tâche inconnue : « 3 »."},
      {R"({"task":"regression","fields":[],"onRowError":"skip"})",
       "Traitement des lignes non encodables inconnu : « skip »."},
      {R"({"fields":[{"column":"x","role":"feature","steps":[]}]})", "Rôle inconnu : « feature »."},
      {R"({"fields":[{"column":"x","steps":[]}]})", "Colonne « x » sans rôle."},
      {R"({"fields":["x"]})", "Colonne «  » sans rôle."},
      {R"({"fields":[{"column":"x","role":"input","steps":[{"type":"xyz"}]}]})",
       "Type d’étape inconnu : « xyz »."},
      {R"({"fields":[{"column":"x","role":"input","steps":[{"type":"OneHot"}]}]})",
       "Type d’étape inconnu : « OneHot »."},
      {R"({"fields":[{"column":"x","role":"input","steps":[{"min":0}]}]})", "Étape sans type."},
      {R"({"fields":[{"column":"x","role":"input","steps":[{"type":"impute","strategy":"moyenne"}]}]})",
       "Stratégie de complétion inconnue : « moyenne »."},
  };
  for (const auto& c : cases) {
    try {
      encodingSpecFromJson(Json::parse(c.json));
      // Reached when the reader accepts the document. An exception of another type is not caught
      // below, so it ends the test and the remaining cases do not run.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const DocumentFormatError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.json;
    }
  }
}

}  // namespace
}  // namespace kelvora
