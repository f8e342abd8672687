#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/ProgramText.h"
#include "session/ExtractionJob.h"
#include "session/ReplacementJob.h"

#include "core/RegexEngine.h"

namespace zk {
namespace {

std::shared_ptr<const std::string> Sample(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Every row the sink got, each as its cells.
std::vector<std::vector<std::string>> Cells(const std::vector<RowBlock>& blocks) {
  std::vector<std::vector<std::string>> rows;
  for (const RowBlock& b : blocks) {
    std::uint32_t cell = 0;
    std::uint64_t start = 0;
    for (std::uint32_t end : b.rowEnd) {
      rows.emplace_back();
      for (; cell < end; start = b.cellEnd[cell++]) rows.back().push_back(b.text.substr(start, b.cellEnd[cell] - start));
    }
  }
  return rows;
}

TEST(ExtractionJob, RowsGoOutInBlocksWithOneCellPerGroupAfterEachSearch) {
  std::string text;
  for (int i = 0; i < kRowsPerBlock + 10; ++i) text += "a1 ";
  text += "b";
  RunControl control;
  std::vector<ExtractedExpression> searched;
  std::vector<RowBlock> blocks;
  std::vector<size_t> rowsBeforeSearch;
  ExtractionSink sink;
  sink.searched = [&](ExtractedExpression e) {
    rowsBeforeSearch.push_back(Cells(blocks).size());
    searched.push_back(std::move(e));
  };
  sink.rows = [&](RowBlock b) { blocks.push_back(std::move(b)); };
  const ExtractionResult r =
      RunExtractionJob({Sample(text), "a(\\d)|(x)<#zk#>b||", MatchOptions()}, control, sink);
  ASSERT_FALSE(r.stopped);
  ASSERT_EQ(searched.size(), 2u);
  EXPECT_EQ(searched[0].count, kRowsPerBlock + 10);
  EXPECT_EQ(searched[0].groups, 2);
  EXPECT_EQ(searched[1].total, kRowsPerBlock + 11) << "the run's total so far";
  EXPECT_EQ(rowsBeforeSearch, (std::vector<size_t>{0, static_cast<size_t>(kRowsPerBlock) + 10}))
      << "an expression's caption comes before its rows";
  EXPECT_EQ(blocks.size(), 3u);
  const auto rows = Cells(blocks);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRowsPerBlock) + 11);
  EXPECT_EQ(rows.front(), (std::vector<std::string>{"1", "a1", "1", ""})) << "a group that took no part is empty";
  EXPECT_EQ(rows[kRowsPerBlock], (std::vector<std::string>{std::to_string(kRowsPerBlock + 1), "a1", "1", ""}));
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"1", "b"})) << "numbering restarts; trailing bars dropped";
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[1].firstRow, kRowsPerBlock + 10);
}

// A stop is honoured between searches and between blocks: nothing more goes out.
TEST(Jobs, AStopEndsTheJobWithoutFurtherOutput) {
  RunControl control;
  int searched = 0, blocks = 0;
  ExtractionSink sink;
  sink.searched = [&](ExtractedExpression) {
    ++searched;
    control.stop = true;
  };
  sink.rows = [&](RowBlock) { ++blocks; };
  EXPECT_TRUE(RunExtractionJob({Sample("1 2 3"), "\\d<#zk#>\\d", MatchOptions()}, control, sink).stopped);
  EXPECT_EQ(searched, 1);
  EXPECT_EQ(blocks, 0);

  // What a stopped job hands back covers the rows it sent: a list cut short is left out,
  // so that no match is marked that the table does not show.
  std::string text;
  for (int i = 0; i < kRowsPerBlock + 10; ++i) text += "1 ";
  struct Case {
    int stopAfterBlocks;
    long long rowsSent;
    size_t lists;
  } cases[] = {{1, kRowsPerBlock, 0}, {2, kRowsPerBlock + 10, 1}};
  for (const Case& c : cases) {
    RunControl stop;
    int sent = 0;
    ExtractionSink cut;
    cut.rows = [&](RowBlock) {
      if (++sent == c.stopAfterBlocks) stop.stop = true;
    };
    const ExtractionResult r = RunExtractionJob({Sample(text), "\\d<#zk#>\\d", MatchOptions()}, stop, cut);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.rowsSent, c.rowsSent);
    EXPECT_EQ(r.rows.size(), c.lists);
    EXPECT_TRUE(r.lines) << "the marks need the lines of the text that was searched";
  }

  RunControl stopped;
  stopped.stop = true;
  const ReplacementResult r = RunReplacementJob({Sample("abc"), "b", "x", MatchOptions()}, stopped);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.text->empty()) << "a stopped replacement shows nothing";
}

