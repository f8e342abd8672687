/*
 * Builds the explanation tree for an expression box and a flat list for a replacement box.
 * ExplainExpressions cuts the box into pieces with character offsets, adds a heading node per
 * expression when the box is a list, and hands each non-empty piece to ExplainOne. ExplainOne
 * walks the rewriter's syntax nodes with PartWalker, then compiles the expression to mark where a
 * syntax error stops the engine. ExplainReplacements compiles each matching expression to learn
 * its group names and count before parsing its replacement text. Every node goes through Add, so
 * each parent's children list and the top list stay in step with the nodes vector.
 */
#include "core/Explanation.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/CompileErrorText.h"
#include "core/ExplanationText.h"
#include "core/ExpressionList.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "core/Replacement.h"

namespace zk {

namespace {

// Separator length without the array's terminating NUL; it is added to character offsets, so each
// of its bytes counts as one character.
constexpr std::uint32_t kSeparatorLength = sizeof kExpressionSeparator - 1;

std::string Utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(c, out);
  return out;
}

// Appends the node and records its index in its parent's children, or in top when parent is
// negative. The parent must already be in nodes, so a parent is always added before its parts; the
// returned index is the old size, e.g. 0 for the first node.
int Add(Explanation& x, ExplanationNode node) {
  const int id = static_cast<int>(x.nodes.size());
  (node.parent >= 0 ? x.nodes[node.parent].children : x.top).push_back(id);
  x.nodes.push_back(std::move(node));
  return id;
}

// Fills the common fields; syntax keeps its default and children start empty until Add links later
// nodes here.
ExplanationNode Node(ExplanationNode::What what, std::uint32_t begin, std::uint32_t end, int parent, std::string text) {
  ExplanationNode n;
  n.what = what;
  n.begin = begin;
  n.end = end;
  n.parent = parent;
  n.text = std::move(text);
  return n;
}

// Whether a condition's test is an expression of its own (read as a look-ahead), whose
// parts the tree shows; the other tests (a group, a recursion, DEFINE) are one part.
bool TestIsExpression(std::u32string_view inner, const std::vector<std::u32string>& names) {
  // An empty test, or one opening with a look-around, verb, name bracket or relative sign, is one
  // part and is not walked into.
  if (inner.empty() || std::u32string_view(U"?*<'+-").find(inner[0]) != std::u32string_view::npos) return false;
  // All digits is a group number, e.g. (?(2)...).
  if (std::all_of(inner.begin(), inner.end(), IsDigit)) return false;
  if (inner == U"DEFINE" || inner.starts_with(U"VERSION") || inner.starts_with(U"R&")) return false;
  // R followed only by digits, including a bare R since all_of over an empty range holds, is a
  // recursion test.
  if (inner[0] == U'R' && std::all_of(inner.begin() + 1, inner.end(), IsDigit)) return false;
  // Any other text counts as an expression only when it is not a known group name, e.g.
  // (?(abc)...) with no group abc.
  return std::find(names.begin(), names.end(), inner) == names.end();
}

// One expression's parts, walked in the order of their spans, numbering groups as the
// engine does (a branch reset group starts each branch at the same number).
class PartWalker {
 public:
  // kids_ is indexed by parent + 1, so the root-level syntax nodes (parent -1) land in slot 0.
  PartWalker(Explanation& x, std::u32string_view e, std::uint32_t base, const Translation& t)
      : x_(x), e_(e), base_(base), t_(t), kids_(t.nodes.size() + 1) {
    for (int k = 0; k < static_cast<int>(t.nodes.size()); ++k) kids_[t.nodes[k].parent + 1].push_back(k);
    // A quantifier begins where what it repeats begins: the outer one first.
    for (std::vector<int>& list : kids_)
      std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        // Earlier begin comes first; on equal begins the longer span comes first, and the stable
        // sort keeps the rewriter's order for identical spans.
        return t.nodes[a].begin != t.nodes[b].begin ? t.nodes[a].begin < t.nodes[b].begin : t.nodes[a].end > t.nodes[b].end;
      });
    // groupCount_ counts every kGroup node, including ones (?n) later reads as non-capturing;
    // back-references use it to tell a group number from an octal escape.
    groupCount_ = static_cast<int>(std::count_if(t.nodes.begin(), t.nodes.end(),
                                                 [](const SyntaxNode& n) { return n.kind == SyntaxNode::kGroup; }));
  }

  // Adds one kPart node under out for each child of syntax node parent (-1 for the root), in span
  // order, then recurses. flags is a reference: an options part with no colon changes it for the
  // siblings after it. groups_ runs over the whole walk, so captures are numbered in the order
  // they open.
  void Walk(int parent, int out, explain::Flags& flags) {
    const std::vector<int>& children = kids_[parent + 1];
    const bool reset = parent >= 0 && t_.nodes[parent].kind == SyntaxNode::kNonCapturing && Text(parent).starts_with(U"(?|");
    const int alternatives = static_cast<int>(std::count_if(
        children.begin(), children.end(), [&](int k) { return t_.nodes[k].kind == SyntaxNode::kAlternative; }));
    // In a branch reset group each branch restarts at resetFrom, and afterwards groups_ is the
    // most any branch reached. Example starting at 0 with (?|(a)|(b)(c)): branch one reaches 1,
    // branch two 2, so the group ends at 2 and the next capture is 3.
    const int resetFrom = groups_;
    int resetMost = groups_;
    int alternative = 0;
    for (int k : children) {
      const SyntaxNode& n = t_.nodes[k];
      const std::u32string_view part = Text(k);
      explain::Context c;
      c.flags = flags;
      c.groupCount = groupCount_;
      if (n.kind == SyntaxNode::kAlternative) {
        // Branches are numbered from 1 among the alternatives of this parent only.
        c.alternative = ++alternative;
        c.alternatives = alternatives;
        if (reset) groups_ = resetFrom;
      }
      SyntaxNode read = n;
      // Under (?n) a group without a name only groups.
      if (n.kind == SyntaxNode::kGroup && flags.noAutoCapture && n.name.empty()) read.kind = SyntaxNode::kNonCapturing;
      // Numbering happens after the (?n) rewrite, so unnamed groups under (?n) take no number.
      if (read.kind == SyntaxNode::kGroup) c.group = ++groups_;
      // A class's own text lists its members, each in Short form, joined by the Chinese
      // enumeration comma.
      if (n.kind == SyntaxNode::kClass) {
        for (int m : kids_[k + 1]) {
          if (!c.members.empty()) c.members += "、";
          c.members += explain::Short(t_.nodes[m], Text(m), c);
        }
      }
      // Drops the first and last character, e.g. "(abc)" gives "abc"; a part under two characters
      // gives an empty view.
      const std::u32string_view inner = part.size() >= 2 ? part.substr(1, part.size() - 2) : std::u32string_view();
      const bool testAlone = n.kind == SyntaxNode::kConditionTest && !TestIsExpression(inner, t_.names);
      // namesGroup is true only when the text between the parentheses is exactly a group name, so
      // Describe words it as a name test.
      if (n.kind == SyntaxNode::kConditionTest)
        c.namesGroup = std::find(t_.names.begin(), t_.names.end(), inner) != t_.names.end();
      // Syntax spans are relative to the expression; base_ shifts them into characters of the
      // whole box.
      ExplanationNode node = Node(ExplanationNode::kPart, base_ + n.begin, base_ + n.end, out, explain::Describe(read, part, c));
      node.syntax = read.kind;
      const int id = Add(x_, std::move(node));
      if (n.kind == SyntaxNode::kAlternative) {
        // Options set in one branch hold on in the branches after it.
        Walk(k, id, flags);
        // The branch's walk may have advanced groups_; the highest count reached is kept for the
        // reset at the end.
        resetMost = std::max(resetMost, groups_);
        continue;
      }
      // An options part gets its letters applied for its own children, e.g. (?i:...) walks its
      // contents with caseless on.
      explain::Flags within = n.kind == SyntaxNode::kOptions ? explain::WithOptions(flags, part) : flags;
      // A test read as one part keeps its syntax children out of the tree.
      if (!testAlone) Walk(k, id, within);
      // within is a copy, so options inside a group end with it; only a bare (?i) with no colon
      // passes them on to later siblings.
      if (n.kind == SyntaxNode::kOptions && part.find(U':') == part.npos) flags = within;
    }
    if (reset) groups_ = std::max(resetMost, groups_);
  }

 private:
  // Clamps begin to the expression's size and treats end at or before begin as empty, so an odd
  // span gives an empty view instead of throwing.
  std::u32string_view Text(int k) const {
    const SyntaxNode& n = t_.nodes[k];
    return e_.substr(std::min<std::size_t>(n.begin, e_.size()), n.end > n.begin ? n.end - n.begin : 0);
  }

  Explanation& x_;
  std::u32string_view e_;
  std::uint32_t base_;
  const Translation& t_;
  std::vector<std::vector<int>> kids_;  // by parent + 1
  int groups_ = 0;
  int groupCount_ = 0;
};

