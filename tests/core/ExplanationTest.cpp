// The explanation tree: the words each part gets under the engine's options, lists and
// errors in the box's own characters, the replacement's pieces, and the spans of every
// example the program shows its users.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/CompileErrorText.h"
#include "core/Explanation.h"
#include "core/ExpressionList.h"
#include "core/ProgramText.h"
#include "tests/core/OptionsOf.h"

namespace zk {
namespace {

// Builds UTF-8 one code point at a time with AppendUtf8, so parts and words compare as plain
// std::string.
std::string Utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(c, out);
  return out;
}

// begin and end index x.characters, the decoded characters of the box, not its bytes. The span is
// cut there and turned back into UTF-8.
std::string PartOf(const Explanation& x, const ExplanationNode& n) {
  return Utf8(std::u32string_view(x.characters).substr(n.begin, n.end - n.begin));
}

// The words of the deepest node whose own text is `part`.
std::string WordsFor(const Explanation& x, const std::string& part) {
  // The default stays a readable message, so a failing EXPECT_EQ names the part that was never
  // found.
  std::string words = "(no part " + part + ")";
  // Later nodes overwrite earlier ones, so when several kPart nodes have the same text, the last
  // one in x.nodes wins.
  for (const ExplanationNode& n : x.nodes)
    if (n.what == ExplanationNode::kPart && PartOf(x, n) == part) words = n.text;
  return words;
}


// The words follow the options as well as the syntax. For example, "ab" says 不分大小写 under the
// default options but not under OptionsOf(false), and "." takes in line breaks under
// OptionsOf(true, true, true) or after (?s).
TEST(Explanation, EachPartSaysWhatOurEngineMatches) {
  const struct {
    const char* expression;
    MatchOptions options;
    const char* part;
    const char* words;
  } cases[] = {
      {R"(\d+)", test::OptionsOf(), R"(\d)", "任何文字的十进制数字（0-9、全角数字等）"},
      {R"(\d+)", test::OptionsOf(), R"(\d+)", "重复：前面的元素出现一次或多次，尽可能多（贪婪）"},
      {"a*?", test::OptionsOf(), "a*?", "重复：前面的元素出现零次或多次，尽可能少（非贪婪）"},
      {"a{2,5}+", test::OptionsOf(), "a{2,5}+", "重复：前面的元素出现 2 到 5 次，尽可能多，且不回头让出（占有）"},
      {"a{3}", test::OptionsOf(), "a{3}", "重复：前面的元素出现恰好 3 次，尽可能多（贪婪）"},
      {"(?U)a+", test::OptionsOf(), "a+", "重复：前面的元素出现一次或多次，尽可能少（非贪婪）"},
      {R"(\w)", test::OptionsOf(), R"(\w)", "单词字符：任何文字的字母和数字（含汉字、全角字母数字）以及下划线"},
      {R"(\s)", test::OptionsOf(), R"(\s)",
       "空白字符：空格、制表符、换行符 \\n、回车符 \\r、换页符、垂直制表符，以及全角空格等 Unicode 空白"},
      {".", test::OptionsOf(), ".", "除换行符（\\r、\\n）以外的任意一个字符；一个汉字算一个字符"},
      {".", test::OptionsOf(true, true, true), ".", "任意一个字符，包括换行符（勾选了“单行”）；一个汉字算一个字符"},
      {"(?s).", test::OptionsOf(), ".", "任意一个字符，包括换行符（勾选了“单行”）；一个汉字算一个字符"},
      {"^", test::OptionsOf(), "^", "位置：文本的开头，或每个换行之后（行首）"},
      {"$", test::OptionsOf(true, false), "$", "位置：整个文本的末尾，或末尾最后一个换行之前"},
      {"$", test::OptionsOf(), "$", "位置：文本的末尾，或每个换行（\\r\\n、\\r、\\n）之前（行尾）"},
      {R"(\v)", test::OptionsOf(), R"(\v)", "垂直制表符（\\x0b），本程序的写法；它不匹配换行符"},
      {R"(\x{4e2d})", test::OptionsOf(), R"(\x{4e2d})", "字符 “中”（U+4E2D）"},
      {R"(\u6b63)", test::OptionsOf(), R"(\u6b63)", "字符 “正”（U+6B63）"},
      {R"(\.)", test::OptionsOf(), R"(\.)", "字符 “.” 本身（转义后不再有特殊含义）"},
      {"ab", test::OptionsOf(), "ab", "文字 “ab” 本身（不分大小写）"},
      {"ab", test::OptionsOf(false), "ab", "文字 “ab” 本身"},
      {"(?i)中a", test::OptionsOf(false), "中a", "文字 “中a” 本身（不分大小写）"},
      {"(?-i:x)", test::OptionsOf(), "x", "字符 “x”"},
      {"　", test::OptionsOf(), "　", "字符 全角空格（U+3000）"},
      {R"([^a-z\d_])", test::OptionsOf(false), R"([^a-z\d_])",
       "排除型字符集合：不是以下任何一个的一个字符（换行符也算）：a 到 z、十进制数字、“_”"},
      {R"([\u4e00-\u9fa5])", test::OptionsOf(), R"(\u4e00-\u9fa5)",
       "范围：从 “一”（U+4E00） 到 “龥”（U+9FA5） 的任意一个字符（U+4E00–U+9FA5）"},
      {"[[:alpha:]]", test::OptionsOf(), "[:alpha:]", "字母（任何文字）"},
      {R"(\p{Han}\P{L})", test::OptionsOf(), R"(\p{Han})", "一个汉字"},
      {R"(\p{Han}\P{L})", test::OptionsOf(), R"(\P{L})", "不是字母（任何文字）的任意一个字符"},
      {R"((?<年>\d{4}))", test::OptionsOf(), R"((?<年>\d{4}))",
       "捕获组 1，名为“年”：匹配其中的内容，并把文本记作第 1 组（提取结果的“子文本 (1)”列，替换时写 $1 或 ${年}）"},
      // A branch reset group numbers each branch from the same group.
      {"(?|(a)|(b))(c)", test::OptionsOf(), "(c)",
       "捕获组 2：匹配其中的内容，并把文本记作第 2 组（提取结果的“子文本 (2)”列，替换时写 $2）"},
      {"(?n)(a)(?<b>c)", test::OptionsOf(), "(?<b>c)",
       "捕获组 1，名为“b”：匹配其中的内容，并把文本记作第 1 组（提取结果的“子文本 (1)”列，替换时写 $1 或 ${b}）"},
      {"(?:a|b)", test::OptionsOf(), "(?:a|b)", "分组：把其中的内容组合在一起，不捕获文本，也不占组号"},
      {"(?:a|b)", test::OptionsOf(), "b", "字符 “b”（不分大小写）"},
      {"x|y|", test::OptionsOf(false), "y", "字符 “y”"},
      {R"(\d(?=元))", test::OptionsOf(), "(?=元)", "正向预查：当前位置的后面要能匹配其中的内容，它不算进匹配结果"},
      {R"((?<!\d)a)", test::OptionsOf(), R"((?<!\d))", "负向反向预查：当前位置的前面不能匹配其中的内容"},
      {"(?>a+)", test::OptionsOf(), "(?>a+)", "原子组：其中的内容一旦匹配成功就不再回头让出字符"},
      {"(?i-s)a", test::OptionsOf(), "(?i-s)", "选项：从这里到所在组的末尾打开 无大小写；关闭 单行"},
      {"(a)(?(1)b|c)", test::OptionsOf(), "(1)", "测试：第 1 组是否已经捕获到文本"},
      {R"((?(\d)\d+|[a-z]+))", test::OptionsOf(), R"((\d))",
       "测试：当前位置后面能否匹配其中的内容（只预查，不占字符；本程序的写法）"},
      {R"((?<k>x)?(?(k)y))", test::OptionsOf(), "(k)", "测试：名为“k”的组是否已经捕获到文本"},
      {R"((a)\1)", test::OptionsOf(false), R"(\1)", "向后引用：与第 1 组捕获到的文本相同的文本"},
      {R"((?<n>a)\k<n>)", test::OptionsOf(), R"(\k<n>)", "向后引用：与名为“n”的组捕获到的文本相同的文本（不分大小写）"},
      {R"(\101)", test::OptionsOf(), R"(\101)", "八进制转义：字符 “A”"},
      {R"(\((?:[^()]|(?R))*\))", test::OptionsOf(), "(?R)", "递归：在这里再匹配一次整个表达式"},
      {"(?*a)", test::OptionsOf(false), "(?*a)", "正向预查：当前位置的后面要能匹配其中的内容，它不算进匹配结果"},
      {"(?<*a)(b)", test::OptionsOf(), "(b)",
       "捕获组 1：匹配其中的内容，并把文本记作第 1 组（提取结果的“子文本 (1)”列，替换时写 $1）"},
      {"(*SKIP)", test::OptionsOf(), "(*SKIP)", "回溯越过这里时，下一次从这里开始尝试"},
      {"a(?#年)", test::OptionsOf(), "(?#年)", "注释：不参与匹配"},
      {R"(\bx\Z)", test::OptionsOf(), R"(\b)", "位置：单词边界，单词字符（字母、数字、下划线、汉字等）与非单词字符之间"},
      {"a b # note\n", test::OptionsOf(false, true, false, true), "# note\n", "注释：不参与匹配"},
  };
  for (const auto& c : cases) {
    // true is what the extraction tab passes: unlike false, it leaves trailing bars out of the
    // expression, as the next test shows.
    const Explanation x = ExplainExpressions(PT(c.expression), c.options, true);
    EXPECT_EQ(WordsFor(x, c.part), c.words) << c.expression;
    // None of these expressions is malformed, so each part came from a full parse rather than one
    // cut off at an error.
    EXPECT_FALSE(x.malformed) << c.expression;
  }
}

// A list: one top-level node per expression in the box's characters, the separators
// between them, the "|" an extraction drops, and the engine's error where it stops.
TEST(Explanation, ListsAndErrorsInTheBoxsCharacters) {
  // Two expressions split by "<#zk#>": the first ends in "||", which extraction ignores, and the
  // second lacks its ")" and is followed by a trailing separator.
  const std::string box = PT("中a||<#zk#>(b|c<#zk#>");
  const Explanation x = ExplainExpressions(box, test::OptionsOf(), true);
  std::vector<std::string> top;
  // x.top holds indexes into x.nodes. Each top node becomes "span = words", so the whole list
  // compares at once.
  for (int k : x.top) top.push_back(PartOf(x, x.nodes[k]) + " = " + x.nodes[k].text);
  const std::vector<std::string> expected = {
      "中a|| = 第 1 个表达式：它的匹配接着列在提取结果里",
      "<#zk#> = 分隔符：后面是下一个表达式",
      "(b|c = 第 2 个表达式：它的匹配接着列在提取结果里",
      "<#zk#> = 分隔符：后面没有表达式了",
  };
  EXPECT_EQ(top, expected);
  const ExplanationNode& first = x.nodes[x.top[0]];
  // The first expression's children are its parsed "中a" and the ignored "||".
  ASSERT_EQ(first.children.size(), 2u);
  EXPECT_EQ(x.nodes[first.children[1]].what, ExplanationNode::kIgnored);
  EXPECT_EQ(PartOf(x, x.nodes[first.children[1]]), "||");
  const ExplanationNode& second = x.nodes[x.top[2]];
  EXPECT_TRUE(x.malformed);
  // The error node is the last child of the expression where compiling stopped.
  const ExplanationNode& error = x.nodes[second.children.back()];
  ASSERT_EQ(error.what, ExplanationNode::kError);
  EXPECT_EQ(error.text, "错误（第 5 个字符）：" + CompileErrorChinese(114));  // a missing ")"
  // The box's characters are 中 a | | at 0 to 3, "<#zk#>" at 4 to 9, then ( b | c at 10 to 13. The
  // error is an empty span at 14, right where "(b|c" ends, and its text counts that place as the
  // 5th character of the expression.
  EXPECT_EQ(error.begin, 14u);
  EXPECT_EQ(error.end, 14u);
  EXPECT_EQ(PartOf(x, x.nodes[second.children.front()]), "(b|c");  // what parsed
  // Index 11 is the "b". Index 12 is the bar, which no branch owns, so DeepestAt returns the
  // enclosing group.
  EXPECT_EQ(PartOf(x, x.nodes[x.DeepestAt(11)]), "b");
  EXPECT_EQ(PartOf(x, x.nodes[x.DeepestAt(12)]), "(b|c") << "a bar is its group's";

  // The replacement tab keeps the bars and names steps.
  const Explanation steps = ExplainExpressions(PT("a|<#zk#>b"), test::OptionsOf(), false);
  // With false, each expression is a replacement step. top[2] is the second expression, because
  // top[1] is the separator between them.
  EXPECT_EQ(steps.nodes[steps.top[0]].text, "第 1 步：在要替换的文本上替换");
  EXPECT_EQ(steps.nodes[steps.top[2]].text, "第 2 步：在上一步的结果上替换");
}

TEST(Explanation, ReplacementPiecesAsAFlatList) {
  // Replacement pieces are paired with the expressions in order, and each gets its own top node,
  // with no nesting. The third replacement, "z", has no third expression, so it is marked as
  // having no effect.
  const Explanation x = ExplainReplacements(PT("<$1-${n:upper}$$x$9${2:capitalize}<#zk#>$&$`<#zk#>z"),
                                            PT("(a)(?<n>b)<#zk#>c"), test::OptionsOf());
  std::vector<std::string> pieces;
  for (int k : x.top) pieces.push_back(PartOf(x, x.nodes[k]) + " = " + x.nodes[k].text);
  const std::vector<std::string> expected = {
      "< = 原样写出 “<”",
      "$1 = 写出第 1 组捕获到的文本",
      "- = 原样写出 “-”",
      "${n:upper} = 写出名为“n”的组捕获到的文本，字母转成大写",
      "$$x$9 = 原样写出 “$x$9”（$$ 写出一个 $）",
      "${2:capitalize} = 写出第 2 组捕获到的文本，第一个字母转成大写（中文不变）",
      "<#zk#> = 分隔符：后面是第 2 步的替换文本",
      "$& = 写出整个匹配的文本",
      "$` = 写出匹配之前的全部文本",
      "<#zk#> = 分隔符：后面是第 3 步的替换文本",
      "z = 多出的替换文本：没有对应的匹配表达式，不起作用",
  };
  // The expected list shows that runs of plain text are merged. "$$x$9" is one literal piece, and
  // $9, for which the first expression has no group, is written as it stands.
  EXPECT_EQ(pieces, expected);
}

TEST(Explanation, CharactersTakeTheirPlaceInTheBoxsDocument) {
  // Beyond the BMP two units, CR LF one line break, a byte that is no character one.
  const std::u32string characters = DecodeProgramText(PT("𠀀a\r\nb") + "\x80" + "c");
  // One entry per character plus one for the end. 𠀀 lies beyond the BMP and takes two units (0 to
  // 2), CR and LF share position 3 as one line break, and the byte 0x80 still takes one place (5).
  // The end is at 7.
  EXPECT_EQ(DisplayPositions(characters), (std::vector<int>{0, 2, 3, 3, 4, 5, 6, 7}));
}

// ---------------------------------------------------------------- every example

std::string FileText(const char* name) {
  // Binary mode keeps CR LF and all bytes as they are; the callers strip the '\r' from each line.
  std::ifstream in(std::string(ZK_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is never replaced
  // again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The syntax help's terms and every word of its descriptions (the examples among them);
// the expression of every example block of both tutorials. All UTF-8.
std::vector<std::string> Examples() {
  std::vector<std::string> out;
  // Only lines of the form "term::description" count. The term and each blank-separated word of
  // the description are all checked, which catches examples written inside descriptions.
  std::istringstream help(ToUtf8(FileText("syntax-help.txt")));
  for (std::string line; std::getline(help, line);) {
    // std::getline leaves the CR of a CR LF line ending on the line.
    if (line.ends_with('\r')) line.pop_back();
    const size_t cut = line.find("::");
    if (cut == std::string::npos) continue;
    out.push_back(line.substr(0, cut));
    std::istringstream words(line.substr(cut + 2));
    for (std::string word; words >> word;) out.push_back(word);
  }
  // The "\n" keeps the last line of one tutorial from joining the first line of the other.
  const std::string tutorials = ToUtf8(FileText("tutorial-advanced.txt")) + "\n" + FileText("tutorial-beginner.htm");
  std::istringstream lines(tutorials);
  int blocks = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    // Dropping the <pre> tag makes an example line in the .htm tutorial read like one in the text
    // tutorial.
    line = Replaced(line, "<pre class=\"example\">", "");
    const size_t start = line.find_first_not_of(' ');
    // 12 is the byte length of "表达式：" in UTF-8: four characters of three bytes each.
    if (start == std::string::npos || line.compare(start, 12, "表达式：") != 0) continue;
    std::string expression = line.substr(start + 12);
    // &amp; comes last, so an escaped "&amp;lt;" ends as "&lt;" and is not decoded twice. The ↵
    // mark stands for a CR LF line break inside the example.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                   {"&amp;", "&"}, {"↵", "\r\n"}})
      expression = Replaced(expression, from, to);
    out.push_back(expression);
    ++blocks;
  }
  // The lower bound catches a change of the files' layout that would quietly leave most examples
  // unchecked.
  EXPECT_GE(blocks, 180);
  return out;
}

// Each node's span is its own text: inside its parent, apart from its siblings, and of
// the form its kind has; the top level leaves out only bars and blanks the x option skips.
void CheckSpans(const std::string& utf8, const MatchOptions& options, bool trimsBars = true) {
  const std::string box = PT(utf8);
  const Explanation x = ExplainExpressions(box, options, trimsBars);
  SCOPED_TRACE(utf8);
  const std::u32string& e = x.characters;
  // Matches the quantifier's own sign after its atom: *, +, ?, {n}, {n,} or {n,m}, optionally
  // followed by ? or +.
  static const std::regex sign(R"(^(\*|\+|\?|\{\d+(,\d*)?\})[?+]?$)");
  // Siblings must come in order, must not overlap, and must stay inside [from, to]. Error nodes
  // are left out of this check.
  auto checkList = [&](const std::vector<int>& list, std::uint32_t from, std::uint32_t to) {
    std::uint32_t last = from;
    for (int k : list) {
      const ExplanationNode& n = x.nodes[k];
      if (n.what == ExplanationNode::kError) continue;
      EXPECT_LE(last, n.begin) << PartOf(x, n) << " overlaps the part before it";
      EXPECT_LE(n.begin, n.end);
      EXPECT_LE(n.end, to) << PartOf(x, n) << " leaves its parent";
      last = n.end;
    }
  };
  // The top level's parent span is the whole box.
  checkList(x.top, 0, static_cast<std::uint32_t>(e.size()));
  for (const ExplanationNode& n : x.nodes) {
    checkList(n.children, n.begin, n.end);
    EXPECT_FALSE(n.text.empty());
    // Form checks apply only to syntax parts of expressions that parsed; in a malformed one, a
    // group can lack its ")".
    if (n.what != ExplanationNode::kPart || x.malformed) continue;
    const std::string part = PartOf(x, n);
    const std::u32string own = e.substr(n.begin, n.end - n.begin);
    SCOPED_TRACE(part);
    switch (n.syntax) {
      case SyntaxNode::kGroup: case SyntaxNode::kNonCapturing: case SyntaxNode::kLookAhead:
      case SyntaxNode::kLookBehind: case SyntaxNode::kAtomic: case SyntaxNode::kCondition:
      case SyntaxNode::kConditionTest: case SyntaxNode::kRecursion: case SyntaxNode::kVerb:
      case SyntaxNode::kCallout: case SyntaxNode::kOptions:
        EXPECT_TRUE(part.starts_with("(") && part.ends_with(")"));
        break;
      case SyntaxNode::kClass: EXPECT_TRUE(part.starts_with("[") && part.ends_with("]")); break;
      case SyntaxNode::kPosixClass: EXPECT_TRUE(part.starts_with("[:") && part.ends_with(":]")); break;
      case SyntaxNode::kCharEscape: case SyntaxNode::kClassEscape: case SyntaxNode::kQuote:
        EXPECT_TRUE(part.starts_with("\\"));
        break;
      case SyntaxNode::kBackReference: EXPECT_TRUE(part.starts_with("\\") || part.starts_with("(?P=")); break;
      case SyntaxNode::kAnchor: EXPECT_TRUE(part == "^" || part == "$" || (part.size() == 2 && part[0] == '\\')); break;
      case SyntaxNode::kDot: EXPECT_EQ(part, "."); break;
      case SyntaxNode::kComment: EXPECT_TRUE(part.starts_with("(?#") || part.starts_with("#")); break;
      case SyntaxNode::kQuantifier: {
        ASSERT_EQ(n.children.size(), 1u);
        const ExplanationNode& atom = x.nodes[n.children[0]];
        EXPECT_EQ(atom.begin, n.begin);
        // The quantifier's span begins with its atom, and the rest must be a sign. For example,
        // "a{2,5}+" without the "a" leaves "{2,5}+".
        EXPECT_TRUE(std::regex_match(PartOf(x, n).substr(PartOf(x, atom).size()), sign));
        break;
      }
      case SyntaxNode::kAlternative:
        // A branch ends at the end of the box, before a "|", before its group's ")", or before a
        // separator; 6 is the length of "<#zk#>".
        EXPECT_TRUE(n.end == e.size() || e[n.end] == U'|' || e[n.end] == U')' || e.compare(n.end, 6, U"<#zk#>") == 0);
        break;
      case SyntaxNode::kLiteral: {
        // Inside a class or a class range, characters such as "." or "$" are plain, so the check
        // for special characters applies only outside.
        const bool inClass = n.parent >= 0 && (x.nodes[n.parent].syntax == SyntaxNode::kClass ||
                                               x.nodes[n.parent].syntax == SyntaxNode::kClassRange);
        if (!inClass) {
          EXPECT_EQ(own.find_first_of(U"()[|*+?\\^$."), std::u32string::npos);
        }
        break;
      }
      default: break;
    }
  }
  // Every character in some top-level part but the bars between branches and skipped blanks.
  static const std::regex inlineX(R"(\(\?[a-zA-Z^-]*x)");
  // The regex finds an inline option group whose letters include x, as in "(?ix". Blanks may then
  // lie outside every top part, just as under the extended option.
  const bool blanksSkipped = options.extended || std::regex_search(utf8, inlineX);
  std::vector<bool> covered(e.size());
  for (int k : x.top)
    for (std::uint32_t i = x.nodes[k].begin; i < x.nodes[k].end; ++i) covered[i] = true;
  for (std::size_t i = 0; i < e.size(); ++i) {
    // The bars a top node leaves out, and blanks the x option skips, are the only characters
    // allowed to stay uncovered.
    const bool skipped = e[i] == U'|' || (blanksSkipped && std::u32string_view(U" \t\r\n").find(e[i]) != std::u32string_view::npos);
    EXPECT_TRUE(covered[i] || skipped) << "character " << i;
  }
}

// Each example is checked both without and with the extended option, so the spans must also hold
// when blanks are skipped.
TEST(Explanation, EverySpanOfEveryExampleOfTheHelpAndTheTutorialsIsItsText) {
  const std::vector<std::string> examples = Examples();
  // The count takes in the help terms, every word of the help descriptions, and at least 180
  // tutorial blocks.
  ASSERT_GT(examples.size(), 600u);
  for (const std::string& example : examples)
    for (bool extended : {false, true}) CheckSpans(example, test::OptionsOf(true, true, false, extended));
}

// What a user has on screen while typing: the parts nest, a group inside an open one
// keeps its own ")", and an opening the engine does not know says so.
TEST(Explanation, UnfinishedExpressionsNestAsTheyAreTyped) {
  for (const char* expression : {"(|()", "(a|(b)", "(?\?()|", "(?P()|", "(?x()|", "(?=a|(b)", "(a|\\)"})
    CheckSpans(expression, test::OptionsOf(), false);
  // "(?x(" is no opening the engine knows, so the whole expression gets the words for an unknown
  // construct. Its characters are ( ? x ( a ) | at 0 to 6, and index 5 is the ")" that closes
  // "(a)", which the inner group keeps.
  const Explanation x = ExplainExpressions(PT("(?x(a)|"), test::OptionsOf(), false);
  EXPECT_TRUE(x.malformed);
  EXPECT_EQ(WordsFor(x, "(?x(a)|"), "无法识别的写法 “(?x”：引擎读到这里就报错");
  EXPECT_EQ(PartOf(x, x.nodes[x.DeepestAt(5)]), "(a)");
  // Even the unfinished "(?1" is explained as a call of group 1.
  EXPECT_EQ(WordsFor(ExplainExpressions(PT("(a)(?1"), test::OptionsOf(), false), "(?1"),
            "调用：在这里再匹配一次第 1 组的表达式");
}

}  // namespace
}  // namespace zk
