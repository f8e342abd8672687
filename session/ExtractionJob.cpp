/*
 * Runs each expression of the box over the sample in turn, turning each match into a numbered
 * table row and recording its offsets for the window's marks. For each non-empty expression, a
 * PieceSearch hands matches to a callback that fills RowBlocks and a MatchOffsets list. After that
 * search ends, the expression is announced through sink.searched, and then its blocks go out
 * through sink.rows. Row numbers run on across expressions, and the line index is built at most
 * once. A stop seen at any check returns through Stopped with only what was fully delivered.
 */
#include "session/ExtractionJob.h"

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/PieceSearch.h"

namespace zk {

namespace {

// A list is pushed before its blocks go out, so a stop in the block loop can leave it half sent.
// Example: firstRow 4000 with 3000 matches against rowsSent 6048 gives 7000 > 6048, so the list is
// dropped.
ExtractionResult Stopped(ExtractionResult r) {
  r.stopped = true;
  // A list cut short would mark matches the table does not show.
  if (!r.rows.empty() && r.rows.back().matches &&
      r.rows.back().firstRow + r.rows.back().matches->Count() > r.rowsSent)
    r.rows.pop_back();
  return r;
}

// A block closes at kRowsPerBlock rows or once its text reaches 1 MiB, whichever comes first.
constexpr std::size_t kBytesPerBlock = std::size_t{1} << 20;

}  // namespace

ExtractionResult RunExtractionJob(const ExtractionRequest& request, RunControl& control,
                                  const ExtractionSink& sink) {
  ExtractionResult result;
  result.problems = RunProblems(control.budget);
  const std::vector<std::string> expressions = SplitExpressions(request.expressions);
  // Byte offsets of the entries in the box's text, so a syntax error can be placed there.
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  std::shared_ptr<const std::string> sample = request.sample;
  // Correction makes a new copy; otherwise the request's text is shared unchanged.
  if (request.options.correctLineBreaks && !LineBreaksAreCorrect(*sample))
    sample = std::make_shared<const std::string>(CorrectLineBreaks(*sample));
  if (control.stopped()) return Stopped(std::move(result));
  RegexEngine engine;
  EngineStop stop(engine, control);
  long long total = 0;
  // Table row of the next list's first match, which is the number of matches of all earlier
  // expressions.
  int rows = 0;
  for (size_t e = 0; e < expressions.size(); ++e) {
    if (control.stopped()) return Stopped(std::move(result));
    std::string expression = expressions[e];
    TrimTrailingBars(expression);
    // A skipped entry gets no list and no announcement, but later entries keep their place
    // numbers.
    if (expression.empty()) continue;
    engine.Compile(expression, request.options);
    result.problems.Compiled(engine, static_cast<int>(e), offsets[e], expression);
    std::vector<std::string> names = engine.GroupNames();  // one per group and for 0, once compiled
    // The names include group 0, so 3 names give 2 groups; no names (nothing compiled) give 0.
    const int groups = names.empty() ? 0 : static_cast<int>(names.size()) - 1;
    auto matches = std::make_shared<MatchOffsets>(groups);
    std::vector<RowBlock> blocks(1);
    std::size_t bytes = 0;
    int count = 0;
    {
      PieceSearch search(engine, [&](const PieceMatch& match) {
        matches->Add(match);
        RowBlock& block = blocks.back();
        block.text += std::to_string(match.Index());
        block.closeCell();
        for (int n = 0; n <= groups; ++n) {
          match.AppendText(n, block.text);
          block.closeCell();
        }
        block.closeRow();
        // `bytes` counts only closed blocks here; the last block is added after the search.
        if (block.rows() == kRowsPerBlock || block.text.size() >= kBytesPerBlock) {
          bytes += block.text.size();
          blocks.emplace_back();
        }
      });
      // Text is fed only to a compiled engine.
      if (engine.IsCompiled()) FeedUnlessStopped(search, *sample, control);
      if (!control.stopped()) search.Finish();
      count = search.Count();
    }
    if (control.stopped()) return Stopped(std::move(result));
    // The trailing block is empty when nothing matched or the last match filled a block exactly.
    if (blocks.back().rows() == 0) blocks.pop_back();
    else bytes += blocks.back().text.size();
    // Only a text with something to mark is indexed, once.
    if (count && request.indexLines && !result.lines) {
      result.lines = std::make_shared<const LineIndex>(IndexLines(*sample, &control));
      if (control.stopped()) return Stopped(std::move(result));
    }
    total += count;
    result.problems.Searched(engine, static_cast<int>(e), false);
    if (sink.searched)
      sink.searched({static_cast<int>(e), total, count ? groups : 0, count, bytes, result.problems, std::move(names)});
    result.lastGroups = count ? groups : 0;
    result.rows.push_back({rows, std::move(matches)});
    for (RowBlock& block : blocks) {
      if (control.stopped()) return Stopped(std::move(result));
      result.rowsSent += block.rows();
      if (sink.rows) sink.rows(std::move(block));
    }
    rows += count;
  }
  return result;
}

}  // namespace zk
