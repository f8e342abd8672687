// The listings of sections and keys, and TextBetween. Each listing works on the content as
// it was when the listing began, so a handler that writes during the listing cannot move text
// under it.
#include <string_view>
#include <vector>

#include "core/ProgramText.h"
#include "settings/ConfigStore.h"
#include "settings/ConfigStoreText.h"

namespace zk {
using config::kCrLf;
using config::ReplaceAll;

namespace {

// Length in bytes of the GB18030 character at i; a byte that starts no valid sequence counts alone.
size_t CharLength(std::string_view s, size_t i) {
  // Returns 4 for a lead byte 0x81–0xFE, a second byte 0x30–0x39, a third 0x81–0xFE and a fourth
  // 0x30–0x39, and 2 for a second byte in 0x40–0x7E or 0x80–0xFE. Everything else counts as 1,
  // including a lead byte that is the text's last byte. Example: B0 A1 gives 2, and 81 30 81 30
  // gives 4.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= s.size()) return 1;
  unsigned char second = b(i + 1);
  if (second >= 0x30 && second <= 0x39) {
    if (i + 3 < s.size() && b(i + 2) >= 0x81 && b(i + 2) <= 0xFE && b(i + 3) >= 0x30 && b(i + 3) <= 0x39) return 4;
    return 1;
  }
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  return 1;
}

// Only A–Z are folded, so the bytes of multi-byte characters are compared unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Character-aware search ignoring the case of ASCII letters: a delimiter never matches the
// trail byte of a double-byte character. `from` must lie on a character boundary.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  // Steps one character at a time, so a match can only begin on a character boundary.
  for (size_t i = from; i < text.size(); i += CharLength(text, i)) {
    size_t t = i, n = 0;
    while (n < needle.size() && t < text.size()) {
      size_t lt = CharLength(text, t), ln = CharLength(needle, n);
      // Both sides must be characters of the same length. This keeps a one-byte delimiter such as
      // "]" (0x5D, which is also a valid trail byte) from matching the second half of a
      // double-byte character.
      if (lt != ln) break;
      if (lt == 1 ? FoldAscii(text[t]) != FoldAscii(needle[n]) : text.compare(t, lt, needle.substr(n, ln)) != 0) break;
      t += lt;
      n += ln;
    }
    if (n == needle.size()) return i;
  }
  return std::string::npos;
}

bool LastCharIs(std::string_view line, char c) {
  size_t last = std::string::npos;
  // Walks the characters to find where the last one starts, rather than looking at the last byte.
  for (size_t i = 0; i < line.size(); i += CharLength(line, i)) last = i;
  return last != std::string::npos && CharLength(line, last) == 1 && line[last] == c;
}

bool Passes(std::string_view text, const std::string& include, const std::string& exclude) {
  // Plain byte search that respects case; an empty filter lets every text pass.
  if (!include.empty() && text.find(include) == std::string::npos) return false;
  if (!exclude.empty() && text.find(exclude) != std::string::npos) return false;
  return true;
}

// Calls f(line) for every CR LF separated line of text.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  // Empty text still gives one empty line, and text ending in CR LF gives a final empty line. The
  // callback stops the walk by returning false.
  size_t start = 0;
  for (;;) {
    size_t end = text.find(kCrLf, start);
    if (!f(text.substr(start, end == std::string::npos ? std::string::npos : end - start))) return;
    if (end == std::string::npos) return;
    start = end + 2;
  }
}

// Looser than the test ListSections uses: any "]" in the line will do, and it need not be the last
// character.
bool IsBracketLine(std::string_view line) { return !line.empty() && line[0] == '[' && line.find(']') != std::string::npos; }

std::string HeaderName(std::string_view line) { return TextBetween(std::string(line), "[", "]"); }

}  // namespace

int ConfigStore::ListSections(std::vector<std::string>& out, const std::string& include, const std::string& exclude) {
  out.clear();
  // The walk runs over this copy, so handlers run by Pump can change content_ without moving the
  // lines being read.
  const std::string text = content_;
  ForEachLine(text, [&](std::string_view line) {
    Pump();
    if (!line.empty() && line[0] == '[' && LastCharIs(line, ']') && Passes(line, include, exclude)) {
      out.push_back(HeaderName(line));
    }
    return true;
  });
  return static_cast<int>(out.size());
}

