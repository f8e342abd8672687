// The output template over arbitrary templates and cells, and over templates built from
// known tokens, whose result is known.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/OutputTemplate.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::size_t kMaxTemplate = 256;
constexpr std::size_t kMaxCell = 8;

std::string WithoutHashes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '#'), s.end());
  return s;
}

// Cell texts are searched by the later, lower references too, and a digit after a token
// makes another one: cells without either give every token a known result.
std::string InertCell(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '#' || (c >= '0' && c <= '9'); }), s.end());
  return s;
}

std::string RenderThroughCallback(const std::string& outputTemplate, const std::vector<std::string>& cells) {
  std::string out = "prefix", scratch = "stale";
  zk::RenderTemplateTo(outputTemplate, static_cast<int>(cells.size()),
                       [&cells](int c) { return std::string_view(cells[c]); }, out, scratch);
  ZK_FUZZ_CHECK(out.starts_with("prefix"));
  return out.substr(6);
}

// Taken apart once and used for two rows in a row.
std::string RenderByRows(const std::string& outputTemplate, const std::vector<std::string>& cells) {
  zk::RowTemplate rows(outputTemplate, static_cast<int>(cells.size()));
  std::string first = "prefix", second;
  const auto cell = [&cells](int c, std::string& out) { out += cells[c]; };
  rows.AppendRow(cell, first);
  rows.AppendRow(cell, second);
  ZK_FUZZ_CHECK(first.starts_with("prefix") && first.substr(6) == second);
  return second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zk::fuzz::InputReader in(data, size);
  const std::uint8_t mode = in.Byte();
  const bool built = mode & 1;
  const int columns = (mode >> 1) % 15 + (built ? 1 : 0);

  std::vector<std::string> cells;
  for (int c = 0; c < columns; ++c) cells.push_back(built ? InertCell(in.Text(kMaxCell)) : in.Text(kMaxCell));

  if (!built) {
    const std::string outputTemplate = in.Rest(kMaxTemplate);
    const std::string rendered = zk::RenderTemplate(outputTemplate, cells);
    ZK_FUZZ_CHECK(RenderThroughCallback(outputTemplate, cells) == rendered);
    ZK_FUZZ_CHECK(RenderByRows(outputTemplate, cells) == rendered);
    if (outputTemplate.find('#') == std::string::npos) ZK_FUZZ_CHECK(rendered == outputTemplate);
    return 0;
  }

  // Literal pieces without "#" between tokens "##", "#-1", "#0" .. "#n" that all name a
  // column: every token must become its cell, whatever literal text surrounds it.
  std::string outputTemplate, expected;
  bool afterToken = false;
  while (!in.AtEnd() && outputTemplate.size() < kMaxTemplate) {
    const std::uint8_t b = in.Byte();
    if (b & 1) {
      const int pick = (b >> 1) % (columns + 1);
      if (pick == columns) {
        outputTemplate += (b & 0x80) ? "##" : "#-1";
        expected += cells[0];
      } else {
        outputTemplate += '#';
        outputTemplate += std::to_string(pick - 1);
        expected += cells[pick];
      }
      afterToken = true;
    } else {
      std::string literal = WithoutHashes(in.Text(kMaxCell));
      // A digit right after a token would make it another token.
      if (afterToken) literal.erase(0, literal.find_first_not_of("0123456789"));
      if (literal.empty()) continue;
      outputTemplate += literal;
      expected += literal;
      afterToken = false;
    }
  }
  const std::string rendered = zk::RenderTemplate(outputTemplate, cells);
  ZK_FUZZ_CHECK(rendered == expected);
  ZK_FUZZ_CHECK(RenderThroughCallback(outputTemplate, cells) == rendered);
  ZK_FUZZ_CHECK(RenderByRows(outputTemplate, cells) == rendered);
  return 0;
}
