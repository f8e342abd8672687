// An expression box holds one or more expressions joined by the marker "<#zk#>".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zk {

inline constexpr char kExpressionSeparator[] = "<#zk#>";

// Entries may be empty (they keep their position); a trailing separator adds no empty entry.
std::vector<std::string> SplitExpressions(const std::string& boxText);

// Drops trailing "|" characters (a byte that ends a double-byte character is kept).
void TrimTrailingBars(std::string& expression);

// The replacement box split like an expression box, cut or padded with empty texts to expressionCount.
std::vector<std::string> PairReplacements(const std::string& replacementBoxText, std::size_t expressionCount);

}  // namespace zk
