#include "core/Replacement.h"

#include <algorithm>

#include "core/ExpressionRewriter.h"
#include "core/ProgramText.h"

namespace zk {

std::vector<ReplacementPart> ParseReplacement(const std::string& replacement, int captureCount,
                                              const std::map<std::u32string, std::vector<int>>& groupsByName) {
  const std::u32string r = DecodeProgramText(replacement);
  std::vector<ReplacementPart> parts;
  std::u32string literal;
  auto flush = [&] {
    if (!literal.empty()) parts.push_back({ReplacementPart::kLiteral, EncodeProgramText(literal), {}});
    literal.clear();
  };
  auto add = [&](ReplacementPart::Kind kind, std::vector<int> groups = {}) {
    flush();
    parts.push_back({kind, {}, std::move(groups)});
  };
  const std::size_t n = r.size();
  std::size_t i = 0;
  while (i < n) {
    if (r[i] != U'$' || i + 1 >= n) {
      literal.push_back(r[i++]);
      continue;
    }
    const char32_t d = r[i + 1];
    if (d == U'$') {
      literal.push_back(U'$');
      i += 2;
    } else if (d == U'&') {
      add(ReplacementPart::kGroup, {0}), i += 2;
    } else if (d == U'`') {
      add(ReplacementPart::kBefore), i += 2;
    } else if (d == U'\'') {
      add(ReplacementPart::kAfter), i += 2;
    } else if (d == U'+') {
      add(ReplacementPart::kLastGroup), i += 2;
    } else if (d == U'_') {
      add(ReplacementPart::kInput), i += 2;
    } else if (IsDigit(d)) {
      // "$12" with fewer than twelve groups: the longest leading number (of up to three
      // digits) that names an existing group wins, so "$12" is group 1 then "2", which
      // keeps "$1" usable right before a digit. With no such group the "$" is literal.
      std::size_t digits = 0;
      while (digits < 3 && i + 1 + digits < n && IsDigit(r[i + 1 + digits])) ++digits;
      int group = -1;
      for (std::size_t k = digits; k >= 1 && group < 0; --k) {
        int value = 0;
        for (std::size_t q = 0; q < k; ++q) value = value * 10 + static_cast<int>(r[i + 1 + q] - U'0');
        if (value <= captureCount) {
          group = value;
          digits = k;
        }
      }
      if (group < 0) {
        literal.push_back(U'$');
        ++i;
      } else {
        add(ReplacementPart::kGroup, {group});
        i += 1 + digits;
      }
    } else if (d == U'{') {
      const std::size_t close = r.find(U'}', i + 2);
      std::u32string name = close == std::u32string::npos ? U"" : r.substr(i + 2, close - i - 2);
      bool done = false;
      if (!name.empty() && name.size() <= 9 && std::all_of(name.begin(), name.end(), IsDigit)) {
        const long value = std::stol(std::string(name.begin(), name.end()));
        if (value <= captureCount) add(ReplacementPart::kGroup, {static_cast<int>(value)}), done = true;
      } else if (auto it = groupsByName.find(name); it != groupsByName.end()) {
        add(ReplacementPart::kNamed, it->second), done = true;
      }
      if (done) {
        i = close + 1;
      } else {
        literal.push_back(U'$');
        ++i;
      }
    } else {
      literal.push_back(U'$');
      ++i;
    }
  }
  flush();
  return parts;
}

bool NeedsWholeText(const std::vector<ReplacementPart>& parts) {
  return std::any_of(parts.begin(), parts.end(), [](const ReplacementPart& p) {
    return p.kind == ReplacementPart::kBefore || p.kind == ReplacementPart::kAfter || p.kind == ReplacementPart::kInput;
  });
}

}  // namespace zk
