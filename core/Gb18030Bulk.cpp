#include "core/Gb18030Bulk.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/Gb18030.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the deliberately undefined vectors inside these headers for
// uninitialised variables.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define ZK_WIDE_VECTORS 1
#endif

namespace zk::gb18030 {

namespace {

constexpr std::uint32_t kLeftOut = 0xFFFFFFFFu;  // for the caller's per-character path

// pair[b1 | b2 << 8]: the character of the two bytes b1 b2 read as one code, b1
// itself when it is ASCII. bytes[c]: the code of character c, its first byte in
// the low byte; its length shows in the code itself (below 0x80: one byte; a second
// byte below 0x40: four; else two).
struct BulkTables {
  std::uint32_t pair[65536];
  std::uint32_t bytes[65536];

  BulkTables() {
    const Tables& t = Get();
    for (unsigned w = 0; w < 65536; ++w) {
      const unsigned b1 = w & 0xFF, b2 = w >> 8;
      std::uint32_t c = kLeftOut;
      if (b1 < 0x80) {
        c = b1;
      } else if (b1 != 0x80 && b1 != 0xFF && b2 >= 0x40 && b2 <= 0xFE && b2 != 0x7F) {
        const char32_t cp = t.two[b1 - 0x81][b2 - 0x40];
        if (cp && (cp < 0xD800 || (cp >= 0xE000 && cp < 0x10FF80))) c = cp;
      }
      pair[w] = c;
    }
    for (unsigned c = 0; c < 65536; ++c) {
      std::uint32_t code = kLeftOut;
      if (c < 0x80) {
        code = c;
      } else if (!IsByteEscape(c)) {
        char out[4];
        const std::size_t n = EncodeTo(c, out);
        if (n == 2 || n == 4) {
          code = 0;
          std::memcpy(&code, out, n);
        }
      }
      bytes[c] = code;
    }
  }
};

const BulkTables& Bulk() {
  static const auto* tables = new BulkTables;  // lives for the process, like the code tables
  return *tables;
}

// The leading bytes of the two-byte codes in a block whose first byte starts a
// character, from the mask of its bytes >= 0x80: in each run of such bytes the
// first, third, fifth ... lead; ASCII bytes never do (a trail may be ASCII).
inline std::uint64_t LeadBytes(std::uint64_t high) {
  constexpr std::uint64_t kEven = 0x5555555555555555ull;
  const std::uint64_t starts = high & ~(high << 1);
  const std::uint64_t oddRuns = (high + (starts & kEven)) & high;  // a carry wipes each run that starts even
  const std::uint64_t evenRuns = high & ~oddRuns;
  return (evenRuns & kEven) | (oddRuns & ~kEven);
}

// From the top bit of the first byte and the top two of the second, through a
// nibble table: a comparison here becomes a branch that mixed text defeats.
inline std::size_t CodeLength(std::uint32_t code) {
  const std::uint32_t index = ((code >> 7) & 1) | ((code >> 13) & 6);
  return (0x21212141u >> (index * 4)) & 0xF;
}

// Portable kernels: a table look-up for every byte or character, with no branch
// that depends on the text, since mixed Chinese and ASCII defeats prediction.
std::uint64_t HighBytes(const unsigned char* p) {
  std::uint64_t high = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 64; k += 16)
    high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)))))
            << k;
#else
  for (int k = 0; k < 64; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + k, 8);
    word &= 0x8080808080808080ull;
    // gather the eight top bits into one byte
    high |= ((word >> 7) * 0x0102040810204080ull >> 56) << k;
  }
#endif
  return high;
}

void DecodePortable(const unsigned char* p, std::size_t n, std::size_t& at, char32_t*& to) {
  std::size_t i = at;  // locals: stores through the output would otherwise reload them
  char32_t* d = to;
  const std::uint32_t* const pair = Bulk().pair;
  while (i + 65 <= n) {
    const unsigned char* const block = p + i;
    const std::uint64_t high = HighBytes(block);
    const std::uint64_t leads = LeadBytes(high);
    const std::uint64_t starts = ~(leads << 1);
    std::uint32_t seen = 0;
    std::size_t k = 0;
    for (unsigned j = 0; j < 64; ++j) {
      std::uint16_t w;
      std::memcpy(&w, block + j, 2);
      const std::uint32_t c = pair[w];
      const std::uint32_t start = static_cast<std::uint32_t>(starts >> j) & 1;
      d[k] = c;
      seen |= c & (0u - start);
      k += start;
    }
    if (seen & 0x80000000u) break;
    d += k;
    i += 64 + static_cast<std::size_t>(leads >> 63);
  }
  at = i;
  to = d;
}

void EncodePortable(const char32_t*& from, const char32_t* end, char*& to) {
  const std::uint32_t* const bytes = Bulk().bytes;
  // locals: stores through the output would otherwise reload them
  const char32_t* c = from;
  char* d = to;
  while (end - c >= 16) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 12));
    const __m128i high = _mm_andnot_si128(_mm_set1_epi32(0x7F), _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(e, f)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(e, f)));
      c += 16;
      d += 16;
      continue;
    }
