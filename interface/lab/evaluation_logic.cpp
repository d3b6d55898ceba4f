/*
 * Turns evaluation results into what a page can show: sentences, picked rows, colours, plot ranges
 * and matrix cells. The functions keep no state between calls apart from the constant palette, and
 * they take their input by value or const reference. Picks are returned as positions in the list
 * received, not as copies of the predictions, so they hold only as long as that list keeps its
 * order. The rankings use stable sorts, which makes ties come out the same way each time. Most
 * out-of-range or missing input gives an empty or neutral result, but a confusion cell needs valid
 * indices.
 */
#include "interface/lab/evaluation_logic.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "interface/shell/core/format.h"

namespace kelvora {

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<QColor>& classPalette() {
  static const std::vector<QColor> palette = {
      QColor(0x7c, 0x6c, 0xff), QColor(0x14, 0xb8, 0xa6), QColor(0xf9, 0x73, 0x16), QColor(0xec, 0x48, 0x99),
      QColor(0xea, 0xb3, 0x08), QColor(0x0e, 0xa5, 0xe9), QColor(0x84, 0xcc, 0x16), QColor(0xef, 0x44, 0x44),
      QColor(0xa8, 0x55, 0xf7), QColor(0x64, 0x74, 0x8b)};
  return palette;
}

QColor classColor(int index) {
  const int n = int(classPalette().size());
  // The remainder of a negative number is negative in C++, so n is added before the second modulo:
  // -1 gives -1, then 9, then entry 9, while 12 gives entry 2.
  return classPalette()[size_t(((index % n) + n) % n)];
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

// --- Rows --------------------------------------------------------------------------------

RowReference rowReference(const Table* table, const std::vector<int32_t>& sourceRows, int example) {
  RowReference ref;
  if (example < 0 || size_t(example) >= sourceRows.size()) return ref;
  const qsizetype row = sourceRows[size_t(example)];
  // Set before the table is looked at, so the line number is given even when there is no table or
  // the row lies past its end.
  ref.line = row + 1;
  if (!table || row >= table->rowCount()) return ref;
  for (qsizetype c = 0; c < table->columnCount(); ++c) {
    const CellView cell = table->cell(row, c);
    // Only text cells count, and the limit is strict: a text of exactly 25 characters is passed
    // over.
    if (cell.kind == CellKind::text && cell.text.size() > 25) {
      ref.description = cell.text.toString();
      return ref;
    }
  }
  QStringList parts;
  for (qsizetype c = 0; c < std::min<qsizetype>(4, table->columnCount()); ++c)
    parts << table->columns[c] + QStringLiteral(" = ") + cellString(table->cell(row, c));
  ref.description = parts.join(QStringLiteral(" · "));
  return ref;
}

// --- Texts -------------------------------------------------------------------------------

QString honestMeasureSentence(DataPart part) {
  const bool test = part == DataPart::test;
  return QStringLiteral(
             "Le jeu de %1 n’a jamais servi à ajuster les poids%2 : c’est la seule mesure honnête de ce "
             "que le modèle a appris.")
      .arg(test ? QStringLiteral("test") : QStringLiteral("validation"),
           test ? QStringLiteral(" ni les réglages") : QString());
}

// With 4 classes the baseline is 1 / 4 = 0.25. A count of zero or less hands the formatter an
// empty optional instead of dividing by it.
QString chanceSentence(int classes) {
  return QStringLiteral(
             "Pas de seuil universel : une bonne valeur dépend des données et de ce que coûte une erreur. "
             "Comparez au hasard : %1 de bonnes réponses avec %2 classes équiprobables.")
      .arg(formatPercent(classes > 0 ? 1.0 / classes : std::optional<double>(), 0))
      .arg(classes);
}

// --- Picks -------------------------------------------------------------------------------

namespace {

// A predicted class outside the output counts as probability 0, which sorts it after the errors
// made with some confidence.
double wrongProbability(const Prediction& p) {
  return p.predictedClass >= 0 && size_t(p.predictedClass) < p.output.size()
             ? p.output[size_t(p.predictedClass)]
             : 0;
}

// A prediction lacking an output or an actual value counts as no error, so it ranks last.
double firstError(const Prediction& p) {
  if (p.output.empty() || p.actual.empty()) return 0;
  return std::fabs(p.output[0] - p.actual[0]);
}

}  // namespace

std::vector<size_t> confidentErrors(const std::vector<Prediction>& predictions, size_t limit) {
  std::vector<size_t> wrong;
  for (size_t i = 0; i < predictions.size(); ++i)
    if (predictions[i].predictedClass != predictions[i].label) wrong.push_back(i);
  std::stable_sort(wrong.begin(), wrong.end(), [&](size_t a, size_t b) {
    return wrongProbability(predictions[a]) > wrongProbability(predictions[b]);
  });
  if (wrong.size() > limit) wrong.resize(limit);
  return wrong;
}

// Nothing is filtered out: with fewer rows than the limit, rows predicted exactly are listed too,
// at the end.
std::vector<size_t> largestErrors(const std::vector<Prediction>& predictions, size_t limit) {
  std::vector<size_t> order(predictions.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return firstError(predictions[a]) > firstError(predictions[b]);
  });
  if (order.size() > limit) order.resize(limit);
  return order;
}

std::vector<ReconstructionPick> reconstructionPicks(const std::vector<Prediction>& predictions) {
  const size_t n = predictions.size();
  std::vector<size_t> byLoss(n);
  std::iota(byLoss.begin(), byLoss.end(), size_t(0));
  std::stable_sort(byLoss.begin(), byLoss.end(),
                   [&](size_t a, size_t b) { return predictions[a].loss < predictions[b].loss; });
  // Signed on purpose: with one row, count - 2 is -1 and is dropped by the test below, where an
  // unsigned value would wrap to a huge position.
  const long count = long(n);
  std::vector<long> positions;
  // Ten rows give positions 0, 1, 2, 5, 8, 9. Four rows give 0, 1, 2, 3, since count / 2 and count
  // - 2 both repeat 2.
  for (long position : {0L, 1L, 2L, count / 2, count - 2, count - 1})
    if (position >= 0 && position < count &&
        std::find(positions.begin(), positions.end(), position) == positions.end())
      positions.push_back(position);
  std::vector<ReconstructionPick> picks;
  for (long position : positions) {
    // "Best" is tested first, so it wins when the ranges overlap: of four rows, position 2 is also
    // count - 2 but ranks among the best. A median appears only from six rows on.
    const ReconstructionRank rank = position <= 2           ? ReconstructionRank::best
                                    : position >= count - 2 ? ReconstructionRank::worst
                                                            : ReconstructionRank::median;
    picks.push_back({byLoss[size_t(position)], rank});
  }
  return picks;
}

QString reconstructionLabel(ReconstructionRank rank) {
  switch (rank) {
    case ReconstructionRank::best:
      return QStringLiteral("parmi les mieux reconstruites");
    case ReconstructionRank::median:
      return QStringLiteral("reconstruction médiane");
    case ReconstructionRank::worst:
      return QStringLiteral("parmi les moins bien reconstruites");
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

std::optional<Bottleneck> bottleneckOf(const ModelSpec& spec) {
  // Over the dense layers, numbered as the engine numbers them (dropout layers have no units).
  const std::vector<double> sizes = layerSizes(spec);
  if (sizes.size() < 3) return std::nullopt;
  std::optional<Bottleneck> best;
  // sizes[l + 1] holds the units of layer l, and the bound leaves out the last layer. Sizes 8, 4,
  // 2, 4, 8 compare 4, 2 and 4 and give layer 1 with 2 units. The strict comparison keeps the
  // earliest layer on a tie.
  for (size_t l = 0; l + 2 < sizes.size(); ++l) {
    const int units = int(sizes[l + 1]);
    if (!best || units < best->units) best = Bottleneck{int(l), units};
  }
  return best;
}

std::vector<size_t> largestValues(const std::vector<double>& values, size_t k) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] > values[b]; });
  if (order.size() > k) order.resize(k);
  return order;
}

