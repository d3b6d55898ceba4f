// The computations behind the evaluation page, apart from any widget: the class colours,
// where an evaluated row comes from, which rows each display picks, the decision map's frame
// and colours, the latent map's colouring, a confusion matrix cell and a scatter plot's ranges.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/thread/engine_messages.h"
#include "interface/data/column_profile.h"
#include "interface/data/table.h"

namespace kelvora {

// --- Colours -------------------------------------------------------------------------------

// The ten class colours; classColor(i) is entry i mod 10.
const std::vector<QColor>& classPalette();
QColor classColor(int index);
QColor withAlpha(QColor color, double alpha);

// --- Rows ----------------------------------------------------------------------------------

// An evaluated row as the learner finds it in the data: its line number (table row + 1) and a
// short description (the first text cell longer than 25 characters, else the first four
// columns "{column} = {value}" joined by " · ").
struct RowReference {
  qsizetype line = 0;
  QString description;
};
RowReference rowReference(const Table* table, const std::vector<int32_t>& sourceRows, int example);

// --- Texts ---------------------------------------------------------------------------------

// "Le jeu de test n’a jamais servi à ajuster les poids ni les réglages : …" (validation: without
// " ni les réglages").
QString honestMeasureSentence(DataPart part);
// The chance baseline for k equally likely classes.
QString chanceSentence(int classes);

// --- Picks ---------------------------------------------------------------------------------

// Mispredicted rows, by the probability given to the wrong class, highest first, at most
// `limit`: positions in the prediction list.
std::vector<size_t> confidentErrors(const std::vector<Prediction>& predictions, size_t limit = 12);
// Rows with the largest |predicted - actual| on the first output, largest first, at most `limit`.
std::vector<size_t> largestErrors(const std::vector<Prediction>& predictions, size_t limit = 10);

enum class ReconstructionRank { best, median, worst };
struct ReconstructionPick {
  size_t prediction = 0;  // position in the prediction list
  ReconstructionRank rank = ReconstructionRank::best;
};
// Sorted by loss: positions 0, 1, 2, n/2, n - 2 and n - 1 that exist, without repeats, in
// that order; 0 to 2 among the best, from n - 2 among the worst, others the median.
std::vector<ReconstructionPick> reconstructionPicks(const std::vector<Prediction>& predictions);
QString reconstructionLabel(ReconstructionRank rank);

// The autoencoder's code: the first layer with the fewest units among all layers but the last
// (networks of at least two layers only).
struct Bottleneck {
  int layer = 0;
  int units = 0;
};
std::optional<Bottleneck> bottleneckOf(const ModelSpec& spec);

// The k largest values with their positions, largest first (ties: lower position first).
std::vector<size_t> largestValues(const std::vector<double>& values, size_t k);

// --- Plots ---------------------------------------------------------------------------------

struct PlotBounds {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  bool operator==(const PlotBounds&) const = default;
};

// n x n colours, row after row from the top, over the bounds.
struct PlotBackground {
  int n = 0;
  std::vector<QColor> colors;
  PlotBounds bounds;
};

struct ScatterPoint {
  double x = 0;
  double y = 0;
  QString color;  // a theme colour name or a literal colour
  bool ring = false;
};

// The ranges a scatter plot draws: the bounds if given, else the background's, else the
// points' extent; with the diagonal both axes take the union; an empty span becomes 1.
std::optional<PlotBounds> scatterRanges(const std::vector<ScatterPoint>& points,
                                        const std::optional<PlotBackground>& background,
                                        const std::optional<PlotBounds>& bounds, bool diagonal);

// The decision map covers every encoded row with 8 % of each span to spare on both sides;
// none unless the data has exactly two inputs and the task is classification.
std::optional<PlotBounds> decisionMapBounds(const EncodedData& data);
// Each cell in its predicted class's colour, more opaque where the network is surer.
PlotBackground decisionMapBackground(const DecisionGrid& grid, const PlotBounds& bounds);
// The number of cells along each side of the decision map.
inline constexpr int kDecisionMapCells = 90;

// Colours for the latent map: each distinct value (a missing one is "∅") gets the next class
// colour in order of first appearance.
struct LatentColouring {
  std::vector<int> colorOf;  // per plotted row, its value's position in `values`
  QStringList values;
};
LatentColouring latentColouring(const QStringList& rowValues);
// The columns offered to colour the latent map: those profiled as category or yes/no.
// Category and yes/no columns first, then (given the table) the number columns whose values are
// whole numbers with at most 20 distinct values.
QStringList colourColumns(const std::vector<ColumnProfile>& profiles, const Table* table = nullptr);
// The value of that column for each example, as the latent map names it.
QStringList columnValues(const Table& table, const QString& column, const std::vector<int32_t>& sourceRows,
                         const std::vector<int32_t>& examples);

// --- Confusion matrix ------------------------------------------------------------------------

enum class ConfusionCellKind { diagonal, error, empty };
struct ConfusionCell {
  int count = 0;
  ConfusionCellKind kind = ConfusionCellKind::empty;
  double shade = 0;  // count / largest cell (at least 1)
  QString tooltip;
};
ConfusionCell confusionCell(const std::vector<std::vector<int>>& matrix, const QStringList& classes, int row,
                            int column);

}  // namespace kelvora
