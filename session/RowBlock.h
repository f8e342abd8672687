// Table rows rendered away from the window, handed to the table in one piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

struct RowBlock {
  std::string text;                     // every cell's bytes, one after the other
  std::vector<std::uint64_t> cellEnd;   // end of each cell in text
  std::vector<std::uint32_t> rowEnd;    // one past each row's last cell in cellEnd

  int rows() const { return static_cast<int>(rowEnd.size()); }
  void closeCell() { cellEnd.push_back(text.size()); }
  void closeRow() { rowEnd.push_back(static_cast<std::uint32_t>(cellEnd.size())); }
};

}  // namespace zk
