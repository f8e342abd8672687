/*
 * Turns one syntax node of a rewritten expression, given its text and a Context, into a Chinese
 * sentence. Describe is the entry point: it switches on the node kind and leans on helpers that
 * read the node's own text, such as escapes turned into code points, class escapes and Unicode
 * properties, quantifier bounds, option letters, verbs, condition tests, back-references and
 * calls. Short gives the brief form a class uses to list its members, and WithOptions folds option
 * letters into the Flags a caller carries down through Context. Shown and Character render raw
 * characters so that control characters stay visible in the text.
 */
#include "core/ExplanationText.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/ProgramText.h"

namespace zk::explain {

namespace {

std::string Utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(c, out);
  return out;
}

std::string Number(long n) { return std::to_string(n); }

// At least four uppercase hex digits, e.g. 0x41 gives "U+0041" and 0x1F600 "U+1F600".
std::string CodePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// Returns -1 for anything that is not a hex digit, which Digits treats as invalid in every base.
int Hex(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// Returns -1 when any character is not a digit of base, and 0 for an empty string. The value is
// capped at 0x110000, one past the highest code point, so long digit runs cannot overflow: "1F" in
// base 16 gives 31, "8" in base 8 gives -1.
long Digits(std::u32string_view s, int base) {
  long value = 0;
  for (char32_t c : s) {
    const int d = Hex(c);
    if (d < 0 || d >= base) return -1;
    value = std::min<long>(value * base + d, 0x110000);
  }
  return value;
}

// A character by its name where it has one, else in quotes; with its code beyond ASCII.
std::string Character(char32_t c) {
  switch (c) {
    case U' ': return "空格";
    case U'\t': return "制表符（\\t）";
    case U'\n': return "换行符 LF（\\n）";
    case U'\r': return "回车符 CR（\\r）";
    case U'\f': return "换页符（\\f）";
    case 0x0B: return "垂直制表符（\\x0b）";
    case 0: return "空字符（\\x00）";
    case 0x1B: return "Esc 字符（\\x1b）";
    case 0x3000: return "全角空格（U+3000）";
    default: break;
  }
  // Remaining C0 controls and DEL are named by code point alone, since quoting them would show
  // nothing.
  if (c < 0x20 || c == 0x7F) return "控制字符 " + CodePoint(c);
  if (c < 0x80) return "“" + Utf8(std::u32string(1, c)) + "”";
  // Values in the surrogate range are labeled as bytes rather than quoted as characters.
  if (c >= 0xD800 && c <= 0xDFFF) return "字节 " + CodePoint(c);
  return "“" + Utf8(std::u32string(1, c)) + "”（" + CodePoint(c) + "）";
}

// The character an escape stands for; -1 for an escape that is no single character.
long EscapeValue(std::u32string_view e, bool inClass) {
  // Text that is not an escape stands for itself only when it is a single character.
  if (e.size() < 2 || e[0] != U'\\') return e.size() == 1 ? static_cast<long>(e[0]) : -1;
  const char32_t d = e[1];
  const std::u32string_view rest = e.substr(2);
  switch (d) {
    case U'n': return U'\n';
    case U'r': return U'\r';
    case U't': return U'\t';
    case U'f': return U'\f';
    case U'v': return 0x0B;  // the program's own meaning
    case U'e': return 0x1B;
    case U'a': return 0x07;
    // \b is a backspace only inside a class; outside it is a word boundary, so -1.
    case U'b': return inClass ? 0x08 : -1;
    // The letter is uppercased and then XORed with 0x40, so both \cA and \ca give 0x01.
    case U'c': return rest.empty() ? -1 : static_cast<long>((rest[0] >= U'a' && rest[0] <= U'z' ? rest[0] - 32 : rest[0]) ^ 0x40);
    case U'x':
      // \x{...} reads the hex between the braces; a bare \x gives 0, and \xff gives 255.
      if (!rest.empty() && rest[0] == U'{') return Digits(rest.substr(1, rest.size() - 2), 16);
      return rest.empty() ? 0 : Digits(rest, 16);
    case U'u': return rest.size() == 4 ? Digits(rest, 16) : U'u';
    // \o{...} reads the octal digits between the braces.
    case U'o': return rest.size() >= 2 ? Digits(rest.substr(1, rest.size() - 2), 8) : -1;
    case U'0': return rest.empty() ? 0 : Digits(rest, 8);
    default: break;
  }
  // Any other leading digit reads the whole run as octal, e.g. \12 gives 10 and \9 gives -1.
  if (IsDigit(d)) return Digits(e.substr(1), 8);
  // Remaining letters are class escapes, anchors or other constructs, not single characters;
  // escaped punctuation stands for itself, e.g. \. gives ".".
  if ((d >= U'a' && d <= U'z') || (d >= U'A' && d <= U'Z')) return -1;
  return static_cast<long>(d);
}

std::string Quoted(std::u32string_view s) { return "“" + Shown(s) + "”"; }

// ASCII letters and every code point from U+00C0 up to but not including U+3000 count as cased, so
// CJK ideographs never get a caseless note.
bool HasCase(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c < 0x3000);
  });
}

