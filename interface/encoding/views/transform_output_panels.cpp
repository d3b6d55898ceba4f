/*
 * Shows what a run produced, as a table of tried rows and as a block of log lines. The
 * constructors build the fixed frame once; showTrial and showLogs then replace the content on each
 * call and set the panel's visibility from what they were given. The trial table is emptied and
 * filled again every time, so no cell outlives the run it belongs to.
 */
#include "interface/encoding/views/transform_output_panels.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/encoding/transform_value_text.h"
#include "interface/encoding/views/transform_editor_parts.h"

namespace kelvora {

TransformTrialPanel::TransformTrialPanel(QWidget* parent) : QWidget(parent) {
  auto* trialLayout = new QVBoxLayout(this);
  trialLayout->setContentsMargins(0, 0, 0, 0);
  trialLayout->setSpacing(8);
  heading_ = new QLabel;
  heading_->setObjectName(QStringLiteral("SectionTitle"));
  trialLayout->addWidget(heading_);
  auto* trialCard = new QFrame;
  trialCard->setObjectName(QStringLiteral("EditorTable"));
  grid_ = new QGridLayout(trialCard);
  grid_->setContentsMargins(12, 10, 12, 12);
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(6);
  trialLayout->addWidget(trialCard);
}

void TransformTrialPanel::showTrial(const std::optional<QString>& column,
                                    const std::vector<TransformTrialRow>& rows) {
  setVisible(column.has_value());
  // Emptied even when there is no column, so a hidden panel keeps no rows of an earlier trial.
  clearEditorGrid(grid_);
  if (!column) return;
  heading_->setText(QStringLiteral("Sur les données (colonne « %1 »)").arg(*column));
  grid_->addWidget(editorColumnHeader(QStringLiteral("Ligne")), 0, 0);
  grid_->addWidget(editorColumnHeader(QStringLiteral("Valeur")), 0, 1);
  grid_->addWidget(editorColumnHeader(QStringLiteral("Sortie")), 0, 2);
  int r = 1;
  for (const TransformTrialRow& row : rows) {
    auto* number = new QLabel(QString::number(row.number));
    number->setObjectName(QStringLiteral("RowNumber"));
    grid_->addWidget(number, r, 0, Qt::AlignTop);
    grid_->addWidget(editorValueLabel(formatJsonValue(row.value), QStringLiteral("TrialValue")), r, 1,
                     Qt::AlignTop);
    // An error wins over an output; a row with neither gets an empty label, so the third column is
    // always filled.
    QLabel* out = row.error ? editorValueLabel(QStringLiteral("✗ ") + *row.error, QStringLiteral("TrialError"))
                            : editorValueLabel(row.output ? formatTransformOutput(*row.output) : QString(),
                                               QStringLiteral("TrialOutput"));
    grid_->addWidget(out, r, 2, Qt::AlignTop);
    ++r;
  }
  // The row number keeps its natural width, and the value and the output share the rest 3 to 2.
  grid_->setColumnStretch(0, 0);
  grid_->setColumnStretch(1, 3);
  grid_->setColumnStretch(2, 2);
}

TransformLogsPanel::TransformLogsPanel(QWidget* parent) : QWidget(parent) {
  auto* logsLayout = new QVBoxLayout(this);
  logsLayout->setContentsMargins(0, 0, 0, 0);
  logsLayout->setSpacing(8);
  auto* logsTitle = new QLabel(QStringLiteral("Messages de log()"));
  logsTitle->setObjectName(QStringLiteral("SectionTitle"));
  logsLayout->addWidget(logsTitle);
  text_ = new QPlainTextEdit;
  text_->setObjectName(QStringLiteral("EditorLogs"));
  text_->setReadOnly(true);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setAccessibleName(QStringLiteral("Messages de log()"));
  logsLayout->addWidget(text_);
}

void TransformLogsPanel::showLogs(const QStringList& logs) {
  setVisible(!logs.isEmpty());
  if (logs.isEmpty()) return;
  text_->setPlainText(logs.join(QLatin1Char('\n')));
  // As tall as its lines, up to about twelve of them; longer logs scroll.
  text_->ensurePolished();
  // The font has its stylesheet values only once the widget is polished, so it is measured after
  // ensurePolished.
  const int lineHeight = QFontMetrics(text_->font()).lineSpacing();
  // Counts log entries, not wrapped lines: an entry that wraps takes more room than was reserved
  // and makes the text scroll.
  const int lines = std::min<int>(int(logs.size()), 12);
  const QMargins frame = text_->contentsMargins();  // border and padding of the stylesheet
  // For 3 entries, a line spacing of 16, a document margin of 4 and no frame, this is 2 * 4 + 2 =
  // 10 and the height is 3 * 16 + 10 = 58.
  const int chrome = 2 * int(text_->document()->documentMargin()) + frame.top() + frame.bottom() + 2;
  text_->setFixedHeight(lines * lineHeight + chrome);
}

}  // namespace kelvora
