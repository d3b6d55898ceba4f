#include "interface/encoding/transform_steps.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "engine/elementary.h"
#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/per_thread.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {

QString stepParamsKindName(StepParamsKind kind) {
  switch (kind) {
    case StepParamsKind::none:
      return QStringLiteral("none");
    case StepParamsKind::fill:
      return QStringLiteral("fill");
    case StepParamsKind::affine:
      return QStringLiteral("affine");
    case StepParamsKind::range:
      return QStringLiteral("range");
    case StepParamsKind::categories:
      return QStringLiteral("categories");
    case StepParamsKind::vocab:
      return QStringLiteral("vocab");
    case StepParamsKind::length:
      return QStringLiteral("length");
  }
  return QString();
}

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// max(1, ⌊x⌋), a count that is not a number counting as 1.
qsizetype atLeastOne(double x) {
  if (std::isnan(x)) return 1;
  const double f = std::floor(x);
  if (f >= double(std::numeric_limits<qsizetype>::max())) return std::numeric_limits<qsizetype>::max();
  return std::max<qsizetype>(1, qsizetype(f));
}

// "a, b, c" of the first `shown` texts, then "…" when there are more.
QString listed(const QStringList& texts, qsizetype shown) {
  return QStringList(texts.mid(0, shown)).join(QStringLiteral(", ")) +
         (texts.size() > shown ? QStringLiteral("…") : QString());
}

FittedStep fitImpute(const StepSpec& spec, const ValueList& train) {
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::fill;
  const ImputeStrategy strategy = spec.strategy.value_or(ImputeStrategy::median);
  QString strategyText;
  if (strategy == ImputeStrategy::constant) {
    const QString value = spec.value.value_or(QStringLiteral("0"));
    const ReadNumber read = readNumber(CellView::ofText(value));
    fitted.params.fill = read.isFinite() ? CellValue::ofNumber(read.value) : CellValue::ofText(value);
    strategyText = QStringLiteral("la constante");
  } else if (strategy == ImputeStrategy::mode) {
    const std::vector<ValueCount> first = mostFrequent(train, 1, nullptr);
    if (first.empty())
      throw StepError(QStringLiteral("aucune valeur à l’entraînement pour calculer la plus fréquente"));
    fitted.params.fill = CellValue::ofText(first.front().text);
    strategyText = QStringLiteral("la valeur la plus fréquente");
  } else {
    const bool useMean = strategy == ImputeStrategy::mean;
    const auto components = numericComponents(train, QStringLiteral("compléter"));
    if (components.empty() || components[0].empty())
      throw StepError(
          useMean ? QStringLiteral("aucune valeur numérique à l’entraînement pour calculer la moyenne")
                  : QStringLiteral("aucune valeur numérique à l’entraînement pour calculer la médiane"));
    fitted.params.fill = CellValue::ofNumber(useMean ? mean(components[0]) : median(components[0]));
    strategyText = useMean ? QStringLiteral("la moyenne") : QStringLiteral("la médiane");
  }
  const CellValue& fill = fitted.params.fill;
  const QString valueText =
      fill.kind() == CellKind::number ? formatStepNumber(fill.number()) : quoted(fill.text());
  const QString precision =
      strategy == ImputeStrategy::constant ? QString() : QStringLiteral(" (calculée sur l’entraînement)");
  fitted.explanation =
      QStringLiteral("Cases vides remplacées par %1 %2%3.").arg(strategyText, valueText, precision);
  return fitted;
}

