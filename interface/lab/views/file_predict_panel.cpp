/*
 * Predicts every row of a chosen data file with the current model, then shows a summary, the
 * problem rows and a short preview, and offers the result as CSV. A worker thread reads the file
 * and, for plain encodings, also does the predictions; encodings with custom transforms are
 * finished row by row on the interface thread through the sandbox. Both paths end in shown(),
 * which stores the run that the preview and the export read. Setting a model resets everything: it
 * cancels the worker, invalidates a running chain and clears the last result.
 */
#include "interface/lab/views/file_predict_panel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/documents/document_store.h"
#include "interface/encoding/row_encoding.h"
#include "interface/lab/views/evaluation_parts.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

namespace {

constexpr int kPreviewRows = 5;
constexpr int kListedProblems = 10;

QString chooseFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Prédire un fichier"), QString(),
                                      QStringLiteral("Données (*.csv *.tsv *.json *.jsonl *.ndjson *.txt)"));
}

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// On the worker: the file as an import reads it, then every row through the model (unless its
// encoding runs the learners' transforms, which the sandbox runs on the interface thread).
void readAndPredict(QPromise<FilePredictionRun>& promise, const QString& path,
                    const std::shared_ptr<Network>& network, const FittedEncoding& fitted,
                    const std::vector<CustomTransform>& transforms,
                    const std::shared_ptr<std::atomic<bool>>& cancelled) {
  FilePredictionRun run;
  const QFileInfo info(path);
  run.fileName = info.fileName();
  try {
    // Checked before the file is read, so an oversized one is never loaded into memory. The
    // message converts bytes to Mo by dividing by 1048576, so 62914560 bytes read as 60.0. It
    // spells the limit out as text, which must change together with the constant.
    if (info.size() > kImportLimits.bytes)
      throw KelvoraError(QStringLiteral("« %1 » fait %2 Mo : la limite est 50 Mo.")
                             .arg(info.fileName(), QString::number(double(info.size()) / 1048576.0, 'f', 1)));
    auto table = std::make_shared<const Table>(parseDataFile(readTextFile(path), info.fileName()));
    // At least 1, because the progress callback divides by it.
    const qsizetype rows = std::max<qsizetype>(table->rowCount(), 1);
    // Progress is counted in thousandths to match the bar's range: 250 rows done out of 2000
    // report 125.
    promise.setProgressRange(0, 1000);
    // Any custom transform in the fitted encoding sends the whole file down the sandbox path. The
    // prediction is then only started here, and encodeThroughSandbox() fills it in.
    run.needsSandbox = !fitted.customVersions.empty();
    if (run.needsSandbox)
      run.prediction = std::make_shared<const FilePrediction>(startPrediction(*network, fitted, *table));
    else
      run.prediction = std::make_shared<const FilePrediction>(predictTable(
          *network, fitted, transforms, *table, {},
          [&](qsizetype done) { promise.setProgressValue(int(done * 1000 / rows)); }, cancelled.get()));
    // Moved only after the prediction has used it, so a run that failed earlier carries an error
    // and no table.
    run.table = std::move(table);
  } catch (const std::exception& e) {
    // The error travels inside the run instead of through the future, so finished() receives
    // failures and successes in the same way.
    run.error = errorText(e);
  }
  // Added after success and after a caught error alike: the watcher's handler calls result()
  // without checking that there is one.
  promise.addResult(std::move(run));
}

}  // namespace