// --- Plots -------------------------------------------------------------------------------

namespace {

void widenEmpty(double& low, double& high) {
  // Written as a negation so that a reversed span is caught as well as an empty one: 5 to 3
  // becomes 5 to 6.
  if (!(high > low)) high = low + 1;  // an empty span becomes 1
}

}  // namespace

std::optional<PlotBounds> scatterRanges(const std::vector<ScatterPoint>& points,
                                        const std::optional<PlotBackground>& background,
                                        const std::optional<PlotBounds>& bounds, bool diagonal) {
  PlotBounds r;
  if (bounds) {
    r = *bounds;
  } else if (background) {
    r = background->bounds;
  } else {
    bool any = false;
    for (const ScatterPoint& p : points) {
      // One infinite or NaN coordinate would spoil the whole range, so such a point is left out of
      // it entirely.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      // The first finite point replaces the default 0 to 1 range, which would otherwise be merged
      // into the extent of points lying far from it.
      if (!any) r = {p.x, p.x, p.y, p.y};
      r = {std::min(r.x0, p.x), std::max(r.x1, p.x), std::min(r.y0, p.y), std::max(r.y1, p.y)};
      any = true;
    }
    if (!any) return std::nullopt;
  }
  // Both axes need the same range for the line y = x to run from corner to corner: x 0 to 4 and y
  // 1 to 6 both become 0 to 6. This comes before the widening, as the union may already have a
  // width: a single point at (2, 5) gives 2 to 5.
  if (diagonal) {
    const double low = std::min(r.x0, r.y0);
    const double high = std::max(r.x1, r.y1);
    r = {low, high, low, high};
  }
  widenEmpty(r.x0, r.x1);
  widenEmpty(r.y0, r.y1);
  return r;
}

