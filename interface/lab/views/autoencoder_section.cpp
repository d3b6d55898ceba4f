/*
 * Shows how well a network rebuilds its own input and how it spreads the examples out at its
 * bottleneck. The constructor lays out the fixed cards once; show() then replaces their contents
 * from an evaluation and its context, while setLatent() brings the activations separately. Both
 * end in redrawLatent(), which joins the stored context_, the stored latent_ and the chosen colour
 * column, so the map follows whichever call came last. Picking another colour runs that same
 * redraw and leaves the other cards alone.
 */
#include "interface/lab/views/autoencoder_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/metrics.h"
#include "interface/data/column_profile.h"
#include "interface/data/views/bar_list.h"
#include "interface/lab/evaluation_logic.h"
#include "interface/lab/views/image_export.h"
#include "interface/lab/views/pixel_grid.h"
#include "interface/lab/views/scatter_plot.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// "entrée : [0,12 ; 0,5 ; …]": the first six values with two decimals.
QString firstValues(const QString& prefix, const std::vector<double>& values) {
  QStringList shown;
  for (size_t i = 0; i < values.size() && i < 6; ++i) shown << formatNumber(values[i], 2);
  return prefix + QStringLiteral(" : [") + shown.join(QStringLiteral(" ; ")) + QStringLiteral("…]");
}

// Draws input and output as two pictures when pixelGridSide() gives a side for the input's length
// and both have the same length; otherwise it prints the first values of each. The box is returned
// without a parent and gets one when the caller adds it to a layout.
QWidget* reconstruction(const Prediction& p, const QString& caption) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("Reconstruction"));
  styleAs(box, FigureStyle::plain);
  box->setFixedWidth(214);  // one width for all, so that they line up
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(6);
  if (pixelGridSide(p.actual.size()) > 0 && p.output.size() == p.actual.size()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* in = new PixelGrid(p.actual);
    in->setObjectName(QStringLiteral("ReconstructionInput"));
    row->addWidget(in);
    row->addWidget(makeLabel(QStringLiteral("→"), LabelRole::muted));
    auto* out = new PixelGrid(p.output);
    out->setObjectName(QStringLiteral("ReconstructionOutput"));
    row->addWidget(out);
    row->addStretch(1);
    v->addLayout(row);
  } else {
    v->addWidget(noteLabel(firstValues(QStringLiteral("entrée"), p.actual), LabelRole::none,
                           QStringLiteral("ReconstructionNumbers")));
    v->addWidget(noteLabel(firstValues(QStringLiteral("sortie"), p.output), LabelRole::none,
                           QStringLiteral("ReconstructionNumbers")));
  }
  QLabel* text = noteLabel(caption, LabelRole::faint, QStringLiteral("ReconstructionCaption"));
  v->addWidget(text);
  // The flow places boxes by their hinted size, which ignores a wrapped caption: fix the height
  // the caption takes at this width, so that it never runs over the pictures.
  box->setFixedHeight(v->totalHeightForWidth(box->width()));
  return box;
}

}  // namespace

