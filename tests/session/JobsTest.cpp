#include <gtest/gtest.h>

#include "session/ExtractionJob.h"
#include "session/ReplacementJob.h"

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
    EXPECT_TRUE(r.subject) << "the marks need the text that was searched";
  }

  RunControl stopped;
  stopped.stop = true;
  const ReplacementResult r = RunReplacementJob({Sample("abc"), "b", "x", MatchOptions()}, stopped);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.text.empty()) << "a stopped replacement shows nothing";
}

}  // namespace
}  // namespace zk
