// The expression as the user writes it, turned into the text PCRE2 is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// One part of the expression as the engine reads it. Spans are in characters of the
// expression as the user wrote it; a node lies inside its parent's span, and a parent's
// children are the nodes that name it, in the order of their spans.
struct SyntaxNode {
  enum Kind {
    kLiteral,        // a run of characters that stand for themselves
    kDot,            // "."
    kAnchor,         // ^ $ \A \z \Z \b \B \G \K
    kCharEscape,     // \n \t \x{..} \u.... \cX \. and the program's own \v (vertical tab)
    kClassEscape,    // \d \w \s \h \V \R \X \N \p{..}
    kBackReference,  // \1 \k<name> \g{..}
    kQuote,          // \Q...\E
    kClass,          // [...]; negative for [^...]
    kClassRange,     // a-z inside a class
    kPosixClass,     // [:alpha:] inside a class
    kGroup,          // a capturing group: group is its number, name its name (if any)
    kNonCapturing,   // (?:...) and (?|...)
    kLookAhead,      // (?=...) (?!...); negative for the second
    kLookBehind,     // (?<=...) (?<!...)
    kAtomic,         // (?>...)
    kOptions,        // (?i) for the rest of the group, (?i:...) for its own
    kCondition,      // (?(test)yes|no)
    kConditionTest,  // the test of a condition, in its parentheses
    kRecursion,      // (?R) (?1) (?&name) (?P>name), or an unknown "(?x": what follows is its content
    kVerb,           // (*SKIP) and the like
    kCallout,        // (?C...) (?C1)
    kComment,        // (?#...) and "#..." under the x option
    kQuantifier,     // its child is what repeats: min, max (-1: no limit), lazy, possessive
    kAlternative,    // one branch of an alternation (a|b)
  };
  Kind kind = kLiteral;
  std::uint32_t begin = 0, end = 0;
  int parent = -1;
  int group = 0;
  std::u32string name;
  bool negative = false;
  int min = 0, max = -1;
  bool lazy = false, possessive = false;
};

// The expression as PCRE2 is given it, with the offset in the user's expression of
// each of its characters and of its end, so that PCRE2's error offsets can be told
// in the user's terms.
struct Translation {
  std::u32string pattern;
  std::vector<std::uint32_t> origin;
  int error = 0;  // a malformed \x{...}: PCRE2's error code for it, at errorAt
  std::size_t errorAt = 0;
  std::vector<std::u32string> names;  // of the groups the expression declares
  std::vector<SyntaxNode> nodes;      // the parts, read as the engine reads them
};

// The children of node `parent` (-1: the top level) in the order of their spans.
std::vector<int> SyntaxChildren(const std::vector<SyntaxNode>& nodes, int parent);

Translation TranslateExpression(std::u32string_view e, bool extended);

// A CR LF is one line break, so no line starts between its CR and its LF (pcre2pattern,
// "Circumflex and dollar"). The engine's own ^ holds after any CR and leaves the rest to
// its skip over CR LF, which does not apply to an expression that names CR or LF:
// ^\s*$\r\n would start at the LF and delete it. So every ^ of a translated pattern is
// followed by this callout, which fails between a CR and an LF.
inline constexpr std::uint32_t kLineStartCallout = 254;
std::u32string WithLineStartRule(std::u32string_view pattern);

inline bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace zk
