/*
 * Lists how a neuron's weights and bias moved in one update. show() either fills the table, the
 * sentence above it and the note below it, or hides all three and shows the explanation for having
 * no update. Rows are made by updateRow and served by a CellTableModel, which resolves colour
 * tokens while drawing, so the table needs no rebuilding when the theme changes.
 */
#include "interface/lab/views/last_update_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "interface/lab/views/inspection_parts.h"
#include "interface/lab/neuron_computation.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

std::vector<TableCell> updateRow(const QString& from, double before, double gradient, double after) {
  // Taken from the two weights and not from the gradient, so it is the real step under any
  // optimizer. From 0.5 to 0.48 it is -0.02, toned negative; a weight that did not move gets no
  // tone. The sixth decimal can reveal a move too small for the five-decimal columns.
  const double change = after - before;
  return {textCell(from), numberCell(before, 5), numberCell(gradient, 5), numberCell(after, 5),
          numberCell(change, 6,
                     change > 0   ? std::optional(Token::Positive)
                     : change < 0 ? std::optional(Token::Negative)
                                  : std::nullopt)};
}

}  // namespace

QString updateRuleNote(const TrainingSettings& settings) {
  // Only here can a row be checked by hand: with η = 0.1, a gradient of 0.2 and 0.5 before, after
  // is 0.5 - 0.1 × 0.2 = 0.48.
  if (settings.optimizer == OptimizerKind::sgd && settings.momentum == 0)
    return QStringLiteral("SGD sans momentum : après = avant - η × gradient, vérifiable ligne par ligne.");
  return QStringLiteral(
             "Avec %1, le pas dépend aussi des gradients précédents : il n’est pas exactement η × gradient.")
      .arg(settings.optimizer == OptimizerKind::adam ? QStringLiteral("Adam")
                                                     : QStringLiteral("le momentum"));
}

LastUpdatePanel::LastUpdatePanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("LastUpdatePanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(sectionTitle(QStringLiteral("Dernière mise à jour de ce neurone")));
  intro_ = makeLabel({}, LabelRole::muted);
  intro_->setObjectName(QStringLiteral("UpdateIntro"));
  intro_->setWordWrap(true);
  layout->addWidget(intro_);
  // The view does not own its model, so the panel is made its parent and deletes it.
  model_ =
      new CellTableModel({QStringLiteral("Poids venant de"), QStringLiteral("Avant"),
                          QStringLiteral("Gradient"), QStringLiteral("Après"), QStringLiteral("Variation")},
                         this);
  table_ = makeCellTable(model_, QStringLiteral("UpdateTable"));
  // Replaces the even stretch set by makeCellTable. This call covers all columns, so the exception
  // for column 0 must come after it.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(table_);
  note_ = makeLabel({}, LabelRole::faint);
  note_->setObjectName(QStringLiteral("UpdateNote"));
  note_->setWordWrap(true);
  layout->addWidget(note_);
  none_ = makeLabel(
      QStringLiteral("Aucune mise à jour observée pour ce neurone depuis sa sélection. Avancez d’un lot "
                     "dans l’écran Entraînement : le moteur enregistre ses poids juste avant et juste "
                     "après."),
      LabelRole::muted);
  none_->setObjectName(QStringLiteral("NoUpdate"));
  none_->setWordWrap(true);
  layout->addWidget(none_);
}

void LastUpdatePanel::show(const std::optional<UpdateRecord>& update, const TrainingSettings& settings,
                           const QStringList& inputNames) {
  none_->setVisible(!update);
  for (QWidget* w :
       {static_cast<QWidget*>(intro_), static_cast<QWidget*>(table_), static_cast<QWidget*>(note_)})
    w->setVisible(bool(update));
  if (!update) {
    // Empties the table as well as hiding it, so that no numbers of an earlier neuron stay in the
    // model.
    model_->setRows({});
    return;
  }
  const QString optimizer = settings.optimizer == OptimizerKind::adam
                                ? QStringLiteral("Adam")
                                : QStringLiteral("la descente de gradient");
  intro_->setText(
      QStringLiteral("Gradient moyen sur un lot de %1 exemple(s), appliqué par %2 (η = %3). Les dix poids "
                     "qui ont le plus bougé :")
          .arg(formatCount(update->batchSize), optimizer, formatNumber(settings.learningRate, 5)));
  std::vector<std::vector<TableCell>> rows;
  for (const int i : largestMoves(*update)) {
    const std::size_t at = std::size_t(i);
    // The gradient may be shorter than the weights, and a missing entry becomes NaN instead of a
    // false 0. The weights are read unchecked: before and after must both reach each index that
    // largestMoves returns.
    const double gradient = at < update->gradient.size() ? update->gradient[at] : std::nan("");
    // An input without a name is numbered from 1, so index 3 becomes "entrée 4".
    const QString from = i < inputNames.size() ? inputNames[i] : QStringLiteral("entrée %1").arg(i + 1);
    rows.push_back(updateRow(from, update->before[at], gradient, update->after[at]));
  }
  rows.push_back(
      updateRow(QStringLiteral("biais"), update->biasBefore, update->biasGradient, update->biasAfter));
  model_->setRows(std::move(rows));
  // Eleven rows are the ten weights announced in the intro plus the bias; this comes after setRows
  // because the height follows the new row count.
  fitTableHeight(table_, 11);
  note_->setText(updateRuleNote(settings));
}

}  // namespace kelvora
