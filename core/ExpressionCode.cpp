/*
 * Turns a typed expression into code for another language: ExpressionAsCode decodes the program
 * text, has TranslateExpression rewrite it into the engine's form, then Dialect re-spells that
 * form for the target language while recording in a Constructs which risky constructs it met.
 * Notes turns those records and the options into warning lines, Flags spells the ticked options,
 * and Quoted wraps the pattern in a string literal; JavaScript gets a regex literal instead.
 * Dialect must run before Notes, because Notes reads only what Dialect filled in.
 */
#include "core/ExpressionCode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/ExpressionRewriter.h"
#include "core/ProgramText.h"

namespace zk {

namespace {

using L = CodeLanguage;

// What the engine's form of an expression uses that other engines may read otherwise.
struct Constructs {
  bool unicodeClasses = false;  // \d \w \s \b, Unicode here
  bool pcreEscapes = false;     // \h \H \R \X \K \v \V
  bool conditions = false;      // (?(
  bool possessive = false;      // *+ ++ ?+ }+ and (?>
  bool recursion = false;       // (?R) (?1) (?&name)
  bool lookBehind = false;
  bool namedGroups = false;
  bool bytes = false;           // bytes that are no character
  bool dollar = false;
  bool wideNames = false;  // group names beyond ASCII
};

// Uppercase hex, zero-padded to at least `digits` and never cut: Hex(0x41, 4) gives "0041",
// Hex(0x1F600, 1) gives "1F600".
std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// A code point written "\u{h..}" by the engine's form, in the language's own spelling.
std::string CodePointEscape(char32_t c, L language) {
  switch (language) {
    case L::kJavaScript: return "\\u{" + Hex(c, 1) + "}";
    case L::kCpp:
    case L::kJava: return "\\x{" + Hex(c, 1) + "}";
    case L::kPython: return c > 0xFFFF ? "\\U" + Hex(c, 8) : "\\u" + Hex(c, 4);
    case L::kCSharp:
      if (c <= 0xFFFF) return "\\u" + Hex(c, 4);
      return "\\u" + Hex(0xD800 + ((c - 0x10000) >> 10), 4) + "\\u" + Hex(0xDC00 + ((c - 0x10000) & 0x3FF), 4);
  }
  return {};
}

// The engine's form in the language's regex dialect (UTF-8), and what it uses. Follows
// escapes and classes so that nothing inside them is taken for syntax.
std::string Dialect(std::u32string_view p, L language, Constructs& uses) {
  std::string out;
  bool inClass = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    // A character that IsByteEscape marks stands for a byte whose value is its offset from
    // kEscapeBase; it is written as two hex digits.
    if (IsByteEscape(c)) {
      uses.bytes = true;
      out += "\\x" + Hex(c - kEscapeBase, 2);
      continue;
    }
    if (c == U'\\' && i + 1 < p.size()) {
      const char32_t d = p[++i];
      if (d == U'u' && i + 1 < p.size() && p[i + 1] == U'{') {
        std::size_t close = p.find(U'}', i);
        if (close != std::u32string_view::npos) {
          char32_t value = 0;
          for (std::size_t k = i + 2; k < close; ++k)
            value = value * 16 + static_cast<char32_t>(p[k] <= U'9' ? p[k] - U'0' : (p[k] | 0x20) - U'a' + 10);
          out += CodePointEscape(value, language);
          i = close;
          continue;
        }
      }
      if (d == U'u' && language == L::kCpp && i + 4 < p.size() &&
          std::all_of(p.begin() + i + 1, p.begin() + i + 5, [](char32_t h) { return h < 0x80 && std::isxdigit(static_cast<int>(h)); })) {
        out += "\\x{";
        for (std::size_t k = i + 1; k < i + 5; ++k) out += static_cast<char>(p[k]);
        out += '}';
        i += 4;
        continue;
      }
      // These checks also count escapes inside classes, so "[\d]" raises the same note as "\d".
      if (std::u32string_view(U"dDwWsSbB").find(d) != std::u32string_view::npos) uses.unicodeClasses = true;
      if (std::u32string_view(U"hHRXKvV").find(d) != std::u32string_view::npos) uses.pcreEscapes = true;
      // Python spells a named back-reference "(?P=name)"; inside a class "\k" is no reference, so
      // it is copied.
      if (d == U'k' && language == L::kPython && !inClass && i + 1 < p.size() && p[i + 1] == U'<') {
        const std::size_t close = p.find(U'>', i);
        if (close != std::u32string_view::npos) {
          std::string name;
          for (char32_t n : p.substr(i + 2, close - i - 2)) AppendUtf8(n, name);
          out += "(?P=" + name + ")";
          i = close;
          continue;
        }
      }
      // Every other escape is copied as the backslash and its character, so an escaped "[", "(" or
      // "$" never opens a class or group or sets a flag here.
      out += '\\';
      AppendUtf8(d, out);
      continue;
    }
    // Inside a class, only an unescaped "]" ends it; nothing else is inspected.
    if (inClass) {
      if (c == U']') inClass = false;
    } else if (c == U'[') {
      inClass = true;
      out += '[';
      // "[^]a]" stays one class: the "]" right after "[" or "[^" is copied at once so it cannot
      // end the class.
      if (i + 1 < p.size() && p[i + 1] == U'^') out += '^', ++i;
      if (i + 1 < p.size() && p[i + 1] == U']') out += ']', ++i;  // a "]" first in a class is a character
      continue;
    } else if (c == U'$') {
      uses.dollar = true;
    } else if (c == U'(' && i + 1 < p.size() && p[i + 1] == U'?') {
      const std::u32string_view rest = p.substr(i + 2);
      const bool behind = rest.starts_with(U"<=") || rest.starts_with(U"<!");
      if (rest.starts_with(U"(")) uses.conditions = true;
      if (rest.starts_with(U">")) uses.possessive = true;
      if (behind) uses.lookBehind = true;
      // Matches "(?R", "(?&name", "(?P>name", "(?1" and the relative "(?+1" and "(?-1".
      if (rest.starts_with(U"R") || rest.starts_with(U"&") || rest.starts_with(U"P>") ||
          (!rest.empty() && IsDigit(rest[0])) ||
          (rest.size() > 1 && (rest[0] == U'+' || rest[0] == U'-') && IsDigit(rest[1])))
        uses.recursion = true;
      // Look-behind "(?<=" and "(?<!" also start with "<", so they are excluded before names are
      // looked for.
      if (!behind && (rest.starts_with(U"<") || rest.starts_with(U"P<") || rest.starts_with(U"'"))) {
        uses.namedGroups = true;
        // For "(?P<" this scan starts on the "<", which is ASCII, so only the name's own
        // characters can set wideNames.
        for (std::size_t k = i + 3; k < p.size() && p[k] != U'>' && p[k] != U'\''; ++k)
          if (p[k] >= 0x80) uses.wideNames = true;
        // Python needs "(?P<name>": "(?P" is written and "?" skipped, so the next round copies the
        // "<" and the name unchanged.
        if (language == L::kPython && rest.starts_with(U"<")) {
          out += "(?P";
          ++i;
          continue;
        }
      }
    } else if (c == U'+' && i > 0 && std::u32string_view(U"*+?}").find(p[i - 1]) != std::u32string_view::npos &&
               (i < 2 || p[i - 2] != U'\\')) {
      uses.possessive = true;
    }
    // The pattern goes between slashes in a JavaScript literal, so a bare "/" would end it early.
    if (language == L::kJavaScript && c == U'/') {
      out += "\\/";
      continue;
    }
    AppendUtf8(c, out);
  }
  return out;
}

// A string literal of the language holding `text` exactly.
std::string Quoted(std::string_view text, L language) {
  const bool lineBreaks = text.find_first_of("\r\n") != std::string_view::npos;
  auto ends_in_odd_backslashes = [&] {
    std::size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
  };
  // A raw string keeps backslashes as they are; the delimiter grows by "_" until ")" + delimiter +
  // quote no longer occurs in the text, so text holding ")zk\"" gets delimiter "zk_".
  if (language == L::kCpp && !lineBreaks) {  // a copied line break may come back as another one
    std::string delimiter = "zk";
    while (text.find(")" + delimiter + "\"") != std::string_view::npos) delimiter += "_";
    return "R\"" + delimiter + "(" + std::string(text) + ")" + delimiter + "\"";
  }
  // A Python raw string cannot end in an odd number of backslashes, since the last would escape
  // the closing quote; the quote kind the text lacks is chosen, and text holding both falls
  // through to the escaped form.
  if (language == L::kPython && !lineBreaks && !ends_in_odd_backslashes()) {
    if (text.find('"') == std::string_view::npos) return "r\"" + std::string(text) + "\"";
    if (text.find('\'') == std::string_view::npos) return "r'" + std::string(text) + "'";
  }
  // In a C# verbatim string only the quote needs doubling.
  if (language == L::kCSharp && !lineBreaks) {
    std::string out = "@\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += (language == L::kPython ? "\\x" + Hex(c, 2) : "\\u" + Hex(c, 4));
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Flags(const MatchOptions& o, L language) {
  struct Names {
    const char *ignoreCase, *multiLine, *singleLine, *extended, *always, *join, *none;
  };
  // Rows are indexed by CodeLanguage's value, so they must stay in the order kCpp, kPython,
  // kJavaScript, kJava, kCSharp.
  static constexpr Names kNames[] = {
      {"PCRE2_CASELESS", "PCRE2_MULTILINE", "PCRE2_DOTALL", "PCRE2_EXTENDED", "PCRE2_UTF | PCRE2_UCP",
       " | ", "0"},
      {"re.IGNORECASE", "re.MULTILINE", "re.DOTALL", "re.VERBOSE", "", " | ", "0"},
      {"i", "m", "s", "", "u", "", ""},
      {"Pattern.CASE_INSENSITIVE", "Pattern.MULTILINE", "Pattern.DOTALL", "Pattern.COMMENTS",
       "Pattern.UNICODE_CHARACTER_CLASS | Pattern.UNICODE_CASE", " | ", "0"},
      {"RegexOptions.IgnoreCase", "RegexOptions.Multiline", "RegexOptions.Singleline",
       "RegexOptions.IgnorePatternWhitespace", "", " | ", "RegexOptions.None"},
  };
  const Names& n = kNames[static_cast<int>(language)];
  std::vector<std::string> parts;
  // JavaScript's row joins letters with nothing: caseless and multi-line give "uim", which becomes
  // "/guim" below; its empty extended name keeps that option out.
  if (*n.always) parts.push_back(n.always);
  if (o.ignoreCase) parts.push_back(n.ignoreCase);
  if (o.multiLine) parts.push_back(n.multiLine);
  if (o.singleLine) parts.push_back(n.singleLine);
  if (o.extended && *n.extended) parts.push_back(n.extended);
  // With no option set the language's own "none" is used: "0" in three languages, empty for
  // JavaScript, RegexOptions.None for C#.
  if (parts.empty()) return n.none;
  std::string out = parts[0];
  for (std::size_t k = 1; k < parts.size(); ++k) out += n.join + parts[k];
  return out;
}

std::vector<std::string> Notes(const Constructs& u, const MatchOptions& o, L language) {
  std::vector<std::string> notes;
  const bool js = language == L::kJavaScript, py = language == L::kPython, java = language == L::kJava,
             cs = language == L::kCSharp, cpp = language == L::kCpp;
  if (u.unicodeClasses && js) notes.push_back("\\d \\w \\s \\b 在这里匹配任何文字的数字、字母和空白，JavaScript 只认 ASCII");
  if (u.unicodeClasses && cpp) notes.push_back("std::regex 的 \\d \\w \\b 只认 ASCII（随 locale），PCRE2 加了 PCRE2_UCP 才与这里相同");
  if (u.pcreEscapes && !cpp && !java) notes.push_back("\\h \\R \\X \\K \\v 等是 PCRE2 的写法，这种语言不认或含义不同");
  if (u.pcreEscapes && java) notes.push_back("\\K 是 PCRE2 的写法，Java 不认");
  if (u.conditions && (js || java)) notes.push_back("条件 (?(...)...) 这种语言不支持");
  if (u.conditions && py) notes.push_back("条件 (?(...)...) Python 只认组号或组名作条件");
  if (u.possessive && js) notes.push_back("占有量词（*+ ++）和固化分组 (?>...) JavaScript 不支持");
  if (u.possessive && py) notes.push_back("占有量词和固化分组要 Python 3.11 以上");
  if (u.possessive && cs) notes.push_back("占有量词（*+ ++）C# 不支持，固化分组 (?>...) 可以");
  if (u.recursion && !cpp) notes.push_back("递归 (?R) (?1) 只有 PCRE2 支持");
  if (u.lookBehind && cpp) notes.push_back("std::regex 不支持逆序环视 (?<= (?<!");
  if (u.wideNames && java) notes.push_back("Java 的组名只能用 ASCII 字母和数字");
  if (u.namedGroups && cpp) notes.push_back("std::regex 不支持命名分组");
  // Bytes that are no character are noted for every language, whatever its engine.
  if (u.bytes) notes.push_back("表达式里有不成字符的字节，写成了 \\xHH，别的引擎把它当作字符 U+00HH");
  if (o.extended && js) notes.push_back("JavaScript 没有扩展模式：空格和 # 都按字面匹配");
  if (cs && u.dollar) notes.push_back("C# 的 $ 在行尾的 \\r\\n 之前不匹配 \\r，与这里不同");
  return notes;
}

}  // namespace

std::string ExpressionAsCode(const std::string& expression, const MatchOptions& options, CodeLanguage language) {
  const std::u32string typed = DecodeProgramText(expression);
  const Translation t = TranslateExpression(typed, options.extended);
  Constructs uses;
  const std::string pattern = Dialect(t.pattern, language, uses);
  const std::string comment = language == L::kPython ? "# " : "// ";
  std::string out;
  // Notes come first, each a comment line in the language's own comment syntax.
  for (const std::string& note : Notes(uses, options, language)) out += comment + note + "\n";
  const std::string flags = Flags(options, language);
  switch (language) {
    case L::kCpp:
      // For C++ the PCRE2 compile call is given only as a comment carrying the option names; the
      // code itself declares the pattern.
      out += "// PCRE2: pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,\n//     " + flags +
             ", &error, &offset, nullptr)\n";
      out += "const char* pattern = " + Quoted(pattern, language) + ";\n";
      break;
    case L::kPython:
      // Python's flags argument is left out when there are none to pass.
      out += "import re\n\npattern = re.compile(" + Quoted(pattern, language) + (flags == "0" ? "" : ", " + flags) +
             ")\n";
      break;
    case L::kJavaScript: {
      std::string literal;
      // A regex literal cannot hold a line break, so CR and LF are written as "\r" and "\n".
      for (char c : pattern) literal += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
      out += "const pattern = /" + literal + "/g" + flags + ";\n";
      break;
    }
    case L::kJava:
      out += "Pattern pattern = Pattern.compile(" + Quoted(pattern, language) + ", " + flags + ");\n";
      break;
    case L::kCSharp:
      out += "var pattern = new Regex(" + Quoted(pattern, language) + ", " + flags + ");\n";
      break;
  }
  return out;
}

}  // namespace zk