int ConfigStore::ListKeys(std::vector<std::string>& out, const std::string& include, const std::string& exclude,
                          const std::string& sectionScope, const std::string& sectionInclude,
                          const std::string& sectionExclude) {
  out.clear();
  const std::string text = content_;
  const bool scoped = !sectionScope.empty();
  bool inScope = false;
  ForEachLine(text, [&](std::string_view line) {
    Pump();
    if (!line.empty() && line[0] == '[' && LastCharIs(line, ']')) {
      if (scoped) {
        // Once a section is in scope, the next header ends the whole listing, so only the first
        // header that passes the section filters is listed. Only sectionScope's being non-empty
        // matters here.
        if (inScope) return false;
        inScope = Passes(line, sectionInclude, sectionExclude);
      }
      return true;
    }
    if (scoped && !inScope) return true;
    // The key is the text before the line's first "=". A line without "=" gives an empty key and
    // is skipped. Lines before any header count when unscoped.
    std::string key = TextBetween(std::string(line), "", "=");
    if (!key.empty() && Passes(key, include, exclude)) out.push_back(key);
    return true;
  });
  return static_cast<int>(out.size());
}

int ConfigStore::ListSectionsWithKey(const std::string& key, std::vector<std::string>& out) {
  out.clear();
  const std::string text = content_;
  // The leading CR LF makes the key start a line, so a key on the very first line of the text is
  // never found.
  const std::string needle = std::string(kCrLf) + key + "=";
  size_t limit = 0;  // a header before the previous occurrence was listed already
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 2)) {
    Pump();
    size_t lineEnd = at;
    for (;;) {
      // Searching back from lineEnd - 2 skips the CR LF that ends the current line and finds the
      // one ending the line above.
      size_t prev = lineEnd >= 2 ? text.rfind(kCrLf, lineEnd - 2) : std::string::npos;
      size_t lineStart = prev == std::string::npos ? 0 : prev + 2;
      // Stops before lines already walked for the previous occurrence. Example: in
      // "[a]\r\nk=1\r\nk=2" the first k lists "a" and sets limit to 5. The walk back from the
      // second k stops at offset 0 < 5, so "a" is not listed twice.
      if (lineStart < limit) break;
      std::string_view line(text.data() + lineStart, lineEnd - lineStart);
      if (IsBracketLine(line)) {
        out.push_back(HeaderName(line));
        break;
      }
      if (lineStart == 0) break;
      lineEnd = lineStart - 2;
    }
    limit = at + 2;
  }
  return static_cast<int>(out.size());
}

int ConfigStore::ListKeysWithValue(const std::string& value, std::vector<std::string>& out,
                                   const std::string& section) {
  out.clear();
  const std::string text = content_;
  bool haveHeader = false;
  std::string header;
  ForEachLine(text, [&](std::string_view line) {
    if (IsBracketLine(line)) {
      haveHeader = true;
      header = HeaderName(line);
      return true;
    }
    // The value is what follows the first "=" of the line.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return true;
    // An empty value matches only lines whose value is empty; any other value matches as a prefix.
    bool match = value.empty() ? eq + 1 == line.size() : line.substr(eq + 1).starts_with(value);
    if (!match) return true;
    Pump();
    // The section name is compared exactly, with case. Entries before the first header count only
    // when no section is given.
    if (section.empty() || (haveHeader && header == section)) out.emplace_back(line.substr(0, eq));
    return true;
  });
  return static_cast<int>(out.size());
}

std::string TextBetween(const std::string& text, const std::string& left, const std::string& right) {
  auto attempt = [&text](std::string l, std::string r, std::string& out) {
    std::string t;
    const std::string* subject = &text;
    const bool atStart = l.empty(), atEnd = r.empty();
    if (atStart || atEnd) {
      // An empty delimiter is replaced by a marker attached to that end of a copy of the text, so
      // the search still finds the start or the end.
      if (atStart) l = PT("#Zelk头#");
      if (atEnd) r = PT("#Zelk尾#");
      t = (atStart ? l : std::string()) + text + (atEnd ? r : std::string());
      subject = &t;
    }
    size_t i = FindNoCase(*subject, l, 0);
    if (i == std::string::npos) return false;
    // The right delimiter is searched only after the left one. Example: "k=v" with left "" and
    // right "=" yields "k".
    i += l.size();
    size_t j = FindNoCase(*subject, r, i);
    if (j == std::string::npos) return false;
    out = subject->substr(i, j - i);
    return true;
  };
  // A doubled single quote in a delimiter stands for a double quote. If that fails, the search is
  // retried with all double quotes removed, so `''a''` is tried as `"a"` and then as `a`.
  std::string l = ReplaceAll(left, "''", "\""), r = ReplaceAll(right, "''", "\""), out;
  if (attempt(l, r, out)) return out;
  auto unquote = [](std::string s) { return ReplaceAll(std::move(s), "\"", ""); };
  if (attempt(unquote(l), unquote(r), out)) return out;
  return {};
}

}  // namespace zk
