/*
 * Sets two runs side by side in widgets built once by the constructor and refilled by each
 * compare(). compare() copies both runs, rebuilds the grid of figures, replaces the chart's series
 * and updates the two encoding texts. The copies serve the report button, which can be pressed
 * long after the caller's runs have changed. The warning about test rows is cleared by compare()
 * and set separately, so its text must be given after that call.
 */
#include "interface/documents/views/run_comparison.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/documents/run.h"
#include "interface/documents/run_report.h"
#include "interface/documents/run_texts.h"
#include "interface/lab/views/image_export.h"
#include "interface/lab/views/line_chart.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// Writes a colour for a style sheet with its transparency kept: opaque red gives "rgba(255, 0, 0,
// 1)".
QString css(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Shows the direct children put in the widget's layout while it was already shown: Qt shows
// such widgets only on a later turn of the event loop, which a rebuilt table must not wait for.
void showCells(QWidget* parent) {
  // Makes direct children visible even if they were hidden on purpose, so it suits a grid where
  // each cell is meant to be seen. Children that are windows of their own are left alone.
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) child->show();
}

// The two loss series of one run: training solid, validation dashed where it exists.
void addSeries(QList<ChartSeries>& series, const Run& run, const QString& color) {
  // Epochs are recorded from 0 and drawn from 1: the record with epoch 0 lands at x = 1.
  ChartSeries train{run.name + QStringLiteral(" (entraînement)"), color, {}};
  ChartSeries validation{run.name + QStringLiteral(" (validation)"), color, {}};
  validation.dashed = true;
  for (const EpochRecord& e : run.epochs) {
    train.points.push_back({double(e.epoch + 1), e.trainLoss});
    // An epoch without a validation loss adds no point, so the dashed line joins the epochs on
    // either side of it.
    if (e.valLoss) validation.points.push_back({double(e.epoch + 1), *e.valLoss});
  }
  series << train;
  // A run that never measured a validation loss adds one series instead of two, so the chart gets
  // no empty one.
  if (!validation.points.empty()) series << validation;
}

}  // namespace

RunComparison::RunComparison(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RunComparison"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  QFrame* figures = makeCard();
  figures->setObjectName(QStringLiteral("ComparisonCard"));
  heading_ = makeLabel({}, LabelRole::heading);
  heading_->setObjectName(QStringLiteral("ComparisonHeading"));
  heading_->setWordWrap(true);
  figures->layout()->addWidget(heading_);
  // Scores measured on different test rows do not compare one to one.
  auto* warning = new Callout(CalloutKind::warn);
  warning->setObjectName(QStringLiteral("TestRowsWarning"));
  auto* warningRow = new QHBoxLayout(warning);
  warningRow->setContentsMargins(0, 0, 0, 0);  // the callout style gives the padding
  warningRow->setSpacing(10);
  auto* warningIcon = new IconLabel(QStringLiteral("alert"), 20);
  warningIcon->setColor(themeColor(Token::Warn));
  warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
  testRowsText_ = new QLabel;
  testRowsText_->setObjectName(QStringLiteral("TestRowsWarningText"));
  testRowsText_->setWordWrap(true);
  warningRow->addWidget(testRowsText_, 1);
  testRowsWarning_ = warning;
  testRowsWarning_->hide();
  figures->layout()->addWidget(testRowsWarning_);
  // The grid sits in a widget of its own, so compare() can clear it and show its cells through
  // parentWidget() without reaching the rest of the card.
  auto* table = new QWidget;
  rows_ = new QGridLayout(table);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setHorizontalSpacing(16);
  rows_->setVerticalSpacing(0);
  // A and B share the spare width equally; the label column, left at 0, takes none of it.
  rows_->setColumnStretch(1, 1);
  rows_->setColumnStretch(2, 1);
  figures->layout()->addWidget(table);
  QLabel* note = makeLabel(QStringLiteral("En surbrillance : ce qui diffère entre les deux expériences."),
                           LabelRole::faint);
  note->setWordWrap(true);
  figures->layout()->addWidget(note);
  layout->addWidget(figures);

  QFrame* curves = makeCard();
  curves->setObjectName(QStringLiteral("ComparisonLossCard"));
  curves->layout()->addWidget(makeLabel(QStringLiteral("Perte par époque"), LabelRole::strong));
  chart_ = new LineChart;
  chart_->setObjectName(QStringLiteral("ComparisonLossChart"));
  chart_->setChartHeight(260);
  chart_->setXLabel(QStringLiteral("époques"));
  curves->layout()->addWidget(chart_);
  addImageExport(curves, QStringLiteral("Comparaison - perte par époque"));
  curves_ = curves;
  layout->addWidget(curves);

  QPushButton* report = makeButton(QStringLiteral("Exporter le rapport (Markdown)"));
  report->setObjectName(QStringLiteral("ExportReportButton"));
  report->setToolTip(
      QStringLiteral("Réglages, scores et courbes des deux expériences, à distribuer : un fichier .md "
                     "et l’image de ses courbes dans le dossier des exports"));
  setButtonIcon(report, QStringLiteral("download"));
  connect(report, &QPushButton::clicked, this, [this] {
    ImageExporter* exporter = ImageExporter::installed();
    // Does nothing when no exporter is installed or before the first compare().
    if (!exporter || !a_ || !b_) return;
    // Giving both names to one arg() call fills the places in a single pass, so a run name that
    // contains "%2" is left as it is.
    const QString name = QStringLiteral("Comparaison %1 - %2").arg(a_->name, b_->name);
    // The lambda holds its own shared pointers and project name, so the report describes the runs
    // as they were at the click even if compare() replaces a_ and b_ meanwhile.
    exporter->exportReport(curves_, name + QStringLiteral(" - perte par époque"), name,
                           [project = projectName_, a = a_, b = b_](const QString& svg, const QString& png) {
                             return comparisonReport(project, *a, *b, svg, png);
                           });
  });
  layout->addWidget(report, 0, Qt::AlignLeft);

  layout->addWidget(foldable(QStringLiteral("EncodingA"), encodingAToggle_, encodingA_));
  layout->addWidget(foldable(QStringLiteral("EncodingB"), encodingBToggle_, encodingB_));
}

