/*
 * Builds the encoding plan of a guided example from short, table-like descriptions of its columns.
 * examplePreset looks up the id and calls the matching builder, which assembles fields through the
 * input, target and ignore helpers and closes them with plan(). Step types, roles, strategies and
 * tasks are written as text and parsed on the way, so a builder runs only when its plan is asked
 * for and returns a fresh value each time.
 */
#include "interface/guide/example_presets.h"

#include <functional>
#include <map>

#include "interface/encoding/encoding_kinds.h"

namespace kelvora {

namespace {

// The presets are written with the documents' texts; each is a known kind.
StepSpec step(const char* type) {
  StepSpec s;
  // There is no fallback for a text the parser does not know: value() relies on a successful
  // parse, so a new preset must use an accepted spelling.
  s.type = parseStepType(QString::fromLatin1(type)).value();
  return s;
}

StepSpec impute(const char* strategy) {
  StepSpec s = step("impute");
  s.strategy = parseImputeStrategy(QString::fromLatin1(strategy)).value();
  return s;
}

// The constant is kept as text, as a cell of the file would be, so later steps of the field still
// have to turn it into a number.
StepSpec imputeConstant(const char* value) {
  StepSpec s = impute("constant");
  s.value = QString::fromUtf8(value);
  return s;
}

// maxCategories caps the columns one field can add to the network's input, which keeps a column
// with many distinct values from dominating it.
StepSpec oneHot(double maxCategories) {
  StepSpec s = step("oneHot");
  s.maxCategories = maxCategories;
  return s;
}

StepSpec bagOfWords(double vocabSize) {
  StepSpec s = step("bagOfWords");
  s.vocabSize = vocabSize;
  return s;
}

// Only the id is stored. The transform itself has to be among the example's own transforms, or the
// step names nothing.
StepSpec custom(const char* transformId) {
  StepSpec s = step("custom");
  s.transformId = QString::fromLatin1(transformId);
  return s;
}

// Column names and labels are read as UTF-8 because a label can hold characters outside Latin-1,
// such as the « ₂ » of SO₂. Roles are ASCII keywords.
FieldSpec field(const char* column, const char* role, std::vector<StepSpec> steps,
                const char* label = nullptr) {
  FieldSpec f{QString::fromUtf8(column), parseFieldRole(QString::fromLatin1(role)).value(), std::nullopt,
              std::move(steps)};
  // Without a label the member stays unset. Presets give one when a column is encoded twice, so
  // that the two fields can be told apart.
  if (label) f.label = QString::fromUtf8(label);
  return f;
}

FieldSpec input(const char* column, std::vector<StepSpec> steps, const char* label = nullptr) {
  return field(column, "input", std::move(steps), label);
}

FieldSpec target(const char* column, std::vector<StepSpec> steps = {}) {
  return field(column, "target", std::move(steps));
}

// The three patterns the presets repeat.
FieldSpec num(const char* column) { return input(column, {impute("median"), step("standardize")}); }
// Imputing comes first, so a missing cell takes the most frequent category before the one-hot step
// sees it.
FieldSpec cat(const char* column) { return input(column, {impute("mode"), oneHot(20)}); }
// An ignored column is still listed in the plan, with no steps, so the plan accounts for it
// explicitly.
FieldSpec ign(const char* column) { return field(column, "ignore", {}); }

// Every preset gets the drop policy: a row whose encoding fails is left out instead of stopping
// the whole encoding.
EncodingSpec plan(const char* task, std::vector<FieldSpec> fields) {
  return {parseTaskText(QString::fromLatin1(task)).value(), std::move(fields), RowErrorPolicy::drop};
}

// A regression target: the number, standardised.
FieldSpec numericTarget(const char* column) { return target(column, {step("number"), step("standardize")}); }

EncodingSpec fruits() {
  return plan("classification", {target("fruit"), num("sucre_brix"), num("acidite_ph")});
}

EncodingSpec logements() {
  return plan("regression", {
                                ign("id"),
                                input("surface_m2", {step("standardize")}),
                                input("pieces", {step("standardize")}),
                                input("annee_construction", {step("standardize")}),
                                input("etage", {impute("median"), step("standardize")}),
                                input("ascenseur", {step("boolean")}),
                                input("adresse.quartier", {oneHot(10)}),
                                ign("adresse.ville"),
                                numericTarget("prix_euros"),
                            });
}

// With no target field, the pixels serve as both input and expected output. They go in as they
// are, without a scaling step.
EncodingSpec glyphes() { return plan("autoencoder", {ign("forme"), input("pixels", {step("vector")})}); }

// « message » feeds two fields: a vocabulary of 80 words, and hand-written indices that are
// standardised because their scales differ from those of the other inputs.
EncodingSpec spam() {
  return plan("classification",
              {
                  target("categorie"),
                  input("canal", {oneHot(5)}),
                  input("expediteur_connu", {step("boolean")}),
                  input("message", {bagOfWords(80)}, "message (mots)"),
                  input("message", {custom("indices-spam"), step("standardize")}, "message (indices)"),
              });
}

EncodingSpec smsReels() {
  return plan("classification",
              {
                  target("etiquette"),
                  input("texte", {bagOfWords(150)}, "texte (mots)"),
                  input("texte", {custom("signes-sms"), step("standardize")}, "texte (signes)"),
              });
}

// « longueur_bec_mm » appears twice. The plain field fills a missing value with the median, while
// the custom one works from the row itself and can still reject it.
EncodingSpec manchots() {
  return plan("classification",
              {
                  target("espece"),
                  cat("ile"),
                  num("longueur_bec_mm"),
                  num("profondeur_bec_mm"),
                  num("longueur_nageoire_mm"),
                  num("masse_g"),
                  cat("sexe"),
                  ign("annee"),
                  input("longueur_bec_mm", {custom("forme-bec"), step("standardize")}, "forme du bec"),
              });
}

// The 64 pixels and the three values of the custom transform give 67 inputs. The pixels are
// brought to 0..1, the traits are standardised.
EncodingSpec chiffres8x8() {
  return plan("classification",
              {
                  target("chiffre"),
                  input("pixels", {step("vector"), step("minmax")}),
                  input("pixels", {custom("traits-chiffre"), step("standardize")}, "traits"),
                  ign("origine"),
              });
}

// The 0..1 scaling matters here: the pixels are also what the network must reproduce, and its
// sigmoid outputs stay between 0 and 1.
EncodingSpec chiffresLatents() {
  return plan("autoencoder",
              {ign("chiffre"), input("pixels", {step("vector"), step("minmax")}), ign("origine")});
}

// One category, eleven measures, one derived ratio and the target make fourteen fields. The loop
// keeps the measures in the order of its list.
EncodingSpec vins() {
  std::vector<FieldSpec> fields = {cat("couleur")};
  for (const char* column : {"acidite_fixe", "acidite_volatile", "acide_citrique", "sucre_residuel",
                             "chlorures", "so2_libre", "so2_total", "densite", "ph", "sulfates", "alcool"})
    fields.push_back(num(column));
  fields.push_back(input("so2_libre", {custom("part-so2-libre"), step("standardize")}, "part de SO₂ libre"));
  fields.push_back(numericTarget("qualite"));
  return plan("regression", std::move(fields));
}

EncodingSpec revenus() {
  return plan("classification",
              {
                  num("age"),
                  cat("statut_emploi"),
                  ign("poids_echantillon"),
                  cat("diplome"),
                  num("annees_etudes"),
                  cat("situation_familiale"),
                  cat("profession"),
                  cat("relation_foyer"),
                  cat("origine"),
                  cat("sexe"),
                  input("gain_capital", {custom("capital-net"), step("standardize")}, "capital net"),
                  ign("perte_capital"),
                  num("heures_semaine"),
                  input("pays", {impute("mode"), oneHot(8)}),
                  target("revenu"),
              });
}

// Order matters in the logarithmic fields: log1p needs the raw value, since standardised values
// can fall below -1, where ln(1 + x) is undefined. A price of 300 000 gives about 12.61 and one of
// 3 000 000 about 14.91, so a tenfold gap shrinks to 2.30. A missing « terrain_m2 » becomes 0, and
// ln(1 + 0) is 0.
EncodingSpec annecy() {
  return plan("regression",
              {
                  input("mois_vente", {custom("saison")}, "saison"),
                  cat("type_logement"),
                  input("surface_m2", {step("log1p"), step("standardize")}),
                  num("pieces"),
                  input("terrain_m2", {imputeConstant("0"), step("log1p"), step("standardize")}),
                  num("dependances"),
                  num("latitude"),
                  num("longitude"),
                  target("prix_euros", {step("number"), step("log1p"), step("standardize")}),
              });
}

// Three columns go through custom transforms because their cells need repair or interpretation
// first. Only the price is standardised afterwards.
EncodingSpec atelierPieges() {
  return plan("regression", {
                                ign("id_ticket"),
                                input("date", {custom("jour-semaine")}, "jour de la semaine"),
                                input("boutique", {custom("boutique-normalisee")}),
                                num("temperature_c"),
                                input("prix_moyen", {custom("prix-texte"), step("standardize")}),
                                ign("devise"),
                                ign("commentaire"),
                                numericTarget("ventes_cafes"),
                            });
}

}  // namespace

EncodingSpec examplePreset(const QString& id) {
  // The map holds functions, not plans, so its one-time construction builds no field.
  static const std::map<QString, std::function<EncodingSpec()>> presets = {
      {QStringLiteral("fruits"), fruits},
      {QStringLiteral("logements"), logements},
      {QStringLiteral("glyphes"), glyphes},
      {QStringLiteral("spam"), spam},
      {QStringLiteral("sms-reels"), smsReels},
      {QStringLiteral("manchots"), manchots},
      {QStringLiteral("chiffres-8x8"), chiffres8x8},
      {QStringLiteral("chiffres-latents"), chiffresLatents},
      {QStringLiteral("vins"), vins},
      {QStringLiteral("revenus"), revenus},
      {QStringLiteral("annecy"), annecy},
      {QStringLiteral("atelier-pieges"), atelierPieges},
  };
  const auto it = presets.find(id);
  // An unknown id gives a default-constructed plan, so callers must be ready for one without
  // fields.
  return it == presets.end() ? EncodingSpec{} : it->second();
}

}  // namespace kelvora
