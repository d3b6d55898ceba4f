#include "interface/encoding/sandbox_client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPromise>

#include "interface/encoding/transform_test_runner.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/install_layout.h"
#include "sandbox/protocol.h"

namespace kelvora {

namespace {

// Longer than any reply a worker sends for a batch within the limits (8 Mi UTF-16 units of
// results, escaped): anything beyond is a broken worker, not data.
constexpr qsizetype kLongestReplyBytes = qsizetype(64) << 20;

const QString kInternal = QStringLiteral("internal");

template <class T>
QFuture<T> failedFuture(std::exception_ptr error) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  promise.start();
  promise.setException(error);
  promise.finish();
  return future;
}

template <class T>
QFuture<T> readyFuture(T value) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  promise.start();
  promise.addResult(std::move(value));
  promise.finish();
  return future;
}

std::exception_ptr sandboxError(const QString& kind, const QString& message) {
  return std::make_exception_ptr(SandboxError(kind, message));
}

QString textOf(const Json& v) { return QString::fromStdString(v.get<std::string>()); }

// An item's output as the worker writes it: a number, a list of numbers, or null.
bool readOutput(const Json& v, std::optional<TransformOutput>& out) {
  if (v.is_null()) return true;
  if (v.is_number()) {
    out = v.get<double>();
    return true;
  }
  if (!v.is_array()) return false;
  std::vector<double> numbers;
  numbers.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_number()) return false;
    numbers.push_back(e.get<double>());
  }
  out = std::move(numbers);
  return true;
}

}  // namespace

struct SandboxClient::Run {
  QPromise<TransformRunResult> promise;
  QByteArray code;  // UTF-8
  std::vector<SandboxItem> items;
  std::size_t next = 0;  // first item of the next batch
  TransformRunResult result;
};

SandboxClient::SandboxClient(QObject* parent) : SandboxClient(defaultWorkerPath(), parent) {}

SandboxClient::SandboxClient(QString workerPath, QObject* parent)
    : QObject(parent), workerPath_(std::move(workerPath)) {
  killTimer_.setSingleShot(true);
  killTimer_.setTimerType(Qt::PreciseTimer);
  killTimer_.setInterval(kSandboxKillMs);
  connect(&killTimer_, &QTimer::timeout, this,
          [this] { cancel(QStringLiteral("Le bac à sable ne répond plus : exécution arrêtée de force.")); });
}

SandboxClient::~SandboxClient() {
  cancel();
  // Workers being killed are children: reap them now rather than leave the process table to
  // QProcess's destructor warnings.
  for (QProcess* process : findChildren<QProcess*>()) {
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(1000);
    }
  }
}

QString SandboxClient::defaultWorkerPath() {
  // Beside the program in a build folder or a copy; in the helpers' folder once installed.
  return helperProgramPath(QCoreApplication::applicationDirPath(), QStringLiteral("kelvora-sandbox"));
}

qint64 SandboxClient::workerProcessId() const { return worker_ ? worker_->processId() : 0; }

QFuture<TransformRunResult> SandboxClient::run(const CustomTransform& transform,
                                               std::vector<SandboxItem> items) {
  if (run_)
    return failedFuture<TransformRunResult>(
        sandboxError(kInternal, QStringLiteral("Le bac à sable est déjà occupé.")));
  lastLogs_.clear();
  if (items.empty()) return readyFuture(TransformRunResult{});
  QByteArray code = transform.code.toUtf8();
  if (std::size_t(code.size()) > kSandboxLimits.codeBytes)
    return failedFuture<TransformRunResult>(
        sandboxError(QStringLiteral("limit"), QStringLiteral("Code trop long (maximum 64 Ko).")));

  run_ = std::make_unique<Run>();
  run_->code = std::move(code);
  run_->items = std::move(items);
  run_->result.outputs.reserve(run_->items.size());
  run_->result.errors.reserve(run_->items.size());
  QFuture<TransformRunResult> future = run_->promise.future();
  run_->promise.start();
  emit busyChanged(true);
  sendNextBatch();
  return future;
}

