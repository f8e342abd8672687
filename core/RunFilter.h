// The skip to a likely start of a match (see RunFilter::For).
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

// Where a match can begin, for expressions whose matches are unbroken runs of
// characters from a fixed set that hold a required character (an e-mail address
// and its "@"). No match begins in a run without that character, so the engine is
// started at the run of the next one: the engine would have found nothing before.
class RunFilter {
 public:
  // Null unless every construct of the expression is understood here.
  static std::unique_ptr<RunFilter> For(pcre2_code* code, std::u32string_view pattern, std::uint32_t options) {
    std::uint32_t type = 0, unit = 0;
    if (options & PCRE2_EXTENDED) return nullptr;
    if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &type) != 0 || type != 1) return nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &unit);
    // Only a character without case variants, so the engine's own fact holds as it is.
    if (unit >= 0x80 || (unit | 0x20) - U'a' < 26) return nullptr;
    std::u32string set;
    if (!Characters(pattern, set)) return nullptr;
    int error = 0;
    PCRE2_SIZE at = 0;
    pcre2_code* setCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(set.data()), set.size(),
                                        options | PCRE2_ANCHORED, &error, &at, nullptr);
    if (!setCode) return nullptr;
    pcre2_jit_compile(setCode, PCRE2_JIT_COMPLETE);
    auto filter = std::unique_ptr<RunFilter>(new RunFilter(setCode, static_cast<char32_t>(unit)));
    if (!filter->data_ || !filter->InSet(filter->required_)) return nullptr;
    return filter;
  }
  ~RunFilter() {
    pcre2_match_data_free(data_);
    pcre2_code_free(set_);
  }

  // The next required character at or after i; n when there is none.
  std::size_t Find(const char32_t* s, std::size_t n, std::size_t i) const {
#if defined(__SSE2__)
    const __m128i r = _mm_set1_epi32(static_cast<int>(required_));
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), r);
      const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4)), r);
      const __m128i e = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)), r);
      const __m128i f = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12)), r);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(e, f)))) break;
    }
#endif
    for (; i < n; ++i)
      if (s[i] == required_) return i;
    return n;
  }

  // Where the run of the required character at `at` begins, not before `start`.
  std::size_t RunStart(const char32_t* s, std::size_t start, std::size_t at) {
    while (at > start && InSet(s[at - 1])) --at;
    return at;
  }

 private:
  RunFilter(pcre2_code* set, char32_t required)
      : set_(set), data_(pcre2_match_data_create(1, nullptr)), required_(required), known_(0x10000, 0) {}

  // The characters a match may hold, as an expression that matches one of them:
  // false for any construct other than literals, escapes of classes, simple classes,
  // groups, alternatives, repeats and anchors.
  static bool Characters(std::u32string_view p, std::u32string& set) {
    std::u32string atoms;
    auto add = [&](std::u32string_view atom) {
      atoms += atoms.empty() ? U"(?:" : U"|";
      atoms += atom;
    };
    auto isAlnum = [](char32_t c) { return (c >= U'0' && c <= U'9') || (c | 0x20) - U'a' < 26; };
    auto isPunct = [&](char32_t c) { return c > 0x20 && c < 0x7F && !isAlnum(c); };
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
      const char32_t c = p[i];
      if (c == U'(') {
        if (i + 1 < n && (p[i + 1] == U'?' || p[i + 1] == U'*')) {
          if (!(p[i + 1] == U'?' && i + 2 < n && p[i + 2] == U':')) return false;
          i += 3;
        } else {
          ++i;
        }
      } else if (c == U')' || c == U'|' || c == U'^' || c == U'$' || c == U'*' || c == U'+' || c == U'?') {
        ++i;
      } else if (c == U'{') {
        std::size_t j = i + 1;
        while (j < n && ((p[j] >= U'0' && p[j] <= U'9') || p[j] == U',')) ++j;
        if (j == i + 1 || j >= n || p[j] != U'}' || p[i + 1] == U',') return false;
        i = j + 1;
      } else if (c == U'[') {
        std::size_t j = i + 1;
        if (j < n && p[j] == U'^') ++j;
        if (j < n && p[j] == U']') ++j;
        while (j < n && p[j] != U']') {
          if (p[j] == U'[') return false;
          if (p[j] == U'\\') {
            if (j + 1 >= n || !(isPunct(p[j + 1]) || std::u32string_view(U"wdsWDS").find(p[j + 1]) != std::u32string_view::npos))
              return false;
            ++j;
          }
          ++j;
        }
        if (j >= n) return false;
        add(p.substr(i, j + 1 - i));
        i = j + 1;
      } else if (c == U'\\') {
        if (i + 1 >= n) return false;
        const char32_t d = p[i + 1];
        if (std::u32string_view(U"wdsWDS").find(d) != std::u32string_view::npos || isPunct(d)) add(p.substr(i, 2));
        // Not \G: it holds only where the search starts, and the skip moves that start.
        else if (std::u32string_view(U"bBAzZ").find(d) == std::u32string_view::npos) return false;
        i += 2;
      } else if (c == U'.' || c == U'#' || c < 0x20) {
        return false;
      } else {
        add(p.substr(i, 1));
        ++i;
      }
    }
    if (atoms.empty()) return false;
    set = atoms + U")";
    return true;
  }

  bool Test(char32_t c) {
    return pcre2_match(set_, reinterpret_cast<PCRE2_SPTR>(&c), 1, 0, PCRE2_NO_UTF_CHECK, data_, nullptr) >= 0 &&
           pcre2_get_ovector_pointer(data_)[1] == 1;
  }
  bool InSet(char32_t c) {
    if (c >= 0x10000) return Test(c);
    std::uint8_t& k = known_[c];
    if (!k) k = Test(c) ? 1 : 2;
    return k == 1;
  }

  pcre2_code* set_;
  pcre2_match_data* data_;
  char32_t required_;
  std::vector<std::uint8_t> known_;  // of the BMP: 0 not yet asked, 1 in the set, 2 not
};


}  // namespace zk
