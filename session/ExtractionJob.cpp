#include "session/ExtractionJob.h"

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"

namespace zk {

namespace {

ExtractionResult Stopped(ExtractionResult r) {
  r.stopped = true;
  // A list cut short would mark matches the table does not show.
  if (!r.rows.empty() && r.rows.back().matches &&
      r.rows.back().firstRow + r.rows.back().matches->Count() > r.rowsSent)
    r.rows.pop_back();
  return r;
}

constexpr std::size_t kBytesPerBlock = std::size_t{1} << 20;

// What the rows of a match list take in the table: the row numbers, and every
// group's text at two bytes a character, which most characters do not exceed.
std::size_t TableBytes(const MatchList& matches) {
  std::size_t bytes = 0;
  for (int k = 1, digits = 1, next = 10; k <= matches.Count(); ++k) {
    if (k == next) {
      ++digits;
      next = next > 100'000'000 ? 0x7FFFFFFF : next * 10;
    }
    bytes += static_cast<std::size_t>(digits);
    for (int g = 0; g <= matches.GroupCount(); ++g) {
      const std::uint32_t start = matches.Start(k, g), end = matches.End(k, g);
      if (start != MatchList::kUnset && end > start) bytes += 2 * static_cast<std::size_t>(end - start);
    }
  }
  return bytes;
}

}  // namespace

ExtractionResult RunExtractionJob(const ExtractionRequest& request, RunControl& control,
                                  const ExtractionSink& sink) {
  ExtractionResult result;
  result.problems = RunProblems(control.budget);
  const std::vector<std::string> expressions = SplitExpressions(request.expressions);
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  {
    std::shared_ptr<const std::string> sample = request.sample;
    if (request.options.correctLineBreaks && !LineBreaksAreCorrect(*sample))
      sample = std::make_shared<const std::string>(CorrectLineBreaks(*sample));
    if (control.stopped()) return Stopped(std::move(result));
    result.subject = SubjectText::FromProgramText(*sample);
  }
  RegexEngine engine;
  EngineStop stop(engine, control);
  long long total = 0;
  int rows = 0;
  for (size_t e = 0; e < expressions.size(); ++e) {
    if (control.stopped()) return Stopped(std::move(result));
    std::string expression = expressions[e];
    TrimTrailingBars(expression);
    if (expression.empty()) continue;
    engine.Compile(expression, request.options);
    result.problems.Compiled(engine, static_cast<int>(e), offsets[e], expression);
    total += engine.SearchAll(result.subject);
    if (control.stopped()) return Stopped(std::move(result));
    result.problems.Searched(engine, static_cast<int>(e), false);
    const std::shared_ptr<const MatchList> matches = engine.Matches();
    const int count = matches ? matches->Count() : 0;
    const int groups = engine.GroupCount();
    if (sink.searched)
      sink.searched({static_cast<int>(e), total, groups, count, count ? TableBytes(*matches) : 0, result.problems,
                     engine.GroupNames()});
    result.lastGroups = groups;
    result.rows.push_back({rows, matches});
    RowBlock block;
    for (int k = 1; k <= count; ++k) {
      block.text += std::to_string(k);
      block.closeCell();
      for (int n = 0; n <= groups; ++n) {
        matches->AppendText(k, n, block.text);
        block.closeCell();
      }
      block.closeRow();
      if (block.rows() == kRowsPerBlock || block.text.size() >= kBytesPerBlock || k == count) {
        if (control.stopped()) return Stopped(std::move(result));
        result.rowsSent += block.rows();
        if (sink.rows) sink.rows(std::move(block));
        block = RowBlock();
      }
    }
    rows += count;
  }
  return result;
}

}  // namespace zk