FittedStep fitStandardize(const StepSpec& spec, const ValueList& train) {
  const auto components = numericComponents(train, QStringLiteral("standardiser"));
  if (std::all_of(components.begin(), components.end(), [](const auto& c) { return c.empty(); }))
    throw StepError(QStringLiteral("aucune valeur numérique à l’entraînement"));
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::affine;
  for (size_t k = 0; k < components.size(); ++k) {
    const double m = mean(components[k]);
    double squares = 0;
    for (double x : components[k]) squares += (x - m) * (x - m);
    double s = std::sqrt(squares / double(std::max<size_t>(components[k].size(), 1)));
    if (s == 0) {
      s = 1;
      fitted.warnings.append(
          QStringLiteral("Composante %1 constante à l’entraînement : écart-type remplacé par 1.").arg(k + 1));
    }
    fitted.params.mean.push_back(m);
    fitted.params.std.push_back(s);
  }
  const QString detail =
      components.size() == 1
          ? QStringLiteral("moyenne %1, écart-type %2")
                .arg(formatStepNumber(fitted.params.mean[0]), formatStepNumber(fitted.params.std[0]))
          : QStringLiteral("%1 composantes, chacune avec sa moyenne et son écart-type")
                .arg(components.size());
  fitted.explanation =
      QStringLiteral("Standardisé : (x - moyenne) / écart-type, avec %1 mesurés sur l’entraînement.")
          .arg(detail);
  return fitted;
}

FittedStep fitMinmax(const StepSpec& spec, const ValueList& train) {
  const auto components = numericComponents(train, QStringLiteral("ramener entre 0 et 1"));
  if (std::all_of(components.begin(), components.end(), [](const auto& c) { return c.empty(); }))
    throw StepError(QStringLiteral("aucune valeur numérique à l’entraînement"));
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::range;
  const double inf = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < components.size(); ++k) {
    double lo = inf, hi = -inf;
    for (double x : components[k]) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    if (hi == lo)
      fitted.warnings.append(
          QStringLiteral("Composante %1 constante à l’entraînement : ramenée à 0.").arg(k + 1));
    fitted.params.min.push_back(lo);
    fitted.params.max.push_back(hi);
  }
  const QString detail =
      components.size() == 1
          ? QStringLiteral("min %1, max %2")
                .arg(formatStepNumber(fitted.params.min[0]), formatStepNumber(fitted.params.max[0]))
          : QStringLiteral("%1 composantes, chacune avec son min et son max").arg(components.size());
  fitted.explanation =
      QStringLiteral("Ramené entre 0 et 1 : (x - min) / (max - min), avec %1 mesurés sur l’entraînement.")
          .arg(detail);
  return fitted;
}

FittedStep fitOneHot(const StepSpec& spec, const ValueList& train, const QString& label) {
  const qsizetype m = atLeastOne(spec.maxCategories.value_or(20));
  qsizetype distinct = 0;
  const std::vector<ValueCount> top = mostFrequent(train, m, &distinct);
  if (distinct == 0) throw StepError(QStringLiteral("aucune catégorie à l’entraînement"));
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::categories;
  QStringList& categories = fitted.params.categories;
  for (const ValueCount& entry : top) categories.append(entry.text);
  std::sort(categories.begin(), categories.end(),
            [](const QString& a, const QString& b) { return frenchCompare(a, b, true) < 0; });
  fitted.params.other = distinct > m;
  if (fitted.params.other)
    fitted.warnings.append(
        QStringLiteral("%1 catégorie(s) rare(s) regroupée(s) dans « (autre) ».").arg(distinct - m));
  QStringList names;
  for (const QString& category : categories) names.append(label + QStringLiteral(" = ") + category);
  if (fitted.params.other) names.append(label + QStringLiteral(" = (autre)"));
  fitted.names = names;
  fitted.explanation =
      QStringLiteral("One-hot sur %1 catégorie(s) vue(s) à l’entraînement%2 : %3.")
          .arg(QString::number(categories.size()),
               fitted.params.other ? QStringLiteral(", plus « (autre) »") : QString(), listed(categories, 6));
  return fitted;
}

