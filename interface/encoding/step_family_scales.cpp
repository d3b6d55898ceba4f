// The families that change the scale of numbers, element by element for a vector:
// standardize, minmax, log1p and clip.
#include <cmath>
#include <limits>

#include "engine/elementary.h"
#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {
// Each family here pairs a fit, run once on the training values, with an apply that rewrites one
// cell. Standardize and minmax measure two numbers per vector component and keep them in the
// fitted params. Log1p and clip measure nothing: clip takes its bounds from the step's spec. All
// the applies hand applyElementWise a callback that receives an element and its component index k,
// fills y, and returns false with a message to refuse the element. The constant below is the
// result for a component that the fit never measured.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// ---- standardize

namespace {

// Computes a mean and a standard deviation per component, dividing by n rather than n - 1.
// Training values 1 and 5 give mean 3, squared deviations 4 + 4 = 8 and deviation sqrt(8 / 2) = 2,
// so applyStandardize turns 5 into (5 - 3) / 2 = 1.
FittedStep fitStandardize(const StepSpec& spec, const ValueList& train, const QString&) {
  const auto components = numericComponents(train, stepShortName(StepType::standardize));
  requireNumbers(components);
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::affine;
  for (size_t k = 0; k < components.size(); ++k) {
    const double m = mean(components[k]);
    double squares = 0;
    for (double x : components[k]) squares += (x - m) * (x - m);
    // The count is raised to at least 1 so that an empty component gives 0 here instead of 0 / 0.
    double s = std::sqrt(squares / double(std::max<size_t>(components[k].size(), 1)));
    // A zero deviation would make applyStandardize divide by zero. With 1 in its place, a column
    // that was 5 throughout training maps 5 to 0 and a later 7 to 2.
    if (s == 0) {
      s = 1;
      fitted.warnings.append(
          QStringLiteral("Composante %1 constante à l’entraînement : écart-type remplacé par 1.").arg(k + 1));
    }
    // Both lists grow together, in component order, because applyStandardize looks up the same k
    // in each.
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

StepApplier::Outcome applyStandardize(const StepApplier& applier, const CellView& value, CellValue& out,
                                      QString& error) {
  const StepParams& p = applier.step().params;
  return applyElementWise(value, StepType::standardize, out, error,
                          [&](double x, size_t k, double& y, QString&) {
                            // A vector longer than those seen by the fit has no statistics for its
                            // extra elements. They become NaN, and the callback still reports
                            // success.
                            y = k < p.mean.size() && k < p.std.size() ? (x - p.mean[k]) / p.std[k] : kNaN;
                            return true;
                          });
}

}  // namespace

StepFamily standardizeFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::standardize, QStringLiteral("Standardiser"),
                          QStringLiteral("(x - moyenne) / écart-type : centre la colonne sur 0 avec une "
                                         "dispersion de 1. Les réseaux apprennent mieux sur des valeurs de "
                                         "cette taille."),
                          true, true);
  f.shortName = QStringLiteral("standardiser");
  f.readsNumbersOnly = alwaysNumbers;
  f.fit = fitStandardize;
  f.params = StepParamsKind::affine;
  f.apply = applyStandardize;
  return f;
}

// ---- minmax

namespace {

// Keeps the smallest and largest training value of each component. With 10, 20 and 30 in training,
// applyMinmax turns 15 into (15 - 10) / (30 - 10) = 0.25.
FittedStep fitMinmax(const StepSpec& spec, const ValueList& train, const QString&) {
  const auto components = numericComponents(train, stepShortName(StepType::minmax));
  requireNumbers(components);
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::range;
  const double inf = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < components.size(); ++k) {
    // Starting from the opposite infinities lets the first value replace both bounds, so no
    // special case is needed for it.
    double lo = inf, hi = -inf;
    for (double x : components[k]) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // Only the warning is issued here. The equal bounds are stored as they are, and applyMinmax
    // recognises them.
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

// Nothing is clamped: a value outside the training range lands outside 0 to 1. With bounds 10 and
// 30, 40 gives 1.5 and 0 gives -0.5.
StepApplier::Outcome applyMinmax(const StepApplier& applier, const CellView& value, CellValue& out,
                                 QString& error) {
  const StepParams& p = applier.step().params;
  return applyElementWise(value, StepType::minmax, out, error, [&](double x, size_t k, double& y, QString&) {
    // The index test has to come first, as the branches after it read both bounds at k. The
    // equality test then keeps a zero range out of the division, and sends whatever x arrives to
    // 0, not just the training constant.
    if (k >= p.min.size() || k >= p.max.size())
      y = kNaN;
    else if (p.max[k] == p.min[k])
      y = 0;
    else
      y = (x - p.min[k]) / (p.max[k] - p.min[k]);
    return true;
  });
}

}  // namespace

StepFamily minmaxFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::minmax, QStringLiteral("Ramener entre 0 et 1"),
                          QStringLiteral("(x - min) / (max - min), min et max mesurés sur l’entraînement."),
                          true, true);
  f.shortName = QStringLiteral("ramener entre 0 et 1");
  f.readsNumbersOnly = alwaysNumbers;
  f.fit = fitMinmax;
  f.params = StepParamsKind::range;
  f.apply = applyMinmax;
  return f;
}