// Names missing from the table are shown as written after a generic property label.
std::string PropertyName(std::u32string_view name) {
  static const std::map<std::u32string, const char*> names = {
      {U"Han", "汉字"},           {U"L", "字母（任何文字）"},  {U"Lu", "大写字母"},       {U"Ll", "小写字母"},
      {U"Lt", "词首大写字母"},    {U"Lo", "其他字母（含汉字、假名）"}, {U"N", "数字（任何文字）"},
      {U"Nd", "十进制数字"},      {U"P", "标点符号"},           {U"S", "符号"},           {U"Sm", "数学符号"},
      {U"Sc", "货币符号"},        {U"Z", "分隔符（空格类）"},   {U"Zs", "空格字符"},      {U"C", "控制及其他字符"},
      {U"Cc", "控制字符"},        {U"M", "附加符号"},           {U"Mn", "非间距附加符号"}, {U"Hiragana", "平假名"},
      {U"Katakana", "片假名"},    {U"Hangul", "韩文字母"},      {U"Latin", "拉丁字母"},   {U"Greek", "希腊字母"},
      {U"Cyrillic", "西里尔字母"}, {U"Arabic", "阿拉伯字母"},   {U"Common", "各文字通用的字符（标点、数字等）"},
      {U"Any", "任意字符"},       {U"Xan", "字母或数字"},       {U"Xwd", "单词字符"},     {U"Xsp", "空白字符"},
  };
  const auto it = names.find(std::u32string(name));
  return it == names.end() ? "Unicode 属性“" + Utf8(name) + "”" : it->second;
}

// The words for \d, \w, \p{..} and the like; `negated` from \D, \P, \p{^..}.
std::string ClassEscapeWords(std::u32string_view part, bool full) {
  // full chooses the sentence used for a part on its own; the short form lists members inside a
  // class.
  if (part.size() < 2) return "转义";
  const char32_t d = part[1];
  switch (d) {
    case U'd': return full ? "任何文字的十进制数字（0-9、全角数字等）" : "十进制数字";
    case U'D': return full ? "不是十进制数字的任意一个字符（包括换行符）" : "非数字";
    case U'w': return full ? "单词字符：任何文字的字母和数字（含汉字、全角字母数字）以及下划线" : "单词字符";
    case U'W': return full ? "不是单词字符的任意一个字符（包括换行符、标点、空白）" : "非单词字符";
    case U's':
      return full ? "空白字符：空格、制表符、换行符 \\n、回车符 \\r、换页符、垂直制表符，以及全角空格等 Unicode 空白"
                  : "空白字符";
    case U'S': return full ? "不是空白字符的任意一个字符" : "非空白字符";
    case U'h': return full ? "水平空白：空格、制表符、全角空格等" : "水平空白";
    case U'H': return full ? "不是水平空白的任意一个字符" : "非水平空白";
    case U'V':
      return full ? "不是竖向空白（\\n、\\r、\\x0b、\\x0c、\\x85、U+2028、U+2029）的任意一个字符" : "非竖向空白";
    case U'R': return full ? "一个换行：\\r\\n、\\r、\\n，或 \\x0b、\\x0c、\\x85、U+2028、U+2029" : "换行";
    case U'X': return full ? "一个扩展字形簇：看上去的一个字符（如字母连同它的附加符号）" : "字形簇";
    case U'N': return full ? "除换行符（\\r、\\n）以外的任意一个字符，不受“单行”影响" : "非换行符";
    case U'C': return full ? "任意一个字符（一个编码单元），包括换行符" : "任意字符";
    case U'p':
    case U'P': {
      std::u32string_view name = part.substr(2);
      // Braces are stripped, so \p{Han} and \pL both reach the table by their bare names.
      if (!name.empty() && name.front() == U'{') name = name.substr(1, name.size() >= 2 ? name.size() - 2 : 0);
      bool negated = d == U'P';
      // A caret flips the negation, so \P{^Han} ends up not negated.
      if (!name.empty() && name.front() == U'^') {
        negated = !negated;
        name.remove_prefix(1);
      }
      const std::string words = PropertyName(name);
      if (!full) return (negated ? "非" : "") + words;
      return negated ? "不是" + words + "的任意一个字符" : "一个" + words;
    }
    default: return "转义";
  }
}

