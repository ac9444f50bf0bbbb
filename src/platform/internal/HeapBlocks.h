// What the heap tells the rest of the system layer about its blocks (Heap.cpp); the program's own
// questions about blocks are in FileApi.h.
#pragma once

#include <cstddef>

namespace sys {

// True when [at, at + size) lies inside one mapped heap block: private memory of the program's
// own, which may be made present ahead of a write without changing what it holds.
bool InMappedBlock(const void* at, std::size_t size);

}  // namespace sys