std::optional<PlotBounds> decisionMapBounds(const EncodedData& data) {
  // The count is tested before the first row is read from X to seed the extent.
  if (data.task != Task::classification || data.inputSize != 2 || data.count == 0) return std::nullopt;
  PlotBounds b{data.X[0], data.X[0], data.X[1], data.X[1]};
  for (int i = 0; i < data.count; ++i) {
    const auto row = data.inputRow(size_t(i));
    b.x0 = std::min(b.x0, row[0]);
    b.x1 = std::max(b.x1, row[0]);
    b.y0 = std::min(b.y0, row[1]);
    b.y1 = std::max(b.y1, row[1]);
  }
  // Both margins are computed from the spans before any bound moves. A span from 0 to 10 becomes
  // -0.8 to 10.8.
  const double dx = (b.x1 - b.x0) * 0.08;
  const double dy = (b.y1 - b.y0) * 0.08;
  return PlotBounds{b.x0 - dx, b.x1 + dx, b.y0 - dy, b.y1 + dy};
}

PlotBackground decisionMapBackground(const DecisionGrid& grid, const PlotBounds& bounds) {
  PlotBackground background{grid.n, {}, bounds};
  background.colors.reserve(grid.classes.size());
  for (size_t i = 0; i < grid.classes.size(); ++i) {
    const double confidence = i < grid.confidence.size() ? grid.confidence[i] : 0;
    // Opacity runs from 0.12 at confidence 0 to 0.42 at confidence 1, with 0.27 halfway, so an
    // unsure cell keeps a faint tint. A cell without a confidence value gets the faintest one.
    background.colors.push_back(withAlpha(classColor(grid.classes[i]), 0.12 + 0.3 * confidence));
  }
  return background;
}

// Values "b", "a", "b" give positions 0, 1, 0 and the list "b", "a". Positions keep growing past
// the palette's size; classColor wraps them, so the eleventh value shares the first one's colour.
LatentColouring latentColouring(const QStringList& rowValues) {
  LatentColouring colouring;
  for (const QString& value : rowValues) {
    qsizetype at = colouring.values.indexOf(value);
    if (at < 0) {
      at = colouring.values.size();
      colouring.values << value;
    }
    colouring.colorOf.push_back(int(at));
  }
  return colouring;
}

