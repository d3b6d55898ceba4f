/*
 * Builds a form from a fitted encoding, runs the typed row through prediction and shows the
 * outcome for its task. The column list made by rebuildFields drives the rest: the fields follow
 * its order, the row filler asks the table for the same columns, and runPrediction pairs each
 * typed text with its column by position. Predictions settle later, so each one carries the
 * generation current when it started, and its answer counts only while no other setModel call has
 * happened. The error callout and the result box replace each other. The file panel below receives
 * the same model and sandbox.
 */
#include "interface/lab/views/predict_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "interface/data/views/bar_list.h"
#include "interface/lab/views/file_predict_panel.h"
#include "interface/lab/views/pixel_grid.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

constexpr int kFieldWidth = 210;
constexpr int kWideFieldWidth = 560;
// Side of each reconstruction square in logical pixels: a vector of 64 values gives 8 by 8 cells
// of 11.25 pixels each.
constexpr int kPixelSize = 90;

// Looks only at the first step of each input field made from the column, since that step is the
// one that receives the typed text. A vector step placed later does not count, and a field without
// steps is passed over before front() is called. One matching field is enough, even if the column
// feeds several.
bool readsVector(const FittedEncoding& fitted, const QString& column) {
  for (const FittedField& field : fitted.fields)
    if (field.column == column && field.role == FieldRole::input && !field.steps.empty() &&
        field.steps.front().spec.type == StepType::vector)
      return true;
  return false;
}

QLabel* wrapped(const QString& text, LabelRole role, const QString& objectName = {}) {
  QLabel* label = makeLabel(text, role);
  label->setWordWrap(true);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

// The input and its reconstruction side by side, with an arrow between them.
QWidget* pixelPair(const std::vector<double>& input, const std::vector<double>& output, int size) {
  // The pair has no parent here; the layout the caller adds it to gives it one, and with it an
  // owner.
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* in = new PixelGrid(input, size);
  in->setObjectName(QStringLiteral("PredictInputPixels"));
  auto* out = new PixelGrid(output, size);
  out->setObjectName(QStringLiteral("PredictOutputPixels"));
  row->addWidget(in);
  row->addWidget(makeLabel(QStringLiteral("→"), LabelRole::heading));
  row->addWidget(out);
  row->addStretch(1);
  return pair;
}

}  // namespace

