// The families that make a value usable: impute (fill the missing values), number (read a
// text as a number) and boolean (yes / no as 1 / 0).
#include <QStringList>

#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {

// ---- impute

namespace {

// Prepares raw cells for later steps by filling gaps, converting to a number or mapping yes and no
// to 1 and 0. Only impute learns from training: its fit settles one fill value, which its apply
// copies into missing cells. The fits of the other two merely attach an explanation. Each apply
// answers with an outcome: unchanged leaves out untouched, changed means out holds the new cell,
// and failed comes with a message in error.
FittedStep fitImpute(const StepSpec& spec, const ValueList& train, const QString&) {
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::fill;
  const ImputeStrategy strategy = spec.strategy.value_or(ImputeStrategy::median);
  QString strategyText;
  if (strategy == ImputeStrategy::constant) {
    const QString value = spec.value.value_or(QStringLiteral("0"));
    // A constant that reads as a finite number is stored as a number, other constants as text: the
    // default « 0 » fills with the number 0, « inconnu » with the word.
    const ReadNumber read = readNumber(CellView::ofText(value));
    fitted.params.fill = read.isFinite() ? CellValue::ofNumber(read.value) : CellValue::ofText(value);
    strategyText = QStringLiteral("la constante");
  } else if (strategy == ImputeStrategy::mode) {
    // Asks for one entry only. On equal counts, mostFrequent puts the first in French order ahead,
    // so the choice does not depend on row order.
    const std::vector<ValueCount> first = mostFrequent(train, 1, nullptr);
    if (first.empty())
      throw StepError(QStringLiteral("aucune valeur à l’entraînement pour calculer la plus fréquente"));
    // The fill is always text here, even for a numeric column: if 3 is the most frequent number,
    // gaps receive its text form.
    fitted.params.fill = CellValue::ofText(first.front().text);
    strategyText = QStringLiteral("la valeur la plus fréquente");
  } else {
    // This branch serves both the mean and the median, the latter being the default when the spec
    // names no strategy.
    const bool useMean = strategy == ImputeStrategy::mean;
    const auto components = numericComponents(train, stepShortName(StepType::impute));
    // The outer list is empty when the first training vector has no elements, so it is tested
    // before component 0 is read. Component 0 is empty when no cell gave a finite number.
    if (components.empty() || components[0].empty())
      throw StepError(
          useMean ? QStringLiteral("aucune valeur numérique à l’entraînement pour calculer la moyenne")
                  : QStringLiteral("aucune valeur numérique à l’entraînement pour calculer la médiane"));
    // Only the first component is used, even for a column of vectors. For 1, 2 and 9 the mean is 4
    // and the median 2; for 1, 2, 4 and 9 the median is (2 + 4) / 2 = 3.
    fitted.params.fill = CellValue::ofNumber(useMean ? mean(components[0]) : median(components[0]));
    strategyText = useMean ? QStringLiteral("la moyenne") : QStringLiteral("la médiane");
  }
  const CellValue& fill = fitted.params.fill;
  // The branches above store either a number or a text, so these two cases are enough.
  const QString valueText =
      fill.kind() == CellKind::number ? formatStepNumber(fill.number()) : quotedText(fill.text());
  // A constant comes from the spec, so the explanation must not say it was computed on training
  // data.
  const QString precision =
      strategy == ImputeStrategy::constant ? QString() : QStringLiteral(" (calculée sur l’entraînement)");
  fitted.explanation =
      QStringLiteral("Cases vides remplacées par %1 %2%3.").arg(strategyText, valueText, precision);
  return fitted;
}

StepApplier::Outcome applyImpute(const StepApplier& applier, const CellView& value, CellValue& out,
                                 QString&) {
  // Whatever is present passes through as it is, including a text that is not a number. This step
  // has no failing outcome.
  if (!isMissing(value)) return StepApplier::Outcome::unchanged;
  out = applier.step().params.fill;
  return StepApplier::Outcome::changed;
}

// Filling with the mean or the median reads numbers to fit; applying it looks only for
// missing values, which a number read from a text never is.
bool imputeReadsNumbers(const StepSpec& spec) {
  // Repeats the default of fitImpute. If the two differed, a spec without a strategy would be
  // fitted one way and reported here as another.
  const ImputeStrategy strategy = spec.strategy.value_or(ImputeStrategy::median);
  return strategy == ImputeStrategy::mean || strategy == ImputeStrategy::median;
}

}  // namespace

