// The twelve steps: what fitting measures on the training values, the explanation and the
// warnings it writes, and what applying does to one value, errors included.
#include "interface/encoding/transform_steps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "encoding_fixtures.h"
#include "engine/metrics.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"
#include "c_locale.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Fits single steps on a few hand-made cells and compares the parameters, warnings and French
// texts word for word, then applies the fitted step to one value at a time. Fitting comes first,
// and its result must carry all that applying needs: most training lists here are temporaries,
// gone before applyStep runs. The helpers that catch StepError turn a refusal into its message, so
// errors are compared like any other text. The last tests leave the steps for the value helpers
// they rest on and for the inversion of target steps.
FittedStep fit(const StepSpec& spec, const std::vector<CellValue>& train, const QString& label = "x") {
  return fitStep(spec, views(train), label);
}

std::vector<CellValue> numbers(std::initializer_list<double> xs) {
  std::vector<CellValue> out;
  for (double x : xs) out.push_back(num(x));
  return out;
}

// Only StepError is caught; another exception fails the test by itself. When nothing is thrown the
// fixed text "(no error)" comes back, so a missing refusal shows as a plain mismatch.
QString applyError(const FittedStep& step, const CellValue& value) {
  try {
    applyStep(step, value);
  } catch (const StepError& e) {
    return e.message();
  }
  return "(no error)";
}

