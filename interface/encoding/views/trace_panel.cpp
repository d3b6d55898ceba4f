/*
 * Takes one table row's value of the selected field through its fitted steps, lists what each step
 * gives and checks a typed expected output against the trace. refresh decides whether the stored
 * trace still belongs to the fitted field on show, and runTrace starts a new one that settles
 * later. Both lead to redraw, which rebuilds the lines from trace_, traceError_ and tracing_. Each
 * callback compares the generation it captured with traceGeneration_, so the answer of an
 * abandoned trace is dropped.
 */
#include "interface/encoding/views/trace_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "interface/encoding/row_encoding.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

// Builds the permanent widgets; list_ stays empty until redraw fills it. The workspace and the
// sandbox are held by reference, so both must outlive the panel.
TracePanel::TracePanel(const Workspace& workspace, SandboxClient& sandbox, QWidget* parent)
    : QFrame(parent), workspace_(workspace), sandbox_(sandbox) {
  setObjectName(QStringLiteral("TracePanel"));
  styleAs(this, StyleFlag::card);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(10);
  layout->addWidget(makeLabel(QStringLiteral("Tester sur un exemple"), LabelRole::heading));
  auto* rowLine = new QHBoxLayout;
  rowLine->setSpacing(8);
  rowLine->addWidget(makeLabel(QStringLiteral("Ligne"), LabelRole::muted));
  row_ = new IntegerSpinBox;
  row_->setObjectName(QStringLiteral("TraceRow"));
  row_->setAccessibleName(QStringLiteral("Ligne"));
  // Rows are numbered from 1 here and runTrace subtracts 1; redraw sets the maximum from the
  // table.
  row_->setMinimum(1);
  row_->setMinimumWidth(110);
  rowLine->addWidget(row_);
  traceButton_ = makeButton(QStringLiteral("Suivre la valeur"));
  traceButton_->setObjectName(QStringLiteral("TraceButton"));
  setButtonIcon(traceButton_, QStringLiteral("eye"));
  connect(traceButton_, &QPushButton::clicked, this, &TracePanel::runTrace);
  rowLine->addWidget(traceButton_);
  rowLine->addStretch(1);
  layout->addLayout(rowLine);
  note_ = wrappedLabel(QStringLiteral(
      "Appliquez l’encodage : les étapes doivent d’abord être ajustées sur le jeu d’entraînement."));
  layout->addWidget(note_);
  // A layout of its own, so that redraw can clear the trace lines without touching the widgets
  // above and below.
  list_ = new QVBoxLayout;
  list_->setSpacing(6);
  layout->addLayout(list_);
  auto* expectedLine = new QHBoxLayout;
  expectedLine->setSpacing(8);
  expectedInput_ = new QLineEdit;
  expectedInput_->setObjectName(QStringLiteral("ExpectedOutput"));
  expectedInput_->setPlaceholderText(QStringLiteral("ex. 0.42 ou [0, 1, 0]"));
  expectedInput_->setAccessibleName(QStringLiteral("Sortie attendue (JSON) pour vérifier"));
  // textChanged also fires when reset clears the field, so the badge and message are re-evaluated
  // then too.
  connect(expectedInput_, &QLineEdit::textChanged, this, [this] { refreshCheck(); });
  expectedLine->addWidget(captioned(QStringLiteral("Sortie attendue (JSON) pour vérifier"), expectedInput_),
                          1);
  expectedBadge_ = makeBadge(QString(), BadgeStyle::ok);
  expectedLine->addWidget(expectedBadge_, 0, Qt::AlignBottom);
  layout->addLayout(expectedLine);
  expectedMessage_ = wrappedLabel(QString());
  expectedMessage_->setObjectName(QStringLiteral("ExpectedMessage"));
  layout->addWidget(expectedMessage_);
}

// Clears the entries before the input, so the check triggered by clear() sees an empty trace. With
// traceRequested_ false, a later result does not start a trace by itself. The lines on screen stay
// until the next redraw.
void TracePanel::reset() {
  trace_.clear();
  traceError_.clear();
  traceRequested_ = false;
  row_->setValue(1);
  expectedInput_->clear();
}

void TracePanel::refresh(std::optional<int> fieldIndex) {
  field_ = fieldIndex;
  // The trace belongs to one fitted field: another one (a new result, another field) clears
  // it, and a successful new encoding runs it again for the same row.
  const bool newResult =
      result_.update(workspace_.revision(WorkspaceChange::Encode), workspace_.encode().busy);
  const FittedField* fitted = fittedFieldOf(workspace_, field_);
  // A result seen as 3 and a field labelled Prix give "3|Prix". Without a fitted field the key is
  // empty, so losing the field also counts as a change and clears the trace.
  const QString key = fitted ? QStringLiteral("%1|%2").arg(result_.seen()).arg(fitted->label) : QString();
  if (key != traceKey_) {
    traceKey_ = key;
    trace_.clear();
    traceError_.clear();
    // The callbacks of a trace in flight will now return early and never lower tracing_, so it is
    // lowered here; otherwise runTrace would keep refusing to start.
    ++traceGeneration_;
    tracing_ = false;
    if (newResult && fitted && traceRequested_ && !workspace_.encode().busy) runTrace();
  }
  redraw();
}

