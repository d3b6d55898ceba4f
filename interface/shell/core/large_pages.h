// Documents and datasets of tens of megabytes are built in fresh buffers, and touching a fresh
// page costs a fault: 12 000 of them for 50 MiB. Where the system lends large pages on request,
// a buffer asked for them takes one fault per 2 MiB instead.
#pragma once

#include <cstddef>

namespace kelvora {

// Asks for large pages over the part of [data, data + bytes) not touched yet. Only a wish:
// nothing changes where the system has no such pages, and small buffers are left alone.
void preferLargePages(void* data, std::size_t bytes);

}  // namespace kelvora
