// The words of the explanation tree: what each part of an expression matches under the
// options the engine compiles it with (UTF, UCP: classes are Unicode; line ends are
// CR LF, CR or LF; "\v" is the vertical tab).
#pragma once

#include <string>
#include <string_view>

#include "core/ExpressionRewriter.h"

namespace zk::explain {

// The options in force where a part stands.
struct Flags {
  bool caseless = true;
  bool multiLine = true;
  bool dotAll = false;
  bool ungreedy = false;
  bool noAutoCapture = false;
};

// What the words of one part may need beyond its own text.
struct Context {
  Flags flags;
  int group = 0;              // a capturing group's number as the engine counts
  int groupCount = 0;         // of the whole expression
  int alternative = 0;        // 1-based, of `alternatives` in the same place
  int alternatives = 0;
  std::string members;        // of a class: its members' short words, joined
  bool namesGroup = false;    // a condition's test that is the name of a group
};

// `part` is the node's own text in the expression.
std::string Describe(const SyntaxNode& node, std::u32string_view part, const Context& context);
// Short words for a member of a class ("a 到 z", "十进制数字").
std::string Short(const SyntaxNode& node, std::u32string_view part, const Context& context);
// The options a "(?imsx-imsx)" part or group sets, applied to `flags`.
Flags WithOptions(Flags flags, std::u32string_view part);

// UTF-8 of characters, each line break and control character shown by its escape.
std::string Shown(std::u32string_view characters);

}  // namespace zk::explain