QStringList colourColumns(const std::vector<ColumnProfile>& profiles, const Table* table) {
  QStringList columns;
  for (const ColumnProfile& p : profiles)
    if (p.kind == ColumnKind::category || p.kind == ColumnKind::boolean) columns << p.name;
  // Then the number columns that are labels written as numbers: whole numbers, at most 20 values
  // (a digit, a class number, a mark).
  if (!table) return columns;
  for (const ColumnProfile& p : profiles) {
    // The profile rules out most unsuitable columns here, before any cell is read.
    if (p.kind != ColumnKind::number || p.distinct > 20 || p.invalid > 0 || p.nonFinite > 0) continue;
    const qsizetype c = table->columnIndex(p.name);
    if (c < 0) continue;
    bool whole = true;
    for (qsizetype r = 0; r < table->rowCount() && whole; ++r) {
      const std::optional<QString> text = cellText(table->cell(r, c));
      // Missing or blank cells do not disqualify a column. Among the others "3.0" passes as whole,
      // while "2.5" or a text that is not a number ends the scan.
      if (!text || text->trimmed().isEmpty()) continue;
      bool ok = false;
      const double value = text->trimmed().toDouble(&ok);
      whole = ok && std::floor(value) == value;
    }
    if (whole) columns << p.name;
  }
  return columns;
}

// Returns one value per example, in the same order, so the result lines up with the plotted
// points. An unknown column, an example out of range and a missing cell all give "∅" instead of
// being skipped.
QStringList columnValues(const Table& table, const QString& column, const std::vector<int32_t>& sourceRows,
                         const std::vector<int32_t>& examples) {
  const qsizetype c = table.columnIndex(column);
  QStringList values;
  for (const int32_t example : examples) {
    std::optional<QString> text;
    if (c >= 0 && example >= 0 && size_t(example) < sourceRows.size() &&
        sourceRows[size_t(example)] < table.rowCount())
      text = cellText(table.cell(sourceRows[size_t(example)], c));
    values << text.value_or(QStringLiteral("∅"));
  }
  return values;
}

// --- Confusion matrix ------------------------------------------------------------------------

ConfusionCell confusionCell(const std::vector<std::vector<int>>& matrix, const QStringList& classes, int row,
                            int column) {
  ConfusionCell cell;
  // Starts at 1 so that the shade of an all-zero matrix is 0 and not a division by zero.
  int largest = 1;
  for (const auto& r : matrix)
    for (int v : r) largest = std::max(largest, v);
  // `row` and `column` must lie inside the matrix, since this indexing is unchecked. Class names
  // are more lenient: value() returns an empty string past the end.
  const std::vector<int>& counts = matrix[size_t(row)];
  cell.count = counts[size_t(column)];
  // The diagonal is tested first, so a class with no correct prediction still has a diagonal cell,
  // not an empty one.
  cell.kind = row == column    ? ConfusionCellKind::diagonal
              : cell.count > 0 ? ConfusionCellKind::error
                               : ConfusionCellKind::empty;
  // The shade compares with the largest cell of the whole matrix, the tooltip's percentage with
  // the row alone. A count of 2 in a row totalling 10, with a largest cell of 20, gives shade 0.1
  // and 20 %.
  cell.shade = double(cell.count) / largest;
  const int total = std::accumulate(counts.begin(), counts.end(), 0);
  const long percent = total > 0 ? std::lround(100.0 * cell.count / total) : 0;
  cell.tooltip = QStringLiteral("%1 exemple(s) « %2 » prédit(s) « %3 » (%4 % de la ligne)")
                     .arg(cell.count)
                     .arg(classes.value(row), classes.value(column))
                     .arg(percent);
  return cell;
}

}  // namespace kelvora
