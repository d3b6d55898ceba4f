// The engine thread receives its own copy of the encoded data with every setup. Copying
// megabytes on the interface thread would freeze the window at the moment the learner presses
// "Lancer", so the copy for the next setup is made ahead, on a worker thread, as soon as the
// data are known; a setup takes it when it was made from the same data.
#pragma once

#include <QFuture>
#include <memory>

#include "engine/encoded_data.h"

namespace kelvora {

class SetupDataCopy {
 public:
  // Starts a copy of `source` on a worker thread, unless one of it is ready or under way.
  // No source drops the copy kept ready.
  void prepare(std::shared_ptr<const EncodedData> source);

  // A copy of `source` that nothing else holds: the one made ahead when it was made from
  // `source` and is finished, else one made now. The next copy waits for the next prepare().
  std::shared_ptr<const EncodedData> take(const std::shared_ptr<const EncodedData>& source);

  // Whether a copy of `source` is made and waiting.
  bool readyFor(const std::shared_ptr<const EncodedData>& source) const;

 private:
  std::shared_ptr<const EncodedData> source_;  // what copy_ copies; it stays alive meanwhile
  QFuture<std::shared_ptr<const EncodedData>> copy_;
};

}  // namespace kelvora
