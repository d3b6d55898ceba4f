// SHA-256 of a stream read slice by slice, taken on a thread of its own while the reader goes
// on with the next slice: hashing a 50 MiB file costs about as long as decoding it.
#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/large_pages.h"
#include "interface/shell/core/sha256.h"

namespace kelvora {

class Sha256Pipe {
 public:
  // `slices` buffers of `sliceBytes` each; with `threaded` false, hand hashes at once.
  Sha256Pipe(qsizetype sliceBytes, int slices, bool threaded);
  ~Sha256Pipe();
  Sha256Pipe(const Sha256Pipe&) = delete;
  Sha256Pipe& operator=(const Sha256Pipe&) = delete;

  // The buffer to read the next slice into: one not waiting to be hashed.
  char* nextSlice();
  // Hashes `size` bytes from `offset` in the buffer last given by nextSlice, which must not
  // be written to until a later nextSlice gives it again.
  void hand(qsizetype offset, qsizetype size);
  // Lower-case hexadecimal of everything handed over; ends the stream.
  QString hex();

 private:
  struct Piece {
    const char* data = nullptr;
    qsizetype size = 0;
  };
  void hashPieces();

  LargeBlock room_;  // every buffer, one after the other
  std::vector<char*> buffers_;
  std::vector<Piece> pieces_;  // per buffer, what was handed over from it
  const bool threaded_;
  Sha256Stream stream_;  // fed by the thread while it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  long long handed_ = 0, hashed_ = 0;  // pieces so far; piece n is in buffer n % buffers
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace kelvora
