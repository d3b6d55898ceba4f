/*
 * Decides whether a saved run still gives the outputs recorded with it. checkRun rebuilds the
 * network, recomputes the witness rows on the current encoded data, and passes both sets of
 * outputs to maxAbsDifference. The resulting difference sets the verdict and, through
 * exponentText, the wording of the message. The steps go from network to input size to rows, each
 * relying on the one before.
 */
#include "interface/documents/run_check.h"

#include <cmath>
#include <charconv>
#include <limits>

#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

RunCheck failed(const QString& message) { return {false, kInfinity, message}; }

}  // namespace

double maxAbsDifference(const std::vector<std::vector<double>>& a,
                        const std::vector<std::vector<double>>& b) {
  if (a.size() != b.size()) return kInfinity;
  // Row lengths are compared before the first subtraction, so a mismatch gives infinity even when
  // an earlier row holds a NaN.
  for (size_t r = 0; r < a.size(); ++r)
    if (a[r].size() != b[r].size()) return kInfinity;
  double largest = 0;
  for (size_t r = 0; r < a.size(); ++r) {
    for (size_t i = 0; i < a[r].size(); ++i) {
      const double d = std::fabs(a[r][i] - b[r][i]);
      // Returned at once because `d > largest` is false for a NaN, which would otherwise be lost.
      // Two equal infinities also end here, their difference being NaN.
      if (std::isnan(d)) return d;
      if (d > largest) largest = d;
    }
  }
  return largest;
}

QString exponentText(double x) {
  if (std::isnan(x)) return QStringLiteral("NaN");
  if (std::isinf(x)) return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // to_chars rounds the mantissa and carries into the exponent (9.999e-5 gives 1.00e-04), and
  // writes a point whatever the C library's locale.
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 2);
  // to_chars writes no terminating zero, so the length comes from the end pointer.
  QString text = QString::fromLatin1(buffer, written.ptr - buffer);
  const qsizetype e = text.indexOf(u'e');
  const QChar sign = text.at(e + 1);
  // For 0.4 the text is "4.00e-01": the digits "01" become "1" and the result is "4.00e-1". The
  // loop leaves at least one digit, so an exponent of "00" becomes "0".
  QString digits = text.mid(e + 2);
  while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
  return text.left(e + 1) + sign + digits;
}

CheckedRun checkRun(const Run& run, const EncodedData& data) {
  CheckedRun result;
  // 1. The run's network with its saved parameters.
  try {
    Network network(run.model);
    network.loadFlat(decodeWeights(run.weights));
    // Stored only once the parameters are loaded, so an exception above leaves the result without
    // a network.
    result.network.emplace(std::move(network));
  } catch (const std::exception& e) {
    result.check = failed(QStringLiteral("Poids de l’expérience inutilisables : %1").arg(errorText(e)));
    return result;
  }
  // 2. The encoding must still give the inputs the network was trained on.
  if (data.inputSize != run.model.inputSize) {
    // Tested before any row goes through the network, whose input size is fixed by the model.
    // Unlike the failure above, this one returns with the network set.
    result.check = failed(
        QStringLiteral("L’encodage actuel ne produit plus les mêmes entrées que lors de l’entraînement."));
    return result;
  }
  // 3-4. The witness rows computed again and compared.
  Network& network = *result.network;
  std::vector<std::vector<double>> computed;
  double diff = 0;
  bool inside = true;
  // One index outside the data abandons the comparison and the difference becomes infinite; the
  // rows already computed are not compared on their own.
  for (const int index : run.check.indices) {
    if (index < 0 || index >= data.count) {
      inside = false;
      break;
    }
    computed.push_back(network.forward(data.inputRow(size_t(index))));
  }
  diff = inside ? maxAbsDifference(computed, run.check.outputs) : kInfinity;
  // 5. Within the tolerance (a NaN never is).
  const QString tolerance = QStringLiteral("1e-9");
  RunCheck& check = result.check;
  check.maxDiff = diff;
  // The tolerance shown in the message is a separate literal, so a change to kCheckTolerance needs
  // a change to that text as well.
  check.ok = diff <= kCheckTolerance;
  const QString d = diff == 0 ? QStringLiteral("nul") : exponentText(diff);
  check.message =
      check.ok ? QStringLiteral(
                     "Prédictions reproduites : écart maximal %1 sur %2 exemples témoins (tolérance %3).")
                     .arg(d)
                     .arg(run.check.indices.size())
                     .arg(tolerance)
               : QStringLiteral(
                     "Prédictions différentes de celles enregistrées : écart maximal %1 (tolérance %2).")
                     .arg(d, tolerance);
  return result;
}

}  // namespace kelvora