PredictPanel::PredictPanel(SandboxClient* sandbox, QWidget* parent) : QFrame(parent), sandbox_(sandbox) {
  setObjectName(QStringLiteral("PredictPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  title_ = wrapped({}, LabelRole::heading, QStringLiteral("PredictTitle"));
  layout->addWidget(title_);

  fill_ = new QWidget;
  fill_->setObjectName(QStringLiteral("PredictFill"));
  auto* fillRow = new QHBoxLayout(fill_);
  fillRow->setContentsMargins(0, 0, 0, 0);
  fillRow->setSpacing(8);
  fillRow->addWidget(makeLabel(QStringLiteral("Remplir avec la ligne"), LabelRole::muted));
  rowNumber_ = new IntegerSpinBox;
  rowNumber_->setObjectName(QStringLiteral("PredictRowNumber"));
  rowNumber_->setAccessibleName(QStringLiteral("Numéro de ligne"));
  // A placeholder until refreshFill sets the upper end to the table's row count. Rows are counted
  // from 1 here.
  rowNumber_->setRange(1, 1);
  rowNumber_->setMinimumWidth(90);
  fillRow->addWidget(rowNumber_);
  QPushButton* fillButton = makeButton(QStringLiteral("Remplir"));
  fillButton->setObjectName(QStringLiteral("PredictFillButton"));
  connect(fillButton, &QPushButton::clicked, this, [this] { fillFromRow(); });
  fillRow->addWidget(fillButton);
  fillRow->addStretch(1);
  layout->addWidget(fill_);

  fieldBox_ = new QWidget;
  fieldBox_->setObjectName(QStringLiteral("PredictFields"));
  // Installed on fieldBox_ by its constructor and reached afterwards through fieldBox_->layout(),
  // which rebuildFields empties and refills.
  new FlowLayout(fieldBox_, 12, 10);
  fieldBox_->layout()->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fieldBox_);

  layout->addWidget(
      wrapped(QStringLiteral("Les valeurs passent par l’encodage tel qu’il a été ajusté à l’entraînement "
                             "(mêmes moyennes, mêmes catégories), puis par le réseau. Rien n’est réajusté."),
              LabelRole::faint));
  auto* actions = new QHBoxLayout;
  predict_ = makeButton(QStringLiteral("Prédire"), ButtonKind::primary);
  predict_->setObjectName(QStringLiteral("PredictButton"));
  setButtonIcon(predict_, QStringLiteral("spark"));
  connect(predict_, &QPushButton::clicked, this, [this] { runPrediction(); });
  actions->addWidget(predict_);
  actions->addStretch(1);
  layout->addLayout(actions);

  error_ = new Callout(CalloutKind::bad);
  error_->setObjectName(QStringLiteral("PredictError"));
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->hide();
  layout->addWidget(error_);
  result_ = new QWidget;
  result_->setObjectName(QStringLiteral("PredictResult"));
  resultLayout_ = new QVBoxLayout(result_);
  resultLayout_->setContentsMargins(0, 0, 0, 0);
  resultLayout_->setSpacing(8);
  result_->hide();
  layout->addWidget(result_);
  file_ = new FilePredictPanel(sandbox_);
  layout->addWidget(file_);
  // Puts the panel in its empty state by the same path as a real change of model. It has to stay
  // last, because setModel touches the title, the fields, the filler, the result box and the file
  // panel, which must all exist by then.
  setModel(nullptr);
}

void PredictPanel::setExports(UiState* ui, DocumentStore* store) { file_->setExports(ui, store); }

// Accepts nullptr, which leaves no fields, hides the filler and disables the button.
void PredictPanel::setModel(std::shared_ptr<const PredictModel> model) {
  model_ = std::move(model);
  // Disowns a prediction still running for the previous model. Its callbacks will return early and
  // never clear the busy state, so setBusy(false) must be called here or the button would stay
  // disabled.
  ++generation_;
  setBusy(false);
  title_->setText(QStringLiteral("Essayer « %1 » sur une saisie").arg(model_ ? model_->name : QString()));
  error_->hide();
  clearLayout(resultLayout_);
  result_->hide();
  // The order matters: rebuildFields sets columns_, refreshFill compares them with the table and
  // bounds the row number, and only then can fillFromRow write into the new fields.
  rebuildFields();
  refreshFill();
  // isVisibleTo asks whether the filler would show if the panel did. isVisible would be false
  // while the panel itself is not on screen, and the fields would then stay empty.
  if (model_ && fill_->isVisibleTo(this)) fillFromRow();
  predict_->setEnabled(model_ != nullptr);
  file_->setModel(model_);
}

// Updates the offer only: texts already in the fields stay as they are until the fill button is
// pressed or another model is set.
void PredictPanel::setTable(std::shared_ptr<const Table> table) {
  table_ = std::move(table);
  refreshFill();
}

// Keeps fields_ and columns_ parallel, so that fields_[i] is the field of columns_[i]; fillFromRow
// and runPrediction both rely on it. The old pointers are dropped together with the widgets taken
// out of the layout.
void PredictPanel::rebuildFields() {
  clearLayout(fieldBox_->layout());
  fields_.clear();
  columns_ = model_ ? predictColumns(model_->fitted) : QStringList();
  for (const QString& column : columns_) {
    auto* box = new QWidget;
    // A column read as a vector of numbers takes a long text: its field gets a wide box.
    box->setFixedWidth(readsVector(model_->fitted, column) ? kWideFieldWidth : kFieldWidth);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    QLabel* name = makeLabel(column, LabelRole::muted);
    name->setToolTip(column);
    v->addWidget(name);
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("PredictField"));
    edit->setAccessibleName(column);
    connect(edit, &QLineEdit::returnPressed, this, [this] { runPrediction(); });
    v->addWidget(edit);
    fieldBox_->layout()->addWidget(box);
    fields_ << edit;
  }
}

// Depends on both the table and the model's columns, so setTable and setModel each call it. The
// filler is offered only when the table has at least one row and passes the check for the model's
// columns.
void PredictPanel::refreshFill() {
  const bool offered =
      table_ && !columns_.isEmpty() && table_->rowCount() > 0 && tableHasColumns(*table_, columns_);
  // The spin box holds an int while the row count is a qsizetype, hence the cap. Narrowing the
  // range also pulls the chosen number in: row 500 becomes 120 when the new table has 120 rows.
  if (offered) rowNumber_->setRange(1, int(std::min<qsizetype>(table_->rowCount(), INT_MAX)));
  fill_->setVisible(offered);
}

void PredictPanel::fillFromRow() {
  if (!table_) return;
  const QStringList texts = rowFieldTexts(*table_, columns_, rowNumber_->value());
  // Stops at the shorter of the two lists; a field without a matching text keeps what it had.
  for (qsizetype i = 0; i < fields_.size() && i < texts.size(); ++i) {
    fields_[i]->setText(texts[i]);
    fields_[i]->setCursorPosition(0);  // a long vector is read from its start
  }
}