// The cases are tried in order, so {0,1} is worded before the min == max test: {3} gives exactly
// 3, {2,} at least 2, {2,5} " 2 到 5 次" with its leading space.
std::string Times(const SyntaxNode& q) {
  if (q.min == 0 && q.max == -1) return "零次或多次";
  if (q.min == 1 && q.max == -1) return "一次或多次";
  if (q.min == 0 && q.max == 1) return "零次或一次（可有可无）";
  if (q.min == q.max) return "恰好 " + Number(q.min) + " 次";
  if (q.max == -1) return "至少 " + Number(q.min) + " 次";
  std::string range(1, ' ');  // a number after a Chinese word stands apart
  range += Number(q.min);
  range += " 到 ";
  range += Number(q.max);
  range += " 次";
  return range;
}

// Letters before "-" go to the on list and letters after it to the off list; "xx" reads as one
// word. A caret sets a fixed phrase in off, which later letters after "-" extend. Example "i-m"
// gives "打开 无大小写；关闭 多行"; letters that set nothing give "不改变选项".
std::string OptionWords(std::u32string_view letters) {
  std::string on, off;
  bool unset = false;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    const char32_t c = letters[k];
    std::string word;
    switch (c) {
      case U'i': word = "无大小写"; break;
      case U'm': word = "多行"; break;
      case U's': word = "单行"; break;
      case U'x':
        word = k + 1 < letters.size() && letters[k + 1] == U'x' ? "扩展（集合里的空格也忽略）" : "扩展";
        while (k + 1 < letters.size() && letters[k + 1] == U'x') ++k;
        break;
      case U'n': word = "不自动捕获"; break;
      case U'U': word = "默认非贪婪"; break;
      case U'J': word = "允许组重名"; break;
      case U'-': unset = true; continue;
      case U'^': off = "先关闭 i、m、n、s、x"; continue;
      default: continue;
    }
    std::string& to = unset ? off : on;
    if (!to.empty()) to += "、";
    to += word;
  }
  std::string out;
  if (!on.empty()) out += "打开 " + on;
  // The off-list label is added only after a "-"; a caret alone leaves its phrase standing by
  // itself.
  if (!off.empty()) out += (out.empty() ? "" : "；") + std::string(unset ? "关闭 " : "") + off;
  return out.empty() ? "不改变选项" : out;
}