void TracePanel::redraw() {
  const EncodingSpec& plan = workspace_.encoding();
  const Table* table = workspace_.table().get();
  bool classTarget = false;
  // The plan may have fewer fields than the remembered index, hence the bound check before it is
  // read.
  if (field_ && *field_ < int(plan.fields.size()))
    classTarget = plan.fields[size_t(*field_)].role == FieldRole::target && plan.task == Task::classification;
  setVisible(field_.has_value() && !classTarget && table);
  if (!table) return;
  const FittedField* fitted = fittedFieldOf(workspace_, field_);
  // An empty table keeps a maximum of 1: a maximum of 0 would make the spin box lower its minimum
  // as well.
  row_->setMaximum(std::max<int>(1, int(table->rowCount())));
  traceButton_->setEnabled(fitted && !tracing_ && !workspace_.encode().busy);
  note_->setVisible(!fitted);

  clearLayout(list_);
  for (std::size_t i = 0; i < trace_.size(); ++i) {
    const TraceEntry& e = trace_[i];
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    // Entry 0 is the starting value, so the index is already the step number: three entries read
    // Départ, Étape 1, Étape 2.
    auto* caption = new QLabel(i == 0 ? QStringLiteral("Départ · %1").arg(e.label)
                                      : QStringLiteral("Étape %1 · %2").arg(i).arg(e.label));
    styleAs(caption, LabelRole::muted);
    caption->setToolTip(e.explanation);
    caption->setMinimumWidth(220);
    caption->setWordWrap(true);
    line->addWidget(caption, 2);
    QLabel* value;
    if (e.error) {
      value = new QLabel(QStringLiteral("✗ ") + *e.error);
      styleAs(value, LabelRole::warn);
      value->setStyleSheet(QStringLiteral("color: %1;").arg(themeColor(Token::Bad).name()));
    } else {
      value = new QLabel(formatValue(e.value ? cellVariant(*e.value) : QVariant()));
      styleAs(value, LabelRole::strong);
    }
    value->setObjectName(QStringLiteral("TraceValue"));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(value, 3);
    list_->addLayout(line);
  }
  if (!traceError_.isEmpty()) {
    auto* error = new Callout(CalloutKind::bad, traceError_);
    error->setObjectName(QStringLiteral("TraceError"));
    list_->addWidget(error);
  }
  if (tracing_) list_->addWidget(makeLabel(QStringLiteral("Exécution…"), LabelRole::muted));
  // The entries may have changed since the last check, so the same expected text can now give
  // another verdict.
  refreshCheck();
}

void TracePanel::refreshCheck() {
  const std::optional<ExpectedCheck> check = checkExpected(expectedInput_->text(), trace_);
  expectedBadge_->setVisible(check.has_value());
  expectedMessage_->setVisible(check.has_value());
  if (!check) return;
  expectedBadge_->setText(check->matches ? QStringLiteral("✓") : QStringLiteral("✗"));
  restyle(expectedBadge_, check->matches ? BadgeStyle::ok : BadgeStyle::bad);
  expectedMessage_->setText(check->message);
}

// Runs one trace at a time. The request is remembered before the empty-table test, so a trace
// asked for on no rows can still run with a later result.
void TracePanel::runTrace() {
  const FittedField* fitted = fittedFieldOf(workspace_, field_);
  const Table* table = workspace_.table().get();
  if (!fitted || !table || tracing_) return;
  traceRequested_ = true;
  const qsizetype rows = table->rowCount();
  if (rows == 0) return;
  // With 10 rows, a 12 becomes 10 and reads index 9. The clamp needs at least one row, which the
  // return above guarantees; the number is written back so that the field shows the row traced.
  const int number = int(std::clamp<qsizetype>(std::llround(double(row_->value())), 1, rows));
  row_->setValue(number);
  const qsizetype row = number - 1;
  const qsizetype column = table->columnIndex(fitted->column);
  // A column absent from the table gives a default cell instead of a read at a negative index.
  const CellValue value = column >= 0 ? CellValue::fromView(table->cell(row, column)) : CellValue();
  const NamedRow named{table->columns, table->row(row)};
  tracing_ = true;
  traceError_.clear();
  const quint64 generation = ++traceGeneration_;
  // Drawn once tracing_ is set, so the button is disabled and the running line shows while the
  // trace is pending; earlier entries stay visible until it settles.
  redraw();
  whenSettled(
      this, traceField(*fitted, value, named, workspace_.transforms(), &sandbox_),
      [this, generation](std::vector<TraceEntry> entries) {
        if (generation != traceGeneration_) return;
        tracing_ = false;
        trace_ = std::move(entries);
        redraw();
        emit traceFinished();
      },
      [this, generation](const QString& error) {
        if (generation != traceGeneration_) return;
        tracing_ = false;
        // A failed trace drops the older entries, so its error does not stand under values from
        // another run.
        trace_.clear();
        traceError_ = error;
        redraw();
        emit traceFinished();
      });
}

}  // namespace kelvora