// A search that one engine call would spend about a minute on (every start in the run of
// letters scans to its end) ends at once at a stop from another thread and at its budget.
TEST(Jobs, ARunawaySearchEndsAtTheStopAndAtTheBudget) {
  constexpr char kRunaway[] = "(?=[a-z ])[a-z ]*[^a-z ]";
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "abc def ";
  const auto sample = Sample(text);
  struct Case {
    bool extraction;
    std::chrono::milliseconds budget;  // zero: stopped instead
  } cases[] = {{true, std::chrono::milliseconds(0)}, {true, std::chrono::milliseconds(200)},
               {false, std::chrono::milliseconds(200)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extraction ? "extraction" : "replacement") + (c.budget.count() ? ", budget" : ", stop"));
    RunControl control;
    control.budget = c.budget;
    std::atomic<bool> quickDone{false};
    ExtractionSink sink;
    sink.searched = [&](ExtractedExpression e) {
      if (e.entry == 0) quickDone = true;
    };
    // Extraction: a quick expression first, so that the stop comes while the runaway one searches.
    const std::string expressions = c.extraction ? std::string("c<#zk#>") + kRunaway : std::string(kRunaway);
    auto job = std::async(std::launch::async, [&]() -> std::pair<bool, RunProblems> {
      if (c.extraction) {
        ExtractionResult r = RunExtractionJob({sample, expressions, MatchOptions()}, control, sink);
        return {r.stopped, r.problems};
      }
      ReplacementResult r = RunReplacementJob({sample, expressions, "x", MatchOptions()}, control);
      return {r.stopped, r.problems};
    });
    if (c.budget.count() == 0) {
      while (!quickDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      control.stop = true;
    }
    ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the search was not ended";
    const auto [stopped, problems] = job.get();
    EXPECT_EQ(stopped, c.budget.count() == 0);
    if (c.budget.count()) {
      const std::string said = PT("表达式") + (c.extraction ? "2" : "1") + PT("超时");  // the runaway one
      EXPECT_NE(problems.note().find(said), std::string::npos) << ToUtf8(problems.note());
    }
  }
}

// The lines as the box shows them (CR LF, CR, LF), in characters, also where a break or a
// character of several bytes straddles the reader's slices of a megabyte.
TEST(LineIndex, LinesInCharactersWhereverTheSlicesFall) {
  const std::size_t slice = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string han = "\xD6\xD0";            // one character in two bytes
  const std::string four = "\x81\x30\x81\x30";   // one in four
  std::vector<Case> cases = {
      {"empty", ""},
      {"every kind of break", "a\r\nb\rc\nd\r\r\n\n"},
      {"CR LF across a slice", std::string(slice - 1, 'x') + "\r\n" + han + "\n"},
      {"lone CR at a slice's end", std::string(slice - 1, 'x') + "\r" + "y"},
      {"characters across a slice", std::string(slice - 1, 'x') + han + four + "\n\xFF\n"},
      {"four-byte characters up to a slice", std::string(slice - 2, 'x') + four + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whole = SubjectText::FromProgramText(c.text);
    LineIndex expected;
    expected.starts.push_back(0);
    for (std::size_t i = 0; i < whole->size(); ++i) {
      const char32_t ch = whole->data()[i];
      if (ch != U'\r' && ch != U'\n') continue;
      expected.ends.push_back(static_cast<std::uint32_t>(i));
      if (ch == U'\r' && i + 1 < whole->size() && whole->data()[i + 1] == U'\n') ++i;
      expected.starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    expected.ends.push_back(static_cast<std::uint32_t>(whole->size()));
    const LineIndex got = IndexLines(c.text);
    EXPECT_EQ(got.starts, expected.starts);
    EXPECT_EQ(got.ends, expected.ends);
  }
}

// The jobs search in pieces: what they find and where is what a search of the whole
// text finds, and the replacement keeps what its first step replaced for the marks.
TEST(Jobs, PiecesFindWhatTheWholeTextGives) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += (i % 7 ? "ab\xD6\xD0 12\r\n" : "x\n");
  const char* expression = "(?<=\\n)(\\w)b|\\d+$";
  RegexEngine engine;
  engine.Compile(expression, MatchOptions());
  const int whole = engine.SearchAll(text);
  const std::shared_ptr<const MatchList> list = engine.Matches();
  RunControl control;
  int rows = 0;
  ExtractionSink sink;
  sink.rows = [&](RowBlock b) { rows += b.rows(); };
  const ExtractionResult r = RunExtractionJob({Sample(text), expression, MatchOptions()}, control, sink);
  ASSERT_EQ(r.rows.size(), 1u);
  const MatchOffsets& found = *r.rows[0].matches;
  ASSERT_EQ(found.Count(), whole);
  EXPECT_EQ(rows, whole);
  for (int k = 1; k <= whole; k += 997)
    for (int g = 0; g <= 1; ++g) {
      EXPECT_EQ(found.Start(k, g), list->Start(k, g)) << k;
      EXPECT_EQ(found.End(k, g), list->End(k, g)) << k;
    }
  ASSERT_TRUE(r.lines);
  EXPECT_EQ(r.lines->starts.size(), 300001u);

  const ReplacementResult replaced = RunReplacementJob({Sample(text), expression, "[$1]", MatchOptions()}, control);
  EXPECT_EQ(*replaced.text, engine.Replace(text, "[$1]"));
  ASSERT_TRUE(replaced.firstMatches);
  EXPECT_EQ(replaced.firstMatches->Count(), whole);
  EXPECT_EQ(replaced.steps.at(0).after, replaced.text) << "the last step shares the outcome's bytes";
}

}  // namespace
}  // namespace zk
