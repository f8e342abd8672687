// Strict UTF-8, walked once for the check and the decoding alike: one to four bytes a
// character, no overlong forms, no surrogates, nothing beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Gb18030.h"

namespace zk {

inline constexpr std::size_t kNotUtf8 = ~std::size_t{0};

// Walks p[0, n), every sequence whole; `high` becomes true at a byte of 0x80 or above.
// With kWrite the characters go to d (room for n) and the result is how many; without,
// the result is n. kNotUtf8 when the bytes are not UTF-8.
template <bool kWrite>
std::size_t WalkUtf8(const unsigned char* p, std::size_t n, [[maybe_unused]] char32_t* d, bool& high) {
  [[maybe_unused]] char32_t* const start = d;
  std::size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      // A run of ASCII at once: one branch a run, not one a byte.
      if constexpr (kWrite) {
        if (i + 16 <= n) {
          const std::size_t k = gb18030::WidenAscii16(p + i, d);
          i += k;
          d += k;
          continue;
        }
        *d++ = b;
        ++i;
      } else {
        ++i;
        while (i + 8 <= n) {
          std::uint64_t word;
          std::memcpy(&word, p + i, 8);
          if (word & 0x8080808080808080ull) break;
          i += 8;
        }
      }
      continue;
    }
    high = true;
    char32_t c;
    std::size_t length;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return kNotUtf8;
      length = 3;
    } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
               (p[i + 3] & 0xC0) == 0x80) {
      c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return kNotUtf8;
      length = 4;
    } else {
      return kNotUtf8;
    }
    if constexpr (kWrite) *d++ = c;
    i += length;
  }
  if constexpr (kWrite) return static_cast<std::size_t>(d - start);
  return n;
}

}  // namespace zk