AutoencoderSection::AutoencoderSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AutoencoderSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  figures_ = new QVBoxLayout;
  figures_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(figures_);
  note_ = noteLabel({}, LabelRole::muted, QStringLiteral("AutoencoderNote"));
  layout->addWidget(note_);

  auto [card, cardLayout] =
      titledCard(QStringLiteral("ReconstructionsCard"), QStringLiteral("Entrées et reconstructions"));
  reconstructions_ = new QWidget;
  reconstructions_->setObjectName(QStringLiteral("Reconstructions"));
  (new FlowLayout(reconstructions_, 12, 12))->setUniformLineHeight(true);
  reconstructions_->layout()->setContentsMargins(0, 0, 0, 0);
  cardLayout->addWidget(reconstructions_);
  addImageExport(card, QStringLiteral("Entrées et reconstructions"));
  layout->addWidget(card);

  auto [latentCard, latentLayout] = titledCard(QStringLiteral("LatentCard"), QString());
  latentCard_ = latentCard;
  // The title label is looked up by object name, so it depends on titledCard() naming it after the
  // card with "Title" added. show() writes to it without a null check, so renaming the card means
  // changing this string too.
  latentTitle_ = latentCard->findChild<QLabel*>(QStringLiteral("LatentCardTitle"));
  auto* choice = new QHBoxLayout;
  choice->addWidget(makeLabel(QStringLiteral("Couleur"), LabelRole::muted));
  colour_ = new QComboBox;
  colour_->setObjectName(QStringLiteral("LatentColour"));
  colour_->setAccessibleName(QStringLiteral("Couleur"));
  // Fires on every change of index, including those made by code, which is why show() blocks the
  // signal while it refills the list.
  connect(colour_, &QComboBox::currentIndexChanged, this, [this] { redrawLatent(); });
  choice->addWidget(colour_);
  choice->addStretch(1);
  latentLayout->addLayout(choice);
  latentPlot_ = new ScatterPlot;
  latentPlot_->setObjectName(QStringLiteral("LatentMap"));
  latentPlot_->setPlotHeight(320);
  latentPlot_->setAxisLabels(QStringLiteral("code 1"), QStringLiteral("code 2"));
  latentLayout->addWidget(latentPlot_);
  latentLegend_ = new QVBoxLayout;
  latentLayout->addLayout(latentLegend_);
  latentLayout->addWidget(noteLabel(
      QStringLiteral(
          "Chaque point est un exemple placé selon les deux premiers nombres de son code. La couleur vient "
          "d’une colonne que le réseau n’a jamais vue : si les couleurs se regroupent, il a découvert seul "
          "ce "
          "qui distingue les exemples."),
      LabelRole::faint));
  addImageExport(latentCard_, QStringLiteral("Espace latent"));
  // Stays hidden until redrawLatent() has activations with at least two units.
  latentCard_->hide();
  layout->addWidget(latentCard_);

  auto [worstCard, worstLayout] = titledCard(QStringLiteral("WorstDimensionsCard"),
                                             QStringLiteral("Dimensions les plus mal reconstruites"));
  worst_ = new BarList;
  worst_->setObjectName(QStringLiteral("WorstDimensions"));
  worst_->setFormat([](double v) { return formatNumber(v, 4); });
  worstLayout->addWidget(worst_);
  layout->addWidget(worstCard);
}

// The evaluation must hold AutoencoderMetrics, else std::get throws. Null profiles, data, table or
// predictions are accepted: the parts that need them fall back to numbers or stay empty.
void AutoencoderSection::show(const Evaluation& evaluation, const EvaluationContext& context,
                              const std::vector<ColumnProfile>* profiles) {
  // Stored before anything else because fillReconstructions() and redrawLatent() read the table
  // and source rows from context_, not from a parameter.
  context_ = context;
  const auto& m = std::get<AutoencoderMetrics>(evaluation.metrics);
  clearLayout(figures_);
  figures_->addWidget(figureRow({
      evaluationFigure(QStringLiteral("MseFigure"), QStringLiteral("Erreur de reconstruction (MSE)"),
                       formatNumber(m.mse, 5), QStringLiteral("moyenne des carrés des écarts")),
      evaluationFigure(QStringLiteral("MaeFigure"), QStringLiteral("Écart absolu moyen"),
                       formatNumber(m.mae, 4)),
      evaluationFigure(QStringLiteral("CountFigure"), QStringLiteral("Exemples"), formatCount(m.count)),
  }));
  // Without a model, or when bottleneckOf() finds none, the note ends in a plain full stop and the
  // latent title is left as it was.
  const std::optional<Bottleneck> bottleneck = context.model ? bottleneckOf(*context.model) : std::nullopt;
  QString note = QStringLiteral(
      "Aucune étiquette, donc pas d’accuracy : on mesure seulement à quel point le réseau sait "
      "reconstruire ce qu’on lui donne");
  note += bottleneck ? QStringLiteral(", après l’avoir fait passer par le goulot de %1 neurone(s).")
                           .arg(bottleneck->units)
                     : QStringLiteral(".");
  note_->setText(note);
  fillReconstructions(evaluation);
  if (bottleneck)
    latentTitle_->setText(QStringLiteral("Espace latent (le code de %1 nombres)").arg(bottleneck->units));

  // The colour choice keeps its column while that column is still offered.
  const QString previous = colour_->currentText();
  const QStringList columns = profiles ? colourColumns(*profiles, context.table.get()) : QStringList();
  {
    // Clearing and refilling would each emit currentIndexChanged and redraw the map from a
    // half-built list. With the signal blocked, the call at the end of show() does it once. The
    // braces end the block right after the choice is restored.
    const QSignalBlocker block(colour_);
    colour_->clear();
    colour_->addItems(columns);
    // The learner's earlier choice wins over the context's preferred column. If neither is
    // offered, the first column stays selected, as a combo box does when items are added to an
    // empty list.
    if (columns.contains(previous))
      colour_->setCurrentText(previous);
    else if (columns.contains(context.preferredColour))
      colour_->setCurrentText(context.preferredColour);
  }

  QList<BarItem> bars;
  const std::vector<std::string> none;
  const std::vector<std::string>& names = context.data ? context.data->inputNames : none;
  // d is a dimension's index, not its value. A dimension without a name is labelled by that index,
  // so with 3 names dimension 7 appears as "7".
  for (size_t d : largestValues(m.perDimension, 10))
    bars.append({d < names.size() ? QString::fromStdString(names[d]) : QString::number(d), m.perDimension[d],
                 QString(), QColor()});
  worst_->setItems(bars);
  // Redraws with the latent_ of the last setLatent() call, which show() does not touch. The caller
  // passes new activations, or none, when the shown part changes.
  redrawLatent();
}

