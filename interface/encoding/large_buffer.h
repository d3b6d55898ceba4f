// Large numeric buffers (an encoded dataset's matrices, a field's numbers) ask the system for
// huge pages before their first use: 200 MB in ordinary 4 KiB pages costs some 50 000 page
// faults, which on virtual machines take longer than filling the memory itself.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "interface/shell/core/large_pages.h"

namespace kelvora {

// v.resize(n) (new elements zero), the new memory advised first.
template <class T>
void resizeLarge(std::vector<T>& v, size_t n) {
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
