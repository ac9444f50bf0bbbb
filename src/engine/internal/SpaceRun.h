// The length of a run of spaces, 16 bytes at a time where SSE2 is there: both converters that
// count columns as an editor does meet long runs of spaces in indentation.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::internal {

// The length of the run of spaces at p (at most end - p).
inline std::size_t SpaceRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (end - q >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const unsigned others =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space))) & 0xffffu;
        if (others)
            return static_cast<std::size_t>(q - p) + static_cast<unsigned>(__builtin_ctz(others));
        q += 16;
    }
#endif
    while (q < end && *q == ' ')
        ++q;
    return static_cast<std::size_t>(q - p);
}

}  // namespace engine::internal