FilePredictPanel::FilePredictPanel(SandboxClient* sandbox, QWidget* parent)
    : QFrame(parent), sandbox_(sandbox), chooser_(chooseFile) {
  setObjectName(QStringLiteral("FilePredictPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(8);
  auto* row = new QHBoxLayout;
  choose_ = makeButton(QStringLiteral("Prédire un fichier…"));
  choose_->setObjectName(QStringLiteral("PredictFileButton"));
  choose_->setToolTip(
      QStringLiteral("Un fichier de données avec les mêmes colonnes que celles de l’entraînement"));
  setButtonIcon(choose_, QStringLiteral("folder"));
  // The chooser is a member holding a function, with the file dialog as its default. An empty
  // path, which the dialog returns when cancelled, starts nothing.
  connect(choose_, &QPushButton::clicked, this, [this] {
    const QString path = chooser_ ? chooser_(this) : QString();
    if (!path.isEmpty()) predictFile(path);
  });
  row->addWidget(choose_);
  export_ = makeButton(QStringLiteral("Exporter en CSV"));
  export_->setObjectName(QStringLiteral("ExportPredictionsButton"));
  setButtonIcon(export_, QStringLiteral("download"));
  connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
  row->addWidget(export_);
  row->addStretch(1);
  layout->addLayout(row);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("PredictFileProgress"));
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  summary_ = noteLabel({}, LabelRole::muted, QStringLiteral("PredictFileSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(summary_);
  problems_ = new Callout(CalloutKind::warn);
  problems_->setObjectName(QStringLiteral("PredictFileProblems"));
  problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(problems_);
  preview_ = new QTableWidget;
  preview_->setObjectName(QStringLiteral("PredictFilePreview"));
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->verticalHeader()->setVisible(false);
  preview_->setMaximumHeight(200);
  layout->addWidget(preview_);
  // Puts the new panel in its empty state: the choose button disabled and all result widgets
  // hidden. It comes last because it touches each of them.
  setModel(nullptr);
}

// The worker is told to stop but not waited for. It shares ownership of the flag, so the flag
// remains valid after the panel is gone.
FilePredictPanel::~FilePredictPanel() {
  if (cancelled_) cancelled_->store(true);
}

void FilePredictPanel::setModel(std::shared_ptr<const PredictModel> model) {
  if (cancelled_) cancelled_->store(true);
  if (watcher_) {
    // After this the finished handler cannot run for the old worker, whose result belongs to the
    // previous model.
    watcher_->disconnect(this);
    watcher_->deleteLater();  // the worker ends soon after being told; its result is dropped
    watcher_ = nullptr;
  }
  model_ = std::move(model);
  ++generation_;  // a sandbox chain of the previous model stops at its next row
  chaining_ = false;
  // Callbacks still waiting on the sandbox check both this pointer and the generation, and return
  // without touching the new model's state.
  inProgress_.reset();
  last_ = {};
  choose_->setEnabled(model_ != nullptr);
  export_->hide();
  progress_->hide();
  summary_->hide();
  problems_->hide();
  preview_->hide();
}

// Both pointers are borrowed. shown() decides from the store whether the export button is enabled,
// so the store should be set before a result is displayed.
void FilePredictPanel::setExports(UiState* ui, DocumentStore* store) {
  ui_ = ui;
  store_ = store;
}

// Ignored without a model or while a worker is running. The choose button stays disabled until
// shown(), which covers the sandbox chain too.
void FilePredictPanel::predictFile(const QString& path) {
  if (!model_ || watcher_) return;
  // Each run gets its own flag. An earlier worker keeps the one it was given, so starting a new
  // run cannot undo its cancellation.
  cancelled_ = std::make_shared<std::atomic<bool>>(false);
  // The worker gets a network of its own: the panel's stays on this thread.
  auto network = std::make_shared<Network>(model_->network->clone());
  watcher_ = new QFutureWatcher<FilePredictionRun>(this);
  connect(watcher_, &QFutureWatcherBase::progressValueChanged, progress_, &QProgressBar::setValue);
  connect(watcher_, &QFutureWatcherBase::finished, this, [this] {
    FilePredictionRun run = watcher_->result();
    // Deleted later because this code runs inside the watcher's own signal. The member is cleared
    // before finished(), so a listener of fileFinished() can start the next file straight away.
    watcher_->deleteLater();
    watcher_ = nullptr;
    finished(std::move(run));
  });
  choose_->setEnabled(false);
  export_->hide();
  problems_->hide();
  preview_->hide();
  progress_->setValue(0);
  progress_->show();
  summary_->setText(QStringLiteral("Prédiction de « %1 »…").arg(QFileInfo(path).fileName()));
  summary_->show();
  // Set after the connections, so that no signal is missed. QtConcurrent::run copies its
  // arguments, so the worker has its own encoding and transforms and is unaffected if the panel's
  // model is replaced.
  watcher_->setFuture(QtConcurrent::run(readAndPredict, path, std::move(network), model_->fitted,
                                        model_->transforms, cancelled_));
}

void FilePredictPanel::finished(FilePredictionRun run) {
  if (run.needsSandbox && run.error.isEmpty() && run.table && model_) {
    last_ = std::move(run);
    // The worker's prediction is const, so the chain works on a mutable copy and leaves last_ as
    // the source of the table.
    inProgress_ = std::make_shared<FilePrediction>(*last_.prediction);
    chaining_ = true;
    encodeThroughSandbox(0);
    return;
  }
  shown(std::move(run));
}

// Handles one row, then calls itself for the next from the continuation. Only one row is with the
// sandbox at a time, so results are added in table order; a table without rows goes directly to
// shown().
void FilePredictPanel::encodeThroughSandbox(qsizetype row) {
  const Table& table = *last_.table;
  if (row >= table.rowCount()) {
    chaining_ = false;
    // Copied rather than referenced, because shown() assigns to last_. Moving inProgress_ out
    // leaves it null, which marks the chain as over.
    FilePredictionRun run = last_;
    run.prediction = std::move(inProgress_);
    shown(std::move(run));
    return;
  }
  // The bar moves every 64 rows only: at row 640 of 2000 it is set to 320.
  if (row % 64 == 0) progress_->setValue(int(row * 1000 / std::max<qsizetype>(table.rowCount(), 1)));
  NamedRow named{table.columns, table.row(row)};
  // Captured by value, so a callback that arrives after setModel() sees a different number and
  // ends the chain.
  const quint64 generation = generation_;
  encodeRow(model_->fitted, named, model_->transforms, sandbox_)
      .then(this,
            [this, generation, row](const EncodedRow& encoded) {
              if (generation != generation_ || !inProgress_) return;
              // The panel's own network can be used here, as this continuation runs on the panel's
              // thread; only the worker needs a clone.
              predictRow(*model_->network, model_->fitted, encoded, row, *inProgress_);
              encodeThroughSandbox(row + 1);
            })
      .onFailed(this, [this, generation, row](const std::exception& e) {
        if (generation != generation_ || !inProgress_) return;
        // A row whose encoding failed is still passed on, with no values and the error's text, so
        // the row numbering holds and one bad row does not end the file.
        predictRow(*model_->network, model_->fitted, EncodedRow{std::nullopt, errorText(e)}, row,
                   *inProgress_);
        encodeThroughSandbox(row + 1);
      });
}

// The last step of both paths. It emits fileFinished() once, after the widgets have been updated,
// whether the run succeeded or not.
void FilePredictPanel::shown(FilePredictionRun run) {
  choose_->setEnabled(model_ != nullptr);
  progress_->hide();
  last_ = std::move(run);
  // The export button and the preview need no hiding here, since predictFile() already hid them.
  if (!last_.error.isEmpty() || !last_.prediction) {
    summary_->setText(QStringLiteral("Prédiction impossible : %1").arg(last_.error));
    emit fileFinished();
    return;
  }
  const FilePrediction& p = *last_.prediction;
  // Each problem is counted as one row without a prediction: 200 rows with 3 problems read as 197
  // predicted out of 200.
  const qsizetype failed = qsizetype(p.problems.size());
  summary_->setText(
      QStringLiteral("« %1 » : %2 ligne(s) prédite(s) sur %3.")
          .arg(last_.fileName, formatCount(double(p.rows - failed)), formatCount(double(p.rows))));
  QStringList lines;
  if (!p.ignoredColumns.isEmpty()) {
    QStringList names;
    for (const QString& c : p.ignoredColumns) names << quoted(c);
    lines << QStringLiteral("Colonnes que le modèle ne lit pas (recopiées telles quelles) : %1.")
                 .arg(names.join(QStringLiteral(", ")));
  }
  if (failed > 0) {
    lines << QStringLiteral("%1 ligne(s) impossible(s) à encoder, laissée(s) sans prédiction :").arg(failed);
    for (qsizetype i = 0; i < std::min<qsizetype>(failed, kListedProblems); ++i)
      lines
          << QStringLiteral("ligne %1 : %2").arg(p.problems[size_t(i)].row).arg(p.problems[size_t(i)].reason);
    // With 14 problems, 10 are listed and this line mentions the other 4.
    if (failed > kListedProblems) lines << QStringLiteral("… et %1 autre(s).").arg(failed - kListedProblems);
  }
  problems_->setText(lines.join(u'\n'));
  problems_->setVisible(!lines.isEmpty());
  showPreview();
  export_->setVisible(true);
  export_->setEnabled(store_ != nullptr);
  emit fileFinished();
}

// Writes the first rows with the export's own CSV function and parses them back, so the preview
// gets its columns and predicted values from the same code as the file.
void FilePredictPanel::showPreview() {
  // The first rows as the CSV holds them.
  const Table& table = *last_.table;
  const FilePrediction& p = *last_.prediction;
  const QStringList header = predictionCsvHeader(table, p);
  FilePrediction head;
  head.task = p.task;
  head.classes = p.classes;
  head.outputNames = p.outputNames;
  head.outputSize = p.outputSize;
  head.rows = std::min<qsizetype>(p.rows, kPreviewRows);
  // Values lie row after row, outputSize to a row, so 5 rows of 3 outputs take the first 15. The
  // vector must hold at least that many.
  head.values.assign(p.values.begin(), p.values.begin() + long(size_t(head.rows) * size_t(p.outputSize)));
  head.predicted.assign(p.predicted.begin(), p.predicted.begin() + long(head.rows));
  const Table shown =
      parseDataFile(QString::fromStdString(predictionCsv(table, head)), QStringLiteral("apercu.csv"));
  preview_->clear();
  preview_->setColumnCount(int(header.size()));
  preview_->setHorizontalHeaderLabels(header);
  preview_->setRowCount(int(shown.rowCount()));
  // The probabilities read as percentages here; the CSV keeps every digit.
  const qsizetype firstProbability = p.task == Task::classification ? table.columnCount() + 1 : header.size();
  // In classification, the table's columns are followed by one column that is left as text, then
  // the probabilities: with 4 table columns, percentages start at index 5. For other tasks the
  // threshold equals the header's size, which no column reaches.
  for (qsizetype r = 0; r < shown.rowCount(); ++r)
    for (qsizetype c = 0; c < shown.columnCount() && c < header.size(); ++c) {
      const QString text = cellString(shown.cell(r, c));
      bool number = false;
      const double value = text.toDouble(&number);
      preview_->setItem(int(r), int(c),
                        new QTableWidgetItem(c >= firstProbability && number ? formatPercent(value) : text));
    }
  preview_->resizeColumnsToContents();
  preview_->setVisible(shown.rowCount() > 0);
}

// Empty until a run has left both a table and a prediction, so it can be called at any time.
std::string FilePredictPanel::csv() const {
  if (!last_.table || !last_.prediction) return {};
  return predictionCsv(*last_.table, *last_.prediction);
}

void FilePredictPanel::exportCsv() {
  if (!store_ || !last_.prediction) return;
  // completeBaseName() removes only the last extension: "mesures.v2.csv" gives "mesures.v2 -
  // prédictions.csv".
  const QString name = QFileInfo(last_.fileName).completeBaseName() + QStringLiteral(" - prédictions.csv");
  store_->exportFileUtf8(name, csv(), this, [this](StoreReply<QString> reply) {
    // Without a UI state there is nowhere to show the outcome, but the export itself has already
    // been carried out or refused by then.
    if (!ui_) return;
    if (reply.ok())
      ui_->showToast(QStringLiteral("Prédictions exportées : %1").arg(*reply.value), ToastKind::ok, 9000);
    else
      ui_->showToast(QStringLiteral("Export impossible : %1").arg(reply.error), ToastKind::error, 9000);
  });
}

}  // namespace kelvora