// Clears the old boxes before the early return, so an evaluation without predictions leaves the
// card empty rather than showing the previous run's examples.
void AutoencoderSection::fillReconstructions(const Evaluation& evaluation) {
  clearLayout(reconstructions_->layout());
  if (!evaluation.predictions) return;
  const std::vector<Prediction>& predictions = *evaluation.predictions;
  for (const ReconstructionPick& pick : reconstructionPicks(predictions)) {
    // Two different indices are at work: pick.prediction is a position in this list, while p.index
    // identifies the example and is what rowReference() turns into a line of the source table.
    const Prediction& p = predictions[pick.prediction];
    const RowReference ref = rowReference(context_.table.get(), context_.sourceRows, p.index);
    const QString caption = QStringLiteral("%1 · erreur %2 · ligne %3")
                                .arg(reconstructionLabel(pick.rank), formatNumber(p.loss, 4))
                                .arg(ref.line);
    reconstructions_->layout()->addWidget(reconstruction(p, caption));
  }
}

void AutoencoderSection::setLatent(std::optional<Activations> latent) {
  latent_ = std::move(latent);
  redrawLatent();
}

void AutoencoderSection::redrawLatent() {
  // The map needs two coordinates per example, so a bottleneck of one unit hides the card just as
  // missing activations do.
  const bool shown = latent_ && latent_->units >= 2;
  latentCard_->setVisible(shown);
  clearLayout(latentLegend_);
  if (!shown) return;
  QStringList values;
  // Without a table or a column to choose, values stays empty and the points fall back to the
  // accent colour. Otherwise the values are asked for in the order of latent_->indices, so that
  // entry r belongs to point r.
  if (context_.table && colour_->count() > 0)
    values = columnValues(*context_.table, colour_->currentText(), context_.sourceRows, latent_->indices);
  const LatentColouring colouring = latentColouring(values);
  std::vector<ScatterPoint> points;
  const size_t units = size_t(latent_->units);
  for (size_t r = 0; r < latent_->indices.size(); ++r) {
    const QString color =
        r < colouring.colorOf.size() ? classColor(colouring.colorOf[r]).name() : QStringLiteral("accent");
    // The activations lie flat, one example after another, units numbers each. With 3 units,
    // example 2 starts at 6, so its point is (values[6], values[7]) and the third number is not
    // drawn.
    points.push_back({latent_->values[r * units], latent_->values[r * units + 1], color});
  }
  latentPlot_->setPoints(std::move(points));
  QList<std::pair<QString, QColor>> legend;
  // Entry i takes classColor(i), the same function that coloured the points, so the legend matches
  // as long as colorOf holds positions in colouring.values.
  for (qsizetype i = 0; i < colouring.values.size(); ++i)
    legend.append({colouring.values[i], classColor(int(i))});
  if (!legend.isEmpty()) latentLegend_->addWidget(colourLegend(legend));
}

}  // namespace kelvora
