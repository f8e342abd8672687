/*
 * Turns a replacement text into a list of parts and supplies the case change and the whole-text
 * test used by AppendReplacement in the header. ParseReplacement decodes the text to characters
 * and collects plain characters until it recognises a "$" form. At that point it flushes them as
 * one literal part. Every part records the range of replacement characters it came from.
 * AppendInCase decodes a group's program text, changes its case and encodes it again.
 */
#include "core/Replacement.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "core/ExpressionRewriter.h"
#include "core/ProgramText.h"

namespace zk {

std::vector<ReplacementPart> ParseReplacement(const std::string& replacement, int captureCount,
                                              const std::map<std::u32string, std::vector<int>>& groupsByName) {
  const std::u32string r = DecodeProgramText(replacement);
  std::vector<ReplacementPart> parts;
  std::u32string literal;
  std::size_t at = 0, literalBegin = 0;  // where the piece being read and the literal so far begin
  // A literal ends at `at`, which is the start of the piece that ends it, or n after the loop.
  auto flush = [&] {
    if (!literal.empty()) {
      parts.push_back({ReplacementPart::kLiteral, EncodeProgramText(literal), {}});
      parts.back().begin = static_cast<std::uint32_t>(literalBegin);
      parts.back().end = static_cast<std::uint32_t>(at);
    }
    literal.clear();
  };
  // Flushing first keeps the pending literal in front of the new part; the part's end is set once
  // the loop step knows how far it read.
  auto add = [&](ReplacementPart::Kind kind, std::vector<int> groups = {}) {
    flush();
    parts.push_back({kind, {}, std::move(groups)});
    parts.back().begin = static_cast<std::uint32_t>(at);
  };
  const std::size_t n = r.size();
  std::size_t i = 0;
  while (i < n) {
    at = i;
    // The start is taken only when the literal is empty, so a run of plain characters and "$$"
    // becomes one literal part that begins at its first character.
    if (literal.empty()) literalBegin = i;
    const std::size_t partsBefore = parts.size();
    // A "$" that is the last character stays literal.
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
      // For example, "$12" with five groups: k=2 gives 12, which is above 5; k=1 gives 1, so group
      // 1 is used, i moves past "$1", and "2" is read next as a literal. "$0" always names the
      // whole match.
      for (std::size_t k = digits; k >= 1 && group < 0; --k) {
        int value = 0;
        for (std::size_t q = 0; q < k; ++q) value = value * 10 + static_cast<int>(r[i + 1 + q] - U'0');
        if (value <= captureCount) {
          group = value;
          digits = k;
        }
      }
      // No prefix names a group, so only the "$" is consumed and the digits follow as literal
      // text.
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
      // A colon cannot stand in a group name, so "${1:upper}" meant nothing before it meant this.
      ReplacementPart::Case letterCase = ReplacementPart::kAsIs;
      if (const std::size_t colon = name.find(U':'); colon != std::u32string::npos) {
        const std::u32string modifier = name.substr(colon + 1);
        letterCase = modifier == U"upper"        ? ReplacementPart::kUpper
                     : modifier == U"lower"      ? ReplacementPart::kLower
                     : modifier == U"capitalize" ? ReplacementPart::kCapitalize
                                                 : ReplacementPart::kAsIs;
        name = letterCase == ReplacementPart::kAsIs ? U"" : name.substr(0, colon);  // unknown: literal
      }
      bool done = false;
      // At most nine digits keeps stol within range. "${01}" names group 1, and a number above
      // captureCount makes the "$" literal.
      if (!name.empty() && name.size() <= 9 && std::all_of(name.begin(), name.end(), IsDigit)) {
        const long value = std::stol(std::string(name.begin(), name.end()));
        if (value <= captureCount) add(ReplacementPart::kGroup, {static_cast<int>(value)}), done = true;
      } else if (auto it = groupsByName.find(name); it != groupsByName.end()) {
        add(ReplacementPart::kNamed, it->second), done = true;
      }
      // The modifier is stored only when a part was actually added; otherwise the whole "${...}"
      // is read as text.
      if (done) parts.back().letterCase = letterCase;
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
    // This is set only when the step added a part; "$$" and a literal "$" get their end when the
    // literal is flushed.
    if (parts.size() > partsBefore) parts.back().end = static_cast<std::uint32_t>(i);
  }
  at = n;
  flush();
  return parts;
}

namespace {

// Unicode's simple case mappings come with the C.UTF-8 locale, whatever the user's locale says.
locale_t CaseLocale() {
  // The locale is opened once. If C.UTF-8 cannot be opened this is null, and Upper and Lower fall
  // back to ASCII letters only.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Upper(char32_t c) {
  if (locale_t l = CaseLocale()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
  return c >= U'a' && c <= U'z' ? c - 32 : c;
}

char32_t Lower(char32_t c) {
  if (locale_t l = CaseLocale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
  return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

}  // namespace

void AppendInCase(std::string_view programText, ReplacementPart::Case letterCase, std::string& out) {
  std::u32string text = DecodeProgramText(programText);
  switch (letterCase) {
    case ReplacementPart::kUpper:
      for (char32_t& c : text) c = Upper(c);
      break;
    case ReplacementPart::kLower:
      for (char32_t& c : text) c = Lower(c);
      break;
    case ReplacementPart::kCapitalize:
      // The first character that changes under either mapping is the first cased letter. For
      // example, "1abc" gives "1Abc", while in "ABC" the "A" is chosen, stays as it is, and ends
      // the loop.
      for (char32_t& c : text)
        if (Upper(c) != c || Lower(c) != c) {
          c = Upper(c);
          break;
        }
      break;
    case ReplacementPart::kAsIs: break;
  }
  EncodeProgramText(text, out);
}

// A true result means the caller must give the appender the whole text, not just the match.
bool NeedsWholeText(const std::vector<ReplacementPart>& parts) {
  return std::any_of(parts.begin(), parts.end(), [](const ReplacementPart& p) {
    return p.kind == ReplacementPart::kBefore || p.kind == ReplacementPart::kAfter || p.kind == ReplacementPart::kInput;
  });
}

}  // namespace zk
