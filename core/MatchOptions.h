// The matching switches of the option row, and the flag word they give the engine.
#pragma once

namespace zk {

struct MatchOptions {
  // Flag values of the engine's flag word.
  static constexpr int kSingleLine = 1;
  static constexpr int kMultiLine = 2;
  static constexpr int kIgnoreCase = 8;
  static constexpr int kExtended = 32;

  bool ignoreCase = true;
  bool multiLine = true;
  bool singleLine = false;
  bool extended = false;
  bool replaceAll = true;         // Replace: every match when set, only the first when clear
  bool correctLineBreaks = false; // the sample text goes through CorrectLineBreaks first

  int engineFlags() const {
    return (ignoreCase ? kIgnoreCase : 0) | (multiLine ? kMultiLine : 0) | (singleLine ? kSingleLine : 0) |
           (extended ? kExtended : 0);
  }
};

}  // namespace zk
