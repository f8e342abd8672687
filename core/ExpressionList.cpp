#include "core/ExpressionList.h"

#include <cstring>

namespace zk {
namespace {

// Length of the character at text[i]: a byte of 0x80 or above leads a double-byte
// character, so a separator is only seen at a character boundary.
std::size_t CharLength(const std::string& text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::vector<std::string> SplitExpressions(const std::string& boxText) {
  std::vector<std::string> list;
  const std::size_t sepLength = std::strlen(kExpressionSeparator);
  std::size_t entryStart = 0;
  std::size_t i = 0;
  while (i < boxText.size()) {
    if (boxText.compare(i, sepLength, kExpressionSeparator) == 0) {
      list.push_back(boxText.substr(entryStart, i - entryStart));
      i += sepLength;
      entryStart = i;
    } else {
      i += CharLength(boxText, i);
    }
  }
  if (entryStart < boxText.size()) list.push_back(boxText.substr(entryStart));
  return list;
}

void TrimTrailingBars(std::string& expression) {
  // Walk by characters: a bar byte that is the second byte of a Chinese character
  // belongs to that character and must not be cut off.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < expression.size();) {
    const std::size_t len = CharLength(expression, i);
    i += len;
    if (len != 1 || expression[i - 1] != '|') keep = i;
  }
  expression.resize(keep);
}

std::vector<std::string> PairReplacements(const std::string& replacementBoxText, std::size_t expressionCount) {
  std::vector<std::string> list = SplitExpressions(replacementBoxText);
  list.resize(expressionCount);
  return list;
}

}  // namespace zk