std::string Verb(std::u32string_view part) {
  // Strips "(*" and the closing ")", splits any argument off at ":" and a value at "=":
  // "(*LIMIT_MATCH=100)" looks up LIMIT_MATCH, and "(*:x)" leaves an empty name, which is read as
  // a mark.
  std::u32string_view name = part.substr(2, part.size() >= 3 ? part.size() - 3 : 0);
  std::u32string_view argument;
  if (const std::size_t colon = name.find(U':'); colon != name.npos) {
    argument = name.substr(colon + 1);
    name = name.substr(0, colon);
  }
  if (const std::size_t equals = name.find(U'='); equals != name.npos) name = name.substr(0, equals);
  static const std::map<std::u32string, const char*> verbs = {
      {U"FAIL", "在这里失败，迫使引擎回溯"},
      {U"F", "在这里失败，迫使引擎回溯"},
      {U"ACCEPT", "立即结束，当作匹配成功"},
      {U"COMMIT", "回溯越过这里时整个匹配失败，不再从后面的位置尝试"},
      {U"PRUNE", "回溯越过这里时，从当前起点的匹配失败"},
      {U"SKIP", "回溯越过这里时，下一次从这里开始尝试"},
      {U"THEN", "回溯越过这里时改试所在分组的下一个分支"},
      {U"MARK", "记下一个名称，供 (*SKIP:名称) 使用"},
      {U"", "记下一个名称，供 (*SKIP:名称) 使用"},
      {U"CR", "换行约定：只有回车符 \\r 算换行"},
      {U"LF", "换行约定：只有换行符 \\n 算换行"},
      {U"CRLF", "换行约定：只有 \\r\\n 算换行"},
      {U"ANYCRLF", "换行约定：\\r\\n、\\r、\\n 都算换行（本程序默认如此）"},
      {U"ANY", "换行约定：任何 Unicode 换行都算换行"},
      {U"NUL", "换行约定：空字符算换行"},
      {U"UTF", "按 Unicode 读（本程序总是如此）"},
      {U"UCP", "按 Unicode 属性判断 \\d \\w \\s（本程序总是如此）"},
      {U"NO_JIT", "不编译为机器码，匹配会慢一些"},
      {U"NO_START_OPT", "关闭起点优化"},
      {U"NO_AUTO_POSSESS", "关闭自动占有优化"},
      {U"NO_DOTSTAR_ANCHOR", "关闭 .* 开头的锚定优化"},
      {U"LIMIT_MATCH", "限制匹配的尝试次数"},
      {U"LIMIT_DEPTH", "限制回溯的深度"},
      {U"LIMIT_HEAP", "限制匹配所用的内存"},
      {U"BSR_ANYCRLF", "\\R 只匹配 \\r\\n、\\r、\\n"},
      {U"BSR_UNICODE", "\\R 匹配任何 Unicode 换行"},
  };
  const auto it = verbs.find(std::u32string(name));
  std::string out = it == verbs.end() ? "控制引擎回溯或设置的动词" : it->second;
  // The argument is appended for verbs such as SKIP but not for a mark, whose own wording already
  // covers the name.
  if (!argument.empty() && name != U"MARK" && !name.empty()) out += "（名称 " + Utf8(argument) + "）";
  return out;
}

std::string ConditionTest(std::u32string_view part) {
  // part includes both parentheses of the test; inner is what lies between them.
  std::u32string_view inner = part.substr(1, part.size() >= 2 ? part.size() - 2 : 0);
  if (inner == U"DEFINE") return "定义：这一段只定义组供 (?1)、(?&名称) 调用，本身从不匹配";
  // Order matters: the exact "R" is checked before "R&name" and "R" followed by digits.
  if (inner == U"R") return "测试：是否正处在整个表达式的递归调用之中";
  if (inner.starts_with(U"R&")) return "测试：是否正处在名为“" + Utf8(inner.substr(2)) + "”的组的递归调用之中";
  if (inner.size() > 1 && inner[0] == U'R' && std::all_of(inner.begin() + 1, inner.end(), IsDigit))
    return "测试：是否正处在第 " + Utf8(inner.substr(1)) + " 组的递归调用之中";
  if (inner.starts_with(U"VERSION")) return "测试：引擎的版本";
  if (inner.starts_with(U"?=") || inner.starts_with(U"?!") || inner.starts_with(U"?<=") || inner.starts_with(U"?<!"))
    return "测试：" + Quoted(inner) + " 这个预查是否成立";
  // Digits only is a group number; a leading sign is a relative group; a leading "<" or "'" wraps
  // a name.
  if (!inner.empty() && std::all_of(inner.begin(), inner.end(), IsDigit))
    return "测试：第 " + Utf8(inner) + " 组是否已经捕获到文本";
  if (!inner.empty() && (inner[0] == U'+' || inner[0] == U'-'))
    return "测试：相对位置 " + Utf8(inner) + " 的组是否已经捕获到文本";
  if (!inner.empty() && (inner[0] == U'<' || inner[0] == U'\''))
    return "测试：名为“" + Utf8(inner.substr(1, inner.size() - 2)) + "”的组是否已经捕获到文本";
  // Anything left over is read as a look-ahead, the same reading under which the walker descends
  // into the test.
  return "测试：当前位置后面能否匹配其中的内容（只预查，不占字符；本程序的写法）";
}

