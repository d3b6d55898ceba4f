/*
 * Turns a classifier's evaluation into figures, tables, a map and a list of mistakes. The
 * constructor creates the cards and empty holders; show() clears and refills them, taking the
 * number of classes from the confusion matrix so that all parts agree on it. The decision map is
 * fed from two sides: show() sets its points and legend, and setDecisionMap() sets the background
 * and alone decides whether the card is visible. The two calls can come in either order.
 */
#include "interface/lab/views/classification_section.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QResizeEvent>
#include <cmath>

#include "engine/metrics.h"
#include "interface/lab/views/confusion_matrix.h"
#include "interface/lab/views/image_export.h"
#include "interface/lab/views/scatter_plot.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// Gives exactly count names whatever the data holds: a class without a name gets its number. With
// count 3 and the names "a" and "b", the result is "a", "b", "2"; with null data it is "0", "1",
// "2".
QStringList classNames(const EncodedData* data, int count) {
  QStringList names;
  for (int c = 0; c < count; ++c)
    names << (data && size_t(c) < data->classes.size() ? QString::fromStdString(data->classes[size_t(c)])
                                                       : QString::number(c));
  return names;
}

// Adds an empty layout that show() can clear and refill without disturbing its neighbours.
// addLayout() hands it to the parent, so the returned pointer is not to be deleted.
QVBoxLayout* holder(QBoxLayout* parent) {
  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  parent->addLayout(box);
  return box;
}

}  // namespace

ClassificationSection::ClassificationSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ClassificationSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  figures_ = holder(layout);
  chance_ = noteLabel({}, LabelRole::muted, QStringLiteral("ChanceSentence"));
  layout->addWidget(chance_);

  columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
  columns_->setSpacing(14);
  auto [confusion, confusionLayout] =
      titledCard(QStringLiteral("ConfusionCard"), QStringLiteral("Matrice de confusion"));
  matrix_ = new ConfusionMatrix;
  matrix_->setObjectName(QStringLiteral("ConfusionMatrix"));
  confusionLayout->addWidget(matrix_);
  confusionLayout->addWidget(noteLabel(
      QStringLiteral(
          "Diagonale : bonnes réponses. Hors diagonale : quelle classe est prise pour quelle autre."),
      LabelRole::faint));
  auto* table = new QWidget;
  table->setObjectName(QStringLiteral("ClassTable"));
  table->setMaximumWidth(560);  // on a wide card the figures stay near their class
  classTable_ = new QGridLayout(table);
  classTable_->setContentsMargins(0, 6, 0, 0);
  classTable_->setHorizontalSpacing(18);
  classTable_->setVerticalSpacing(6);
  confusionLayout->addWidget(table);
  confusionLayout->addStretch(1);
  addImageExport(confusion, QStringLiteral("Matrice de confusion"));
  columns_->addWidget(confusion, 1);

  auto [mapCard, mapLayout] =
      titledCard(QStringLiteral("DecisionMapCard"), QStringLiteral("Carte de décision"));
  mapCard_ = mapCard;
  map_ = new ScatterPlot;
  map_->setObjectName(QStringLiteral("DecisionMap"));
  map_->setPlotHeight(340);
  mapLayout->addWidget(map_);
  mapLayout->addWidget(noteLabel(
      QStringLiteral("Le fond est calculé par le modèle sur une grille de 90 × 90 points : chaque zone prend "
                     "la couleur de "
                     "la classe prédite. Points : exemples réels, cerclés quand le modèle se trompe."),
      LabelRole::faint));
  mapLegend_ = new QVBoxLayout;
  mapLayout->addLayout(mapLegend_);
  mapLayout->addStretch(1);
  addImageExport(mapCard_, QStringLiteral("Carte de décision"));
  // Hidden until setDecisionMap() brings a background. A hidden widget takes no room in the
  // layout, so the confusion card then has the whole row in spite of the equal stretch factors.
  mapCard_->hide();
  columns_->addWidget(mapCard_, 1);
  layout->addLayout(columns_);

  auto [errorsCard, errorsLayout] =
      titledCard(QStringLiteral("ConfidentErrorsCard"), QStringLiteral("Erreurs les plus sûres d’elles"));
  errors_ = new QVBoxLayout;
  errors_->setSpacing(8);
  errorsLayout->addLayout(errors_);
  layout->addWidget(errorsCard);
}

