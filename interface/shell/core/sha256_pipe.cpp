/*
 * Hashes a stream of slices with SHA-256 through a ring of buffers: the caller fills the buffer
 * given by nextSlice, passes it to hand, repeats, and ends with hex. In threaded mode the first
 * hand starts a worker that feeds the stream in order, and two counters under the mutex tell which
 * buffers are still in use. Otherwise hand hashes directly and the counters stay at zero.
 */
#include "interface/shell/core/sha256_pipe.h"

#include <cstdlib>
#include <new>

namespace kelvora {

Sha256Pipe::Sha256Pipe(qsizetype sliceBytes, int slices, bool threaded)
    : pieces_(size_t(threaded ? slices : 1)), threaded_(threaded) {
  // Hashed at once, one buffer serves every slice. Several are a few MiB, faulted in
  // 2 MiB at a time where large pages can be had.
  const size_t bytes = pieces_.size() * size_t(sliceBytes);
  if (threaded) {
    room_ = allocateOnLargePages(bytes);
  } else {
    room_ = allocateBlock(bytes);
  }
  for (size_t i = 0; i < pieces_.size(); ++i)
    buffers_.push_back(reinterpret_cast<char*>(room_.get()) + i * size_t(sliceBytes));
}

Sha256Pipe::~Sha256Pipe() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

char* Sha256Pipe::nextSlice() {
  std::unique_lock lock(mutex_);
  // With 3 buffers, 5 pieces handed over and 3 hashed, 5 - 3 = 2 is below 3: slot 5 % 3 = 2 is
  // free, while slots 0 and 1 still hold pieces 3 and 4.
  changed_.wait(lock, [&] { return handed_ - hashed_ < (long long)buffers_.size(); });
  return buffers_[size_t(handed_ % (long long)buffers_.size())];
}

void Sha256Pipe::hand(qsizetype offset, qsizetype size) {
  if (!threaded_) {
    stream_.add(buffers_[0] + offset, size);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    const size_t slot = size_t(handed_ % (long long)buffers_.size());
    pieces_[slot] = {buffers_[slot] + offset, size};
    ++handed_;
  }
  changed_.notify_all();
  if (!thread_.joinable()) thread_ = std::thread([this] { hashPieces(); });
}

void Sha256Pipe::hashPieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return hashed_ < handed_ || ending_; });
    if (hashed_ == handed_) return;  // ending, and nothing left
    const Piece piece = pieces_[size_t(hashed_ % (long long)buffers_.size())];
    // Hashing runs unlocked so that the reader can go on. The piece is counted only afterwards,
    // which keeps its buffer from being given out meanwhile.
    lock.unlock();
    stream_.add(piece.data, piece.size);
    lock.lock();
    ++hashed_;
    changed_.notify_all();
  }
}

QString Sha256Pipe::hex() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    // The stream may be read only once the thread, which drains the waiting pieces first, has
    // ended.
    thread_.join();
  }
  return stream_.hex();
}

}  // namespace kelvora
