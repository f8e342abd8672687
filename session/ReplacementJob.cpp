#include "session/ReplacementJob.h"

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"

namespace zk {

namespace {

ReplacementResult Stopped() {
  ReplacementResult r;
  r.stopped = true;
  return r;
}

}  // namespace

ReplacementResult RunReplacementJob(const ReplacementRequest& request, RunControl& control) {
  ReplacementResult result;
  result.problems = RunProblems(control.budget);
  const std::vector<std::string> expressions = SplitExpressions(request.expressions);
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  const std::vector<std::string> replacements = PairReplacements(request.replacements, expressions.size());
  std::shared_ptr<const std::string> sample = request.sample;
  if (request.options.correctLineBreaks && !LineBreaksAreCorrect(*sample))
    sample = std::make_shared<const std::string>(CorrectLineBreaks(*sample));
  RegexEngine engine;
  EngineStop stop(engine, control);
  std::string& working = result.text;  // the text after the last step so far
  size_t keptBytes = 0;
  for (size_t i = 0; i < expressions.size(); ++i) {
    if (control.stopped()) return Stopped();
    if (expressions[i].empty()) continue;
    engine.Compile(expressions[i], request.options);
    result.problems.Compiled(engine, static_cast<int>(i), offsets[i], expressions[i]);
    if (!result.firstSubject) {
      result.firstSubject = SubjectText::FromProgramText(*sample);
      if (control.stopped()) return Stopped();
      working = engine.ReplaceKeepingMatches(result.firstSubject, replacements[i]);
      result.firstMatches = engine.Matches();
    } else {
      working = engine.Replace(working, replacements[i]);
    }
    if (control.stopped()) return Stopped();
    const bool keep = keptBytes + working.size() <= kKeptStepBytes;
    result.steps.push_back({expressions[i], replacements[i], engine.ReplaceCount(), {}, keep});
    if (keep) {
      result.steps.back().after = working;
      keptBytes += working.size();
    }
    result.problems.Searched(engine, static_cast<int>(i), true);
  }
  if (!result.firstSubject) working = *sample;
  return result;
}

}  // namespace zk