// The parts of one expression under `parent`, and a red node where the engine stops.
void ExplainOne(Explanation& x, const std::string& expression, std::uint32_t base, int parent,
                const MatchOptions& options) {
  // Decoded to code points so every span counts characters, matching the box offsets from Pieces.
  const std::u32string e = DecodeProgramText(expression);
  const Translation t = TranslateExpression(e, options.extended);
  explain::Flags flags;
  flags.caseless = options.ignoreCase;
  flags.multiLine = options.multiLine;
  flags.dotAll = options.singleLine;
  PartWalker(x, e, base, t).Walk(-1, parent, flags);

  // A separate compile supplies only the error position and code; the tree above comes from the
  // rewriter alone.
  RegexEngine engine;
  engine.Compile(expression, options);
  const EngineStatus& status = engine.CompileStatus();
  // Only a syntax error adds a node; other outcomes leave the parts as they are.
  if (status.outcome != EngineOutcome::kSyntaxError) return;
  x.malformed = true;
  // position is taken as 1-based and clamped into [0, size]: position 5 in a 3-character
  // expression gives at 3 and end 3, an empty span at the end.
  const auto at = static_cast<std::uint32_t>(std::clamp<long>(status.position - 1, 0, static_cast<long>(e.size())));
  const std::uint32_t end = std::min<std::uint32_t>(at + 1, static_cast<std::uint32_t>(e.size()));
  Add(x, Node(ExplanationNode::kError, base + at, base + end, parent,
              "错误（第 " + std::to_string(status.position) + " 个字符）：" + CompileErrorChinese(status.code)));
}