StepFamily imputeFamily() {
  StepFamily f;
  f.info =
      catalogueEntry(StepType::impute, QStringLiteral("Compléter les valeurs manquantes"),
                     QStringLiteral("Remplace une case vide par la moyenne, la médiane, la valeur la plus "
                                    "fréquente ou une constante."),
                     true, false, [](StepSpec& d) { d.strategy = ImputeStrategy::median; });
  f.shortName = QStringLiteral("compléter");
  f.readsNumbersOnly = imputeReadsNumbers;
  f.fit = fitImpute;
  f.params = StepParamsKind::fill;
  f.apply = applyImpute;
  return f;
}

// ---- number

namespace {

StepApplier::Outcome applyNumber(const StepApplier&, const CellView& value, CellValue& out, QString& error) {
  NumberOrVector read;
  // The reading comes before the shortcut below, so even a cell that will be returned unchanged
  // must first pass it.
  if (!readNumeric(value, StepType::number, read, error)) return StepApplier::Outcome::failed;
  // Vectors and number cells already hold doubles, so nothing is rewritten. Past this line, out
  // receives a number read from another kind of cell.
  if (read.isVector || value.kind == CellKind::number) return StepApplier::Outcome::unchanged;
  out = CellValue::ofNumber(read.number);
  return StepApplier::Outcome::changed;
}

}  // namespace

StepFamily numberFamily() {
  StepFamily f;
  f.info =
      catalogueEntry(StepType::number, QStringLiteral("Lire comme un nombre"),
                     QStringLiteral("Convertit le texte en nombre (« 3,5 » et « 3.5 » acceptés). Un texte "
                                    "non numérique est signalé."),
                     false, true);
  f.shortName = QStringLiteral("lire comme un nombre");
  // The conversion depends on each cell alone, so the training values are ignored.
  f.fit = [](const StepSpec& spec, const ValueList&, const QString&) {
    return unfittedStep(spec, QStringLiteral("Texte converti en nombre."));
  };
  f.apply = applyNumber;
  return f;
}

// ---- boolean

namespace {

// Tries a true boolean cell first, then rejects a missing one, and compares the rest as text. A
// number cell goes through its written form, so 1 and 0 are accepted while 2 fails.
StepApplier::Outcome applyBoolean(const StepApplier&, const CellView& value, CellValue& out, QString& error) {
  if (value.kind == CellKind::boolean) {
    out = CellValue::ofNumber(value.boolean ? 1 : 0);
    return StepApplier::Outcome::changed;
  }
  if (isMissing(value)) {
    error = QStringLiteral("valeur manquante");
    return StepApplier::Outcome::failed;
  }
  const QString text = plainText(value);
  // Trimming and lower-casing let « Oui » with spaces around it match « oui ». The untouched text
  // is kept for the error message.
  const QString word = lowerCased(trimmed(text));
  // Built once, on the first call that gets here. Entries must be lower case and without outer
  // spaces, since they are compared with a word already normalised that way.
  static const QStringList yes{QStringLiteral("true"), QStringLiteral("vrai"), QStringLiteral("oui"),
                               QStringLiteral("yes"),  QStringLiteral("1"),    QStringLiteral("o"),
                               QStringLiteral("y")};
  static const QStringList no{QStringLiteral("false"), QStringLiteral("faux"), QStringLiteral("non"),
                              QStringLiteral("no"),    QStringLiteral("0"),    QStringLiteral("n")};
  if (yes.contains(word)) {
    out = CellValue::ofNumber(1);
    return StepApplier::Outcome::changed;
  }
  if (no.contains(word)) {
    out = CellValue::ofNumber(0);
    return StepApplier::Outcome::changed;
  }
  // A word in neither list fails rather than counting as no, so an unexpected answer cannot
  // silently become 0.
  error = QStringLiteral("« %1 » n’est ni oui ni non").arg(text);
  return StepApplier::Outcome::failed;
}

}  // namespace

StepFamily booleanFamily() {
  StepFamily f;
  f.info = catalogueEntry(
      StepType::boolean, QStringLiteral("Oui / non → 1 / 0"),
      QStringLiteral("vrai, oui, yes, true, 1 deviennent 1 ; faux, non, no, false, 0 deviennent 0."), false,
      false);
  f.fit = [](const StepSpec& spec, const ValueList&, const QString&) {
    return unfittedStep(spec, QStringLiteral("Oui / vrai → 1, non / faux → 0."));
  };
  f.apply = applyBoolean;
  return f;
}

}  // namespace kelvora
