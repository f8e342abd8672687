// Where each line of a text begins and ends, in characters: the window's marks turn
// the matches' character offsets into places in the box with it, and the text itself
// need not be held in the engine's form for that.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zk {

struct RunControl;

struct LineIndex {
  // A break is CR LF, a lone CR or a lone LF, as the text box shows them.
  std::vector<std::uint32_t> starts;  // character offset of each line's first character
  std::vector<std::uint32_t> ends;    // and of its break (or of the text's end)
};

// Empty (no lines) when the text has 2^32 characters or more, or when control stops.
LineIndex IndexLines(std::string_view programText, const RunControl* control = nullptr);

}  // namespace zk
