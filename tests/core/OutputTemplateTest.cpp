#include "core/OutputTemplate.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(RenderTemplate, SubstitutesReferencesFromTheHighestColumnDown) {
  using Cells = std::vector<std::string>;
  struct Case {
    const char* tmpl;
    Cells cells;
    const char* line;
  } cases[] = {
      {"#0", {"1", "abc"}, "abc"},
      {"##\t#1", {"7", "ab", "a", "b"}, "7\ta"},
      {"#-1|#0|#2", {"3", "xy", "x", "y"}, "3|xy|y"},
      {"[#5]", {"1", "m", "a", "b"}, "[#5]"},                  // above every column: stays
      {"#12", {"1", "m", "s1", "s2", "s3"}, "s12"},            // no column 13: "#1" takes the first two bytes
      {"#12", {"1", "m", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "twelve"}, "twelve"},
      {"#1", {"1", "m", "has #0 inside"}, "has m inside"},    // a cell is itself subject to lower references
      {"", {"1", "m"}, ""},
      {"#1", {"1", "m"}, "#1"},                                // no sub-text column
      {"##", {"12", "m"}, "12"},
      {"###0", {"4", "m"}, "4m"},                              // "##" first, then "#0"
      {"a#0b#0c", {"1", "X"}, "aXbXc"},
      {"###-1#", {"5", "m"}, "55#"},
      {"##", {}, "#-1"},
      {"#01#-12", {"1", "m", "a"}, "m112"},
      {"#1x", {"1", "m", "#"}, "#x"},
      {"#12", {"1", "m", "#", "2"}, "#2"},                     // made after the step of "#2"
      {"#2#1", {"9", "m", "#", "#-"}, "#-#"},
      {"[#0]", {"1", "#-1"}, "[1]"},
      {"#-#0", {"5", "1"}, "5"},                               // "#-" and the cell's "1" make a row number
      {"#1#11", {"1", "m", "one", "2", "3", "4", "5", "6", "7", "8", "9", "ten", "0"}, "ten"},  // "#1" and "0"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderTemplate(c.tmpl, c.cells), c.line) << c.tmpl;
    // Taken apart once, the template gives the same line for every row, after any other.
    RowTemplate rows(c.tmpl, static_cast<int>(c.cells.size()));
    std::string out = "x";
    for (int row = 0; row < 2; ++row)
      rows.AppendRow([&c](int column, std::string& to) { to += c.cells[column]; }, out);
    std::string expected = "x";
    expected.append(c.line).append(c.line);
    EXPECT_EQ(out, expected) << c.tmpl;
  }
}

}  // namespace
}  // namespace zk