std::string NamedTest(std::u32string_view part) {
  return "测试：名为“" + Utf8(part.substr(1, part.size() >= 2 ? part.size() - 2 : 0)) + "”的组是否已经捕获到文本";
}

std::string BackReference(const SyntaxNode& n, std::u32string_view part, const Context& c) {
  std::string whose;
  std::u32string_view ref = part.substr(std::min<std::size_t>(2, part.size()));
  // For "(?P=name)" the name lies between the "=" and the closing parenthesis.
  if (part.starts_with(U"(?P=")) {
    whose = "名为“" + Utf8(part.substr(4, part.size() >= 5 ? part.size() - 5 : 0)) + "”的组";
  } else if (part.size() >= 2 && IsDigit(part[1])) {
    // A multi-digit reference above the group count whose digits are all octal is an octal escape:
    // \12 with three groups gives character 10, while with twelve groups it is group 12, and \18
    // stays a group since 8 is no octal digit.
    const long value = Digits(part.substr(1), 10);
    if (value >= 10 && value > c.groupCount && Digits(part.substr(1), 8) >= 0)
      return "八进制转义：字符 " + Character(static_cast<char32_t>(Digits(part.substr(1), 8)));
    whose = "第 " + Number(value) + " 组";
  } else {
    // ref starts after the two-character prefix such as \g or \k; braces, angle brackets or quotes
    // around it are stripped, so \g{-1} and \g-1 read the same.
    if (!ref.empty() && (ref[0] == U'{' || ref[0] == U'<' || ref[0] == U'\''))
      ref = ref.substr(1, ref.size() >= 2 ? ref.size() - 2 : 0);
    if (!ref.empty() && (ref[0] == U'-' || ref[0] == U'+'))
      whose = (ref[0] == U'-' ? "往前数第 " : "往后数第 ") + Utf8(ref.substr(1)) + " 个组";
    else if (!ref.empty() && std::all_of(ref.begin(), ref.end(), IsDigit))
      whose = "第 " + Utf8(ref) + " 组";
    else
      whose = "名为“" + Utf8(ref) + "”的组";
  }
  (void)n;
  return "向后引用：与" + whose + "捕获到的文本相同的文本" + (c.flags.caseless ? "（不分大小写）" : "");
}

// Whether what follows "(?" names a group to call: R, a number, &name or P>name.
bool IsCall(std::u32string_view inner) {
  if (inner == U"R") return true;
  // A sign may come before a number, as in (?-1) or (?+2).
  if (!inner.empty() && (inner[0] == U'+' || inner[0] == U'-')) inner.remove_prefix(1);
  if (!inner.empty() && std::all_of(inner.begin(), inner.end(), IsDigit)) return true;
  const std::u32string_view name = inner.starts_with(U"&")    ? inner.substr(1)
                                   : inner.starts_with(U"P>") ? inner.substr(2)
                                                              : U"";
  // A name after "&" or "P>" may hold any non-ASCII character, but its ASCII characters must be
  // letters, digits or "_".
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char32_t c) {
    const bool word = IsDigit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
    return c < 0x80 && !word;
  });
}

