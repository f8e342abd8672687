// A replacement text, parsed once per replacement and applied to every match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// One piece of a replacement text.
struct ReplacementPart {
  enum Kind { kLiteral, kGroup, kNamed, kBefore, kAfter, kLastGroup, kInput } kind;
  std::string literal;      // program text, for kLiteral
  std::vector<int> groups;  // kGroup: one number; kNamed: every group of that name
  // "${1:upper}", "${name:lower}", "${1:capitalize}": the group's text in another case.
  enum Case { kAsIs, kUpper, kLower, kCapitalize } letterCase = kAsIs;
  std::uint32_t begin = 0, end = 0;  // the characters of the replacement text it was read from
};

// Program text in another case, by Unicode's simple mappings whatever the locale:
// kCapitalize raises the first cased letter and leaves the rest. Bytes that are no
// character and characters without case stay as they are.
void AppendInCase(std::string_view programText, ReplacementPart::Case letterCase, std::string& out);

std::vector<ReplacementPart> ParseReplacement(const std::string& replacement, int captureCount,
                                              const std::map<std::u32string, std::vector<int>>& groupsByName);

// Whether a part needs text outside the match ($`, $', $_).
bool NeedsWholeText(const std::vector<ReplacementPart>& parts);

// Appends the replacement of one match. ov: the match's offset pairs (unset: ~0) in
// the text that text(from, to, out) appends from; size: that text's length.
template <class Offset, class AppendText>
void AppendReplacement(const std::vector<ReplacementPart>& parts, const Offset* ov, int captureCount,
                       std::size_t size, AppendText&& text, std::string& out) {
  constexpr Offset kUnset = static_cast<Offset>(~Offset{0});
  std::string cased;
  const ReplacementPart* part = nullptr;
  auto group = [&](int g) {
    if (ov[2 * g] == kUnset || ov[2 * g + 1] <= ov[2 * g]) return;
    if (part->letterCase == ReplacementPart::kAsIs) {
      text(ov[2 * g], ov[2 * g + 1], out);
      return;
    }
    cased.clear();
    text(ov[2 * g], ov[2 * g + 1], cased);
    AppendInCase(cased, part->letterCase, out);
  };
  for (const ReplacementPart& p : parts) {
    part = &p;
    switch (p.kind) {
      case ReplacementPart::kLiteral: out += p.literal; break;
      case ReplacementPart::kGroup: group(p.groups[0]); break;
      case ReplacementPart::kNamed:
        for (int g : p.groups)
          if (ov[2 * g] != kUnset) {
            group(g);
            break;
          }
        break;
      case ReplacementPart::kBefore: text(0, ov[0], out); break;
      case ReplacementPart::kAfter: text(ov[1], size, out); break;
      case ReplacementPart::kLastGroup:
        for (int g = captureCount; g >= 1; --g)
          if (ov[2 * g] != kUnset) {
            group(g);
            break;
          }
        break;
      case ReplacementPart::kInput: text(0, size, out); break;
    }
  }
}

}  // namespace zk
