// GB18030 as tables built once from iconv, shared by the program-text
// conversions and the regex engine: converting is a table look-up per character.
// A code counts as valid only when it also encodes back to the same bytes. Where
// iconv leaves a hole (private-use characters it cannot encode, four-byte codes it
// does not decode or decodes to the character of a two-byte code), a table of our
// own pairs them, so that every code point has a code and every code is one character.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ProgramText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk::gb18030 {

constexpr int kFourByteBmpCodes = 39420;  // 81308130 .. 8431A439

inline int FourByteIndex(unsigned b1, unsigned b2, unsigned b3, unsigned b4) {
  return ((static_cast<int>(b1) - 0x81) * 10 + (static_cast<int>(b2) - 0x30)) * 1260 +
         (static_cast<int>(b3) - 0x81) * 10 + (static_cast<int>(b4) - 0x30);
}

struct Tables {
  char32_t two[126][191] = {};           // [lead - 0x81][trail - 0x40]; 0 = not a code
  char32_t four[kFourByteBmpCodes] = {};  // BMP four-byte codes by index; 0 = not a code
  // Encoding of each BMP code point: 0 none, 0x1000000 | bytes for two-byte codes,
  // 0x2000000 | index for four-byte codes, 0x3000000 | (code point - 0x10000) for
  // the code of a character beyond the BMP that a private-use character takes.
  uint32_t fromBmp[0x10000] = {};
  // Characters beyond the BMP that have a two-byte code, sorted. Their own four-byte
  // code then stands for `fourByte` (0: for nothing, it stays four bytes).
  struct SupplementaryTwoByte {
    char32_t c;
    uint16_t code;
    char32_t fourByte;
  };
  std::vector<SupplementaryTwoByte> supplementaryTwo;

  Tables();
  const SupplementaryTwoByte* FindSupplementaryTwoByte(char32_t c) const;
};

const Tables& Get();

// Appends the GB18030 bytes of one code point; an escape gives its byte back.
void AppendEncoded(char32_t c, std::string& out);
// The same into out[0..3]; returns how many bytes it wrote.
size_t EncodeTo(char32_t c, char* out);

// Decodes the code that starts with the non-ASCII byte p[i] (of n): put(codePoint)
// for it, or escapes for bytes that start no valid code. Returns where the next one starts.
template <class Emit>
size_t DecodeNonAscii(const Tables& t, const unsigned char* p, size_t n, size_t i, Emit&& put) {
  const unsigned b = p[i];
  if (b != 0x80 && b != 0xFF && i + 1 < n) {
    const unsigned b2 = p[i + 1];
    if (b2 >= 0x40 && b2 <= 0xFE && b2 != 0x7F) {
      if (char32_t cp = t.two[b - 0x81][b2 - 0x40]) {
        put(cp);
        return i + 2;
      }
    } else if (b2 >= 0x30 && b2 <= 0x39 && i + 3 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 &&
               p[i + 3] <= 0x39) {
      char32_t cp = 0;
      if (b < 0x90) {
        const int idx = FourByteIndex(b, b2, p[i + 2], p[i + 3]);
        if (idx < kFourByteBmpCodes) cp = t.four[idx];
      } else {
        const int idx = FourByteIndex(b - 0x0F, b2, p[i + 2], p[i + 3]);  // 0x90 counts from 0x81
        const char32_t c = 0x10000 + static_cast<char32_t>(idx);
        if (c <= 0x10FFFF) {
          cp = c;
          if (const Tables::SupplementaryTwoByte* alias = t.FindSupplementaryTwoByte(c)) {
            cp = alias->fourByte;
            if (!cp) {  // nothing of its own: all four bytes stay as they are
              put(kEscapeBase + b);
              put(static_cast<char32_t>(b2));
              put(kEscapeBase + p[i + 2]);
              put(static_cast<char32_t>(p[i + 3]));
              return i + 4;
            }
          }
        }
      }
      if (cp) {
        put(cp);
        return i + 4;
      }
    }
  }
  put(kEscapeBase + b);
  return i + 1;
}

// Calls put(codePoint) for each character of text; bytes that start no valid
// code come out one by one as escapes.
template <class Emit>
void DecodeEach(std::string_view text, Emit&& put) {
  const Tables& t = Get();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // ASCII eight bytes at a time: most program text is mostly ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) put(static_cast<char32_t>(p[i + k]));
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      put(static_cast<char32_t>(p[i]));
      ++i;
      continue;
    }
    i = DecodeNonAscii(t, p, n, i, put);
  }
}

// Widens the 16 bytes at p into d and tells how many of them, from the first, are ASCII
// (those are then characters; the rest of d is to be written over).
inline std::size_t WidenAscii16(const unsigned char* p, char32_t* d) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm_unpackhi_epi16(hi, z));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
  return mask ? static_cast<std::size_t>(__builtin_ctz(mask)) : 16;
#else
  std::size_t k = 0;
  while (k < 16 && p[k] < 0x80) d[k] = p[k], ++k;
  return k;
#endif
}

// How much of `bytes` decodes the same whatever follows: a code is taken only with all
// the bytes it might need in sight, so text read in pieces decodes as the whole would.
std::size_t DecidedPrefix(std::string_view bytes);

}  // namespace zk::gb18030
