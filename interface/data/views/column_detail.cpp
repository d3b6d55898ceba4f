/*
 * Shows the profile of one table column as a card: heading, counts, errors, then a view of its
 * values. The widgets are built once; showColumn refills them and shows or hides the parts that
 * suit the column. Most of the content comes straight from the workspace's profile, but the
 * histogram needs the cells themselves, so showDistribution only records the column and starts a
 * timer, and fillHistogram reads the cells when it fires.
 */
#include "interface/data/views/column_detail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "interface/data/cell_value.h"
#include "interface/data/column_profile.h"
#include "interface/data/views/bar_list.h"
#include "interface/data/views/histogram.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/elided_label.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/tile_layout.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// A widget holding an empty row of figures, which wraps when the card is narrow.
QWidget* makeFigureRow(TileLayout*& tiles) {
  // The row has no parent yet: adding it to the card's layout gives it one. The tile layout is
  // handed back through the reference so that fillFigures can fill it later.
  auto* row = new QWidget;
  tiles = new TileLayout(row, 8);
  return row;
}

}  // namespace

ColumnDetail::ColumnDetail(const Workspace& workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("ColumnDetail"));
  QVBoxLayout* layout = shapeAsCard(this);
  auto* headingRow = new QHBoxLayout;
  heading_ = new ElidedLabel;
  styleAs(heading_, LabelRole::heading);
  heading_->setObjectName(QStringLiteral("ColumnHeading"));
  headingRow->addWidget(heading_);
  kind_ = makeBadge(QString(), BadgeStyle::accent);
  headingRow->addWidget(kind_);
  headingRow->addStretch(1);
  layout->addLayout(headingRow);
  layout->addWidget(makeFigureRow(figures_));
  error_ = new Callout(CalloutKind::bad);
  error_->setObjectName(QStringLiteral("ColumnError"));
  layout->addWidget(error_);
  histogram_ = new Histogram;
  histogram_->setObjectName(QStringLiteral("ColumnHistogram"));
  layout->addWidget(histogram_);
  histogramTimer_ = new QTimer(this);
  histogramTimer_->setSingleShot(true);
  // A zero interval fires once control is back in the event loop, so the cells are not read inside
  // showColumn. Starting the timer again before then still gives a single timeout.
  histogramTimer_->setInterval(0);
  connect(histogramTimer_, &QTimer::timeout, this, &ColumnDetail::fillHistogram);
  statsRow_ = makeFigureRow(stats_);
  layout->addWidget(statsRow_);
  vectorNote_ = makeLabel(QString(), LabelRole::muted);
  vectorNote_->setWordWrap(true);
  layout->addWidget(vectorNote_);
  topHeading_ = new QLabel(QStringLiteral("Valeurs les plus fréquentes"));
  styleAs(topHeading_, LabelRole::strong);
  layout->addWidget(topHeading_);
  topValues_ = new BarList;
  topValues_->setFormat([](double v) { return formatCount(v); });
  layout->addWidget(topValues_);
  textNote_ = makeLabel(QString(), LabelRole::muted);
  textNote_->setWordWrap(true);
  layout->addWidget(textNote_);
  layout->addStretch(1);
}

void ColumnDetail::showColumn(int column) {
  // This check covers the three helpers called below, which index the profiles without testing
  // again. When it fails, the card keeps what it showed before.
  if (!workspace_.table() || !workspace_.profiles() || column < 0 ||
      column >= int(workspace_.profiles()->size()))
    return;
  const ColumnProfile& p = (*workspace_.profiles())[size_t(column)];
  heading_->setFullText(p.name);
  kind_->setText(columnKindLabel(p.kind));
  showFigures(column);
  showErrors(column);
  showDistribution(column);
}