// Builds a card with a toggle above a text and hands both back through the reference parameters,
// for compare() to fill. compare() changes only their texts, so a card that was open stays open
// when other runs are compared.
QWidget* RunComparison::foldable(const QString& objectName, QPushButton*& toggle, QLabel*& content) {
  QFrame* card = makeCard();
  card->setObjectName(objectName + QStringLiteral("Card"));
  card->layout()->setContentsMargins(12, 8, 12, 8);
  toggle = makeButton({}, ButtonKind::ghost);
  toggle->setObjectName(objectName + QStringLiteral("Toggle"));
  toggle->setCheckable(true);
  toggle->setStyleSheet(QStringLiteral("text-align: left;"));
  setButtonIcon(toggle, QStringLiteral("plus"));
  content = makeLabel({}, LabelRole::muted);
  content->setObjectName(objectName);
  content->setWordWrap(true);
  content->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content->setContentsMargins(12, 0, 0, 6);
  // toggled is emitted only on a change, so the closed state, hidden text and plus icon, has to be
  // set by hand to match the unchecked button.
  content->setVisible(false);
  QLabel* shown = content;
  QPushButton* button = toggle;
  connect(toggle, &QPushButton::toggled, this, [shown, button](bool open) {
    shown->setVisible(open);
    setButtonIcon(button, open ? QStringLiteral("minus") : QStringLiteral("plus"));
  });
  card->layout()->addWidget(toggle);
  card->layout()->addWidget(content);
  return card;
}

void RunComparison::setTestRowsWarning(const QString& text) {
  testRowsText_->setText(text);
  testRowsWarning_->setVisible(!text.isEmpty());
}

// Can be called again at any time: nothing of the previous pair is kept except the folded or open
// state of the encodings.
void RunComparison::compare(const Run& a, const Run& b) {
  a_ = std::make_shared<const Run>(a);
  b_ = std::make_shared<const Run>(b);
  // An earlier warning concerned another pair or an older state of this one, so it goes before the
  // new figures appear.
  setTestRowsWarning({});
  heading_->setText(QStringLiteral("A : %1 · B : %2").arg(a.name, b.name));
  // The headings are cleared along with the lines; they return on row 0, and the lines follow from
  // row 1.
  clearLayout(rows_);
  for (int column = 0; column < 3; ++column) {
    QLabel* heading =
        makeLabel(QStringList{QString(), QStringLiteral("A"), QStringLiteral("B")}[column], LabelRole::faint);
    heading->setContentsMargins(8, 0, 8, 2);  // aligned with the texts under it
    rows_->addWidget(heading, 0, column);
  }
  // The colour is fixed into the style sheets here, so a change of theme shows only after another
  // compare().
  const QString highlight = css(themeColor(Token::AccentSoft));
  int row = 1;
  for (const ComparisonRow& line : comparisonRows(a, b)) {
    auto* back = new QFrame;
    back->setObjectName(QStringLiteral("ComparisonRow"));
    back->setProperty("label", line.label);
    back->setProperty("differs", line.differs());
    if (line.differs())
      back->setStyleSheet(
          QStringLiteral("QFrame#ComparisonRow { background: %1; border-radius: 7px; }").arg(highlight));
    // Added before the labels and across the three columns, the frame lies beneath them and
    // colours the whole line. Adding it later would cover the texts.
    rows_->addWidget(back, row, 0, 1, 3);
    QLabel* label = makeLabel(line.label, LabelRole::muted);
    QLabel* textA = makeLabel(line.a);
    QLabel* textB = makeLabel(line.b);
    textA->setObjectName(QStringLiteral("ComparisonA"));
    textB->setObjectName(QStringLiteral("ComparisonB"));
    for (QLabel* l : {label, textA, textB}) {
      l->setWordWrap(true);
      // The grid has no vertical spacing, so these margins are what separates the lines, and the
      // highlight extends around the text.
      l->setContentsMargins(8, 5, 8, 5);
    }
    rows_->addWidget(label, row, 0);
    rows_->addWidget(textA, row, 1);
    rows_->addWidget(textB, row, 2);
    ++row;
  }

  // Has to follow the last addWidget, or the cells added after it would wait for the event loop.
  showCells(rows_->parentWidget());

  QList<ChartSeries> series;
  // Colour tells the runs apart and dashes tell validation from training, which makes up to four
  // series on one chart.
  addSeries(series, a, QStringLiteral("accent"));
  addSeries(series, b, QStringLiteral("negative"));
  chart_->setSeries(series);

  encodingAToggle_->setText(QStringLiteral("Encodage de A"));
  encodingBToggle_->setText(QStringLiteral("Encodage de B"));
  encodingA_->setText(a.encodingSummary.join(u'\n'));
  encodingB_->setText(b.encodingSummary.join(u'\n'));
}

}  // namespace kelvora