// The same for errors raised while fitting, before there is a step to apply.
QString fitError(const StepSpec& spec, const std::vector<CellValue>& train) {
  try {
    fit(spec, train);
  } catch (const StepError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(StepCatalogue, TwelveStepsInOfferOrderWithTheirFlags) {
  QStringList types;
  for (const auto& info : stepCatalogue()) types.append(stepTypeName(info.type));
  EXPECT_EQ(types, QStringList({"impute", "number", "boolean", "standardize", "minmax", "log1p", "clip",
                                "oneHot", "bagOfWords", "textStats", "vector", "custom"}));
  // The two flags are independent: "number" can be inverted but learns nothing from the data,
  // while "impute" is fitted but cannot be undone.
  QStringList invertible, fitted;
  for (const auto& info : stepCatalogue()) {
    if (info.invertible) invertible.append(stepTypeName(info.type));
    if (info.fitted) fitted.append(stepTypeName(info.type));
  }
  EXPECT_EQ(invertible, QStringList({"number", "standardize", "minmax", "log1p"}));
  EXPECT_EQ(fitted, QStringList({"impute", "standardize", "minmax", "oneHot", "bagOfWords", "vector"}));
  // The lookup by type must return the entry of that very type, for each value of the list.
  for (const StepType type : kStepTypes) EXPECT_EQ(stepTypeInfo(type).type, type);
  EXPECT_EQ(stepTypeInfo(StepType::oneHot).defaults.maxCategories, 20);
  // The imputation test leaves its first strategy unset and counts on the median.
  EXPECT_EQ(stepTypeInfo(StepType::impute).defaults.strategy, ImputeStrategy::median);
  EXPECT_EQ(stepTypeInfo(StepType::boolean).label, "Oui / non → 1 / 0");
}

TEST(Standardize, PopulationStandardDeviationOnOneTwoThree) {
  const FittedStep s = fit(step(StepType::standardize), numbers({1, 2, 3}));
  EXPECT_EQ(s.params.kind, StepParamsKind::affine);
  EXPECT_DOUBLE_EQ(s.params.mean[0], 2);
  // The squared gaps 1, 0 and 1 are divided by the count, 3, giving √(2/3) ≈ 0.8165; dividing by
  // 2, as for a sample, would give 1.
  EXPECT_NEAR(s.params.std[0], 0.8165, 1e-4);
  EXPECT_EQ(s.explanation,
            "Standardisé : (x - moyenne) / écart-type, avec moyenne 2, écart-type 0,8165 mesurés sur "
            "l’entraînement.");
  // (3 - 2) / 0.8165 ≈ 1.2247.
  EXPECT_NEAR(applyStep(s, num(3)).number(), 1.2247, 1e-4);
  EXPECT_TRUE(s.warnings.isEmpty());
}

TEST(Standardize, ConstantComponentKeepsAStdOfOne) {
  const FittedStep s = fit(step(StepType::standardize), numbers({5, 5, 5}));
  EXPECT_EQ(s.warnings, QStringList{"Composante 1 constante à l’entraînement : écart-type remplacé par 1."});
  // The real deviation is 0 and would divide by zero; with 1 in its place, 7 becomes (7 - 5) / 1 =
  // 2.
  EXPECT_DOUBLE_EQ(applyStep(s, num(7)).number(), 2);
}

TEST(Standardize, VectorsAreFittedAndAppliedPerComponent) {
  // The width comes from the first vector; a text that is not a number is skipped silently.
  const FittedStep s = fit(step(StepType::standardize), {vec({1, 10}), text("xyz"), vec({3, 30}), missing()});
  // Each component has its own figures: 1 and 3 give mean 2 and deviation 1, 10 and 30 give mean
  // 20 and deviation 10.
  EXPECT_EQ(s.params.mean, (std::vector<double>{2, 20}));
  EXPECT_EQ(s.params.std, (std::vector<double>{1, 10}));
  EXPECT_EQ(s.explanation,
            "Standardisé : (x - moyenne) / écart-type, avec 2 composantes, chacune avec sa moyenne et "
            "son écart-type mesurés sur l’entraînement.");
  // (4 - 2) / 1 = 2 and (0 - 20) / 10 = -2.
  EXPECT_EQ(applyStep(s, vec({4, 0})).vector(), (std::vector<double>{2, -2}));
  // Skipping unreadable values stops being silent when none is left: the fit fails instead of
  // inventing a mean.
  EXPECT_EQ(fitError(step(StepType::standardize), {text("a"), missing()}),
            "aucune valeur numérique à l’entraînement");
}

TEST(Minmax, TrainingRangeWithoutClipping) {
  const FittedStep s = fit(step(StepType::minmax), numbers({10, 20, 30}));
  EXPECT_EQ(s.explanation,
            "Ramené entre 0 et 1 : (x - min) / (max - min), avec min 10, max 30 mesurés sur l’entraînement.");
  // The range is 30 - 10 = 20, so 25 gives 15 / 20 = 0.75. A value above the training maximum goes
  // past 1: 40 gives 30 / 20 = 1.5.
  EXPECT_DOUBLE_EQ(applyStep(s, num(25)).number(), 0.75);
  EXPECT_DOUBLE_EQ(applyStep(s, num(40)).number(), 1.5);
  const FittedStep flat = fit(step(StepType::minmax), numbers({4, 4}));
  EXPECT_EQ(flat.warnings, QStringList{"Composante 1 constante à l’entraînement : ramenée à 0."});
  // The range is 0 and cannot divide; even a value never seen in training gives 0.
  EXPECT_EQ(applyStep(flat, num(9)).number(), 0);
}

TEST(Impute, FillsAndExplanationsByStrategy) {
  StepSpec median = step(StepType::impute);
  const FittedStep m = fit(median, numbers({1, 5, 2, 8}));
  // Sorted, the values are 1, 2, 5, 8; with an even count the median is the middle of 2 and 5.
  EXPECT_EQ(m.params.fill, num(3.5));
  EXPECT_EQ(m.explanation, "Cases vides remplacées par la médiane 3,5 (calculée sur l’entraînement).");
  // The text "NA" counts as a missing value, not as a word.
  EXPECT_EQ(applyStep(m, text("NA")), num(3.5));
  EXPECT_EQ(applyStep(m, text(" 7 ")), text(" 7 "));  // present values pass untouched

  StepSpec mean = step(StepType::impute);
  mean.strategy = ImputeStrategy::mean;
  // Texts of numbers take part, with a decimal comma too: (1 + 3.5) / 2 = 2.25. The missing value
  // and "x" are left out of the count as well as of the sum.
  EXPECT_EQ(fit(mean, {num(1), text("3,5"), missing(), text("x")}).params.fill, num(2.25));
  EXPECT_EQ(fitError(mean, {missing(), text("x")}),
            "aucune valeur numérique à l’entraînement pour calculer la moyenne");

  StepSpec constant = step(StepType::impute);
  constant.strategy = ImputeStrategy::constant;
  constant.value = "3,5";
  // A constant needs no training value, so an empty list is accepted. Its text becomes a number
  // when it reads as one, and stays a text otherwise, as "inconnu" does below.
  const FittedStep c = fit(constant, {});
  EXPECT_EQ(c.params.fill, num(3.5));
  EXPECT_EQ(c.explanation, "Cases vides remplacées par la constante 3,5.");
  constant.value = "inconnu";
  const FittedStep t = fit(constant, {});
  EXPECT_EQ(t.params.fill, text("inconnu"));
  EXPECT_EQ(t.explanation, "Cases vides remplacées par la constante « inconnu ».");

  StepSpec mode = step(StepType::impute);
  mode.strategy = ImputeStrategy::mode;
  // The number 2 and the text " 2" are counted together once trimmed, so "2" wins with two against
  // one for "b".
  const FittedStep f = fit(mode, {num(2), text("b"), text(" 2"), missing()});
  EXPECT_EQ(f.params.fill, text("2"));  // a text even for numbers: the next step reads it
  EXPECT_EQ(f.explanation,
            "Cases vides remplacées par la valeur la plus fréquente « 2 » (calculée sur l’entraînement).");
  EXPECT_EQ(fitError(mode, {missing()}), "aucune valeur à l’entraînement pour calculer la plus fréquente");
}

TEST(OneHot, RareCategoriesGoToOtherAndOrderIsFrench) {
  std::vector<CellValue> train;
  for (auto [name, count] : {std::pair{"rouge", 5}, {"vert", 3}, {"bleu", 3}, {"jaune", 1}})
    for (int i = 0; i < count; ++i) train.push_back(text(name));
  StepSpec three = step(StepType::oneHot);
  three.maxCategories = 3;
  const FittedStep s = fit(three, train, "couleur");
  // The limit keeps the three most frequent, rouge 5, vert 3 and bleu 3, and leaves out jaune.
  // Frequency only selects: the kept ones are then in alphabetical order, which fixes the position
  // of each in the vector.
  EXPECT_EQ(s.params.categories, QStringList({"bleu", "rouge", "vert"}));
  EXPECT_TRUE(s.params.other);
  EXPECT_EQ(s.warnings, QStringList{"1 catégorie(s) rare(s) regroupée(s) dans « (autre) »."});
  EXPECT_EQ(*s.names,
            QStringList({"couleur = bleu", "couleur = rouge", "couleur = vert", "couleur = (autre)"}));
  EXPECT_EQ(s.explanation,
            "One-hot sur 3 catégorie(s) vue(s) à l’entraînement, plus « (autre) » : bleu, rouge, vert.");
  // The last position gathers the rare category seen in training and, on the next line, one never
  // seen.
  EXPECT_EQ(applyStep(s, text("jaune")).vector(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(applyStep(s, text("violet")).vector(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(applyStep(s, text("vert")).vector(), (std::vector<double>{0, 0, 1, 0}));

  StepSpec four = step(StepType::oneHot);
  // With as many places as categories nothing is grouped, so there is no "other" position and an
  // unknown category gives only zeros.
  four.maxCategories = 4;
  const FittedStep all = fit(four, train, "couleur");
  EXPECT_FALSE(all.params.other);
  EXPECT_EQ(applyStep(all, text("violet")).vector(), (std::vector<double>{0, 0, 0, 0}));
  // A missing value is refused rather than encoded as zeros, which would make it look like an
  // unknown category.
  EXPECT_EQ(applyError(all, text("?")), "catégorie manquante (ajoutez « Compléter les valeurs manquantes »)");
}

TEST(OneHot, NumericOrderTrimmedTextsAndCase) {
  const FittedStep s =
      fit(step(StepType::oneHot), {num(100), text("10"), num(2), text("Nord"), text("Nord "), text("nord")});
  // Six values give five categories: "Nord " merges with "Nord" once trimmed, but "nord" stays
  // apart because case counts. Numbers come first and by value, where an order of texts would put
  // "10" and "100" before "2".
  EXPECT_EQ(s.params.categories, QStringList({"2", "10", "100", "nord", "Nord"}));
  // Values are trimmed when applying just as when fitting, or " Nord" would match nothing.
  EXPECT_EQ(applyStep(s, text(" Nord")).vector(), (std::vector<double>{0, 0, 0, 0, 1}));
  // More than six categories: the explanation lists six and an ellipsis.
  const FittedStep many = fit(step(StepType::oneHot),
                              {text("a"), text("b"), text("c"), text("d"), text("e"), text("f"), text("g")});
  // The ellipsis stands for the seventh category and is followed by the sentence's own full stop.
  EXPECT_EQ(many.explanation, "One-hot sur 7 catégorie(s) vue(s) à l’entraînement : a, b, c, d, e, f….");
}

TEST(Boolean, YesNoWordsAndRefusals) {
  const FittedStep s = fit(step(StepType::boolean), {});
  // A case without an expected number is one that must be refused with the given error.
  struct Case {
    CellValue value;
    std::optional<double> expected;
    QString error;
  };
  // Case and outer spaces do not matter for the accepted words. A refused value is quoted with its
  // spaces, hence the doubled ones around "bof", and "NA" is reported as missing rather than as an
  // unknown word.
  const Case cases[] = {
      {text("Oui"), 1, {}},
      {text(" y "), 1, {}},
      {text("VRAI"), 1, {}},
      {CellValue::ofBoolean(true), 1, {}},
      {text("n"), 0, {}},
      {num(0), 0, {}},
      {text("Faux"), 0, {}},
      {CellValue::ofBoolean(false), 0, {}},
      {text("peut-être"), {}, "« peut-être » n’est ni oui ni non"},
      {num(2), {}, "« 2 » n’est ni oui ni non"},
      {text(" bof "), {}, "«  bof  » n’est ni oui ni non"},
      {text("NA"), {}, "valeur manquante"},
  };
  for (const Case& c : cases) {
    // The result is a number cell even when the input is a boolean one.
    if (c.expected)
      EXPECT_EQ(applyStep(s, c.value), num(*c.expected)) << cellString(c.value).toStdString();
    else
      EXPECT_EQ(applyError(s, c.value), c.error);
  }
}

TEST(NumberSteps, ReadingErrorsAndElementWiseResults) {
  const FittedStep number = fit(step(StepType::number), {});
  EXPECT_EQ(applyStep(number, text(" 3,5 ")), num(3.5));
  EXPECT_EQ(applyError(number, text("xyz")), "« xyz » n’est pas un nombre");
  // "inf" is read as a number but refused as not finite, with a message other than that of
  // unreadable text.
  EXPECT_EQ(applyError(number, text("inf")), "valeur non finie (inf)");
  EXPECT_EQ(applyError(number, missing()),
            "valeur manquante avant « lire comme un nombre » (ajoutez « Compléter les valeurs manquantes »)");
  // The message names the step that met the missing value, so the same gap reads differently from
  // one step to another.
  EXPECT_EQ(applyError(fit(step(StepType::standardize), numbers({1, 2})), text("NA")),
            "valeur manquante avant « standardiser » (ajoutez « Compléter les valeurs manquantes »)");

  const FittedStep log = fit(step(StepType::log1p), {});
  // The bound itself is refused, since ln(1 + x) at -1 would be ln(0).
  EXPECT_EQ(applyError(log, num(-1)), "ln(1 + x) impossible pour x = -1");
  // One component out of range refuses the whole vector, and the message gives the component at
  // fault.
  EXPECT_EQ(applyError(log, vec({0, -2.5})), "ln(1 + x) impossible pour x = -2.5");
  EXPECT_EQ(applyStep(log, num(0)), num(0));
  // In double precision 1 + 1e-17 rounds to 1, so a plain ln(1 + x) would give 0.
  EXPECT_EQ(applyStep(log, num(1e-17)).number(), 1e-17);  // an accurate log-one-plus

  const FittedStep clip = fit(step(StepType::clip), {});
  EXPECT_EQ(clip.explanation, "Borné entre 0 et 1.");
  // With the default bounds 0 and 1, -3 rises to 0; in the vector below 7 falls to 1 and 0.5
  // stays.
  EXPECT_EQ(applyStep(clip, num(-3)), num(0));
  EXPECT_EQ(applyStep(clip, vec({7, 0.5})).vector(), (std::vector<double>{1, 0.5}));
  StepSpec reversed = step(StepType::clip);
  reversed.min = 2;
  reversed.max = 1;
  // Reversed bounds are caught when fitting, before any value is processed.
  EXPECT_EQ(fitError(reversed, {}), "borne minimale supérieure à la borne maximale");
}

TEST(TextSteps, TextStatsTokenizeAndBagOfWords) {
  const FittedStep stats = fit(step(StepType::textStats), {}, "avis");
  EXPECT_EQ(*stats.names, QStringList({"avis : caractères", "avis : mots"}));
  // 7 + 1 + 4 letters and two spaces make 14 characters, in 3 words.
  EXPECT_EQ(applyStep(stats, text("Bonjour à tous")).vector(), (std::vector<double>{14, 3}));
  // A missing text counts as an empty one here, unlike in the numeric steps, which refuse it.
  EXPECT_EQ(applyStep(stats, missing()).vector(), (std::vector<double>{0, 0}));

  // The apostrophe and punctuation separate words, while a digit and a letter side by side stay in
  // one word, "2x".
  EXPECT_EQ(tokenize("L’été, c’est 2x mieux!"), QStringList({"l", "été", "c", "est", "2x", "mieux"}));
  EXPECT_EQ(tokenize("ÉTÉ 𝐀b"), QStringList({"été", "𝐀b"}));  // a letter outside the basic plane

  // Document frequency: "bon" twice in one value counts once.
  const FittedStep words =
      fit(step(StepType::bagOfWords),
          {text("bon bon film"), text("Film nul"), text("bon"), missing(), text("élan")}, "avis");
  // "bon" and "film" each appear in two values, "Film" being lowered first; "élan" and "nul" in
  // one. Equal counts are settled alphabetically, with "é" sorted near "e" and so before "nul".
  EXPECT_EQ(words.params.words, QStringList({"bon", "film", "élan", "nul"}));
  EXPECT_EQ(*words.names, QStringList({"« bon »", "« film »", "« élan »", "« nul »"}));
  EXPECT_EQ(words.explanation,
            "Sac de mots : présence (1) ou absence (0) des 4 mots les plus fréquents à "
            "l’entraînement (bon, film, élan, nul).");
  // The text is lowered before the search, a repeated word still gives 1, and "très", unknown from
  // training, leaves no trace.
  EXPECT_EQ(applyStep(words, text("NUL, très nul")).vector(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(applyStep(words, missing()).vector(), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(fitError(step(StepType::bagOfWords), {text("!!"), missing()}), "aucun mot à l’entraînement");
}

TEST(VectorStep, MostFrequentLengthIsAccepted) {
  std::vector<CellValue> train;
  // One index in ten gives a short vector: 10 of width 63 against 90 of width 64, so 64 is kept.
  for (int i = 0; i < 100; ++i) train.push_back(vec(std::vector<double>(i % 10 == 3 ? 63 : 64, 0.5)));
  const FittedStep s = fit(step(StepType::vector), train, "pixels");
  EXPECT_EQ(s.params.length, 64);
  EXPECT_EQ(s.warnings,
            QStringList{
                "Longueurs différentes rencontrées (64, 63) : seules celles de longueur 64 sont acceptées."});
  EXPECT_EQ(s.names->size(), 64);
  // Names number the components from 0, so the last of 64 is 63.
  EXPECT_EQ(s.names->at(63), "pixels[63]");
  EXPECT_EQ(s.explanation, "Vecteur de 64 nombres utilisé tel quel.");
  // The odd width only earns a warning when fitting; when applying, it is an error.
  EXPECT_EQ(applyError(s, vec(std::vector<double>(63, 0))), "vecteur de longueur 63 au lieu de 64");
  std::vector<double> withNan(64, 0);
  // A single NaN is enough to refuse a vector of the right length.
  withNan[5] = NAN;
  EXPECT_EQ(applyError(s, vec(withNan)), "vecteur contenant une valeur non finie");
  EXPECT_EQ(applyError(s, missing()), "vecteur manquant");
  // A text written like a list is not parsed by this step.
  EXPECT_EQ(applyError(s, text("[1, 2]")), "ce n’est pas une liste de nombres");
  EXPECT_EQ(fitError(step(StepType::vector), {num(1)}), "aucun vecteur à l’entraînement");
}

TEST(StepParams, ParamsOfTheWrongKindLeaveTheValueUnchanged) {
  FittedStep s = fit(step(StepType::standardize), numbers({1, 2, 3}));
  // The step still says standardize but its parameters are now of another kind. The value must
  // then pass through as it is, even a text that standardizing would otherwise refuse.
  s.params.kind = StepParamsKind::range;
  EXPECT_EQ(applyStep(s, text("abc")), text("abc"));
  const FittedStep custom = fit(step(StepType::custom), {});
  EXPECT_EQ(custom.explanation, "Transformation JavaScript personnalisée.");
  // applyStep does not run the script of a custom step: the value comes back unchanged.
  EXPECT_EQ(applyStep(custom, text("abc")), text("abc"));
}

TEST(StepValues, CountValuesAndNumbersInExplanations) {
  const std::vector<CellValue> values{text("b"), text("é"), text("a"), text("e"),
                                      text("b"), missing(), text(" a")};
  const auto counts = countValues(views(values));
  // Seven values give four entries: the missing one is not counted and " a" joins "a". Higher
  // counts come first, ties alphabetically. Fatal, because the next lines index the result.
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[0], (ValueCount{"a", 2}));
  EXPECT_EQ(counts[1], (ValueCount{"b", 2}));
  EXPECT_EQ(counts[2].text, "e");  // letters before accents
  EXPECT_EQ(counts[3].text, "é");

  struct Case {
    double x;
    const char* text;
  };
  // C number formatting follows the locale's decimal sign, so the same texts are required under
  // each locale of the list.
  for (const char* locale : test::kNumberLocales) {
    const test::CLocale set(locale);
    // Ordinary sizes are written with at most four decimals and no trailing zeros; very large and
    // very small ones take an exponent with three decimals. 99999.99999 sits at the edge: it
    // rounds to 100000 and is still written in full.
    for (const Case c : {Case{123456, "1,235e+5"},
                         {0.00042, "4,200e-4"},
                         {3.14159265, "3,1416"},
                         {2, "2"},
                         {-0.5, "-0,5"},
                         {99999.99999, "100000"},
                         {0, "0"},
                         {-123456, "-1,235e+5"}})
      EXPECT_EQ(formatStepNumber(c.x), c.text) << c.x << " " << locale;
  }
  // The lower case of bag-of-words texts matches the full Unicode mapping.
  QString buffer;
  for (const QString& t : {QString("Été À ÞÉ ×ß"), QString("Œuvre L’ÉTÉ"), QString("ΣΑΣ ΟΔΟΣ"),
                           QString("İstanbul"), QString("𐐀𐐁 Ⓐ Ⅻ"), QString("ASCII seulement")})
    EXPECT_EQ(loweredPlainText(text(t), buffer).toString(), lowerCased(t)) << t.toStdString();
  // The input need not be sorted.
  EXPECT_EQ(median({1, 5, 2, 8}), 3.5);
  // The mean of no values is 0, not the NaN that 0 / 0 would give.
  EXPECT_EQ(mean(std::vector<double>{}), 0);
}

TEST(InvertTarget, LogThenStandardizeIsUndoneLastFirst) {
  TargetStep log;
  log.type = TargetStepType::log1p;
  TargetStep standard;
  standard.type = TargetStepType::standardize;
  standard.mean = 10;
  standard.std = 2;
  const std::vector<TargetStep> steps{log, standard};
  // The steps are listed in the order they were applied, so the inverse starts from the last: 0.5
  // * 2 + 10 = 11 undoes the standardizing, then e^11 - 1 undoes the logarithm.
  EXPECT_DOUBLE_EQ(invertTarget(steps, 0.5), std::exp(0.5 * 2 + 10) - 1);
  log.type = TargetStepType::log1p;
  // exp-minus-one stays accurate for tiny values, where e^y - 1 would give 0.
  EXPECT_EQ(invertTarget(std::vector<TargetStep>{log}, 1e-17), 1e-17);
}

}  // namespace
}  // namespace kelvora