FittedStep fitBagOfWords(const StepSpec& spec, const ValueList& train) {
  // Document frequency: a word counts once per value however often it appears in it.
  struct WordCount {
    qsizetype count = 0;
    qsizetype lastValue = -1;
  };
  std::deque<std::u16string> words;
  std::unordered_map<std::u16string_view, WordCount, UnitsHash> counts;
  qsizetype valueIndex = 0;
  QString lowered;
  for (size_t i = 0; i < train.size(); ++i) {
    const CellView value = train[i];
    if (isMissing(value)) continue;
    forEachWord(loweredPlainText(value, lowered), [&](QStringView word) {
      auto it = counts.find(unitsOf(word));
      if (it == counts.end()) {
        words.emplace_back(unitsOf(word));
        it = counts.emplace(std::u16string_view(words.back()), WordCount{}).first;
      }
      if (it->second.lastValue != valueIndex) {
        it->second.lastValue = valueIndex;
        ++it->second.count;
      }
    });
    ++valueIndex;
  }
  if (counts.empty()) throw StepError(QStringLiteral("aucun mot à l’entraînement"));
  std::vector<ValueCount> entries;
  entries.reserve(counts.size());
  for (const auto& [word, count] : counts)
    entries.push_back({QString::fromUtf16(word.data(), qsizetype(word.size())), count.count});
  const size_t kept = std::min(entries.size(), size_t(atLeastOne(spec.vocabSize.value_or(50))));
  std::partial_sort(entries.begin(), entries.begin() + long(kept), entries.end(),
                    [](const ValueCount& a, const ValueCount& b) {
                      if (a.count != b.count) return a.count > b.count;
                      return frenchCompare(a.text, b.text) < 0;
                    });
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::vocab;
  QStringList names;
  for (size_t i = 0; i < kept; ++i) {
    fitted.params.words.append(entries[i].text);
    names.append(quoted(entries[i].text));
  }
  fitted.names = names;
  fitted.explanation =
      QStringLiteral(
          "Sac de mots : présence (1) ou absence (0) des %1 mots les plus fréquents à l’entraînement (%2).")
          .arg(QString::number(kept), listed(fitted.params.words, 8));
  return fitted;
}

FittedStep fitVector(const StepSpec& spec, const ValueList& train, const QString& label) {
  std::vector<std::pair<size_t, qsizetype>> lengths;  // in order of first appearance
  for (size_t i = 0; i < train.size(); ++i) {
    const CellView value = train[i];
    if (value.kind != CellKind::vector) continue;
    auto it = std::find_if(lengths.begin(), lengths.end(),
                           [&](const auto& l) { return l.first == value.vector.size(); });
    if (it == lengths.end())
      lengths.push_back({value.vector.size(), 1});
    else
      ++it->second;
  }
  if (lengths.empty()) throw StepError(QStringLiteral("aucun vecteur à l’entraînement"));
  auto best = lengths.begin();
  for (auto it = lengths.begin(); it != lengths.end(); ++it)
    if (it->second > best->second) best = it;
  const size_t accepted = best->first;
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::length;
  fitted.params.length = int(accepted);
  if (lengths.size() > 1) {
    QStringList seen;
    for (const auto& l : lengths) seen.append(QString::number(l.first));
    fitted.warnings.append(
        QStringLiteral(
            "Longueurs différentes rencontrées (%1) : seules celles de longueur %2 sont acceptées.")
            .arg(seen.join(QStringLiteral(", ")), QString::number(accepted)));
  }
  QStringList names;
  for (size_t k = 0; k < accepted; ++k) names.append(QStringLiteral("%1[%2]").arg(label).arg(k));
  fitted.names = names;
  fitted.explanation = QStringLiteral("Vecteur de %1 nombres utilisé tel quel.").arg(accepted);
  return fitted;
}

FittedStep unfitted(const StepSpec& spec, QString explanation) {
  return FittedStep{spec, {}, std::move(explanation), {}, {}};
}

}  // namespace

