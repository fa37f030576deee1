#include "quicksearch/byte_search.h"

#include <string.h>  // memmem

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvelle {
namespace {

std::size_t find_with_memmem(std::string_view text, std::string_view needle, std::size_t from) {
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

}  // namespace

std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  if (needle.empty()) return from;
#if defined(__SSE2__)
  // Sixteen starting positions at a time keep only those where the needle's first and last bytes
  // both sit; only they are compared in full. Index text (names, e-mail addresses) shares many
  // single bytes with a query, but far fewer pairs at the query's length apart.
  const std::size_t last = needle.size() - 1;
  if (last > 0) {
    const __m128i first_byte = _mm_set1_epi8(needle.front());
    const __m128i last_byte = _mm_set1_epi8(needle.back());
    std::size_t at = from;
    for (; at + last + 16 <= text.size(); at += 16) {
      const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      const __m128i ends =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + last));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(starts, first_byte), _mm_cmpeq_epi8(ends, last_byte))));
      while (mask != 0) {
        const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(text.data() + candidate + 1, needle.data() + 1, last - 1) == 0)
          return candidate;
        mask &= mask - 1;
      }
    }
    return find_with_memmem(text, needle, at);
  }
#endif
  return find_with_memmem(text, needle, from);
}

}  // namespace orvelle
