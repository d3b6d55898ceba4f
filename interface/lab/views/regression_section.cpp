/*
 * Shows the metrics and predictions of a regression as figures, a scatter plot and a table of
 * errors. The constructor lays out the fixed frame once, with empty places for the figures and the
 * error rows; show then refills these places for each evaluation and hands the plot its new
 * points. Plot and table read the first output of each prediction only, and both do without
 * predictions when the evaluation carries none.
 */
#include "interface/lab/views/regression_section.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "engine/metrics.h"
#include "interface/lab/evaluation_logic.h"
#include "interface/lab/views/image_export.h"
#include "interface/lab/views/scatter_plot.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

RegressionSection::RegressionSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RegressionSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  // Left empty here and placed first, so that the figures show() puts in it appear above the note
  // and the cards.
  figures_ = new QVBoxLayout;
  figures_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(figures_);
  layout->addWidget(
      noteLabel(QStringLiteral("Pas d’accuracy pour une régression : une prédiction n’est jamais exactement "
                               "juste ou fausse, elle est plus ou moins proche."),
                LabelRole::muted));

  auto [scatterCard, scatterLayout] =
      titledCard(QStringLiteral("PredictedVsActualCard"), QStringLiteral("Prédit en fonction du réel"));
  scatter_ = new ScatterPlot;
  scatter_->setObjectName(QStringLiteral("PredictedVsActual"));
  scatter_->setPlotHeight(340);
  scatter_->setDiagonal(true);
  scatterLayout->addWidget(scatter_);
  scatterLayout->addWidget(
      noteLabel(QStringLiteral("Sur la diagonale pointillée, la prédiction est exacte. Plus le nuage "
                               "s’en écarte, plus l’erreur est grande."),
                LabelRole::faint));
  addImageExport(scatterCard, QStringLiteral("Prédit en fonction du réel"));
  layout->addWidget(scatterCard);

  auto [errorsCard, errorsLayout] =
      titledCard(QStringLiteral("LargestErrorsCard"), QStringLiteral("Les plus grosses erreurs"));
  auto* table = new QWidget;
  table->setObjectName(QStringLiteral("LargestErrors"));
  // Kept as a member because fillErrors empties and refills this grid; the widget around it stays.
  errors_ = new QGridLayout(table);
  errors_->setContentsMargins(0, 0, 0, 0);
  errors_->setHorizontalSpacing(28);
  errors_->setVerticalSpacing(6);
  errorsLayout->addWidget(table);
  layout->addWidget(errorsCard);
}

// Can be called again and again: each part is replaced, none is added to. The evaluation must hold
// regression metrics, since std::get throws std::bad_variant_access for another kind.
void RegressionSection::show(const Evaluation& evaluation, const EvaluationContext& context) {
  const auto& m = std::get<RegressionMetrics>(evaluation.metrics);
  clearLayout(figures_);
  figures_->addWidget(figureRow({
      evaluationFigure(
          QStringLiteral("MaeFigure"), QStringLiteral("Erreur absolue moyenne (MAE)"), formatNumber(m.mae, 2),
          m.originalUnits ? QStringLiteral("unité d’origine") : QStringLiteral("valeurs encodées")),
      evaluationFigure(QStringLiteral("RmseFigure"), QStringLiteral("RMSE"), formatNumber(m.rmse, 2),
                       QStringLiteral("pénalise les grosses erreurs")),
      evaluationFigure(QStringLiteral("R2Figure"), QStringLiteral("R²"), formatNumber(m.r2, 3),
                       QStringLiteral("1 = parfait, 0 = moyenne")),
      evaluationFigure(QStringLiteral("LossFigure"), QStringLiteral("Perte d’entraînement"),
                       formatNumber(m.loss, 4), QStringLiteral("espace standardisé")),
  }));
  // Actual goes on x and predicted on y, which is what makes the diagonal the line of exact
  // predictions: an actual 20 predicted as 23.5 lies above it. Predictions lacking either value
  // are left out.
  std::vector<ScatterPoint> points;
  if (evaluation.predictions)
    for (const Prediction& p : *evaluation.predictions)
      if (!p.actual.empty() && !p.output.empty())
        points.push_back({p.actual[0], p.output[0], QStringLiteral("accent")});
  // Called even when there are no predictions, so that the points of the previous evaluation do
  // not stay on the plot.
  scatter_->setPoints(std::move(points));
  const QString name = context.data && !context.data->outputNames.empty()
                           ? QString::fromStdString(context.data->outputNames[0])
                           : QString();
  scatter_->setAxisLabels(QStringLiteral("réel (%1)").arg(name), QStringLiteral("prédit"));
  fillErrors(evaluation, context);
}

void RegressionSection::fillErrors(const Evaluation& evaluation, const EvaluationContext& context) {
  clearLayout(errors_);
  const QStringList headers = {QStringLiteral("Ligne"), QStringLiteral("Réel"), QStringLiteral("Prédit"),
                               QStringLiteral("Écart")};
  // The headings take grid row 0 and are made again each time, because clearing the grid removed
  // them too.
  for (int c = 0; c < headers.size(); ++c)
    errors_->addWidget(makeLabel(headers[c], LabelRole::faint), 0, c, Qt::AlignRight);
  // Without predictions the table keeps its headings and nothing below them.
  if (!evaluation.predictions) return;
  const std::vector<Prediction>& predictions = *evaluation.predictions;
  int row = 1;
  // Gives positions in the predictions vector. These differ in meaning from p.index, which
  // rowReference turns into a line of the source together with the table and sourceRows.
  for (size_t i : largestErrors(predictions)) {
    const Prediction& p = predictions[i];
    // Skipping happens before the row counter moves, so a prediction without values leaves no hole
    // in the grid.
    if (p.actual.empty() || p.output.empty()) continue;
    const RowReference ref = rowReference(context.table.get(), context.sourceRows, p.index);
    // Predicted minus actual, so the sign tells the direction: actual 20 and predicted 23.5 give
    // 3.5, predicted 18 gives -2.
    const double gap = p.output[0] - p.actual[0];
    auto* line = new QLabel(QString::number(ref.line));
    line->setObjectName(QStringLiteral("ErrorLine"));
    auto* gapLabel = new QLabel(formatNumber(gap, 1));
    gapLabel->setObjectName(QStringLiteral("ErrorGap"));
    // Too high in the warning colour, too low in the bad one.
    styleAs(gapLabel, gap > 0 ? LabelRole::warn : LabelRole::bad);
    const QList<QLabel*> cells = {line, new QLabel(formatNumber(p.actual[0], 1)),
                                  new QLabel(formatNumber(p.output[0], 1)), gapLabel};
    for (int c = 0; c < cells.size(); ++c) {
      // Each cell carries the description of the source row, so hovering anywhere on the line
      // tells which one it is.
      cells[c]->setToolTip(ref.description);
      errors_->addWidget(cells[c], row, c, Qt::AlignRight);
    }
    ++row;
  }
  // The cells use columns 0 to 3. The empty column 4 takes the spare width and keeps them together
  // on the left.
  errors_->setColumnStretch(4, 1);
}

}  // namespace kelvora