FittedStep fitStep(const StepSpec& spec, const ValueList& train, const QString& label) {
  switch (spec.type) {
    case StepType::impute:
      return fitImpute(spec, train);
    case StepType::number:
      return unfitted(spec, QStringLiteral("Texte converti en nombre."));
    case StepType::boolean:
      return unfitted(spec, QStringLiteral("Oui / vrai → 1, non / faux → 0."));
    case StepType::standardize:
      return fitStandardize(spec, train);
    case StepType::minmax:
      return fitMinmax(spec, train);
    case StepType::log1p:
      return unfitted(spec, QStringLiteral("Remplacé par ln(1 + x)."));
    case StepType::clip: {
      const double lo = spec.min.value_or(0), hi = spec.max.value_or(1);
      if (!(lo <= hi)) throw StepError(QStringLiteral("borne minimale supérieure à la borne maximale"));
      return unfitted(
          spec, QStringLiteral("Borné entre %1 et %2.").arg(formatStepNumber(lo), formatStepNumber(hi)));
    }
    case StepType::oneHot:
      return fitOneHot(spec, train, label);
    case StepType::bagOfWords:
      return fitBagOfWords(spec, train);
    case StepType::textStats: {
      FittedStep fitted =
          unfitted(spec, QStringLiteral("Remplacé par [nombre de caractères, nombre de mots]."));
      fitted.names = QStringList{label + QStringLiteral(" : caractères"), label + QStringLiteral(" : mots")};
      return fitted;
    }
    case StepType::vector:
      return fitVector(spec, train, label);
    case StepType::custom:
      return unfitted(spec, QStringLiteral("Transformation JavaScript personnalisée."));
  }
  return unfitted(spec, QString());
}

// ---- Applying

StepApplier::StepApplier(const FittedStep& step) : step_(step) {
  const StepParamsKind kind = step.params.kind;
  switch (step.spec.type) {
    case StepType::impute:
      if (kind == StepParamsKind::fill) op_ = Op::impute;
      break;
    case StepType::number:
      op_ = Op::number;
      break;
    case StepType::boolean:
      op_ = Op::boolean;
      break;
    case StepType::standardize:
      if (kind == StepParamsKind::affine) op_ = Op::standardize;
      break;
    case StepType::minmax:
      if (kind == StepParamsKind::range) op_ = Op::minmax;
      break;
    case StepType::log1p:
      op_ = Op::log1p;
      break;
    case StepType::clip:
      op_ = Op::clip;
      break;
    case StepType::oneHot:
      if (kind == StepParamsKind::categories) op_ = Op::oneHot;
      break;
    case StepType::bagOfWords:
      if (kind == StepParamsKind::vocab) op_ = Op::bagOfWords;
      break;
    case StepType::textStats:
      op_ = Op::textStats;
      break;
    case StepType::vector:
      if (kind == StepParamsKind::length) op_ = Op::vector;
      break;
    case StepType::custom:  // runs in the sandbox, never here
      break;
  }
  // Steps with params `none` expect exactly that; anything else passes the value through.
  if ((op_ == Op::number || op_ == Op::boolean || op_ == Op::log1p || op_ == Op::clip ||
       op_ == Op::textStats) &&
      kind != StepParamsKind::none)
    op_ = Op::passThrough;
  clipMin_ = step.spec.min.value_or(0);
  clipMax_ = step.spec.max.value_or(1);
  const QStringList* keys = op_ == Op::oneHot       ? &step.params.categories
                            : op_ == Op::bagOfWords ? &step.params.words
                                                    : nullptr;
  if (keys)
    for (qsizetype i = 0; i < keys->size(); ++i) index_.try_emplace(unitsOf(keys->at(i)), int(i));
}

namespace {

// toNumberOrVector without exceptions.
bool readNumeric(const CellView& value, const QString& stepName, NumberOrVector& out, QString& error) {
  if (value.kind == CellKind::vector) {
    out.isVector = true;
    out.vector = value.vector;
    return true;
  }
  out.isVector = false;
  const ReadNumber read = value.kind == CellKind::number && std::isfinite(value.number)
                              ? ReadNumber{NumberReading::number, value.number}
                              : readNumber(value);
  if (read.isFinite()) {
    out.number = read.value;
    return true;
  }
  try {
    toNumberOrVector(value, stepName);  // builds the message of the failure
  } catch (const StepError& e) {
    error = e.message();
  }
  return false;
}

}  // namespace

