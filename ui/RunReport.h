// What the window's runs share: the option boxes read into MatchOptions, the time a
// search may take in the window, and telling the user, without a message box, about
// expressions that do not compile or searches that could not finish.
#pragma once

#include <string>
#include <vector>

#include "core/MatchOptions.h"

class QWidget;

namespace zk {

class Label;
class RegexEngine;
class TextBox;

// The seven option boxes as they are ticked now.
MatchOptions ReadMatchOptions(const QWidget* window);

// Byte offset in `text` of each entry of SplitExpressions(text).
std::vector<size_t> EntryOffsets(const std::vector<std::string>& entries);

// The problems of one run, expression by expression.
class RunProblems {
 public:
  // `entry` is the 0-based place of the expression in its box, `entryOffset` its byte
  // offset in the box's text.
  void Compiled(const RegexEngine& engine, int entry, size_t entryOffset, const std::string& expression);
  // `replacing`: a replacement run, whose unsearched rest stays unchanged.
  void Searched(const RegexEngine& engine, int entry, bool replacing);

  // Red frame, marked places and the engine's words on the expression box.
  void ShowOnExpressionBox(TextBox* box) const;
  // A short red note after the caption, the full story in its tooltip. The note is
  // laid out between the buttons that lie over the caption.
  void ShowOnCaption(Label* caption, const QWidget* lastLeftButton, const QWidget* rightButton) const;

  std::string syntaxText() const;  // empty when every expression compiled
  std::string note() const;
  std::string details() const;

 private:
  struct Syntax {
    int entry;
    size_t offset;  // byte offset of the mistake in the box's text
    long position;  // 1-based character in the expression
    std::string message;
  };
  struct Unfinished {
    int entry;
    long position;  // 1-based character in the text
    int outcome;
    bool replacing;
  };
  std::vector<Syntax> syntax_;
  std::vector<Unfinished> unfinished_;
};

}  // namespace zk
