// Telling the user, without a message box, about expressions that do not compile or
// searches that could not finish: the data of one run and its wording.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/RegexEngine.h"

namespace zk {

// Byte offset in `text` of each entry of SplitExpressions(text).
std::vector<size_t> EntryOffsets(const std::vector<std::string>& entries);

// The problems of one run, expression by expression.
class RunProblems {
 public:
  // `budget` is the time the run gave each search, named when one ran out of it.
  explicit RunProblems(std::chrono::milliseconds budget = kWindowSearchBudget) : budget_(budget) {}

  // `entry` is the 0-based place of the expression in its box, `entryOffset` its byte
  // offset in the box's text.
  void Compiled(const EngineStatus& status, int entry, size_t entryOffset, const std::string& expression);
  void Compiled(const RegexEngine& engine, int entry, size_t entryOffset, const std::string& expression) {
    Compiled(engine.CompileStatus(), entry, entryOffset, expression);
  }
  // `replacing`: a replacement run, whose unsearched rest stays unchanged.
  void Searched(const EngineStatus& status, int entry, bool replacing);
  void Searched(const RegexEngine& engine, int entry, bool replacing) {
    Searched(engine.SearchStatus(), entry, replacing);
  }

  std::string syntaxText() const;  // empty when every expression compiled
  std::vector<size_t> syntaxOffsets() const;  // byte offsets of the mistakes in the box's text
  // Short, in Chinese, for after a caption: each malformed expression and each search
  // that did not finish; empty when there is none.
  std::string note() const;
  std::string details() const;  // the engine's own words among them

 private:
  struct Syntax {
    int entry;
    size_t offset;  // byte offset of the mistake in the box's text
    long position;  // 1-based character in the expression
    int code;       // the engine's error code
    std::string message;
  };
  struct Unfinished {
    int entry;
    long position;  // 1-based character in the text
    EngineOutcome outcome;
    bool replacing;
  };
  std::chrono::milliseconds budget_;
  std::vector<Syntax> syntax_;
  std::vector<Unfinished> unfinished_;
};

// The caption's note while a run goes on, and after one was stopped at the user's word.
std::string RunningNote();
std::string StoppedNote();
std::string StoppedDetails(bool replacing);

}  // namespace zk
