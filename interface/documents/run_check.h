// The proof that a reloaded experiment is the one that was recorded: the network rebuilt from
// the run's architecture and saved parameters, on the interface thread, must give the outputs
// the engine thread computed on the witness rows when the run was recorded, within 1e-9.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/network.h"
#include "interface/documents/run.h"

namespace kelvora {

struct RunCheck {
  bool ok = false;
  double maxDiff = 0;  // +∞ when the outputs cannot be compared, NaN when a difference is NaN
  QString message;     // what the learner is shown

  bool operator==(const RunCheck&) const = default;
};

// +∞ when the numbers of rows differ or a row's length differs; otherwise the largest |a − b|
// (0 when there are no values). A NaN difference makes the result NaN.
double maxAbsDifference(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b);

// A difference as the check's messages write it: two decimals, a point, "e", the exponent's
// sign and its digits without leading zeros ("3.52e-12", "4.00e-1"); "Infinity" and "NaN".
QString exponentText(double x);

struct CheckedRun {
  std::optional<Network> network;  // none when the run's weights or architecture are unusable
  RunCheck check;
};

// Builds the run's network with its decoded parameters and computes its outputs on the witness
// rows of `data`. A witness index outside the data fails the comparison as a length mismatch
// does. Weights that cannot be decoded, or an architecture that builds no network, give a
// failed check (+∞) whose message names the reason; there is then no network.
CheckedRun checkRun(const Run& run, const EncodedData& data);

}  // namespace kelvora
