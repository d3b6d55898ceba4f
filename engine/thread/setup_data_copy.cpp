#include "engine/thread/setup_data_copy.h"

#include <QtConcurrent/QtConcurrentRun>

#include "interface/shell/core/release_aside.h"

namespace kelvora {

void SetupDataCopy::prepare(std::shared_ptr<const EncodedData> source) {
  // The same pointer is the same data: encoded data are immutable and replaced whole, and the
  // source kept here cannot be freed and its address reused.
  if (source == source_ && copy_.isValid()) return;
  // The previous data and their copy are freed on a worker: they may be hundreds of megabytes.
  releaseAside(std::exchange(source_, std::move(source)));
  releaseAside(std::exchange(copy_, {}));
  if (!source_) return;
  copy_ = QtConcurrent::run([source = source_] { return std::make_shared<const EncodedData>(*source); });
}

std::shared_ptr<const EncodedData> SetupDataCopy::take(const std::shared_ptr<const EncodedData>& source) {
  if (!source) return nullptr;
  if (source == source_ && copy_.isValid() && !copy_.isFinished()) {
    // Waiting for it could take longer than copying: the pool may be busy with other work. The
    // copy under way stays for the next setup.
    return std::make_shared<const EncodedData>(*source);
  }
  if (!readyFor(source)) return std::make_shared<const EncodedData>(*source);
  std::shared_ptr<const EncodedData> copy = copy_.takeResult();
  copy_ = {};
  return copy;
}

bool SetupDataCopy::readyFor(const std::shared_ptr<const EncodedData>& source) const {
  return source && source == source_ && copy_.isValid() && copy_.isFinished();
}

}  // namespace kelvora
