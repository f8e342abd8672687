#include "core/LineBreaks.h"

#include <cstring>

namespace zk {

// One pass gives the same text as replacing CR LF, then CR, then LF by a marker
// and the markers by CR LF: the marker has no prefix that is also its suffix, so
// no replacement can create or hide another.
std::string CorrectLineBreaks(const std::string& text) {
  static constexpr char kMarker[] = "[#rn#]";
  const std::size_t markerLength = std::strlen(kMarker);
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '[' && text.compare(i, markerLength, kMarker) == 0) {
      out += "\r\n";
      i += markerLength;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace zk
