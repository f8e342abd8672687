// The extraction as a job: every match of the expressions, with its groups, as table
// rows. Runs on any thread; what it hands out is its own or shared read-only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MatchOptions.h"
#include "core/RegexEngine.h"
#include "session/LineIndex.h"
#include "session/MatchOffsets.h"
#include "session/RowBlock.h"
#include "session/RunControl.h"
#include "session/RunProblems.h"

namespace zk {

struct ExtractionRequest {
  std::shared_ptr<const std::string> sample;  // program text, as the box holds it
  std::string expressions;                    // the expression box's text
  MatchOptions options;
  // Where the lines of the searched text lie, for the marks: not for a box that shows
  // another text than it holds.
  bool indexLines = true;
};

// One expression searched, before its rows.
struct ExtractedExpression {
  int entry = 0;          // 0-based place in the box
  long long total = 0;    // matches of the run so far
  int groups = 0;
  int count = 0;          // matches of this expression
  std::size_t bytes = 0;  // about what its rows take in a table
  RunProblems problems;   // of the run so far
  std::vector<std::string> names;  // of its groups, by number (program text; empty: none)
};

struct ExtractionSink {
  std::function<void(ExtractedExpression)> searched;
  std::function<void(RowBlock)> rows;  // in order; each row: number, match, one cell per group
};

// A stopped job hands back what it delivered: the lists whose rows were all sent, and
// how many rows went out in all.
struct ExtractionResult {
  bool stopped = false;
  long long rowsSent = 0;
  int lastGroups = 0;  // of the last expression announced through `searched`
  RunProblems problems;
  std::shared_ptr<const LineIndex> lines;  // of the text searched; null when not asked or nothing found
  struct Rows {
    int firstRow = 0;  // the table row of the list's first match
    std::shared_ptr<const MatchOffsets> matches;
  };
  std::vector<Rows> rows;
};

// The text is searched in pieces (see PieceSearch): the engine's form of a large sample
// is never held whole. An expression's rows go out after its search, so that the
// table can make room for all of them at once.
//
// Rows go out in blocks of about this many (fewer for long ones), so that a table
// takes each block in well under a frame.
inline constexpr int kRowsPerBlock = 2048;

ExtractionResult RunExtractionJob(const ExtractionRequest& request, RunControl& control,
                                  const ExtractionSink& sink);

}  // namespace zk
