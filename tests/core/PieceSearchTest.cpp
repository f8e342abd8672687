/*
 * Checks that PieceSearch reports the same matches as one RegexEngine search of the whole text,
 * whether the text is fed as bytes, as decoded characters or written in place, and in pieces of
 * many sizes. The same holds for its replacements against the engine's whole-text Replace. Whole
 * and InPieces reduce both searches to a Found value, so they can be compared with ==. Other tests
 * check that time between pieces is not charged to the budget, that long unfinished matches stay
 * linear, and what SetLongestHeld, empty text and a failed compile do. Each PieceSearch is fed,
 * then given Finish, before its count or the engine's status is read.
 */
#include "core/PieceSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/MatchOptions.h"
#include "core/ProgramText.h"
#include "tests/TimingGoals.h"

namespace zk {
namespace {

// Generated program texts: words, numbers, dates, addresses, Chinese, line breaks of
// every convention and bytes that are not GB18030, in runs that cross small pieces.
std::string Sample(unsigned seed, std::size_t tokens) {
  // Built once. Each draw takes a token by the generator's value modulo the table size, so the
  // same seed always gives the same text and a failing case can be reproduced.
  static const std::vector<std::string> kTokens = {
      "a", "b", "ab", "aab", "x", "12", "2024-05-06", "abc123x", "mail.me+x@host-1.example.cn", "@", ".",
      "https://zk.example/a/b?c=1#d", "http://x.y", PT("正则星盘"), PT("中文"), " ", " ", "\t", "\r\n", "\n", "\r",
      "\r\r\n", "\xFF", "\x81", "\x81\x30", "_", "-", "9", "$", "xx"};
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < tokens; ++i) text += kTokens[random() % kTokens.size()];
  return text;
}

// The defaulted == compares all three fields member by member, so any difference in offsets, texts
// or outcome fails the comparison.
struct Found {
  std::vector<std::uint64_t> offsets;  // every group's pair, match after match
  std::string texts;                   // every group's text, each closed by a NUL
  EngineOutcome outcome;
  bool operator==(const Found&) const = default;
};

// Matches are numbered from 1 to Count and groups from 0, the whole match, to GroupCount, so every
// match adds GroupCount + 1 pairs.
Found Whole(RegexEngine& engine, const std::string& text) {
  Found f;
  engine.SearchAll(text);
  const auto list = engine.Matches();
  for (int i = 1; i <= list->Count(); ++i)
    for (int g = 0; g <= list->GroupCount(); ++g) {
      const std::uint32_t b = list->Start(i, g), e = list->End(i, g);
      // MatchList and PieceMatch each have their own kUnset for a group that took no part. Mapping
      // one onto the other lets an unset group compare equal between the two searches.
      f.offsets.push_back(b == MatchList::kUnset ? PieceMatch::kUnset : b);
      f.offsets.push_back(e == MatchList::kUnset ? PieceMatch::kUnset : e);
      // The NUL after each text keeps neighbours apart: "ab" then "c" and "a" then "bc" give
      // different strings.
      f.texts += list->Text(i, g) + '\0';
    }
  f.outcome = engine.SearchStatus().outcome;
  return f;
}

// Collects the same fields from PieceSearch's callback, with piece as its piece size. With
// asCharacters the decoded code points are fed instead of bytes, and the offsets must still come
// out the same.
Found InPieces(RegexEngine& engine, const std::string& text, std::size_t piece, bool asCharacters) {
  Found f;
  int index = 0;
  PieceSearch search(
      engine,
      [&](const PieceMatch& m) {
        // Callbacks must arrive in order, numbered 1, 2, 3 and so on, with no gap or repeat.
        EXPECT_EQ(m.Index(), ++index);
        for (int g = 0; g <= m.GroupCount(); ++g) {
          f.offsets.push_back(m.Start(g));
          f.offsets.push_back(m.End(g));
          m.AppendText(g, f.texts);
          f.texts += '\0';
        }
      },
      piece);
  if (asCharacters)
    search.FeedCharacters(DecodeProgramText(text));
  else
    search.Feed(text);
  search.Finish();
  f.outcome = engine.SearchStatus().outcome;
  // Count must equal the number of callbacks received.
  EXPECT_EQ(search.Count(), index);
  return f;
}

// With a replacement string, PieceSearch hands its output to the sink in chunks; out joins them in
// order.
std::string ReplacedInPieces(RegexEngine& engine, const std::string& text, const std::string& replacement,
                             std::size_t piece) {
  std::string out;
  PieceSearch search(engine, replacement, [&](std::string_view s) { out += s; }, piece);
  search.Feed(text);
  search.Finish();
  return out;
}

// multiLine defaults to true and singleLine to false, so an entry that gives only the string gets
// those options.
struct Expression {
  const char* expression;
  bool multiLine = true;
  bool singleLine = false;
};

// Chosen to meet piece borders: anchors in both line modes, lookbehinds that reach before the
// piece, \G, \K, empty matches, line ends in $ and \R, and groups that stay unset.
const Expression kExpressions[] = {
    {R"(\d+)"},
    {R"(\d{4}-\d{2}-\d{2})"},
    {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"},
    {R"([\x{4e00}-\x{9fa5}]+)"},
    {R"(https?://[A-Za-z0-9.-]+(?:/[A-Za-z0-9._~%+&=?#/-]*)?)"},
    {"^"},
    {"$"},
    {"^", false},
    {"$", false},
    {R"(^\w+$)"},
    {R"((?<=a)b)"},
    {R"((?<=\d{3})x)"},
    {R"((?<=(?<!b)a)b)"},
    {R"(\G\d)"},
    {R"(\G[\s\S])"},
    {R"(\G(?:\d|ab))"},
    {"a*"},
    {"x?"},
    {R"(\b)"},
    {".+"},
    {".+", true, true},
    {R"(\R)"},
    {R"((?m)$\r?)"},
    {R"([\s\S]{3})"},
    {R"(\z)"},
    {R"(\Z)"},
    {R"(\Aa)"},
    {R"((a)|(b)(x)?)"},
    {R"(\x{FF}|[^\x00-\x7F]{2})"},
    {R"((?=\n)|\r)"},
    {"(?:)"},
    {R"(\sa)"},
    {R"([\s\S][ab]b\w)"},
    {R"([^a](a)(?s).+?)"},
    {R"(\s@\w)"},
    {R"(\Gx|\sa)"},
    {R"(x\s*\Ka|\s\w)"},
};

// Sizes 1 through 20, then four sizes between 21 and 320. Seed 7 makes them the same on every run.
std::vector<std::size_t> PieceSizes() {
  std::vector<std::size_t> sizes;
  for (std::size_t k = 1; k <= 20; ++k) sizes.push_back(k);
  std::mt19937 random(7);
  for (int k = 0; k < 4; ++k) sizes.push_back(21 + random() % 300);
  return sizes;
}

TEST(PieceSearch, FindsWhatTheWholeTextSearchFinds) {
  const std::vector<std::string> texts = {Sample(1, 60), Sample(2, 120), Sample(3, 30) + "\r\n", "\r\n\r\n",
                                          "aaa", "x", "x\r\na\r\n\r\naab\r\n@b x"};
  // One engine is recompiled for each expression. Whole and InPieces both search with it and read
  // its SearchStatus afterwards.
  RegexEngine engine;
  for (const Expression& e : kExpressions) {
    MatchOptions o;
    o.multiLine = e.multiLine;
    o.singleLine = e.singleLine;
    engine.Compile(e.expression, o);
    ASSERT_TRUE(engine.IsCompiled()) << e.expression;
    for (const std::string& text : texts) {
      const Found whole = Whole(engine, text);
      for (std::size_t piece : PieceSizes()) {
        // Every piece size is checked twice, once as bytes and once as characters, against the
        // same whole-text result.
        ASSERT_EQ(InPieces(engine, text, piece, false), whole) << e.expression << " piece " << piece << " in "
                                                                << ToUtf8(text);
        ASSERT_EQ(InPieces(engine, text, piece, true), whole) << e.expression << " piece " << piece;
      }
    }
  }
}

TEST(PieceSearch, ReplacesAsTheWholeTextReplacement) {
  const std::string text = Sample(4, 150);
  // Covers the references $&, $1, $2 (possibly unset), $`, $' and $_, and an empty replacement.
  const char* replacements[] = {"<$&>", "[$1|$2]", "", "$`", "$'", "($_)"};
  RegexEngine engine;
  for (const Expression& e : kExpressions) {
    for (bool all : {true, false}) {
      MatchOptions o;
      o.multiLine = e.multiLine;
      o.singleLine = e.singleLine;
      // With replaceAll off, only the first match is replaced, and the piece search must copy
      // everything after it unchanged.
      o.replaceAll = all;
      engine.Compile(e.expression, o);
      for (const char* r : replacements) {
        const std::string whole = engine.Replace(text, r);
        const int replaced = engine.ReplaceCount();
        for (std::size_t piece : PieceSizes()) {
          ASSERT_EQ(ReplacedInPieces(engine, text, r, piece), whole) << e.expression << " by " << r << " piece "
                                                                      << piece << (all ? "" : " first only");
          // The piece replacement must leave the engine's ReplaceCount where the whole-text
          // Replace left it.
          ASSERT_EQ(engine.ReplaceCount(), replaced);
        }
      }
    }
  }
}

// Decoders write characters in place, in bulk: escapes of bytes, genuine characters among
// the engine's own code points and full-width ones beside them must come out as fed one by one.
TEST(PieceSearch, CharactersWrittenInPlaceAreTakenAsFedOnes) {
  const std::string text = Sample(5, 80) + PT("\xF4\x8F\xBF\xBD") + "\xFF" + PT("\xEF\xBC\x9A\xF4\x8F\xBE\x80x") + "\x81";
  const std::u32string characters = DecodeProgramText(text);
  RegexEngine engine;
  for (const char* expression : {"[^a-z\\d]+", "\\x{10FFFD}|\\x{10FF80}.", "."}) {
    engine.Compile(expression);
    const Found whole = Whole(engine, text);
    for (std::size_t piece : {1, 2, 5, 64}) {
      Found f;
      PieceSearch search(engine, [&](const PieceMatch& m) {
        for (int g = 0; g <= m.GroupCount(); ++g) {
          f.offsets.push_back(m.Start(g));
          f.offsets.push_back(m.End(g));
          m.AppendText(g, f.texts);
          f.texts += '\0';
        }
      });
      // Parts alternate by position. A part starting at a multiple of twice the piece goes through
      // FeedInPlace, which gives room for part.size() characters and takes the returned count; the
      // others go through FeedCharacters. With piece 2: offset 0 is in place, 2 is fed, 4 is in
      // place.
      for (std::size_t at = 0; at < characters.size(); at += piece) {
        const std::u32string_view part = std::u32string_view(characters).substr(at, piece);
        if (at % (2 * piece) == 0) {
          search.FeedInPlace(part.size(), [&](char32_t* room) {
            std::copy(part.begin(), part.end(), room);
            return part.size();
          });
        } else {
          search.FeedCharacters(part);
        }
      }
      search.Finish();
      f.outcome = engine.SearchStatus().outcome;
      ASSERT_EQ(f, whole) << expression << " piece " << piece;
    }
  }
}

// The budget is the search's: the time a caller takes between pieces (reading, decoding,
// writing) is not spent by the search.
TEST(PieceSearch, TimeBetweenPiecesIsNotTheBudgets) {
  RegexEngine engine;
  engine.Compile("\\d+");
  // The loop sleeps 6 × 20 = 120 ms, three times the 40 ms budget, so kOk shows the sleeps were
  // not counted. Each feed holds three numbers, giving 6 × 3 = 18 matches.
  engine.SetTimeBudget(std::chrono::milliseconds(40));
  int found = 0;
  PieceSearch search(engine, [&](const PieceMatch&) { ++found; }, 4);
  for (int k = 0; k < 6; ++k) {
    search.Feed("a1 b2 c3 ");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  search.Finish();
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kOk);
  EXPECT_EQ(found, 18);
}

// An unfinished match is searched again only once the text after its start has doubled:
// a long match costs linear time, and no per-piece search of it reaches the match limit.
TEST(PieceSearch, LongMatchesInLinearTime) {
  struct Case {
    const char* expression;
    bool singleLine;
    std::string text;
    int count;
  };
  // Lines are added until the log reaches at least 4 MiB.
  std::string log;
  while (log.size() < (4u << 20)) log += PT("2024-05-06 12:00:01 用户 登录 成功 id=12345\r\n");
  // 8 MiB of 'a' make a single match for ".+". The two log cases run with dotall and never match,
  // so each attempt could run to the end of the text.
  const Case cases[] = {
      {".+", false, std::string(8u << 20, 'a'), 1},
      {R"(\d+.*NOTFOUND)", true, log, 0},
      {R"(2024.*?ZZZNOTFOUND)", true, log, 0},
  };
  for (const Case& c : cases) {
    RegexEngine engine;
    MatchOptions o;
    o.ignoreCase = false;  // as the command line takes them
    o.singleLine = c.singleLine;
    engine.Compile(c.expression, o);
    const auto started = std::chrono::steady_clock::now();
    int count = 0;
    // Pieces of 16 KiB.
    PieceSearch search(engine, [&](const PieceMatch&) { ++count; }, 16 << 10);
    search.Feed(c.text);
    search.Finish();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kOk) << c.expression;
    EXPECT_EQ(count, c.count) << c.expression;
    // The wall-clock limit is checked only when TimingAsserted allows it.
    if (zk::test::TimingAsserted()) {
      EXPECT_LT(took, std::chrono::seconds(3)) << c.expression;
    }
  }
}

// Past the longest unfinished match a search holds, it stops and says where, keeping
// what it found before; a replacement copies the rest.
TEST(PieceSearch, MatchLongerThanTheSearchHoldsStopsAndSaysSo) {
  RegexEngine engine;
  engine.Compile("b|a+c");
  // After the first "b", the 300 a's could still begin an "a+c" match until the "b" that follows
  // them.
  const std::string text = "b" + std::string(300, 'a') + "bc";
  std::string out;
  PieceSearch search(engine, "x", [&](std::string_view s) { out += s; }, 16);
  // The run of a's is an unfinished match three times longer than the 100 held.
  search.SetLongestHeld(100);
  search.Feed(text);
  search.Finish();
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kMatchTooLong);
  // Position 2 is where the run of a's begins, right after the first "b".
  EXPECT_EQ(engine.SearchStatus().position, 2);
  // The first "b" became "x". From offset 1 on, the text is copied as it is, including the later
  // "b", because the search stopped.
  EXPECT_EQ(out, std::string("x").append(text, 1));
}

TEST(PieceSearch, EmptyTextHasNoMatchAndMalformedExpressionCopiesTheText) {
  RegexEngine engine;
  engine.Compile("^");
  // No offsets means no callback at all, even for "^", which could match empty.
  EXPECT_EQ(InPieces(engine, "", 4, false).offsets.size(), 0u);
  // "(" does not compile. The search then finds nothing, and a replacement copies the bytes
  // unchanged, including the invalid one, even in pieces of 1.
  engine.Compile("(");
  EXPECT_EQ(InPieces(engine, "abc", 2, false).offsets.size(), 0u);
  EXPECT_EQ(ReplacedInPieces(engine, "ab\xFF", "x", 1), "ab\xFF");
}

}  // namespace
}  // namespace zk
