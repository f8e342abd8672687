// The replacement as a job: the expressions as a pipeline over the sample text, each
// step kept for the window to show. Runs on any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/MatchOptions.h"
#include "core/RegexEngine.h"
#include "session/RunControl.h"
#include "session/RunProblems.h"

namespace zk {

struct ReplacementStep {
  std::string expression;
  std::string replacement;
  int replaced = 0;
  std::string after;  // the text after the step
  bool kept = true;   // false: the text was too large to keep
};

// Intermediate texts are kept up to this many bytes in all; a run over a larger text lists its steps only.
inline constexpr size_t kKeptStepBytes = size_t{256} << 20;

struct ReplacementRequest {
  std::shared_ptr<const std::string> sample;  // program text, as the box holds it
  std::string expressions;                    // the match expression box's text
  std::string replacements;                   // the replacement box's text
  MatchOptions options;
};

struct ReplacementResult {
  bool stopped = false;
  std::string text;  // the outcome: the (corrected) sample when no expression ran
  std::vector<ReplacementStep> steps;
  RunProblems problems;
  // What the first step replaced, in the text it searched.
  std::shared_ptr<const SubjectText> firstSubject;
  std::shared_ptr<const MatchList> firstMatches;
};

ReplacementResult RunReplacementJob(const ReplacementRequest& request, RunControl& control);

}  // namespace zk