// The pieces of a box and where each begins, in characters of the whole box text.
std::vector<std::pair<std::string, std::uint32_t>> Pieces(const std::string& boxText) {
  std::vector<std::pair<std::string, std::uint32_t>> pieces;
  std::uint32_t at = 0;
  // Each offset advances by the piece's length in characters plus one separator, e.g. "ab" then
  // "c" starts "c" at 2 + kSeparatorLength.
  for (std::string& piece : SplitExpressions(boxText)) {
    const auto length = static_cast<std::uint32_t>(DecodeProgramText(piece).size());
    pieces.emplace_back(std::move(piece), at);
    at += length + kSeparatorLength;
  }
  return pieces;
}

std::string CaseWords(ReplacementPart::Case letterCase) {
  switch (letterCase) {
    case ReplacementPart::kUpper: return "，字母转成大写";
    case ReplacementPart::kLower: return "，字母转成小写";
    case ReplacementPart::kCapitalize: return "，第一个字母转成大写（中文不变）";
    case ReplacementPart::kAsIs: break;
  }
  return {};
}

std::string TokenText(const ReplacementPart& p, std::u32string_view part) {
  switch (p.kind) {
    case ReplacementPart::kLiteral: {
      std::string out = "原样写出 “" + explain::Shown(DecodeProgramText(p.literal)) + "”";
      // The note is added when "$$" appears anywhere in this literal's span.
      if (part.find(U"$$") != part.npos) out += "（$$ 写出一个 $）";
      return out;
    }
    case ReplacementPart::kGroup:
      // Group 0 stands for the whole match.
      if (p.groups[0] == 0) return "写出整个匹配的文本" + CaseWords(p.letterCase);
      return "写出第 " + std::to_string(p.groups[0]) + " 组捕获到的文本" + CaseWords(p.letterCase);
    case ReplacementPart::kNamed: {
      // The name is read from the span after "{" up to the first ":" or "}", e.g. "${year}" gives
      // "year".
      const std::size_t open = part.find(U'{');
      std::u32string_view name = part.substr(open + 1);
      name = name.substr(0, std::min(name.find(U':'), name.find(U'}')));
      return "写出名为“" + Utf8(name) + "”的组捕获到的文本" + CaseWords(p.letterCase);
    }
    case ReplacementPart::kBefore: return "写出匹配之前的全部文本";
    case ReplacementPart::kAfter: return "写出匹配之后的全部文本";
    case ReplacementPart::kLastGroup: return "写出编号最大的、捕获到文本的组的文本";
    case ReplacementPart::kInput: return "写出整个要替换的文本";
  }
  return {};
}

}  // namespace