// The evaluation must hold ClassificationMetrics, else std::get throws. The context may come
// without data or table.
void ClassificationSection::show(const Evaluation& evaluation, const EvaluationContext& context) {
  const auto& m = std::get<ClassificationMetrics>(evaluation.metrics);
  const QStringList classes = classNames(context.data.get(), int(m.confusion.size()));
  clearLayout(figures_);
  // The count is recovered from the ratio, so it has to be rounded: 0.29 × 100 comes out just
  // below 29 in floating point, and cutting it off would give 28.
  const long correct = std::lround(m.accuracy * m.count);
  figures_->addWidget(figureRow({
      evaluationFigure(QStringLiteral("AccuracyFigure"), QStringLiteral("Bonnes réponses (accuracy)"),
                       formatPercent(m.accuracy), QStringLiteral("%1 sur %2").arg(correct).arg(m.count)),
      evaluationFigure(QStringLiteral("PrecisionFigure"), QStringLiteral("Précision moyenne"),
                       formatPercent(m.macroPrecision),
                       QStringLiteral("quand il dit « X », a-t-il raison ?")),
      evaluationFigure(QStringLiteral("RecallFigure"), QStringLiteral("Rappel moyen"),
                       formatPercent(m.macroRecall), QStringLiteral("trouve-t-il tous les « X » ?")),
      evaluationFigure(QStringLiteral("F1Figure"), QStringLiteral("F1 moyen"), formatPercent(m.macroF1),
                       QStringLiteral("compromis des deux")),
      evaluationFigure(QStringLiteral("LossFigure"), QStringLiteral("Perte (entropie croisée)"),
                       formatNumber(m.loss, 4)),
  }));
  chance_->setText(chanceSentence(int(classes.size())));
  matrix_->setMatrix(m.confusion, classes);
  fillClassTable(m, classes);
  fillMapPoints(evaluation, context);
  fillErrors(evaluation, context, classes);
}

// Row 0 holds the headers and class k goes in row k + 1, with its name in column 0 and its scores
// from column 1. The order of values must therefore follow that of headers.
void ClassificationSection::fillClassTable(const ClassificationMetrics& m, const QStringList& classes) {
  clearLayout(classTable_);
  const QStringList headers = {QStringLiteral("Classe"), QStringLiteral("Précision"),
                               QStringLiteral("Rappel"), QStringLiteral("F1"), QStringLiteral("Exemples")};
  for (int c = 0; c < headers.size(); ++c)
    classTable_->addWidget(makeLabel(headers[c], LabelRole::faint), 0, c, c ? Qt::AlignRight : Qt::AlignLeft);
  for (size_t k = 0; k < m.perClass.size(); ++k) {
    const ClassStats& s = m.perClass[k];
    // value() gives an empty string when there are more scores than names, where an index would be
    // out of range. The colour is picked by class number, as on the decision map, so a class looks
    // the same in both.
    auto* name = new QLabel(dotted(classColor(int(k)), classes.value(qsizetype(k))));
    name->setTextFormat(Qt::RichText);
    name->setObjectName(QStringLiteral("ClassName"));
    const int row = int(k) + 1;
    classTable_->addWidget(name, row, 0);
    const QStringList values = {formatPercent(s.precision), formatPercent(s.recall), formatPercent(s.f1),
                                formatCount(s.support)};
    for (int c = 0; c < values.size(); ++c)
      classTable_->addWidget(new QLabel(values[c]), row, c + 1, Qt::AlignRight);
  }
  // The name column takes the spare width, which keeps the figures together on the right.
  classTable_->setColumnStretch(0, 1);
}