// ---- log1p

namespace {

StepApplier::Outcome applyLog1p(const StepApplier&, const CellView& value, CellValue& out, QString& error) {
  return applyElementWise(
      value, StepType::log1p, out, error, [](double x, size_t, double& y, QString& message) {
        // The bound itself is refused, since ln(0) is minus infinity. An x of 0 gives 0.
        if (x <= -1) {
          message = QStringLiteral("ln(1 + x) impossible pour x = %1").arg(canonicalNumber(x));
          return false;
        }
        y = elementary::log1p(x);  // the engine's own: the same bits on every machine
        return true;
      });
}

}  // namespace

StepFamily log1pFamily() {
  StepFamily f;
  f.info = catalogueEntry(
      StepType::log1p, QStringLiteral("Logarithme ln(1 + x)"),
      QStringLiteral("Resserre les grandes valeurs : utile pour des prix ou des comptages très étalés."),
      false, true);
  f.shortName = QStringLiteral("logarithme");
  f.readsNumbersOnly = alwaysNumbers;
  // The training values are ignored, as the formula has nothing to measure.
  f.fit = [](const StepSpec& spec, const ValueList&, const QString&) {
    return unfittedStep(spec, QStringLiteral("Remplacé par ln(1 + x)."));
  };
  f.apply = applyLog1p;
  return f;
}

// ---- clip

namespace {

// Checks the bounds at fit time and measures nothing. A missing bound defaults to 0 or 1, so a
// spec with only a minimum of 3 is refused because 3 exceeds the default maximum.
FittedStep fitClip(const StepSpec& spec, const ValueList&, const QString&) {
  const double lo = spec.min.value_or(0), hi = spec.max.value_or(1);
  // Written as a negated comparison so that a NaN bound is refused too. Equal bounds pass, and
  // then send all ordinary numbers to that single value.
  if (!(lo <= hi)) throw StepError(QStringLiteral("borne minimale supérieure à la borne maximale"));
  return unfittedStep(
      spec, QStringLiteral("Borné entre %1 et %2.").arg(formatStepNumber(lo), formatStepNumber(hi)));
}

StepApplier::Outcome applyClip(const StepApplier& applier, const CellView& value, CellValue& out,
                               QString& error) {
  // These defaults repeat those of fitClip, which validated and described the bounds. Changing
  // them in one place only would clip to limits that differ from the explanation.
  const double lo = applier.step().spec.min.value_or(0), hi = applier.step().spec.max.value_or(1);
  return applyElementWise(value, StepType::clip, out, error, [lo, hi](double x, size_t, double& y, QString&) {
    // NaN stays NaN, as comparisons with it are false.
    const double raised = x < lo ? lo : x;
    // The upper bound is compared with the already raised value. For bounds 0 and 1, -3 becomes 0,
    // 0.4 stays and 7 becomes 1.
    y = hi < raised ? hi : raised;
    return true;
  });
}

}  // namespace

StepFamily clipFamily() {
  StepFamily f;
  f.info =
      catalogueEntry(StepType::clip, QStringLiteral("Borner"),
                     QStringLiteral("Ramène les valeurs hors de [min, max] sur la borne la plus proche."),
                     false, false, [](StepSpec& d) {
                       // The same 0 and 1 that fitClip and applyClip fall back on when a bound is
                       // absent.
                       d.min = 0;
                       d.max = 1;
                     });
  f.shortName = QStringLiteral("borner");
  f.readsNumbersOnly = alwaysNumbers;
  f.fit = fitClip;
  f.apply = applyClip;
  return f;
}

}  // namespace kelvora
