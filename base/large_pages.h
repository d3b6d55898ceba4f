// Documents and datasets of tens of megabytes are built in fresh buffers, and touching a fresh
// page costs a fault: 12 000 of them for 50 MiB. Where the system lends large pages on request,
// a buffer asked for them takes one fault per 2 MiB instead.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kelvora {

// Asks for large pages over the part of [data, data + bytes) not touched yet. Only a wish:
// nothing changes where the system has no such pages, and small buffers are left alone.
void preferLargePages(void* data, std::size_t bytes);

// Gives back a block of allocateOnLargePages or allocateBlock, and only those: on Windows they
// come from VirtualAlloc, elsewhere from the C heap.
struct FreeLargeBlock {
  void operator()(std::byte* p) const;
};
using LargeBlock = std::unique_ptr<std::byte[], FreeLargeBlock>;

// A fresh block of at least `bytes` (uninitialized) that lies on whole large pages, so that
// all of it can have them, however large: preferLargePages can only give a buffer of a few
// MiB the part of it that happens to cover whole large pages.
LargeBlock allocateOnLargePages(std::size_t bytes);
// A fresh block of at least `bytes` (uninitialized), on a 64-byte line, with no wish for
// large pages.
LargeBlock allocateBlock(std::size_t bytes);

// v.resize(n) (new elements zero), the new memory advised first: for large numeric buffers
// (an encoded dataset's matrices), where 200 MB in ordinary pages costs some 50 000 faults,
// which on virtual machines take longer than filling the memory itself.
template <class T>
void resizeLarge(std::vector<T>& v, std::size_t n) {
  if (n > v.capacity()) {
    std::vector<T> grown;
    grown.reserve(n);
    preferLargePages(grown.data(), n * sizeof(T));
    grown.assign(v.begin(), v.end());
    v.swap(grown);
  }
  v.resize(n);
}

}  // namespace kelvora
