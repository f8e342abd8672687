// The replacement as a job: the expressions as a pipeline over the sample text, each
// step kept for the window to show. Runs on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/MatchOptions.h"
#include "core/RegexEngine.h"
#include "session/LineIndex.h"
#include "session/MatchOffsets.h"
#include "session/RunControl.h"
#include "session/RunProblems.h"

namespace zk {

struct ReplacementStep {
  std::string expression;
  std::string replacement;
  int replaced = 0;
  // The text after the step; the last step's is the outcome's own bytes, not a copy.
  std::shared_ptr<const std::string> after;
  bool kept = true;  // false: the text was too large to keep
};

// Intermediate texts are kept up to this many bytes in all; a run over a larger text lists its steps only.
inline constexpr size_t kKeptStepBytes = size_t{256} << 20;

struct ReplacementRequest {
  std::shared_ptr<const std::string> sample;  // program text, as the box holds it
  std::string expressions;                    // the match expression box's text
  std::string replacements;                   // the replacement box's text
  MatchOptions options;
  bool indexLines = true;  // for the marks of what the first step replaced
};

// Each step searches its text in pieces (see PieceSearch): the engine's form of a large
// sample is never held whole.
struct ReplacementResult {
  bool stopped = false;
  // The outcome: the (corrected) sample when no expression ran. Never null.
  std::shared_ptr<const std::string> text;
  std::vector<ReplacementStep> steps;
  RunProblems problems;
  // What the first step replaced, and the lines of the text it searched (null when not asked
  // or nothing was replaced).
  std::shared_ptr<const LineIndex> firstLines;
  std::shared_ptr<const MatchOffsets> firstMatches;
};

ReplacementResult RunReplacementJob(const ReplacementRequest& request, RunControl& control);

}  // namespace zk