std::string Recursion(std::u32string_view part) {
  // The part may be left open, or be an opening the engine does not know with what
  // follows it: the call is what comes before its ")" or before any other parenthesis.
  const std::size_t from = std::min<std::size_t>(2, part.size());
  // inner stops at the first "(", ")", "[" or "\\" after "(?", e.g. "(?1)" gives "1" and
  // "(?&name)" gives "&name".
  const std::size_t stop = std::min(part.find_first_of(U"()[\\", from), part.size());
  const std::u32string_view inner = part.substr(from, stop - from);
  // Text that is not a call is quoted up to where inner stopped.
  if (!IsCall(inner)) return "无法识别的写法 " + Quoted(part.substr(0, stop)) + "：引擎读到这里就报错";
  // (?R) and (?0) both re-enter the whole expression.
  if (inner == U"R" || inner == U"0") return "递归：在这里再匹配一次整个表达式";
  if (inner.starts_with(U"&")) return "调用：在这里再匹配一次名为“" + Utf8(inner.substr(1)) + "”的组的表达式";
  if (inner.starts_with(U"P>")) return "调用：在这里再匹配一次名为“" + Utf8(inner.substr(2)) + "”的组的表达式";
  if (!inner.empty() && (inner[0] == U'-' || inner[0] == U'+'))
    return "调用：在这里再匹配一次" + std::string(inner[0] == U'-' ? "往前数第 " : "往后数第 ") + Utf8(inner.substr(1)) +
           " 个组的表达式";
  return "调用：在这里再匹配一次第 " + Utf8(inner) + " 组的表达式";
}

}  // namespace

// Newline, CR and tab are shown as their escapes and other C0 controls as \x with two hex digits,
// e.g. 0x1B as "\x1b"; everything from the space upward, DEL included, is written as UTF-8.
std::string Shown(std::u32string_view characters) {
  std::string out;
  for (char32_t c : characters) {
    switch (c) {
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          AppendUtf8(c, out);
        }
    }
  }
  return out;
}

// Reads from after "(?" to the first ":" or ")"; letters after a "-" turn their flag off, e.g.
// "(?i-s)" turns caseless on and dotAll off. A caret clears i, m, s and n but leaves ungreedy, and
// letters that Flags does not hold, such as x, change nothing.
Flags WithOptions(Flags f, std::u32string_view part) {
  std::size_t from = part.starts_with(U"(?") ? 2 : 0;
  bool unset = false;
  for (std::size_t k = from; k < part.size(); ++k) {
    const char32_t c = part[k];
    if (c == U':' || c == U')') break;
    if (c == U'-') unset = true;
    if (c == U'^') f.caseless = f.multiLine = f.dotAll = f.noAutoCapture = false;
    const bool on = !unset;
    if (c == U'i') f.caseless = on;
    if (c == U'm') f.multiLine = on;
    if (c == U's') f.dotAll = on;
    if (c == U'U') f.ungreedy = on;
    if (c == U'n') f.noAutoCapture = on;
  }
  return f;
}

std::string Short(const SyntaxNode& n, std::u32string_view part, const Context& c) {
  switch (n.kind) {
    case SyntaxNode::kClassRange: {
      // The dash is looked for from index 1, so a range whose start is itself "-" still splits at
      // its separating dash; "a-z" gives "a 到 z".
      const std::size_t dash = part.find(U'-', 1);
      if (dash == part.npos) return Quoted(part);
      return Shown(part.substr(0, dash)) + " 到 " + Shown(part.substr(dash + 1));
    }
    case SyntaxNode::kClassEscape: return ClassEscapeWords(part, false);
    case SyntaxNode::kPosixClass: return Describe(n, part, c);
    case SyntaxNode::kCharEscape: {
      const long v = EscapeValue(part, true);
      return v < 0 ? Quoted(part) : Character(static_cast<char32_t>(v));
    }
    // Plain members name a single character, or quote a longer text as written.
    default: return part.size() == 1 ? Character(part[0]) : Quoted(part);
  }
}

