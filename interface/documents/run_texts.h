// What the experiments table and the comparison of two runs say about a run: its score, its
// network, its settings, its date, and the fourteen lines that set two runs side by side.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/metrics.h"
#include "interface/documents/run.h"

namespace kelvora {

// Classification "{accuracy} de bonnes réponses", regression "MAE {mae} · R² {r2}",
// autoencoder "reconstruction {mse}"; "-" without a record.
QString metricsSummary(const std::optional<Metrics>& metrics);

// The layer sizes of the run's model (inputs, then each layer's units) joined by `separator`.
QString runLayerSizes(const Run& run, const QString& separator);
// "{optimizer} η {rate} · lot {batch} · {epochs run} ép.", then " (arrêté)" for a stopped run.
QString runSettingsText(const Run& run);
// createdAt as a French short date and time in local time ("05/03/2025 14:07"); the text as
// written when it is no date.
QString runDateText(const Run& run);

struct ComparisonRow {
  QString label;
  QString a;
  QString b;

  bool differs() const { return a != b; }
  bool operator==(const ComparisonRow&) const = default;
};

// The fourteen lines, from "Données" to "Validation".
std::vector<ComparisonRow> comparisonRows(const Run& a, const Run& b);

// The warning above the figures when two runs were tested on different rows of the table (a
// column ignored or a row dropped changes which rows are kept, and so the split), with the
// number of test rows they share; empty when their test rows are the same. The lists are the
// table rows of each run's test part, in any order.
QString testRowsWarning(const std::vector<int32_t>& a, const std::vector<int32_t>& b);

}  // namespace kelvora