void ColumnDetail::fillHistogram() {
  // Taking the column and resetting it to -1 means that each request is served at most once.
  const int column = std::exchange(histogramColumn_, -1);
  // The table or its profiles may have changed between the request and the timeout, so the test
  // made in showColumn is repeated here.
  if (!workspace_.table() || !workspace_.profiles() || column < 0 ||
      column >= int(workspace_.profiles()->size()))
    return;
  const ColumnProfile& p = (*workspace_.profiles())[size_t(column)];
  std::vector<double> values;
  values.reserve(size_t(workspace_.table()->rowCount()));
  workspace_.table()->cells().forEachInColumn(p.index, [&](qsizetype, const CellView& cell) {
    const ReadNumber r = readNumber(cell);
    // Cells that do not read as a finite number are left out, so the histogram may hold fewer
    // values than the table has rows.
    if (r.isFinite()) values.push_back(r.value);
  });
  histogram_->setValues(std::move(values));
}

namespace {

struct Figure {
  QString caption, value, note;
  FigureStyle highlight = FigureStyle::plain;
};

// Fills a row of figures. Tiles of the same captions, with or without a note as before, are
// filled anew where they stand: a new table or another column redraws its figures without
// making and laying out their widgets again.
void fillFigures(TileLayout* row, const QList<Figure>& figures) {
  // Reuse relies on the order of a tile's direct labels: caption, value, then the note if there is
  // one.
  bool same = row->count() == figures.size();
  for (int i = 0; same && i < figures.size(); ++i) {
    const auto labels = row->itemAt(i)->widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The label count is tested before the caption is read. A note that appears or vanishes
    // changes the count from 2 to 3 or back, and so forces a rebuild.
    same = labels.size() == (figures[i].note.isEmpty() ? 2 : 3) && labels[0]->text() == figures[i].caption;
  }
  if (!same) {
    // One mismatch rebuilds the whole row, as when a number column with five figures follows a
    // text column with three.
    deleteLayoutItems(row);
    for (const Figure& f : figures) row->addWidget(makeFigure(f.caption, f.value, f.note, f.highlight));
    return;
  }
  for (int i = 0; i < figures.size(); ++i) {
    QWidget* tile = row->itemAt(i)->widget();
    const auto labels = tile->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const QString value = shownText(figures[i].value);
    if (labels[1]->text() != value) labels[1]->setText(value);
    if (labels.size() > 2 && labels[2]->text() != figures[i].note) labels[2]->setText(figures[i].note);
    // The style is set again even when the texts are equal, since a reused tile may carry the
    // highlight of the previous column.
    restyle(tile, figures[i].highlight);
  }
}

}  // namespace

void ColumnDetail::showFigures(int column) {
  const ColumnProfile& p = (*workspace_.profiles())[size_t(column)];
  QList<Figure> figures;
  // The count includes missing cells: 200 cells with 5 missing show 195 values, and the next tile
  // gives the missing share, 5 / 200. An empty column gets no share, which avoids a division by
  // zero.
  figures << Figure{QStringLiteral("Valeurs"), formatCount(double(p.count - p.missing)), {}, {}};
  figures << Figure{QStringLiteral("Manquantes"), formatCount(double(p.missing)),
                    p.count > 0 ? formatPercent(double(p.missing) / double(p.count), 1) : QString(),
                    p.missing > 0 ? FigureStyle::warn : FigureStyle::plain};
  // A column of number lists counts its distinct lengths, not its distinct lists: said under it.
  figures << Figure{QStringLiteral("Distinctes"), formatCount(double(p.distinct)),
                    p.kind == ColumnKind::vector ? QStringLiteral("longueur(s) de liste") : QString(), {}};
  if (p.kind == ColumnKind::number) {
    figures << Figure{QStringLiteral("Invalides"),
                      formatCount(double(p.invalid)),
                      {},
                      p.invalid > 0 ? FigureStyle::bad : FigureStyle::plain};
    figures << Figure{QStringLiteral("Non finies"),
                      formatCount(double(p.nonFinite)),
                      {},
                      p.nonFinite > 0 ? FigureStyle::bad : FigureStyle::plain};
  }
  fillFigures(figures_, figures);
}