template <class Fn>
StepApplier::Outcome StepApplier::elementWise(const CellView& value, const QString& stepName, CellValue& out,
                                              QString& error, Fn&& fn) const {
  NumberOrVector read;
  if (!readNumeric(value, stepName, read, error)) return Outcome::failed;
  if (!read.isVector) {
    double y = 0;
    if (!fn(read.number, 0, y, error)) return Outcome::failed;
    out = CellValue::ofNumber(y);
    return Outcome::changed;
  }
  std::vector<double> result(read.vector.size());
  for (size_t k = 0; k < read.vector.size(); ++k)
    if (!fn(read.vector[k], k, result[k], error)) return Outcome::failed;
  out = CellValue::ofVector(std::move(result));
  return Outcome::changed;
}

StepApplier::Outcome StepApplier::apply(const CellView& value, CellValue& out, QString& error) const {
  const StepParams& p = step_.params;
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  switch (op_) {
    case Op::passThrough:
      return Outcome::unchanged;

    case Op::impute:
      if (!isMissing(value)) return Outcome::unchanged;
      out = p.fill;
      return Outcome::changed;

    case Op::number: {
      NumberOrVector read;
      if (!readNumeric(value, QStringLiteral("lire comme un nombre"), read, error)) return Outcome::failed;
      if (read.isVector || value.kind == CellKind::number) return Outcome::unchanged;
      out = CellValue::ofNumber(read.number);
      return Outcome::changed;
    }

    case Op::boolean: {
      if (value.kind == CellKind::boolean) {
        out = CellValue::ofNumber(value.boolean ? 1 : 0);
        return Outcome::changed;
      }
      if (isMissing(value)) {
        error = QStringLiteral("valeur manquante");
        return Outcome::failed;
      }
      const QString text = plainText(value);
      const QString word = lowerCased(trimmed(text));
      static const QStringList yes{QStringLiteral("true"), QStringLiteral("vrai"), QStringLiteral("oui"),
                                   QStringLiteral("yes"),  QStringLiteral("1"),    QStringLiteral("o"),
                                   QStringLiteral("y")};
      static const QStringList no{QStringLiteral("false"), QStringLiteral("faux"), QStringLiteral("non"),
                                  QStringLiteral("no"),    QStringLiteral("0"),    QStringLiteral("n")};
      if (yes.contains(word)) {
        out = CellValue::ofNumber(1);
        return Outcome::changed;
      }
      if (no.contains(word)) {
        out = CellValue::ofNumber(0);
        return Outcome::changed;
      }
      error = QStringLiteral("« %1 » n’est ni oui ni non").arg(text);
      return Outcome::failed;
    }

    case Op::standardize:
      return elementWise(value, QStringLiteral("standardiser"), out, error,
                         [&](double x, size_t k, double& y, QString&) {
                           y = k < p.mean.size() && k < p.std.size() ? (x - p.mean[k]) / p.std[k] : nan;
                           return true;
                         });

    case Op::minmax:
      return elementWise(value, QStringLiteral("ramener entre 0 et 1"), out, error,
                         [&](double x, size_t k, double& y, QString&) {
                           if (k >= p.min.size() || k >= p.max.size())
                             y = nan;
                           else if (p.max[k] == p.min[k])
                             y = 0;
                           else
                             y = (x - p.min[k]) / (p.max[k] - p.min[k]);
                           return true;
                         });

    case Op::log1p:
      return elementWise(
          value, QStringLiteral("logarithme"), out, error, [](double x, size_t, double& y, QString& message) {
            if (x <= -1) {
              message = QStringLiteral("ln(1 + x) impossible pour x = %1").arg(canonicalNumber(x));
              return false;
            }
            y = elementary::log1p(x);  // the engine's own: the same bits on every machine
            return true;
          });

    case Op::clip:
      return elementWise(value, QStringLiteral("borner"), out, error,
                         [this](double x, size_t, double& y, QString&) {
                           // NaN stays NaN, as comparisons with it are false.
                           const double raised = x < clipMin_ ? clipMin_ : x;
                           y = clipMax_ < raised ? clipMax_ : raised;
                           return true;
                         });

    case Op::oneHot:
    case Op::bagOfWords:
    case Op::textStats: {
      std::vector<double> result(static_cast<size_t>(fixedWidth()));
      if (!applyInto(value, result.data(), error)) return Outcome::failed;
      out = CellValue::ofVector(std::move(result));
      return Outcome::changed;
    }

    case Op::vector: {
      if (value.kind != CellKind::vector) {
        error = isMissing(value) ? QStringLiteral("vecteur manquant")
                                 : QStringLiteral("ce n’est pas une liste de nombres");
        return Outcome::failed;
      }
      if (value.vector.size() != size_t(p.length)) {
        error = QStringLiteral("vecteur de longueur %1 au lieu de %2").arg(value.vector.size()).arg(p.length);
        return Outcome::failed;
      }
      for (double x : value.vector)
        if (!std::isfinite(x)) {
          error = QStringLiteral("vecteur contenant une valeur non finie");
          return Outcome::failed;
        }
      return Outcome::unchanged;
    }
  }
  return Outcome::unchanged;
}