#endif
    for (int k = 0; k < 16; ++k) {
      const char32_t x = *c;
      const std::uint32_t code = x < 0x10000 ? bytes[x] : kLeftOut;
      if (code == kLeftOut) {
        from = c;
        to = d;
        return;
      }
      std::memcpy(d, &code, 4);
      d += CodeLength(code);
      ++c;
    }
  }
  from = c;
  to = d;
}

#if defined(ZK_WIDE_VECTORS)

#define ZK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2")))

ZK_AVX512 void DecodeWide(const unsigned char* p, std::size_t n, std::size_t& at, char32_t*& to) {
  std::size_t i = at;
  char32_t* d = to;
  const auto* const pair = reinterpret_cast<const int*>(Bulk().pair);
  while (i + 65 <= n) {
    const unsigned char* const block = p + i;
    const __m512i bytes = _mm512_loadu_si512(block);
    const std::uint64_t high = _mm512_movepi8_mask(bytes);
    if (high == 0) {
      for (int k = 0; k < 4; ++k) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        _mm512_storeu_si512(d + 16 * k, _mm512_cvtepu8_epi32(sixteen));
      }
      i += 64;
      d += 64;
      continue;
    }
    const std::uint64_t leads = LeadBytes(high);
    const std::uint64_t starts = ~(leads << 1);
    char32_t* out = d;
    __m512i seen = _mm512_setzero_si512();
    for (int k = 0; k < 4; ++k) {
      const __mmask16 lead = static_cast<__mmask16>(leads >> (16 * k));
      const __mmask16 start = static_cast<__mmask16>(starts >> (16 * k));
      __m512i chars = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k)));
      if (lead) {
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k + 1));
        const __m512i next = _mm512_cvtepu8_epi32(after);
        const __m512i index = _mm512_or_si512(chars, _mm512_slli_epi32(next, 8));
        chars = _mm512_mask_i32gather_epi32(chars, lead, index, pair, 4);
        seen = _mm512_or_si512(seen, chars);
      }
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(start, chars));
      out += __builtin_popcount(start);
    }
    if (_mm512_test_epi32_mask(seen, _mm512_set1_epi32(static_cast<int>(0x80000000u)))) break;
    d = out;
    i += 64 + static_cast<std::size_t>(leads >> 63);
  }
  at = i;
  to = d;
}

ZK_AVX512 void EncodeWide(const char32_t*& from, const char32_t* end, char*& to) {
  const char32_t* c = from;
  char* d = to;
  const auto* const bytes = reinterpret_cast<const int*>(Bulk().bytes);
  const __m512i ascii = _mm512_set1_epi32(0x80);
  while (end - c >= 16) {
    const __m512i x = _mm512_loadu_si512(c);
    const __mmask16 single = _mm512_cmplt_epu32_mask(x, ascii);
    if (single == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm512_cvtepi32_epi8(x));
      c += 16;
      d += 16;
      continue;
    }
    if (_mm512_cmpge_epu32_mask(x, _mm512_set1_epi32(0x10000))) break;
    const __m512i code = _mm512_mask_i32gather_epi32(x, static_cast<__mmask16>(~single), x, bytes, 4);
    if (_mm512_cmpeq_epi32_mask(code, _mm512_set1_epi32(static_cast<int>(kLeftOut)))) break;
    const __m512i low = _mm512_set1_epi32(0xFF);
    const __mmask16 one = _mm512_cmplt_epu32_mask(_mm512_and_si512(code, low), ascii);
    const __mmask16 four =
        static_cast<__mmask16>(~one & _mm512_cmplt_epu32_mask(_mm512_and_si512(_mm512_srli_epi32(code, 8), low),
                                                             _mm512_set1_epi32(0x40)));
    __m512i length = _mm512_mask_mov_epi32(_mm512_set1_epi32(0x02020202), one, _mm512_set1_epi32(0x01010101));
    length = _mm512_mask_mov_epi32(length, four, _mm512_set1_epi32(0x04040404));
    const __mmask64 keep = _mm512_cmpgt_epu8_mask(length, _mm512_set1_epi32(0x03020100));
    _mm512_storeu_si512(d, _mm512_maskz_compress_epi8(keep, code));
    c += 16;
    d += __builtin_popcountll(keep);
  }
  from = c;
  to = d;
}

bool HasWideVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2");
}

std::atomic<bool> wide{HasWideVectors()};

#else

std::atomic<bool> wide{false};

#endif

}  // namespace

void DecodeCommon(const unsigned char* p, std::size_t n, std::size_t& i, char32_t*& d) {
#if defined(ZK_WIDE_VECTORS)
  if (wide.load(std::memory_order_relaxed)) return DecodeWide(p, n, i, d);
#endif
  DecodePortable(p, n, i, d);
}

void EncodeCommon(const char32_t*& c, const char32_t* end, char*& d) {
#if defined(ZK_WIDE_VECTORS)
  if (wide.load(std::memory_order_relaxed)) return EncodeWide(c, end, d);
#endif
  EncodePortable(c, end, d);
}

bool UseWideVectors(bool allow) {
#if defined(ZK_WIDE_VECTORS)
  wide.store(allow && HasWideVectors());
#else
  (void)allow;
#endif
  return wide.load();
}

}  // namespace zk::gb18030
