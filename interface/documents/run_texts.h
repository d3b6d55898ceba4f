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

}  // namespace kelvora
