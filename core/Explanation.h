// What an expression box says, part by part, in plain Chinese: the tree the window shows
// beside the boxes. It is read by the engine's own rewriting scanner and checked by the
// engine's compile, so it never disagrees with what a run does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ExpressionRewriter.h"
#include "core/MatchOptions.h"

namespace zk {

struct ExplanationNode {
  enum What {
    kPart,        // a part of an expression: `syntax` says which
    kExpression,  // one expression of a "<#zk#>" list
    kIgnored,     // what a run leaves out (the "|" at the end of an extraction expression)
    kError,       // where the engine stops reading a malformed expression
    kToken,       // a piece of a replacement text
    kSeparator,   // "<#zk#>"
  };
  What what = kPart;
  SyntaxNode::Kind syntax = SyntaxNode::kLiteral;
  // Characters of the whole box text (a byte that is no character counts as one).
  std::uint32_t begin = 0, end = 0;
  int parent = -1;
  std::vector<int> children;  // in the order of their spans
  std::string text;           // UTF-8: what this part matches or does
};

struct Explanation {
  std::vector<ExplanationNode> nodes;
  std::vector<int> top;  // the nodes without a parent, in order
  // The box text as characters, for telling a node's own text.
  std::u32string characters;
  bool malformed = false;

  // The deepest node whose span holds character `at` (or ends right there when nothing
  // holds it, as with a caret after the last character); -1 when none.
  int DeepestAt(std::uint32_t at) const;
};

// The expressions of an expression box (program text) under the ticked options. With
// `trimsBars`, as the extraction does, the "|" at the end of each expression are left out.
Explanation ExplainExpressions(const std::string& boxText, const MatchOptions& options, bool trimsBars);

// The replacement box beside `expressionBoxText`: its pieces as a flat list, each read
// against the groups of the expression it belongs to.
Explanation ExplainReplacements(const std::string& replacementBoxText, const std::string& expressionBoxText,
                                const MatchOptions& options);

// The user's characters in their place in an edit box, whose document holds each line
// break as one character and a character beyond the BMP as two units.
std::vector<int> DisplayPositions(const std::u32string& characters);

}  // namespace zk
