/*
 * Runs the expressions as a pipeline: each step replaces the matches of one expression, using its
 * paired replacement, in the text the previous step produced. A step streams its output pieces
 * into a new string, which then becomes the working text. Intermediate texts are kept only while
 * their total fits kKeptStepBytes. Only the first step that runs records match offsets and a line
 * index. Any stop returns an empty stopped result and discards all steps.
 */
#include "session/ReplacementJob.h"

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/PieceSearch.h"

namespace zk {

namespace {

// Nothing of a stopped run is kept; the empty text keeps `text` non-null.
ReplacementResult Stopped() {
  ReplacementResult r;
  r.stopped = true;
  r.text = std::make_shared<const std::string>();
  return r;
}

}  // namespace

ReplacementResult RunReplacementJob(const ReplacementRequest& request, RunControl& control) {
  ReplacementResult result;
  result.problems = RunProblems(control.budget);
  const std::vector<std::string> expressions = SplitExpressions(request.expressions);
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  // One replacement for each expression, by place.
  const std::vector<std::string> replacements = PairReplacements(request.replacements, expressions.size());
  std::shared_ptr<const std::string> working = request.sample;  // the text after the last step so far
  if (request.options.correctLineBreaks && !LineBreaksAreCorrect(*working))
    working = std::make_shared<const std::string>(CorrectLineBreaks(*working));
  RegexEngine engine;
  EngineStop stop(engine, control);
  size_t keptBytes = 0;
  bool first = true;
  for (size_t i = 0; i < expressions.size(); ++i) {
    if (control.stopped()) return Stopped();
    // An empty entry leaves `first` set, so the next non-empty one counts as the first step.
    if (expressions[i].empty()) continue;
    engine.Compile(expressions[i], request.options);
    result.problems.Compiled(engine, static_cast<int>(i), offsets[i], expressions[i]);
    auto out = std::make_shared<std::string>();
    // About the input's size: growing by doubling would hold a large text three times over.
    out->reserve(working->size() + working->size() / 16);
    {
      PieceSearch search(engine, replacements[i], [&](std::string_view piece) { out->append(piece); });
      std::shared_ptr<MatchOffsets> matches;
      // The marks are offsets in the text the first step searched, which is the sample after any
      // correction.
      if (first && request.indexLines) {
        const std::size_t groups = engine.GroupNames().size();  // one per group and for 0, once compiled
        // Group 0 is dropped from the count; no names give 0 groups.
        matches = std::make_shared<MatchOffsets>(groups ? static_cast<int>(groups) - 1 : 0);
        search.ObserveMatches([&](const PieceMatch& m) { matches->Add(m); });
      }
      FeedUnlessStopped(search, *working, control);
      if (!control.stopped()) search.Finish();
      if (control.stopped()) return Stopped();
      // Only a text with something to mark is indexed.
      if (matches && matches->Count() > 0) {
        result.firstLines = std::make_shared<const LineIndex>(IndexLines(*working, &control));
        result.firstMatches = std::move(matches);
      }
    }
    if (control.stopped()) return Stopped();
    first = false;
    working = std::move(out);
    // A text that is not kept adds nothing to keptBytes. Example: 200 MiB already kept and a new
    // 100 MiB text gives 300 > 256, so it is not kept, but a later 40 MiB text still is.
    const bool keep = keptBytes + working->size() <= kKeptStepBytes;
    result.steps.push_back({expressions[i], replacements[i], engine.ReplaceCount(), nullptr, keep});
    if (keep) {
      result.steps.back().after = working;
      keptBytes += working->size();
    }
    result.problems.Searched(engine, static_cast<int>(i), true);
  }
  // When no expression ran, this is the request's sample or its corrected copy.
  result.text = std::move(working);
  return result;
}

}  // namespace zk
