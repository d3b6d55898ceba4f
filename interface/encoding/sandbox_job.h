// A computation that stops when a custom step needs the script sandbox and resumes with its
// answer. The computation itself is synchronous and knows nothing of threads; the drivers
// below decide where it runs: all at once with a synchronous runner (tests, benchmark), or
// asynchronously with the program's SandboxClient, the computing parts optionally on a
// worker thread and every sandbox call on the GUI thread.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/sandbox_types.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/release_aside.h"

namespace kelvora {

struct SandboxRequest {
  CustomTransform transform;
  std::vector<SandboxItem> items;
};

// Runs a transform on items and returns one output or error per item, or throws a
// SandboxError for a failure of the whole batch.
using TransformRunner = std::function<TransformRunResult(const CustomTransform&, std::vector<SandboxItem>)>;

template <class Result>
class SandboxJob {
 public:
  virtual ~SandboxJob() = default;
  // Computes until the result is ready (none) or the sandbox is needed (the request).
  // Throws for a failure of the whole computation.
  virtual std::optional<SandboxRequest> advance() = 0;
  // The answer to the last request, or the failure of that sandbox call.
  virtual void provide(TransformRunResult result) = 0;
  virtual void provideFailure(std::exception_ptr failure) { std::rethrow_exception(failure); }
  // Once advance() returned none.
  virtual Result takeResult() = 0;
};

// Runs the job to its end on this thread, answering its requests with `runner`.
template <class Result>
Result runSandboxJobNow(SandboxJob<Result>& job, const TransformRunner& runner) {
  while (std::optional<SandboxRequest> request = job.advance()) {
    if (!runner) throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
    try {
      job.provide(runner(request->transform, std::move(request->items)));
    } catch (...) {
      job.provideFailure(std::current_exception());
    }
  }
  return job.takeResult();
}

namespace detail {

struct Advanced {
  std::optional<SandboxRequest> request;
  std::exception_ptr failure;
};

// Lives on the GUI thread from the start of a job to its end, then deletes itself. Between
// two of its steps the job belongs to exactly one thread: the worker while it computes, the
// GUI thread while the sandbox answers.
template <class Result>
class SandboxJobDriver : public QObject {
 public:
  SandboxJobDriver(std::shared_ptr<SandboxJob<Result>> job, SandboxClient* sandbox, bool onWorker)
      : job_(std::move(job)), sandbox_(sandbox), onWorker_(onWorker) {
    promise_.start();
  }

  QFuture<Result> future() { return promise_.future(); }

  void step() {
    if (promise_.isCanceled()) return finish();
    if (!onWorker_) return advanced(advanceJob(job_));
    auto* watcher = new QFutureWatcher<Advanced>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
      watcher->deleteLater();
      advanced(watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run([job = job_] { return advanceJob(job); }));
  }

 private:
  static Advanced advanceJob(const std::shared_ptr<SandboxJob<Result>>& job) {
    Advanced out;
    try {
      out.request = job->advance();
    } catch (...) {
      out.failure = std::current_exception();
    }
    return out;
  }

  void advanced(Advanced outcome) {
    if (promise_.isCanceled()) return finish();
    if (outcome.failure) return fail(outcome.failure);
    if (!outcome.request) {
      try {
        promise_.addResult(job_->takeResult());
      } catch (...) {
        return fail(std::current_exception());
      }
      return finish();
    }
    if (!sandbox_)
      return fail(
          std::make_exception_ptr(KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."))));
    auto* watcher = new QFutureWatcher<TransformRunResult>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
      watcher->deleteLater();
      if (promise_.isCanceled()) return finish();
      try {
        job_->provide(watcher->future().takeResult());
      } catch (...) {
        try {
          job_->provideFailure(std::current_exception());
        } catch (...) {
          return fail(std::current_exception());
        }
      }
      step();
    });
    watcher->setFuture(sandbox_->run(outcome.request->transform, std::move(outcome.request->items)));
  }

  void fail(std::exception_ptr failure) {
    promise_.setException(failure);
    finish();
  }

  void finish() {
    promise_.finish();
    // What the job built along the way (an encoding's buffers run to hundreds of megabytes)
    // is freed on a worker, not on the GUI thread that shows the result.
    releaseAside(std::move(job_));
    deleteLater();
  }

  std::shared_ptr<SandboxJob<Result>> job_;
  QPointer<SandboxClient> sandbox_;
  bool onWorker_;
  QPromise<Result> promise_;
};

}  // namespace detail

// Starts the job and returns its future; call on the GUI thread (the sandbox's). With
// `onWorker` the computing parts run on Qt's thread pool. Cancelling the future abandons the
// job at its next step (its result is then never delivered).
template <class Result>
QFuture<Result> runSandboxJob(std::shared_ptr<SandboxJob<Result>> job, SandboxClient* sandbox,
                              bool onWorker) {
  auto* driver = new detail::SandboxJobDriver<Result>(std::move(job), sandbox, onWorker);
  QFuture<Result> future = driver->future();
  driver->step();
  return future;
}

}  // namespace kelvora