void PredictPanel::runPrediction() {
  // Pressing Enter in a field also lands here and does not go through the button, so a disabled
  // button alone would not prevent a second run.
  if (!model_ || busy_) return;
  QStringList typed;
  for (QLineEdit* field : fields_) typed << field->text();
  setBusy(true);
  error_->hide();
  // Copied into both callbacks. If a run starts at generation 3 and setModel makes it 4, the
  // answer of that run is dropped.
  const quint64 generation = generation_;
  whenSettled(
      this, predict(model_, predictRow(columns_, typed), sandbox_),
      [this, generation](PredictOutcome outcome) {
        // A stale answer must not touch the busy state either: setModel has already reset it, and
        // a run for the new model may be holding it. No signal is sent in that case.
        if (generation != generation_) return;
        setBusy(false);
        if (outcome.error)
          showError(*outcome.error);
        else
          showOutcome(outcome);
        emit predictionShown();
      },
      [this, generation](const QString& message) {
        // The same test as for an outcome, since a failure of the previous model's run must not
        // appear under the new one.
        if (generation != generation_) return;
        setBusy(false);
        showError(message);
        emit predictionShown();
      });
}

// Reads model_, so setModel assigns the new model before calling it.
void PredictPanel::setBusy(bool busy) {
  busy_ = busy;
  predict_->setEnabled(!busy && model_ != nullptr);
}

void PredictPanel::showError(const QString& text) {
  clearLayout(resultLayout_);
  result_->hide();
  error_->setText(text);
  error_->show();
}

// Rebuilds the result from nothing at each call. The box is shown last, once its rows are in
// place.
void PredictPanel::showOutcome(const PredictOutcome& outcome) {
  clearLayout(resultLayout_);
  error_->hide();
  switch (outcome.task) {
    case Task::classification: {
      const int predicted = outcome.predictedClass;
      // An index outside the class names is written as the bare number instead of reading past the
      // list.
      const QString name = predicted >= 0 && predicted < outcome.classes.size() ? outcome.classes[predicted]
                                                                                : QString::number(predicted);
      QLabel* headline = wrapped(QStringLiteral("Prédiction : %1").arg(name), LabelRole::heading,
                                 QStringLiteral("PredictHeadline"));
      resultLayout_->addWidget(headline);
      QList<BarItem> bars;
      for (size_t c = 0; c < outcome.output.size(); ++c) {
        // The same fallback for each bar: with 3 names and 4 outputs, the last bar is labelled 3,
        // its index from 0.
        const QString label =
            qsizetype(c) < outcome.classes.size() ? outcome.classes[qsizetype(c)] : QString::number(c);
        bars.append({label, outcome.output[c], label,
                     themeColor(int(c) == predicted ? Token::Accent : Token::Faint)});
      }
      auto* list = new BarList;
      list->setObjectName(QStringLiteral("PredictBars"));
      list->setFormat([](double v) { return formatPercent(v); });
      list->setItems(bars, 1.0);
      resultLayout_->addWidget(list);
      break;
    }
    case Task::regression:
      for (size_t d = 0; d < outcome.values.size(); ++d) {
        // The two-argument form of arg replaces both places at once, so a % sequence inside a
        // target's name is not taken for a place marker. value() gives an empty name when there
        // are fewer names than values.
        QString text = QStringLiteral("%1 prédit : %2")
                           .arg(outcome.names.value(qsizetype(d)), formatNumber(outcome.values[d], 2));
        // Decided value by value; originalUnits is indexed without a check and must hold an entry
        // for each of the values.
        if (outcome.originalUnits[d]) text += QStringLiteral(" (ramené à l’unité d’origine)");
        resultLayout_->addWidget(wrapped(text, LabelRole::heading, QStringLiteral("PredictValue")));
      }
      break;
    case Task::autoencoder:
      resultLayout_->addWidget(wrapped(
          QStringLiteral("Erreur de reconstruction : %1").arg(formatNumber(outcome.reconstructionError, 5)),
          LabelRole::heading, QStringLiteral("PredictHeadline")));
      // Drawn only if the length makes a square grid and both vectors agree: 64 values give a side
      // of 8, while 10 values give 0 and leave just the error and the note.
      if (pixelGridSide(outcome.input.size()) > 0 && outcome.output.size() == outcome.input.size())
        resultLayout_->addWidget(pixelPair(outcome.input, outcome.output, kPixelSize));
      resultLayout_->addWidget(
          wrapped(QStringLiteral("Une erreur bien plus forte que d’habitude signale une entrée "
                                 "qui ne ressemble pas aux données d’entraînement."),
                  LabelRole::faint));
      break;
  }
  result_->show();
}

}  // namespace kelvora
