// The program's side of the script sandbox. Learners' transforms run in a helper process,
// kelvora-sandbox, started on first use: one JSON request per line on its standard input,
// one reply per line on its standard output. A process rather than a thread because the
// program must be able to stop a script at once and survive a crash of the interpreter.
// Lives on the GUI thread; results come back there.
#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/sandbox_types.h"

class QProcess;

namespace kelvora {

class SandboxClient : public QObject {
  Q_OBJECT

 public:
  // The worker is the kelvora-sandbox executable beside the running program.
  explicit SandboxClient(QObject* parent = nullptr);
  // The worker at `workerPath` (tests point at the build folder).
  explicit SandboxClient(QString workerPath, QObject* parent = nullptr);
  ~SandboxClient() override;

  static QString defaultWorkerPath();
  const QString& workerPath() const { return workerPath_; }

  // Runs the transform on every item, in batches of 500, one request at a time. Resolves to
  // one output or error per item, in order; fails with a SandboxError when a batch fails
  // (earlier batches' results are then discarded). Clears lastLogs, then fills it: each
  // batch's lines are added while fewer than 50 have been kept. Fails at once with kind
  // `internal` when a run is already under way.
  QFuture<TransformRunResult> run(const CustomTransform& transform, std::vector<SandboxItem> items);

  // Runs the transform's tests and judges each output; fails like run, or with a
  // KelvoraError when a test's value or row is not JSON.
  QFuture<std::vector<TransformTestResult>> runTests(const CustomTransform& transform);

  // Kills the worker at once (the next call starts a new one) and fails the pending run
  // with kind `timeout` and `message`.
  void cancel(const QString& message = QStringLiteral("Exécution interrompue."));

  // A run is under way.
  bool busy() const { return static_cast<bool>(run_); }
  // Log lines of the last run.
  const QStringList& lastLogs() const { return lastLogs_; }
  // Process id of the current worker, 0 when none is running.
  qint64 workerProcessId() const;

 signals:
  void busyChanged(bool busy);

 private:
  struct Run;

  void sendNextBatch();
  bool startWorker();
  void stopWorker();
  void readReplies();
  void handleReply(const QByteArray& line);
  void onWorkerFinished();
  void onWorkerError();
  void complete();
  void fail(std::exception_ptr error);
  void failAndStop(const QString& kind, const QString& message);

  QString workerPath_;
  QProcess* worker_ = nullptr;
  QByteArray replyBuffer_;
  std::unique_ptr<Run> run_;
  qint64 nextId_ = 1;
  qint64 pendingId_ = 0;  // id of the request awaiting its reply, 0 when none
  std::size_t pendingCount_ = 0;
  QTimer killTimer_;
  QStringList lastLogs_;
};

}  // namespace kelvora