void ClassificationSection::fillMapPoints(const Evaluation& evaluation, const EvaluationContext& context) {
  std::vector<ScatterPoint> points;
  // Points can be placed only when the network has exactly two inputs. In other cases the empty
  // list still goes to the map, which removes the points of an earlier evaluation.
  if (evaluation.predictions && context.data && context.data->inputSize == 2)
    for (const Prediction& p : *evaluation.predictions) {
      // The position is the encoded input row, in the units the network receives, rather than the
      // values of the source table.
      const auto x = context.data->inputRow(size_t(p.index));
      // The colour is that of the true class; the last field marks a wrong prediction. A wrong
      // point therefore keeps its real colour on a background showing what the model predicts.
      points.push_back({x[0], x[1], classColor(p.label).name(), p.predictedClass != p.label});
    }
  map_->setPoints(std::move(points));
  if (context.data && context.data->inputNames.size() == 2)
    map_->setAxisLabels(QString::fromStdString(context.data->inputNames[0]),
                        QString::fromStdString(context.data->inputNames[1]));
  clearLayout(mapLegend_);
  QList<std::pair<QString, QColor>> legend;
  const auto& m = std::get<ClassificationMetrics>(evaluation.metrics);
  const QStringList classes = classNames(context.data.get(), int(m.confusion.size()));
  for (qsizetype c = 0; c < classes.size(); ++c) legend.append({classes[c], classColor(int(c))});
  mapLegend_->addWidget(colourLegend(legend));
}

// May be called while show() has already set the points: they wait in the hidden plot and appear
// with the background. Passing none also drops the old background.
void ClassificationSection::setDecisionMap(std::optional<PlotBackground> background) {
  mapCard_->setVisible(background.has_value());
  map_->setBackground(std::move(background));
}

void ClassificationSection::fillErrors(const Evaluation& evaluation, const EvaluationContext& context,
                                       const QStringList& classes) {
  clearLayout(errors_);
  const std::vector<Prediction> none;
  const std::vector<Prediction>& predictions = evaluation.predictions ? *evaluation.predictions : none;
  // Holds positions in predictions, in the order in which the errors are listed.
  const std::vector<size_t> wrong = confidentErrors(predictions);
  if (wrong.empty()) {
    errors_->addWidget(noteLabel(QStringLiteral("Aucune erreur sur cet ensemble."), LabelRole::muted,
                                 QStringLiteral("NoErrors")));
    return;
  }
  for (size_t i : wrong) {
    const Prediction& p = predictions[i];
    auto* entry = new QFrame;
    entry->setObjectName(QStringLiteral("ConfidentError"));
    styleAs(entry, FigureStyle::plain);
    auto* v = new QVBoxLayout(entry);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(2);
    // predictedClass must be a valid index into output. For an output of 0.1, 0.85, 0.05 and
    // predicted class 1, this reads 0.85, the model's confidence in its wrong answer.
    const double probability = p.output[size_t(p.predictedClass)];
    // The three texts go into a single arg() call, which replaces all markers in one pass. Class
    // names come from the data, and with chained calls a name containing "%2" would itself be
    // filled in.
    QLabel* what = makeLabel(
        QStringLiteral("Prédit %1 à %2, en réalité %3")
            .arg(classes.value(p.predictedClass), formatPercent(probability, 0), classes.value(p.label)),
        LabelRole::strong);
    what->setObjectName(QStringLiteral("ErrorText"));
    what->setWordWrap(true);
    v->addWidget(what);
    const RowReference ref = rowReference(context.table.get(), context.sourceRows, p.index);
    // The description is inserted last, so a percent marker inside it is left as text.
    v->addWidget(noteLabel(QStringLiteral("ligne %1 · %2").arg(ref.line).arg(ref.description),
                           LabelRole::faint, QStringLiteral("ErrorRow")));
    errors_->addWidget(entry);
  }
}

// Changing the direction rearranges the same two cards without rebuilding them: at 999 pixels they
// stack, at 1000 they sit side by side.
void ClassificationSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The matrix and the map side by side need room; on a narrow page they stack.
  columns_->setDirection(width() < 1000 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

}  // namespace kelvora