QFuture<std::vector<TransformTestResult>> SandboxClient::runTests(const CustomTransform& transform) {
  std::vector<SandboxItem> items;
  try {
    items = transformTestItems(transform);
  } catch (const KelvoraError&) {
    return failedFuture<std::vector<TransformTestResult>>(std::current_exception());
  }
  return run(transform, std::move(items)).then([tests = transform.tests](TransformRunResult result) {
    return judgeTransformTests(tests, result);
  });
}

void SandboxClient::cancel(const QString& message) {
  stopWorker();
  if (run_) fail(sandboxError(QStringLiteral("timeout"), message));
}

void SandboxClient::sendNextBatch() {
  Run& run = *run_;
  const std::size_t begin = run.next;
  const std::size_t end = std::min(begin + kSandboxBatchSize, run.items.size());
  std::string items = "[";
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) items += ',';
    items += "{\"value\":";
    items += writeJson(run.items[i].value);
    items += ",\"row\":";
    items += writeJson(run.items[i].row);
    items += '}';
  }
  items += ']';
  // The worker measures again; refusing here spares sending what it would refuse.
  if (utf16Length(items) > kSandboxLimits.inputBytes) {
    fail(sandboxError(QStringLiteral("limit"),
                      QStringLiteral("Données d’entrée trop volumineuses pour un lot.")));
    return;
  }
  if (!worker_ && !startWorker()) {
    fail(sandboxError(kInternal, QStringLiteral("Le bac à sable n’a pas pu démarrer.")));
    return;
  }
  pendingId_ = nextId_++;
  pendingCount_ = end - begin;
  std::string line = "{\"id\":" + std::to_string(pendingId_) + ",\"code\":";
  appendJsonString(line, std::string_view(run.code.constData(), std::size_t(run.code.size())));
  line += ",\"items\":";
  line += items;
  line += "}\n";
  worker_->write(line.data(), qint64(line.size()));
  killTimer_.start();
}

bool SandboxClient::startWorker() {
  worker_ = new QProcess(this);
  worker_->setProgram(workerPath_);
  // Standard output carries the replies; whatever the worker says on standard error (it
  // normally says nothing) goes to the program's.
  worker_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(worker_, &QProcess::readyReadStandardOutput, this, &SandboxClient::readReplies);
  connect(worker_, &QProcess::finished, this, &SandboxClient::onWorkerFinished);
  connect(worker_, &QProcess::errorOccurred, this, &SandboxClient::onWorkerError);
  replyBuffer_.clear();
  worker_->start(QIODevice::ReadWrite);
  return worker_ != nullptr;  // a failure to start may already have been reported
}

void SandboxClient::stopWorker() {
  replyBuffer_.clear();
  if (!worker_) return;
  QProcess* worker = worker_;
  worker_ = nullptr;
  worker->disconnect(this);
  if (worker->state() == QProcess::NotRunning) {
    worker->deleteLater();
  } else {
    connect(worker, &QProcess::finished, worker, &QObject::deleteLater);
    worker->kill();
  }
}

void SandboxClient::readReplies() {
  if (!worker_) return;
  qsizetype scanned = replyBuffer_.size();
  replyBuffer_ += worker_->readAllStandardOutput();
  for (;;) {
    const qsizetype newline = replyBuffer_.indexOf('\n', scanned);
    if (newline < 0) {
      if (replyBuffer_.size() > kLongestReplyBytes)
        failAndStop(kInternal, QStringLiteral("Réponse du bac à sable trop longue."));
      return;
    }
    const QByteArray line = replyBuffer_.left(newline);
    replyBuffer_.remove(0, newline + 1);
    scanned = 0;
    handleReply(line);
    if (!worker_) return;  // stopped while handling the reply
  }
}

