#include "session/LineIndex.h"

#include <algorithm>

#include "core/Gb18030.h"
#include "core/RegexEngine.h"
#include "session/RunControl.h"

namespace zk {

LineIndex IndexLines(std::string_view text, const RunControl* control) {
  constexpr std::size_t kSlice = std::size_t{1} << 20;
  LineIndex index;
  index.starts.push_back(0);
  std::uint64_t base = 0;   // characters before the slice
  bool crBefore = false;    // the last slice ended with a CR
  while (!text.empty()) {
    if (control && control->stopped()) return {};
    std::size_t take = std::min(text.size(), kSlice);
    // A slice ends where its characters decode the same whatever follows.
    if (take < text.size()) take = std::max<std::size_t>(gb18030::DecidedPrefix(text.substr(0, take)), 1);
    const std::shared_ptr<SubjectText> slice = SubjectText::FromProgramText(text.substr(0, take));
    text.remove_prefix(take);
    const char32_t* c = slice->data();
    const std::size_t n = slice->size();
    if (base + n >= 0xFFFFFFFFu) return {};
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t at = static_cast<std::uint32_t>(base + i);
      if (c[i] == U'\n') {
        if (crBefore && i == 0) {
          index.starts.back() = at + 1;  // the CR's line break goes on to this LF
        } else {
          index.ends.push_back(at);
          index.starts.push_back(at + 1);
        }
      } else if (c[i] == U'\r') {
        index.ends.push_back(at);
        index.starts.push_back(at + 1);
        if (i + 1 < n && c[i + 1] == U'\n') {
          ++i;
          index.starts.back() = at + 2;
        }
      }
      crBefore = false;
    }
    crBefore = n > 0 && c[n - 1] == U'\r';
    base += n;
  }
  index.ends.push_back(static_cast<std::uint32_t>(base));
  return index;
}

}  // namespace zk
