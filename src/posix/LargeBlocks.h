// Where big buffers come from: blocks of a megabyte and more are mapped straight from the system
// and asked for huge pages, because touching a hundred megabytes page by small page costs far
// more than the bytes themselves on a virtual machine, and a fresh mapping is zero-filled
// already. Sanitizer builds keep every block on the allocator, where the sanitizer watches it.
// This is the one policy for the program's heap blocks and the text view's arrays; what goes in
// the blocks, and keeping their sizes, is the caller's.
#pragma once

#include <cstddef>

namespace largeblocks {

// True when a block of `size` bytes is mapped rather than taken from the allocator.
bool IsMapped(std::size_t size);

// A zero-filled mapped block of `size` bytes, or null when the system has no memory for it.
// With `populate` every page is made present at once (for a block about to be written whole); a
// lack of memory while doing so is a failure, a system without the feature simply goes on.
void* Map(std::size_t size, bool populate);

// A zero-filled block of `size` bytes of which only the pages written are ever made present, and
// that the system does not set memory aside for: room for a bound far above what is usually
// written (a line index sized for a line per byte). Null when no address room is left. Given back
// with Unmap.
void* Reserve(std::size_t size);

// Makes the pages of [at, at + size) in any private writable memory present now, their bytes
// kept, so that a later write finds them there: a second thread doing this for the far part of a
// buffer that is about to be filled halves the time the system spends clearing fresh pages.
// Pages only partly inside the range are left alone; a system without the feature does nothing.
void Populate(void* at, std::size_t size);

// Makes a block from Map read-only (a write to it is then a fault) or writable again.
void SetReadOnly(void* block, std::size_t size, bool readOnly);

// Gives back a block from Map with the size it was asked for.
void Unmap(void* block, std::size_t size);

}  // namespace largeblocks