void SandboxClient::handleReply(const QByteArray& line) {
  const Json reply = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
  const auto unreadable = [this] {
    failAndStop(kInternal, QStringLiteral("Réponse du bac à sable illisible."));
  };
  if (pendingId_ == 0 || reply.is_discarded() || !reply.is_object() || !reply.contains("id") ||
      !reply["id"].is_number_integer() || reply["id"].get<qint64>() != pendingId_ || !reply.contains("ok") ||
      !reply["ok"].is_boolean())
    return unreadable();

  if (!reply["ok"].get<bool>()) {
    if (!reply.contains("kind") || !reply["kind"].is_string() || !reply.contains("message") ||
        !reply["message"].is_string())
      return unreadable();
    const QString kind = textOf(reply["kind"]);
    // After a time-out or a memory failure the worker may be ending itself (its watchdog does
    // so when the interpreter could not be interrupted; after a refused allocation it always
    // does): start the next call on a new one.
    if (kind == QStringLiteral("timeout") || kind == QStringLiteral("memory")) stopWorker();
    fail(sandboxError(kind, textOf(reply["message"])));
    return;
  }

  const auto result = reply.find("result");
  if (result == reply.end() || !result->is_object() || !result->contains("outputs") ||
      !result->contains("errors") || !result->contains("logs"))
    return unreadable();
  const Json& outputs = (*result)["outputs"];
  const Json& errors = (*result)["errors"];
  const Json& logs = (*result)["logs"];
  if (!outputs.is_array() || !errors.is_array() || !logs.is_array() || outputs.size() != pendingCount_ ||
      errors.size() != pendingCount_)
    return unreadable();

  Run& run = *run_;
  for (std::size_t i = 0; i < pendingCount_; ++i) {
    std::optional<TransformOutput> output;
    std::optional<QString> error;
    if (!readOutput(outputs[i], output)) return unreadable();
    if (errors[i].is_string()) {
      error = textOf(errors[i]);
      output.reset();
    } else if (!errors[i].is_null() || !output) {
      return unreadable();
    }
    run.result.outputs.push_back(std::move(output));
    run.result.errors.push_back(std::move(error));
  }
  if (std::size_t(lastLogs_.size()) < kSandboxLimits.logs) {
    for (const auto& log : logs)
      if (log.is_string()) lastLogs_.append(textOf(log));
  }

  killTimer_.stop();
  pendingId_ = 0;
  run.next += pendingCount_;
  if (run.next < run.items.size())
    sendNextBatch();
  else
    complete();
}

void SandboxClient::onWorkerFinished() {
  QProcess* ended = worker_;
  readReplies();  // a reply written just before the end still counts
  if (!ended || worker_ != ended) return;
  worker_ = nullptr;
  replyBuffer_.clear();
  ended->disconnect(this);
  ended->deleteLater();
  if (pendingId_ != 0) fail(sandboxError(kInternal, QStringLiteral("Le bac à sable s’est arrêté.")));
}

void SandboxClient::onWorkerError() {
  if (!worker_ || worker_->error() != QProcess::FailedToStart) return;  // a crash ends in finished
  QProcess* failed = worker_;
  worker_ = nullptr;
  replyBuffer_.clear();
  failed->disconnect(this);
  failed->deleteLater();
  if (pendingId_ != 0) fail(sandboxError(kInternal, QStringLiteral("Le bac à sable n’a pas pu démarrer.")));
}

// Both endings clear the client's state before settling the future, so that whatever the
// caller chains on it may start the next run straight away.
void SandboxClient::complete() {
  std::unique_ptr<Run> run = std::move(run_);
  killTimer_.stop();
  pendingId_ = 0;
  emit busyChanged(false);
  run->promise.addResult(std::move(run->result));
  run->promise.finish();
}

void SandboxClient::fail(std::exception_ptr error) {
  std::unique_ptr<Run> run = std::move(run_);
  killTimer_.stop();
  pendingId_ = 0;
  if (!run) return;
  emit busyChanged(false);
  run->promise.setException(error);
  run->promise.finish();
}

void SandboxClient::failAndStop(const QString& kind, const QString& message) {
  stopWorker();
  fail(sandboxError(kind, message));
}

}  // namespace kelvora
