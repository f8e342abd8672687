// The parts of an expression as the engine's rewriting reads them: the one parse an
// explanation of the expression is built on.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/ExpressionRewriter.h"
#include "core/ProgramText.h"

namespace zk {
namespace {

std::string Utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(c, out);
  return out;
}

// kind'text'[children], with the group's number and name and the quantifier's counts.
std::string Dump(const Translation& t, std::u32string_view e, int parent = -1) {
  static const char* kKinds[] = {"lit",    "dot",   "anchor",  "char",  "cls-esc", "backref", "quote",   "class",
                                 "range",  "posix", "group",   "noncap", "ahead",  "behind",  "atomic",  "options",
                                 "cond",   "test",  "recurse", "verb",  "callout", "comment", "quant",   "alt"};
  std::string out;
  for (int k : SyntaxChildren(t.nodes, parent)) {
    const SyntaxNode& n = t.nodes[k];
    out.append(" ").append(kKinds[n.kind]);
    if (n.kind == SyntaxNode::kGroup) {
      out.append(std::to_string(n.group));
      if (!n.name.empty()) out.append("<").append(Utf8(n.name)).append(">");
    }
    if (n.kind == SyntaxNode::kQuantifier) {
      out.append("{").append(std::to_string(n.min)).append(",").append(std::to_string(n.max)).append("}");
      if (n.lazy) out.append("?");
      if (n.possessive) out.append("+");
    }
    if (n.negative) out.append("!");
    out.append("'").append(Utf8(e.substr(n.begin, n.end - n.begin))).append("'");
    const std::string inner = Dump(t, e, k);
    if (!inner.empty()) out.append("[").append(inner).append(" ]");
  }
  return out;
}

// What breaks the nesting, if anything: a part outside the expression or its parent, or
// overlapping the part before it under the same parent.
std::string NestingFault(const Translation& t, std::size_t size) {
  for (int k = 0; k < static_cast<int>(t.nodes.size()); ++k) {
    const SyntaxNode& n = t.nodes[k];
    if (n.begin > n.end || n.end > size) return "part " + std::to_string(k) + " leaves the expression";
    if (n.parent >= 0 && (n.begin < t.nodes[n.parent].begin || n.end > t.nodes[n.parent].end))
      return "part " + std::to_string(k) + " leaves its parent";
  }
  for (int parent = -1; parent < static_cast<int>(t.nodes.size()); ++parent) {
    const std::vector<int> children = SyntaxChildren(t.nodes, parent);
    for (std::size_t c = 1; c < children.size(); ++c)
      if (t.nodes[children[c - 1]].end > t.nodes[children[c]].begin)
        return "parts " + std::to_string(children[c - 1]) + " and " + std::to_string(children[c]) + " overlap";
  }
  return {};
}

TEST(SyntaxTree, EachPartWithItsSpanAndNesting) {
  const struct {
    const char* expression;
    const char* tree;
  } cases[] = {
      {R"((?<年>\d{4})-(\d+)|x*?)",
       " alt'(?<年>\\d{4})-(\\d+)'[ group1<年>'(?<年>\\d{4})'[ quant{4,4}'\\d{4}'[ cls-esc'\\d' ] ] lit'-' "
       "group2'(\\d+)'[ quant{1,-1}'\\d+'[ cls-esc'\\d' ] ] ] alt'x*?'[ quant{0,-1}?'x*?'[ lit'x' ] ]"},
      {"abc+", " lit'ab' quant{1,-1}'c+'[ lit'c' ]"},  // only the last character repeats
      {R"([^a-z\d_-])", " class!'[^a-z\\d_-]'[ range'a-z'[ lit'a' lit'-' lit'z' ] cls-esc'\\d' lit'_' lit'-' ]"},
      {"[]a]", " class'[]a]'[ lit']' lit'a' ]"},
      {"a|b|", " alt'a'[ lit'a' ] alt'b'[ lit'b' ] alt''"},
      {"(?(1)yes|no)", " cond'(?(1)yes|no)'[ test'(1)'[ lit'1' ] alt'yes'[ lit'yes' ] alt'no'[ lit'no' ] ]"},
      {"(?i)ab(?:c|d)++",
       " options'(?i)' lit'ab' quant{1,-1}+'(?:c|d)++'[ noncap'(?:c|d)'[ alt'c'[ lit'c' ] alt'd'[ lit'd' ] ] ]"},
      {R"((?<=\d{3})x(?!y))", " behind'(?<=\\d{3})'[ quant{3,3}'\\d{3}'[ cls-esc'\\d' ] ] lit'x' ahead!'(?!y)'[ lit'y' ]"},
      {R"(^\w+$)", " anchor'^' quant{1,-1}'\\w+'[ cls-esc'\\w' ] anchor'$'"},
      {R"(\Qa.b\E\k<年>\12\x41\pL\p{Han})",
       " quote'\\Qa.b\\E' backref'\\k<年>' backref'\\12' char'\\x41' cls-esc'\\pL' cls-esc'\\p{Han}'"},
      {R"(\v\x{4e2d}\u4e2d.)", " char'\\v' char'\\x{4e2d}' char'\\u4e2d' dot'.'"},  // the program's own \v
      {"(?|a)(?P<n>x)(?P=n)(?1)(?&n)",
       " noncap'(?|a)'[ lit'a' ] group1<n>'(?P<n>x)'[ lit'x' ] backref'(?P=n)' recurse'(?1)' recurse'(?&n)'"},
      // Each branch of a (?| group numbers its groups from the same number; after it, on from the highest.
      {"(?|(a)|(b)(c))(d)",
       " noncap'(?|(a)|(b)(c))'[ alt'(a)'[ group1'(a)'[ lit'a' ] ] alt'(b)(c)'[ group1'(b)'[ lit'b' ] "
       "group2'(c)'[ lit'c' ] ] ] group3'(d)'[ lit'd' ]"},
      {"(?#note)a{2,}b{,3}", " comment'(?#note)' quant{2,-1}'a{2,}'[ lit'a' ] lit'b{,3}'"},  // "{,3}" is literal
      {"(*SKIP)(*pla:x)", " verb'(*SKIP)' ahead'(*pla:x)'[ lit'x' ]"},
      {"a(?:b|c", " lit'a' noncap'(?:b|c'[ alt'b'[ lit'b' ] alt'c'[ lit'c' ] ]"},  // what parsed of a malformed one
      // The non-atomic look-arounds take no group number; a numbered callout calls no group.
      {"(?*a)(?<*b)(?C1)(c)", " ahead'(?*a)'[ lit'a' ] behind'(?<*b)'[ lit'b' ] callout'(?C1)' group1'(c)'[ lit'c' ]"},
  };
  for (const auto& c : cases) {
    const std::u32string e = DecodeProgramText(PT(c.expression));
    EXPECT_EQ(Dump(TranslateExpression(e, false), e), c.tree) << c.expression;
  }
  // Under the x option blanks and "#" comments are no characters of the expression.
  const std::u32string x = DecodeProgramText(PT("a b # note\n c"));
  EXPECT_EQ(Dump(TranslateExpression(x, true), x), " lit'a' lit'b' comment'# note\n' lit'c'");
}

// What a user has on screen while typing: a group left open holds all that follows, a
// group inside it closes with its own ")", and an opening the engine does not know
// holds what follows from where it gives up.
TEST(SyntaxTree, UnfinishedAndUnknownGroupsHoldWhatFollows) {
  const struct {
    const char* expression;
    bool extended;
    const char* tree;
  } cases[] = {
      {"(|()", false, " group1'(|()'[ alt'' alt'()'[ group2'()' ] ]"},
      {"(a|(b)", false, " group1'(a|(b)'[ alt'a'[ lit'a' ] alt'(b)'[ group2'(b)'[ lit'b' ] ] ]"},
      {"(?\?()|", false, " recurse'(?\?()|'[ alt'()'[ group1'()' ] alt'' ]"},
      {"(?P()|", false, " recurse'(?P()|'[ alt'()'[ group1'()' ] alt'' ]"},
      {"(?x()|", false, " recurse'(?x()|'[ alt'()'[ group1'()' ] alt'' ]"},
      {"(?1(a)|b)", false, " recurse'(?1(a)|b)'[ alt'(a)'[ group1'(a)'[ lit'a' ] ] alt'b'[ lit'b' ] ]"},
      {"(*a(b:c)|d", false, " noncap'(*a(b:c)|d'[ alt'(b:c)'[ group1'(b:c)'[ lit'b:c' ] ] alt'd'[ lit'd' ] ]"},
      {"(?<n(b)>x|y)", false,
       " group1<n(b)>'(?<n(b)>x|y)'[ alt'(b)>x'[ group2'(b)'[ lit'b' ] lit'>x' ] alt'y'[ lit'y' ] ]"},
      {"(?=a|(b)", false, " ahead'(?=a|(b)'[ alt'a'[ lit'a' ] alt'(b)'[ group1'(b)'[ lit'b' ] ] ]"},
      {"(?<n>a|(b)", false, " group1<n>'(?<n>a|(b)'[ alt'a'[ lit'a' ] alt'(b)'[ group2'(b)'[ lit'b' ] ] ]"},
      {"(?(1)a|(b)", false,
       " cond'(?(1)a|(b)'[ test'(1)'[ lit'1' ] alt'a'[ lit'a' ] alt'(b)'[ group1'(b)'[ lit'b' ] ] ]"},
      {"(?(1)?a|b)", false,
       " cond'(?(1)?a|b)'[ test'(1)'[ lit'1' ] alt'?a'[ quant{0,1}'?' lit'a' ] alt'b'[ lit'b' ] ]"},
      // A last ")" that an escape, a class, a quote or a comment takes closes nothing.
      {"(a|\\)", false, " group1'(a|\\)'[ alt'a'[ lit'a' ] alt'\\)'[ char'\\)' ] ]"},
      {"(a|[b)", false, " group1'(a|[b)'[ alt'a'[ lit'a' ] alt'[b)'[ class'[b)'[ lit'b' lit')' ] ] ]"},
      {"(a|\\Qb)", false, " group1'(a|\\Qb)'[ alt'a'[ lit'a' ] alt'\\Qb)'[ quote'\\Qb)' ] ]"},
      {"(a|(b)#)", true, " group1'(a|(b)#)'[ alt'a'[ lit'a' ] alt'(b)#)'[ group2'(b)'[ lit'b' ] comment'#)' ] ]"},
      {"(?#a|(b)", false, " comment'(?#a|(b)'"},
  };
  for (const auto& c : cases) {
    const std::u32string e = DecodeProgramText(PT(c.expression));
    const Translation t = TranslateExpression(e, c.extended);
    EXPECT_EQ(NestingFault(t, e.size()), "") << c.expression;
    EXPECT_EQ(Dump(t, e), c.tree) << c.expression;
  }
}

// Short expressions of the characters that open, close and name groups, classes and
// escapes, with and without the x option, as a fuzzer would try them.
TEST(SyntaxTree, EveryShortExpressionNests) {
  const std::u32string alphabet = U"()|?P<>=!xa[]\\*:#C1'\n";
  std::mt19937 random(25);
  std::u32string e;
  for (int run = 0; run < 200000; ++run) {
    e.resize(1 + random() % 12);
    for (char32_t& c : e) c = alphabet[random() % alphabet.size()];
    const bool extended = run % 2;
    const std::string fault = NestingFault(TranslateExpression(e, extended), e.size());
    ASSERT_EQ(fault, "") << Utf8(e) << (extended ? " (x)" : "");
  }
}

// Every expression the program ships: each part inside its parent, parts of one parent
// apart, every character in some part (but the bars between top-level branches), and
// the text PCRE2 is given is the expression itself where nothing is rewritten.
TEST(SyntaxTree, SpansOfEveryShippedExpressionNestAndCoverIt) {
  std::vector<std::string> expressions;
  for (const char* file : {"resources/builtin-library.txt", "resources/default-library.txt"}) {
    std::ifstream in(std::string(ZK_SOURCE_DIR) + "/" + file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string line;
    for (std::istringstream lines(bytes.str()); std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t cut = line.find("::");
      if (cut != std::string::npos && line[0] != '\'') expressions.push_back(line.substr(cut + 2));
    }
  }
  ASSERT_GT(expressions.size(), 40u);
  for (const std::string& expression : expressions) {
    const std::u32string e = DecodeProgramText(expression);
    const Translation t = TranslateExpression(e, false);
    SCOPED_TRACE(ToUtf8(expression));
    EXPECT_EQ(NestingFault(t, e.size()), "");
    for (std::size_t i = 0; i < e.size(); ++i) {
      bool covered = e[i] == U'|';
      for (int k : SyntaxChildren(t.nodes, -1)) covered = covered || (t.nodes[k].begin <= i && i < t.nodes[k].end);
      EXPECT_TRUE(covered) << "character " << i;
    }
    if (e.find(U"\\v") == std::u32string::npos && e.find(U"\\x{") == std::u32string::npos &&
        e.find(U"(?(") == std::u32string::npos) {
      EXPECT_EQ(Utf8(t.pattern), ToUtf8(expression));
    }
  }
}

}  // namespace
}  // namespace zk