std::string Describe(const SyntaxNode& n, std::u32string_view part, const Context& c) {
  const Flags& f = c.flags;
  switch (n.kind) {
    case SyntaxNode::kLiteral: {
      // The caseless note appears only when the text holds a character HasCase counts as cased.
      const std::string caseWords = f.caseless && HasCase(part) ? "（不分大小写）" : "";
      if (part.size() == 1) return "字符 " + Character(part[0]) + caseWords;
      return "文字 " + Quoted(part) + " 本身" + caseWords;
    }
    case SyntaxNode::kDot:
      return f.dotAll ? "任意一个字符，包括换行符（勾选了“单行”）；一个汉字算一个字符"
                      : "除换行符（\\r、\\n）以外的任意一个字符；一个汉字算一个字符";
    case SyntaxNode::kAnchor: {
      const std::u32string_view a = part;
      if (a == U"^") return f.multiLine ? "位置：文本的开头，或每个换行之后（行首）" : "位置：整个文本的开头";
      if (a == U"$")
        return f.multiLine ? "位置：文本的末尾，或每个换行（\\r\\n、\\r、\\n）之前（行尾）"
                           : "位置：整个文本的末尾，或末尾最后一个换行之前";
      if (a == U"\\A") return "位置：整个文本的开头，不受“多行”影响";
      if (a == U"\\z") return "位置：整个文本的末尾";
      if (a == U"\\Z") return "位置：整个文本的末尾，或末尾最后一个换行之前";
      if (a == U"\\b") return "位置：单词边界，单词字符（字母、数字、下划线、汉字等）与非单词字符之间";
      if (a == U"\\B") return "位置：不是单词边界的地方";
      if (a == U"\\G") return "位置：上一个匹配结束的地方（第一次是文本开头）";
      if (a == U"\\K") return "从这里重新算匹配的开头：前面已匹配的部分不算进结果";
      return "位置";
    }
    case SyntaxNode::kCharEscape: {
      if (part == U"\\v") return "垂直制表符（\\x0b），本程序的写法；它不匹配换行符";
      const long v = EscapeValue(part, false);
      // Escapes with no single value, or beyond U+10FFFF, are quoted as written.
      if (v < 0 || v > 0x10FFFF) return "转义 " + Quoted(part);
      std::string out = "字符 " + Character(static_cast<char32_t>(v));
      // A two-character escape of punctuation, such as \., gets a note that it matches itself.
      if (part.size() == 2 && !((part[1] >= U'a' && part[1] <= U'z') || (part[1] >= U'A' && part[1] <= U'Z') ||
                                IsDigit(part[1])))
        out += " 本身（转义后不再有特殊含义）";
      if (f.caseless && HasCase(std::u32string(1, static_cast<char32_t>(v)))) out += "（不分大小写）";
      return out;
    }
    case SyntaxNode::kClassEscape: return ClassEscapeWords(part, true);
    case SyntaxNode::kBackReference: return BackReference(n, part, c);
    case SyntaxNode::kQuote: {
      std::u32string_view inner = part.substr(2);
      // \Q may run to the end of the part without a closing \E.
      if (inner.ends_with(U"\\E")) inner.remove_suffix(2);
      return "文字 " + Quoted(inner) + " 本身：\\Q 与 \\E 之间的字符都按字面匹配";
    }
    case SyntaxNode::kClass:
      // members was built by the walker from this class's children before Describe was called.
      return (n.negative ? "排除型字符集合：不是以下任何一个的一个字符（换行符也算）：" : "字符集合：以下任意一个字符：") +
             c.members + (f.caseless ? "（不分大小写）" : "");
    case SyntaxNode::kClassRange: {
      const std::size_t dash = part.find(U'-', 1);
      if (dash == part.npos) return "范围";
      // Both ends are read in class mode, so "a-z" shows U+0061–U+007A and a \b end means
      // backspace.
      const long from = EscapeValue(part.substr(0, dash), true), to = EscapeValue(part.substr(dash + 1), true);
      if (from < 0 || to < 0) return "范围 " + Quoted(part);
      return "范围：从 " + Character(static_cast<char32_t>(from)) + " 到 " + Character(static_cast<char32_t>(to)) +
             " 的任意一个字符（" + CodePoint(static_cast<char32_t>(from)) + "–" + CodePoint(static_cast<char32_t>(to)) +
             "）";
    }
    case SyntaxNode::kPosixClass: {
      // Strips "[:" and ":]", e.g. "[:^alpha:]" gives "^alpha", read as negated alpha.
      std::u32string_view name = part.substr(2, part.size() >= 4 ? part.size() - 4 : 0);
      const bool negated = name.starts_with(U"^");
      if (negated) name.remove_prefix(1);
      static const std::map<std::u32string, const char*> names = {
          {U"alpha", "字母（任何文字）"},       {U"digit", "十进制数字（任何文字）"}, {U"alnum", "字母或数字"},
          {U"space", "空白字符"},               {U"word", "单词字符"},               {U"upper", "大写字母"},
          {U"lower", "小写字母"},               {U"punct", "标点符号"},              {U"xdigit", "十六进制数字"},
          {U"blank", "空格或制表符"},           {U"cntrl", "控制字符"},              {U"graph", "可见字符"},
          {U"print", "可打印字符（含空格）"},   {U"ascii", "ASCII 字符"},
      };
      const auto it = names.find(std::u32string(name));
      const std::string words = it == names.end() ? "POSIX 类" + Quoted(name) : it->second;
      return (negated ? "非" : "") + words;
    }
    case SyntaxNode::kGroup: {
      // c.group is the number the walker gave this group, counting branch resets, so it matches
      // the extraction column and the $ reference.
      std::string out = "捕获组 " + Number(c.group);
      if (!n.name.empty()) out += "，名为“" + Utf8(n.name) + "”";
      out += "：匹配其中的内容，并把文本记作第 " + Number(c.group) + " 组（提取结果的“子文本 (" + Number(c.group) +
             ")”列，替换时写 $" + Number(c.group);
      if (!n.name.empty()) out += " 或 ${" + Utf8(n.name) + "}";
      return out + "）";
    }
    case SyntaxNode::kNonCapturing:
      // A branch reset opening is checked first, then "(*" openings, which the wording does not
      // describe as taking no number.
      if (part.starts_with(U"(?|")) return "分支重置组：各分支里的捕获组从同一个组号起编号";
      if (part.starts_with(U"(*")) return "分组：把其中的内容组合在一起，不捕获文本";
      return "分组：把其中的内容组合在一起，不捕获文本，也不占组号";
    case SyntaxNode::kLookAhead:
      return n.negative ? "负向预查：当前位置的后面不能匹配其中的内容" : "正向预查：当前位置的后面要能匹配其中的内容，它不算进匹配结果";
    case SyntaxNode::kLookBehind:
      return n.negative ? "负向反向预查：当前位置的前面不能匹配其中的内容"
                        : "反向预查：当前位置的前面要能匹配其中的内容，它不算进匹配结果";
    case SyntaxNode::kAtomic: return "原子组：其中的内容一旦匹配成功就不再回头让出字符";
    case SyntaxNode::kOptions: {
      const std::size_t colon = part.find(U':');
      // The letters lie between "(?" and the colon or, with no colon, the closing parenthesis,
      // e.g. "(?i)" gives "i".
      const std::u32string_view letters = part.substr(2, (colon == part.npos ? part.size() - 1 : colon) - 2);
      if (colon == part.npos) return "选项：从这里到所在组的末尾" + OptionWords(letters);
      return "带选项的分组：只在其中" + OptionWords(letters) + "，不捕获文本";
    }
    case SyntaxNode::kCondition: return "条件：测试成立时匹配第一个分支，否则匹配第二个分支（没有第二个时什么也不匹配）";
    case SyntaxNode::kConditionTest:
      if (c.namesGroup) return NamedTest(part);
      return ConditionTest(part);
    case SyntaxNode::kRecursion: return Recursion(part);
    case SyntaxNode::kVerb: return Verb(part);
    case SyntaxNode::kCallout: return "调用外部函数的标记（本程序不做任何事）";
    case SyntaxNode::kComment: return "注释：不参与匹配";
    case SyntaxNode::kQuantifier: {
      bool lazy = n.lazy;
      // Under ungreedy a quantifier's laziness is flipped unless it is possessive, so "a*?" reads
      // as greedy there.
      if (f.ungreedy && !n.possessive) lazy = !lazy;
      const std::string how = n.possessive ? "尽可能多，且不回头让出（占有）" : lazy ? "尽可能少（非贪婪）" : "尽可能多（贪婪）";
      return "重复：前面的元素出现" + Times(n) + "，" + how;
    }
    case SyntaxNode::kAlternative:
      // An empty branch always succeeds, matching nothing.
      if (part.empty()) return "分支 " + Number(c.alternative) + "（共 " + Number(c.alternatives) + " 个）：空，什么也不匹配也算成功";
      return "分支 " + Number(c.alternative) + "（共 " + Number(c.alternatives) + " 个）：" +
             (c.alternative == 1 ? "匹配这一段，" : "或者匹配这一段，") + "各分支从左到右依次尝试";
  }
  return {};
}

}  // namespace zk::explain