void ColumnDetail::showErrors(int column) {
  const ColumnProfile& p = (*workspace_.profiles())[size_t(column)];
  QStringList errors;
  // Errors follow the counts, not the column's kind. Only the profile's samples are quoted, not
  // every invalid value.
  if (p.invalid > 0) {
    QStringList samples;
    for (const QString& s : p.invalidSamples)
      samples << QStringLiteral("« ") + shownText(s) + QStringLiteral(" »");
    errors << QStringLiteral("Valeurs qui ne sont pas des nombres : ") + samples.join(QStringLiteral(", ")) +
                  QStringLiteral(". L’encodage écartera ces lignes, ou vous pourrez les traiter.");
  }
  if (p.nonFinite > 0)
    errors << formatCount(double(p.nonFinite)) +
                  QStringLiteral(" valeur(s) infinie(s) : un réseau ne peut pas les utiliser.");
  error_->setText(errors.join(QLatin1Char('\n')));
  // The text is replaced even when there is no error, and the callout is then hidden, so nothing
  // remains from the previous column.
  error_->setVisible(!errors.isEmpty());
}

void ColumnDetail::showDistribution(int column) {
  const ColumnProfile& p = (*workspace_.profiles())[size_t(column)];
  // A histogram still waiting for the previous column is cancelled first; otherwise it could be
  // filled after a column without numbers is shown.
  histogramTimer_->stop();
  histogramColumn_ = -1;
  // Everything is hidden first, so each branch below reveals only its own parts. A column that
  // matches no branch shows none of them.
  histogram_->setVisible(false);
  statsRow_->setVisible(false);
  vectorNote_->setVisible(false);
  topHeading_->setVisible(false);
  topValues_->setVisible(false);
  textNote_->setVisible(false);
  // The numeric summary is tested before the kind: a column that has one gets the histogram and
  // never the list of frequent values.
  if (p.numeric) {
    // The histogram is marked as pending until the timer fires, while the summary figures below
    // are ready at once from the profile.
    histogram_->setPending();
    histogramColumn_ = column;
    histogramTimer_->start();
    histogram_->setVisible(true);
    const NumericSummary& s = *p.numeric;
    // The captions are the same for every numeric column, so after the first one fillFigures only
    // changes texts.
    fillFigures(stats_, {{QStringLiteral("Minimum"), formatNumber(s.min), {}, {}},
                         {QStringLiteral("Médiane"), formatNumber(s.median), {}, {}},
                         {QStringLiteral("Moyenne"), formatNumber(s.mean), {}, {}},
                         {QStringLiteral("Écart-type"), formatNumber(s.std), {}, {}},
                         {QStringLiteral("Maximum"), formatNumber(s.max), {}, {}}});
    statsRow_->setVisible(true);
  } else if (p.kind == ColumnKind::vector) {
    QStringList lengths;
    // Lengths 3 and 5 read as "3 ou 5".
    for (qsizetype n : p.vectorLengths) lengths << formatCount(double(n));
    vectorNote_->setText(
        QStringLiteral("Listes de nombres, de longueur %1.").arg(lengths.join(QStringLiteral(" ou "))));
    vectorNote_->setVisible(true);
  } else if (!p.top.empty()) {
    QList<BarItem> items;
    for (const TopValue& t : p.top) items << BarItem{t.value, double(t.count), {}, {}};
    // No maximum is passed, so the most frequent value fills the track: counts of 40 and 10 give
    // bars of 1 and 0.25. The notes are empty, so only the labels have tooltips.
    topValues_->setItems(items);
    topHeading_->setVisible(true);
    topValues_->setVisible(true);
    if (p.kind == ColumnKind::text) {
      textNote_->setText(
          QStringLiteral("Texte libre, %1 caractères en moyenne.").arg(formatNumber(p.meanLength, 0)));
      textNote_->setVisible(true);
    }
  }
}

}  // namespace kelvora