// Error nodes are never returned. When no span holds at, the last non-empty node ending exactly at
// at is used, e.g. with [0,3) and its child [1,3), at 3 gives the child.
int Explanation::DeepestAt(std::uint32_t at) const {
  int found = -1, ending = -1;
  // Nodes come parent first and parts of one parent apart: the last that holds `at` is the deepest.
  for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
    const ExplanationNode& n = nodes[k];
    if (n.what == ExplanationNode::kError) continue;
    if (n.begin <= at && at < n.end) found = k;
    else if (n.end == at && n.begin < n.end) ending = k;
  }
  return found >= 0 ? found : ending;
}

Explanation ExplainExpressions(const std::string& boxText, const MatchOptions& options, bool trimsBars) {
  Explanation x;
  x.characters = DecodeProgramText(boxText);
  const auto pieces = Pieces(boxText);
  // A single piece still counts as a list when the box holds a separator anywhere, such as one
  // trailing the only expression.
  const bool list = pieces.size() > 1 || boxText.find(kExpressionSeparator) != std::string::npos;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string expression = pieces[i].first;
    const std::uint32_t base = pieces[i].second;
    // length is measured before trailing bars are trimmed and kept after, so the difference spans
    // the bars.
    const auto length = static_cast<std::uint32_t>(DecodeProgramText(expression).size());
    if (trimsBars) TrimTrailingBars(expression);
    const auto kept = static_cast<std::uint32_t>(DecodeProgramText(expression).size());
    int parent = -1;
    if (list) {
      const std::string number = std::to_string(i + 1);
      std::string words = trimsBars ? "第 " + number + " 个表达式：它的匹配接着列在提取结果里"
                                    : "第 " + number + " 步：在上一步的结果上替换";
      // The first replacement step works on the input text rather than on a previous step's
      // result.
      if (i == 0 && !trimsBars) words = "第 1 步：在要替换的文本上替换";
      // A piece that trims to nothing is labeled empty whatever the mode.
      if (kept == 0) words = "第 " + number + " 个表达式：空，运行时跳过";
      // The heading spans the whole piece, trimmed bars included, so those bars sit under it.
      parent = Add(x, Node(ExplanationNode::kExpression, base, base + length, -1, std::move(words)));
    }
    // The separator before piece i occupies the kSeparatorLength characters just before that
    // piece's base.
    if (i > 0)
      Add(x, Node(ExplanationNode::kSeparator, base - kSeparatorLength, base, -1, "分隔符：后面是下一个表达式"));
    if (kept > 0) ExplainOne(x, expression, base, parent, options);
    // Both bounds are needed: an all-bar piece gets no ignored node, having already been labeled
    // empty.
    if (kept < length && kept > 0)
      Add(x, Node(ExplanationNode::kIgnored, base + kept, base + length, parent, "末尾的“|”不起作用：运行前去掉"));
  }
  // A separator at the end parts off nothing: the box holds no entry after it.
  const std::uint32_t used = pieces.empty() ? 0 : pieces.back().second + static_cast<std::uint32_t>(
                                                      DecodeProgramText(pieces.back().first).size());
  // A trailing separator node is added only when a whole separator's worth of characters lies past
  // the end of the last piece.
  if (x.characters.size() >= used + kSeparatorLength)
    Add(x, Node(ExplanationNode::kSeparator, used, used + kSeparatorLength, -1, "分隔符：后面没有表达式了"));
  // A separator goes between the two expressions it parts.
  std::stable_sort(x.top.begin(), x.top.end(), [&](int a, int b) { return x.nodes[a].begin < x.nodes[b].begin; });
  return x;
}

