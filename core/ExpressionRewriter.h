// The expression as the user writes it, turned into the text PCRE2 is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The expression as PCRE2 is given it, with the offset in the user's expression of
// each of its characters and of its end, so that PCRE2's error offsets can be told
// in the user's terms.
struct Translation {
  std::u32string pattern;
  std::vector<std::uint32_t> origin;
  int error = 0;  // a malformed \x{...}: PCRE2's error code for it, at errorAt
  std::size_t errorAt = 0;
  std::vector<std::u32string> names;  // of the groups the expression declares
};

Translation TranslateExpression(std::u32string_view e, bool extended);

inline bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace zk
