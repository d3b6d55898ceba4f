// "Prédire un fichier…": a whole data file with the same columns as the training data goes
// through the model's fitted encoding and its network on a worker thread, with a progress bar;
// the panel then shows how many records were predicted, the records that could not be
// encoded (row number and reason), the columns the model does not read, the first rows with
// their prediction, and exports the CSV (the file's columns, the prediction, the class
// probabilities) into the exports folder. Part of the prediction panel, for the current model
// and for an opened model document.
#pragma once

#include <QFrame>
#include <QFutureWatcher>
#include <atomic>
#include <functional>
#include <memory>

#include "interface/documents/file_prediction.h"
#include "interface/lab/prediction.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kelvora {

class DocumentStore;
class SandboxClient;
class UiState;

// What the worker hands back: the table read from the file and its predictions, or why not.
struct FilePredictionRun {
  QString fileName;
  std::shared_ptr<const Table> table;
  std::shared_ptr<const FilePrediction> prediction;
  QString error;
  // The model's encoding has custom steps: only the file was read and the columns checked,
  // and `prediction` is empty; the rows then go through the sandbox on the interface thread.
  bool needsSandbox = false;
};

class FilePredictPanel : public QFrame {
  Q_OBJECT

 public:
  // The sandbox runs the transforms of a model whose encoding has custom steps; such a model's
  // rows are then encoded on this thread, one after the other, without blocking it.
  explicit FilePredictPanel(SandboxClient* sandbox, QWidget* parent = nullptr);
  ~FilePredictPanel() override;

  // The model; forgets the previous file's result and stops a prediction still running.
  void setModel(std::shared_ptr<const PredictModel> model);
  // Where "Exporter en CSV" writes, and the toasts that say so; without them, no export.
  void setExports(UiState* ui, DocumentStore* store);
  // The file chooser (a dialog by default), replaced by tests.
  void setChooser(std::function<QString(QWidget*)> chooser) { chooser_ = std::move(chooser); }

  // Reads and predicts the file at `path`.
  void predictFile(const QString& path);
  bool busy() const { return watcher_ != nullptr || chaining_; }
  // The CSV of the last prediction (empty before any).
  std::string csv() const;

 signals:
  // A file was predicted, or failed with a message shown in the panel.
  void fileFinished();

 private:
  void finished(FilePredictionRun run);
  void shown(FilePredictionRun run);
  // The rows from `row` on through the sandbox, then shown.
  void encodeThroughSandbox(qsizetype row);
  void exportCsv();
  void showPreview();

  SandboxClient* sandbox_;
  std::shared_ptr<const PredictModel> model_;
  quint64 generation_ = 0;                      // which setModel a sandbox chain belongs to
  std::shared_ptr<FilePrediction> inProgress_;  // the rows predicted so far by that chain
  bool chaining_ = false;
  UiState* ui_ = nullptr;
  DocumentStore* store_ = nullptr;
  std::function<QString(QWidget*)> chooser_;
  QFutureWatcher<FilePredictionRun>* watcher_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  FilePredictionRun last_;

  QPushButton* choose_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* problems_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace kelvora