Explanation ExplainReplacements(const std::string& replacementBoxText, const std::string& expressionBoxText,
                                const MatchOptions& options) {
  Explanation x;
  x.characters = DecodeProgramText(replacementBoxText);
  // Replacement piece i is read against expression i; one engine is reused, compiled afresh for
  // each piece.
  const std::vector<std::string> expressions = SplitExpressions(expressionBoxText);
  const auto pieces = Pieces(replacementBoxText);
  RegexEngine engine;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& [piece, base] = pieces[i];
    if (i > 0)
      Add(x, Node(ExplanationNode::kSeparator, base - kSeparatorLength, base, -1,
                  "分隔符：后面是第 " + std::to_string(i + 1) + " 步的替换文本"));
    const std::u32string r = DecodeProgramText(piece);
    // Extra replacement pieces have no expression; a non-empty one is marked ignored and an empty
    // one adds nothing.
    if (i >= expressions.size()) {
      if (!r.empty())
        Add(x, Node(ExplanationNode::kIgnored, base, base + static_cast<std::uint32_t>(r.size()), -1,
                    "多出的替换文本：没有对应的匹配表达式，不起作用"));
      continue;
    }
    engine.Compile(expressions[i], options);
    // byName maps each decoded group name to every group number carrying it, so duplicate names
    // collect several numbers.
    std::map<std::u32string, std::vector<int>> byName;
    const std::vector<std::string> names = engine.GroupNames();
    // Index 0 is skipped as the whole match; an unnamed group has an empty name and is left out.
    for (int g = 1; g < static_cast<int>(names.size()); ++g)
      if (!names[g].empty()) byName[DecodeProgramText(names[g])].push_back(g);
    const int groups = names.empty() ? 0 : static_cast<int>(names.size()) - 1;  // known once compiled
    for (const ReplacementPart& p : ParseReplacement(piece, groups, byName)) {
      // Part offsets are in characters of this piece, so they index the decoded r and are shifted
      // by base into the box.
      const std::u32string_view part = std::u32string_view(r).substr(p.begin, p.end - p.begin);
      ExplanationNode node = Node(ExplanationNode::kToken, base + p.begin, base + p.end, -1, TokenText(p, part));
      Add(x, std::move(node));
    }
  }
  return x;
}

// at[i] is character i's position in the edit box, with one extra entry for the end. A CR followed
// by LF does not advance, so both share one position, and a code point above U+FFFF takes two.
// Example "a", CR, LF, such a code point, "b": 0, 1, 1, 2, 4, and 5 at the end.
std::vector<int> DisplayPositions(const std::u32string& characters) {
  std::vector<int> at(characters.size() + 1);
  int position = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    at[i] = position;
    const char32_t c = characters[i];
    // A CR LF pair is one line break in the document.
    if (c == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n') continue;
    position += c >= 0x10000 ? 2 : 1;
  }
  at[characters.size()] = position;
  return at;
}

}  // namespace zk