qsizetype StepApplier::fixedWidth() const {
  switch (op_) {
    case Op::oneHot:
      return step_.params.categories.size() + (step_.params.other ? 1 : 0);
    case Op::bagOfWords:
      return step_.params.words.size();
    case Op::textStats:
      return 2;
    default:
      return -1;
  }
}

bool StepApplier::applyInto(const CellView& value, double* out, QString& error) const {
  const StepParams& p = step_.params;
  std::fill(out, out + fixedWidth(), 0.0);
  switch (op_) {
    case Op::oneHot: {
      if (isMissing(value)) {
        error = QStringLiteral("catégorie manquante (ajoutez « Compléter les valeurs manquantes »)");
        return false;
      }
      QString owned;
      Utf16Buffer wide;
      QStringView text;
      if (value.kind == CellKind::text) {
        text = trimmedView(utf16Text(value.text, wide));
      } else {
        owned = *cellText(value);
        text = owned;
      }
      const auto it = index_.find(unitsOf(text));
      if (it != index_.end())
        out[it->second] = 1;
      else if (p.other)
        out[p.categories.size()] = 1;
      return true;
    }
    case Op::bagOfWords:
      if (!isMissing(value)) {
        static PerThread<QString> scratch;
        forEachWord(loweredPlainText(value, scratch.get()), [&](QStringView word) {
          const auto it = index_.find(unitsOf(word));
          if (it != index_.end()) out[it->second] = 1;
        });
      }
      return true;
    case Op::textStats:
      if (!isMissing(value)) {
        const QString text = plainText(value);
        out[0] = double(text.size());
        forEachWord(lowerCased(text), [out](QStringView) { out[1] += 1; });
      }
      return true;
    default:
      return false;
  }
}

bool applyStepInto(const FittedStep& step, const CellView& value, CellValue& out) {
  QString error;
  switch (StepApplier(step).apply(value, out, error)) {
    case StepApplier::Outcome::unchanged:
      return false;
    case StepApplier::Outcome::changed:
      return true;
    case StepApplier::Outcome::failed:
      throw StepError(error);
  }
  return false;
}

CellValue applyStep(const FittedStep& step, const CellView& value) {
  CellValue out;
  if (!applyStepInto(step, value, out)) return CellValue::fromView(value);
  return out;
}

}  // namespace kelvora
