#include "core/LineBreaks.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

namespace {

constexpr char kMarker[] = "[#rn#]";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;

// The first CR, LF or "[" at or after i, or n.
std::size_t NextSpecial(const char* p, std::size_t n, std::size_t i) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), open = _mm_set1_epi8('[');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, open))));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n' || p[i] == '[') return i;
  return n;
}

// The length of the line break or marker at i that becomes CR LF (0: none there),
// and whether it is already CR LF.
std::size_t BreakAt(const std::string& text, std::size_t i, bool& already) {
  const char c = text[i];
  already = false;
  if (c == '\r') {
    already = i + 1 < text.size() && text[i + 1] == '\n';
    return already ? 2 : 1;
  }
  if (c == '\n') return 1;
  return text.compare(i, kMarkerLength, kMarker) == 0 ? kMarkerLength : 0;
}

}  // namespace

// One pass gives the same text as replacing CR LF, then CR, then LF by a marker
// and the markers by CR LF: the marker has no prefix that is also its suffix, so
// no replacement can create or hide another.
std::string CorrectLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t at = NextSpecial(text.data(), n, i);
    out.append(text, i, at - i);
    if (at == n) break;
    bool already;
    const std::size_t length = BreakAt(text, at, already);
    if (length == 0) {
      out.push_back('[');
      i = at + 1;
    } else {
      out += "\r\n";
      i = at + length;
    }
  }
  return out;
}

bool LineBreaksAreCorrect(const std::string& text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; (i = NextSpecial(text.data(), n, i)) < n;) {
    bool already;
    const std::size_t length = BreakAt(text, i, already);
    if (length != 0 && !already) return false;
    i += length ? length : 1;
  }
  return true;
}

}  // namespace zk
