#include "core/RegexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#include "core/ExpressionList.h"
#include "core/MatchOptions.h"
#include "core/ProgramText.h"
#include "tests/core/OptionsOf.h"
#include "tests/TimingGoals.h"

namespace zk {
namespace {

using List = std::vector<std::string>;

// Expressions, texts and results are written in UTF-8 here and converted at the edge.
List FindAll(const std::string& expression, const std::string& text, MatchOptions o = {}) {
  RegexEngine engine;
  engine.Compile(PT(expression), o);
  List found;
  const int n = engine.SearchAll(PT(text));
  EXPECT_EQ(n, engine.MatchCount());
  for (int i = 1; i <= n; ++i) found.push_back(ToUtf8(engine.MatchText(i)));
  return found;
}


// The processor time of this thread: other threads that take the processor away
// between two pumps do not count against the engine.
std::chrono::nanoseconds ThreadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A search that runs for a while must let the window work at short intervals. On a
// shared virtual machine the host can stop this processor for 100 ms and more, and
// the thread's clock still runs, so a stretch counts as a fault only when it comes
// back in each of three searches.
TEST(RegexEngineSearch, LetsTheWindowWorkThroughoutALongSearch) {
  std::chrono::nanoseconds longest{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    RegexEngine engine;
    std::vector<std::chrono::nanoseconds> gaps;
    std::chrono::nanoseconds last = ThreadTime();
    engine.SetEventPump([&] {
      gaps.push_back(ThreadTime() - last);
      last = ThreadTime();
    });
    engine.Compile("(?:a|aa){1,16}X|.");
    EXPECT_EQ(engine.SearchAll(std::string(1500, 'a')), 1500);
    gaps.push_back(ThreadTime() - last);
    // Pumped about every 10 ms of work.
    ASSERT_GT(gaps.size(), 3u);
    longest = *std::max_element(gaps.begin(), gaps.end());
    if (longest < std::chrono::milliseconds(50)) break;
  }
  if (test::TimingAsserted()) {
    EXPECT_LT(longest, std::chrono::milliseconds(50));
  }
}

TEST(RegexEngineSearch, OrderOfMatches) {
  struct Case {
    const char* expression;
    const char* text;
    List expected;
  } cases[] = {
      {"a*", "baa", {"", "aa", ""}},
      {"a*", "aab", {"aa", "", ""}},
      {R"(\d)", "1a2", {"1", "2"}},
      {"^", "", {}},
      {"a*", "", {}},
      {".", "正则", {"正", "则"}},
      {"x*|b", "b", {"", ""}},  // an empty match steps over the next character
      {R"(\b)", "ab cd", {"", "", "", ""}},
      // \G holds where the last match ended, even where a skip to a likely start would begin later
      {R"(\G\d+-)", "1-2-x3-", {"1-", "2-"}},
      {R"(\G\d+-)", "x12-", {}},
      {R"(\G\w+@\w+)", "a@b c@d", {"a@b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.expression, c.text), c.expected) << c.expression;
}

TEST(RegexEngineSearch, LineEndsOfEveryConvention) {
  // An empty match before CR LF resumes after the pair: no line end between CR and LF.
  RegexEngine engine;
  engine.Compile("$");
  ASSERT_EQ(engine.SearchAll("a\r\nb\r\n"), 3);
  auto m = engine.Matches();
  EXPECT_EQ(m->Start(1, 0), 1u);
  EXPECT_EQ(m->Start(2, 0), 4u);
  EXPECT_EQ(m->Start(3, 0), 6u);

  EXPECT_EQ(FindAll("^b", "b\rb\nb\r\nb"), (List{"b", "b", "b", "b"}));
  EXPECT_EQ(FindAll("^[　 \\t]*$\\r\\n", "x\r\n \t　\r\n\r\ny"), (List{" \t　\r\n", "\r\n"}));
  EXPECT_EQ(FindAll("^.*$", "ab\rcd"), (List{"ab", "cd"}));
}

// The engine's documented rule: after a failed attempt at the CR of a CR LF the next one
// is after the LF, unless the expression names CR or LF itself. With or without JIT code.
TEST(RegexEngineSearch, NoMatchBeginsAtTheLineFeedOfCrLfAfterTheCrFailed) {
  struct Case {
    const char* expression;
    const char* text;
    List found;
  };
  const Case cases[] = {
      {R"(\sa)", "x\r\na", {}},
      {R"([\s\S][ab]b\w)", "\r\nab1 \r\nbbb", {}},
      {R"(\s@\w)", "x\r\n@b", {}},  // an expression the run filter takes
      {R"(\s(?=a))", "\r\na\r\r\n", {}},
      {R"(x\s*\Ka|\s\w)", "x\r\na", {"a"}},
      {R"(\Gx|\sa)", "x\r\na", {"x"}},
      {R"(^\s*)", "a\r\n\r\nb", {"", "\r\n", ""}},  // multi-line: ^ holds at line starts only
      {R"(^.*$)", "a\r\nb\r\n", {"a", "b"}},
      // A non-empty match that ends at the CR lets the next one begin at the LF.
      {R"(\s)", "a\r\nb", {"\r", "\n"}},
      // An expression that names CR or LF is tried at the LF.
      {R"(\na)", "x\r\na", {"\na"}},
      {R"(\x0aa)", "x\r\na", {"\na"}},
      // A CR LF is one line break: no line starts between its CR and its LF.
      {R"(^\n)", "ab\r\ncd", {}},
      {R"(^\s*$\r\n)", "a\r\n\r\n \r\nb", {"\r\n \r\n"}},
      {R"(\s^\s)", "\r\n", {}},
      {R"([\r\n]$)", "ab\r\ncd", {"\r"}},  // $ holds before the LF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAll(c.expression, c.text), c.found) << c.expression;
    EXPECT_EQ(FindAll(std::string("(*NO_JIT)") + c.expression, c.text), c.found) << c.expression;
  }
}

TEST(RegexEngineSearch, DocumentedConstructs) {
  struct Case {
    const char* expression;
    const char* text;
    List expected;
    MatchOptions options = {};
  } cases[] = {
      // escapes
      {R"(\u6b63)", "正则", {"正"}},
      {R"([\u4e00-\u9fa5]+)", "ab正则c１", {"正则"}},
      {R"(\x41)", "aA", {"A"}, test::OptionsOf(false, true)},
      {R"(\060)", "a0", {"0"}},
      {R"(\cJ)", "a\nb", {"\n"}},
      {R"(\v)", "\v\n\r\f", {"\v"}},
      {R"(\t\f\r\n)", "\t\f\r\n", {"\t\f\r\n"}},
      {R"(\d+)", "a12b３", {"12", "３"}},
      {R"(\w+)", "ab 正则_1", {"ab", "正则_1"}},
      {R"(\s)", "a b　c", {" ", "　"}},
      {R"(\bx\B)", "xy x", {"x"}},
      {R"(\p{Han}+)", "ab正则", {"正则"}},
      {R"(\p{Lu})", "aB", {"B"}, test::OptionsOf(false, true)},
      {R"((a)\1)", "aab", {"aa"}},
      // groups and look-around
      {R"((?<q>['"]).*?\k<q>)", "say \"hi\" 'x'", {"\"hi\"", "'x'"}},
      {R"((?:ab)+)", "ababa", {"abab"}},
      {R"((?<=\$)\d+)", "$12 34", {"12"}},
      {R"((?<!\$)\b\d+)", "$12 34", {"34"}},
      {R"(\d+(?=px))", "12px 13em", {"12"}},
      {R"(\d+(?!\d|px))", "12px 13em", {"13"}},
      {R"((?>a+)b)", "aab", {"aab"}},
      {R"((?>a+)a)", "aaa", {}},
      {R"(a(?#note)b)", "ab", {"ab"}},
      // conditions on a group, a name and an expression
      {R"((<)?\w+(?(1)>))", "<a> b", {"<a>", "b"}},
      {R"((?<o><)?x(?(o)>|!))", "<x> x!", {"<x>", "x!"}},
      {R"((?(\d)\d+|[a-z]+))", "12ab", {"12", "ab"}},
      {R"((?(ab)a.|b))", "ac ab b", {"ab", "b"}},
      {R"(x(?(y)y))", "xy x", {"xy", "x"}},
      // inline options
      {"(?i:AB)c", "abc abC", {"abc"}, test::OptionsOf(false, true)},
      {"(?-i)A", "aA", {"A"}},
      {"(?im-nsx:a.b)", "A\nB aXb", {"aXb"}},
      {"(?s)a.b", "a\nb", {"a\nb"}},
      {"(?x) a b ", "ab", {"ab"}},
      // anchors
      {R"(\Aa)", "aa\na", {"a"}},
      {R"(a\Z)", "aa\n", {"a"}},
      {R"(a\z)", "aa\n", {}},
      {R"(\Ga)", "aaba", {"a", "a"}},
      // quantifiers
      {"<.+?>", "<a><b>", {"<a>", "<b>"}},
      {"a??b", "ab", {"ab"}},
      {"a{2,3}?", "aaaa", {"aa", "aa"}},
      {"a{2,}?", "aaaaa", {"aa", "aa"}},
      {"a{2}", "aaaaa", {"aa", "aa"}},
      {"[^m-z]+", "amz", {"a"}},
      // the option switches
      {"A", "a", {}, test::OptionsOf(false, true)},
      {"A", "a", {"a"}, test::OptionsOf(true, false)},
      {"^b", "a\nb", {}, test::OptionsOf(true, false)},
      {"a.b", "a\nb", {}, test::OptionsOf(true, true)},
      {"a.b", "a\nb", {"a\nb"}, test::OptionsOf(true, true, true)},
      {"a b # note", "ab a b", {"ab"}, test::OptionsOf(true, true, false, true)},
      {"a b", "ab a b", {"a b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.expression, c.text, c.options), c.expected) << c.expression;
}

TEST(RegexEngineSearch, ExplicitCaptureOption) {
  RegexEngine engine;
  engine.Compile("(?n:(a)(?<x>b))");
  ASSERT_EQ(engine.SearchAll("ab"), 1);
  EXPECT_EQ(engine.GroupCount(), 1);
  EXPECT_EQ(engine.GroupText(1, 1), "b");
}

TEST(RegexEngineSearch, BadExpressionsFindNothing) {
  for (const char* e : {"(abc", "a)", "[a", "(?<open-close>x)", "(?<x-y>a)", "a{2,1}", "\\", "(?(nope"}) {
    RegexEngine engine;
    engine.Compile(e);
    EXPECT_FALSE(engine.IsCompiled()) << e;
    EXPECT_EQ(engine.SearchAll("abc x ab"), 0) << e;
    EXPECT_EQ(engine.Replace("abc", "z"), "abc") << e;
  }
  RegexEngine empty;
  empty.Compile("");
  EXPECT_EQ(empty.SearchAll("abc"), 0);
  EXPECT_EQ(empty.Replace("abc", "z"), "abc");
  RegexEngine never;
  EXPECT_EQ(never.SearchAll("abc"), 0);
  EXPECT_EQ(never.GroupCount(), 0);
}

TEST(RegexEngineSearch, RunawayBacktrackingEndsQuickly) {
  RegexEngine engine;
  engine.Compile("(a+)+$");
  const std::string text = std::string(40, 'a') + "!";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.SearchAll(text), 0);
  EXPECT_EQ(engine.Replace(text, "x"), text);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// A limit hit is not "no match": what was found stays, and the status says where it stopped.
TEST(RegexEngineStatus, LimitHitKeepsMatchesAndTellsWhere) {
  RegexEngine engine;
  engine.Compile(R"(\d+|(a+)+$)");
  const std::string text = "12 34 " + std::string(38, 'a') + "!\nxyz 56";
  EXPECT_EQ(engine.SearchAll(text), 2);
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kMatchLimit);
  EXPECT_EQ(engine.SearchStatus().position, 6);  // the search after "34" began at the space
  EXPECT_EQ(engine.MatchText(2), "34");

  EXPECT_EQ(engine.Replace(text, "#"), "# # " + std::string(38, 'a') + "!\nxyz 56");
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kMatchLimit);

  engine.Compile(R"(\d+)");
  EXPECT_EQ(engine.SearchAll(text), 3);
  EXPECT_TRUE(engine.SearchStatus().ok());
}

TEST(RegexEngineStatus, SyntaxErrorHasMessageAndPosition) {
  RegexEngine engine;
  engine.Compile("ab(cd");
  EXPECT_EQ(engine.CompileStatus().outcome, EngineOutcome::kSyntaxError);
  EXPECT_FALSE(engine.CompileStatus().message.empty());
  EXPECT_EQ(engine.CompileStatus().position, 6);  // at the end, where ")" is missing
  engine.Compile("ab(cd)");
  EXPECT_TRUE(engine.CompileStatus().ok());
}

// The whole search has a budget, not only each engine call: this one would take minutes.
TEST(RegexEngineStatus, TimeBudgetBoundsTheWholeSearch) {
  RegexEngine engine;
  engine.SetTimeBudget(std::chrono::milliseconds(300));
  engine.Compile("(?:a|aa){1,22}X|.");
  const std::string text(4200, 'a');
  const auto started = std::chrono::steady_clock::now();
  engine.SearchAll(text);
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kTimeBudget);
  EXPECT_GT(engine.SearchStatus().position, 0);
  // Replaced up to the stop, the rest copied unchanged.
  const std::string replaced = engine.Replace(text, "b");
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kTimeBudget);
  EXPECT_EQ(replaced.size(), text.size());
  EXPECT_EQ(replaced.front(), 'b');
  EXPECT_EQ(replaced.back(), 'a');
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST(RegexEngineStatus, StopFlagEndsTheSearchAfterThePump) {
  RegexEngine engine;
  bool stop = false;
  engine.SetStopFlag(&stop);
  engine.SetEventPump([&] { stop = true; });
  engine.Compile("(?:a|aa){1,16}X|.");
  const int found = engine.SearchAll(std::string(3000, 'a'));
  EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kStopped);
  EXPECT_LT(found, 3000);
  EXPECT_EQ(found, engine.MatchCount());
}

// One engine call over a large text can run for hours ([^XY]* is possessive here, so no
// limit ends it): a stop request from another thread and the budget both end it inside the call.
TEST(RegexEngineStatus, StopAndBudgetEndOneLongEngineCall) {
  const std::string text(2 << 20, 'a');
  for (bool withJit : {true, false}) {
    const std::string expression = std::string(withJit ? "" : "(*NO_JIT)") + "[^XY]*[XY]";
    MatchOptions o;
    o.ignoreCase = false;
    {
      RegexEngine engine;
      engine.Compile(expression, o);
      std::atomic<bool> stop{false};
      engine.SetStopFlag(&stop);
      std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
      });
      const auto started = std::chrono::steady_clock::now();
      engine.SearchAll(text);
      const auto took = std::chrono::steady_clock::now() - started;
      stopper.join();
      EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kStopped) << expression;
      if (zk::test::TimingAsserted()) {
        EXPECT_LT(took, std::chrono::seconds(2)) << expression;
      }
    }
    {
      RegexEngine engine;
      engine.Compile(expression, o);
      engine.SetTimeBudget(std::chrono::milliseconds(100));
      const auto started = std::chrono::steady_clock::now();
      const std::string replaced = engine.Replace(text, "b");
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(engine.SearchStatus().outcome, EngineOutcome::kTimeBudget) << expression;
      EXPECT_EQ(engine.SearchStatus().position, 1);
      EXPECT_EQ(replaced, text);
      if (zk::test::TimingAsserted()) {
        EXPECT_LT(took, std::chrono::seconds(2)) << expression;
      }
    }
  }
}

// The program's own callout is at the start of the expression; users' numbered callouts
// do nothing, and the expression reads as written behind leading options, quotes and comments.
TEST(RegexEngineSearch, ExpressionsReadAsWrittenAroundTheWatch) {
  struct Case {
    const char* expression;
    const char* text;
    List found;
    bool extended = false;
  };
  const Case cases[] = {
      {"a|b", "ab", {"a", "b"}},
      {"(*UTF)(*LIMIT_MATCH=1000)a|b", "ab", {"a", "b"}},
      {"(?C1)a(?C255)b", "ab", {"ab"}},
      {R"(a\Q|)", "a|)", {"a|"}},
      {"(?x)a # b", "ab a", {"a", "a"}},
      {"a # |b", "a b", {"a"}, true},
      {"(*COMMIT)b", "ab", {}},
      {"(a)(?R)?", "aa", {"aa"}},
      // The required character is looked for in every case it matches.
      {"a.*K", "a\u212A", {"a\u212A"}},
      {"(?i)xk", "XK", {"XK"}},
      {"a(?#^)b|^c", "ab\r\nc", {"ab", "c"}},
      {"\\c^|\\p{^L}", "\x1e" "1", {"\x1e", "1"}},
      {"(*MARK:^)a", "a", {"a"}},
  };
  for (const Case& c : cases) {
    MatchOptions o;
    o.extended = c.extended;
    EXPECT_EQ(FindAll(c.expression, c.text, o), c.found) << c.expression;
  }
}

TEST(RegexEngineSearch, ExpressionWithoutJitCodeStillMatches) {
  EXPECT_EQ(FindAll("(*NO_JIT)b+", "abba b"), (List{"bb", "b"}));
}

TEST(RegexEngineGroups, TextsOfGroups) {
  RegexEngine engine;
  engine.Compile("(a)|(b)");
  ASSERT_EQ(engine.SearchAll("b"), 1);
  EXPECT_EQ(engine.GroupCount(), 2);
  EXPECT_EQ(engine.GroupText(1, 1), "");
  EXPECT_EQ(engine.GroupText(1, 2), "b");
  EXPECT_EQ(engine.GroupText(1, 0), "");
  EXPECT_EQ(engine.GroupText(1, 3), "");

  engine.Compile(PT("(?<year>\\d{4})年(\\d+)月(x)?"));
  ASSERT_EQ(engine.SearchAll(PT("2024年5月 1999年12月")), 2);
  EXPECT_EQ(engine.GroupCount(), 3);  // named groups are numbered in order
  EXPECT_EQ(engine.MatchText(2), PT("1999年12月"));
  EXPECT_EQ(engine.GroupText(2, 1), "1999");
  EXPECT_EQ(engine.GroupText(2, 2), "12");
  EXPECT_EQ(engine.GroupText(2, 3), "");
  EXPECT_EQ(engine.GroupNames(), (std::vector<std::string>{"", "year", "", ""}));
  engine.Compile(PT("(?<年>a)|(?<年>b)"));  // one name on two groups
  EXPECT_EQ(engine.GroupNames(), (std::vector<std::string>{"", PT("年"), PT("年")}));
  engine.Compile(PT("(?<year>\\d{4})年(\\d+)月(x)?"));
  ASSERT_EQ(engine.SearchAll(PT("2024年5月 1999年12月")), 2);

  // The match list outlives a Compile until the next search.
  engine.Compile("z");
  EXPECT_EQ(engine.MatchCount(), 2);
  EXPECT_EQ(engine.GroupText(1, 2), "5");
  auto kept = engine.Matches();
  EXPECT_EQ(engine.SearchAll("zz"), 2);
  EXPECT_EQ(kept->Count(), 2);
  EXPECT_EQ(kept->Text(1, 1), "2024");
  EXPECT_EQ(kept->Start(1, 1), 0u);
  EXPECT_EQ(kept->End(1, 0), 7u);  // characters, not bytes
  EXPECT_EQ(kept->Start(1, 3), MatchList::kUnset);
  std::string cells;
  kept->AppendText(2, 1, cells);
  kept->AppendText(2, 2, cells);
  EXPECT_EQ(cells, "199912");
  engine.Release();
  EXPECT_EQ(engine.MatchCount(), 0);
  EXPECT_EQ(engine.GroupCount(), 0);
}

TEST(RegexEngineBytes, InvalidBytesAreCharactersOfTheirOwn) {
  const std::string text = "a\xFF" + PT("中") + "\x80" + "b\xFE";
  RegexEngine engine;
  engine.Compile(".");
  ASSERT_EQ(engine.SearchAll(text), 6);
  EXPECT_EQ(engine.MatchText(2), "\xFF");
  EXPECT_EQ(engine.MatchText(3), PT("中"));
  EXPECT_EQ(engine.MatchText(6), "\xFE");
  engine.Compile("[^a-z]+");
  ASSERT_EQ(engine.SearchAll(text), 2);
  EXPECT_EQ(engine.MatchText(1), std::string("\xFF").append(PT("中")).append("\x80"));

  engine.Compile("b");
  EXPECT_EQ(engine.Replace(text, "\x81"), std::string("a\xFF").append(PT("中")).append("\x80\x81\xFE"));
  engine.Compile("\xFF");  // an invalid byte in the expression matches that byte
  EXPECT_EQ(engine.Replace(text, "-"), "a-" + PT("中") + "\x80" + "b\xFE");

  // Code points in the range the engine uses for bytes stay what they were.
  const std::string high = PT("x\U0010FFFFy\U0010FF80") + "\xFF";
  engine.Compile("[xy]");
  EXPECT_EQ(engine.Replace(high, "z"), PT("z\U0010FFFFz\U0010FF80") + "\xFF");
  engine.Compile(".");
  ASSERT_EQ(engine.SearchAll(high), 5);
  EXPECT_EQ(engine.MatchText(2), PT("\U0010FFFF"));
  EXPECT_EQ(engine.MatchText(5), "\xFF");
}

TEST(RegexEngineBytes, EveryByteStringSplitsIntoItsCharacters) {
  // The engine decodes on its own fast path; it must agree with the program-text
  // decoder character for character, and give every byte back.
  const std::string pieces[] = {"a", "0", "9", "\r", "\n", "\x80", "\xFF", "\x81", "\xFE", "\x7F", "\x95\x32\x90\x31",
                                "\x96\x35\xB6\x30", "\x94\x39\xFC\x36", "\x81\x30\x81\x30", "\xFE\x39\xFE\x39",
                                "\xD5\xFD", "\xA1\xA1", "\xFE\x51", "\xAA\xA1", "\x84\x31\xA4\x39",
                                "\xA3\xAC", "0123456789abcdefXYZ"};  // a full-width comma; ASCII runs longer than a step
  std::mt19937 random(11);
  int compared = 0;
  RegexEngine engine;
  engine.Compile(".", true, true, true, true);
  for (int k = 0; k < 3000; ++k) {
    std::string x;
    for (int i = random() % 24; i > 0; --i) {
      if (random() % 3 == 0)
        x.push_back(static_cast<char>(random() % 256));
      else
        x += pieces[random() % std::size(pieces)];
    }
    ASSERT_EQ(engine.Replace(x, "$&"), x) << testing::PrintToString(x);
    const std::u32string cps = DecodeProgramText(x);
    if (EncodeProgramText(cps) != x) continue;  // the reference itself loses this one
    ASSERT_EQ(engine.SearchAll(x), static_cast<int>(cps.size())) << testing::PrintToString(x);
    for (std::size_t i = 0; i < cps.size(); ++i)
      ASSERT_EQ(engine.MatchText(static_cast<int>(i + 1)), EncodeProgramText(cps.substr(i, 1)));
    ++compared;
  }
  EXPECT_GT(compared, 2500);
}

// Codes that iconv leaves undecoded or gives the character of a two-byte code, and
// the private-use characters it cannot encode: one character each, kept whole.
TEST(RegexEngineBytes, CodesOutsideIconvAreOneCharacter) {
  std::vector<std::string> codes = {"\x95\x32\x90\x31", "\x95\x32\x90\x33", "\x95\x32\x97\x30", "\x95\x36\xB9\x37",
                                    "\x96\x30\xBA\x35", "\x96\x35\xB6\x30", "\x82\x35\x90\x37", "\x82\x35\x91\x34",
                                    "\x84\x31\x82\x36", "\x84\x31\x83\x35"};
  for (char16_t c : {u'\uE78D', u'\uE796', u'\uE816', u'\uE818', u'\uE81E', u'\uE831', u'\uE855', u'\uE864'})
    codes.push_back(FromUtf16(std::u16string(1, c)));
  RegexEngine dot, digit;
  dot.Compile(".");
  digit.Compile(R"(\d)");
  for (const std::string& code : codes) {
    const std::string text = "1" + code + "2";
    ASSERT_EQ(dot.SearchAll(text), 3) << testing::PrintToString(code);
    EXPECT_EQ(dot.MatchText(2), code);
    EXPECT_EQ(digit.Replace(text, ""), code);
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
  }
}

TEST(RegexEngineBytes, LongSingleLineSubject) {
  std::string piece;
  for (int k = 0; k < 12; ++k) piece += PT("正则表达式");
  piece += "12 ab\xFF";
  std::string text;
  text.reserve(50u << 20);
  while (text.size() + piece.size() <= (50u << 20)) text += piece;
  const int pieces = static_cast<int>(text.size() / piece.size());
  RegexEngine engine;
  engine.Compile(R"(\d+)");
  EXPECT_EQ(engine.SearchAll(text), pieces);
  EXPECT_EQ(engine.MatchText(pieces), "12");
  const std::string replaced = engine.Replace(text, "#");
  EXPECT_EQ(replaced.size(), text.size() - pieces);
  const std::string replacedPiece = piece.substr(0, piece.size() - 6) + "# ab\xFF";
  EXPECT_EQ(replaced.substr(replaced.size() - replacedPiece.size()), replacedPiece);
}

struct ReplaceCase {
  const char* expression;
  const char* text;
  const char* replacement;
  const char* expected;
  bool replaceAll = true;
};

TEST(RegexEngineReplace, Tokens) {
  const ReplaceCase cases[] = {
      {R"((\d+))", "a1b22", "x$1y", "ax1yb22", false},
      {R"((\d+))", "a1b22", "x$1y", "ax1ybx22y"},
      {"b", "abc", "[$&]", "a[b]c"},
      {"b", "abc", "[$`]", "a[a]c"},
      {"b", "abc", "[$']", "a[c]c"},
      {"b", "abc", "[$_]", "a[abc]c"},
      {"b", "abc", "$$", "a$c"},
      {"b", "abc", "$$1", "a$1c"},
      {"(a)|(b)", "ab", "<$+>", "<a><b>"},
      {"(a)(x)?", "a", "<$+>", "<a>"},
      {"(?<w>[a-z]+)", "ab 12", "<${w}>", "<ab> 12"},
      {"(?<w>[a-z]+)", "ab", "${1}${0}", "abab"},
      {"(?<w>a)|(?<w>b)", "ab", "[${w}]", "[a][b]"},
      {"b", "abc", "${nope}", "a${nope}c"},
      {"b", "abc", "${", "a${c"},
      {"b", "abc", "$", "a$c"},
      {"b", "abc", "$x$", "a$x$c"},
      {"b", "abc", "", "ac"},
      {"(b)", "abc", "$12", "ab2c"},    // group 1, then the digit 2
      {"(b)", "abc", "$5", "a$5c"},     // no group 5: the dollar stays literal
      {"b", "abc", "$1", "a$1c"},
      {"(b)", "abc", "$0", "abc"},      // group 0 is the whole match
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "abcdefghijkl", "$12$11$1", "lka"},
      {R"((a)(b)?)", "a", "[$2]", "[]"},
      {"x", "abc", "y", "abc"},
      {"", "abc", "y", "abc"},
      {"a*", "baa", "x", "xbxx"},
      {"a*", "", "x", ""},
      {"正", "正则正", "[$&]", "[正]则[正]"},
      {"(则)", "正则", "规$1", "正规则"},
      // Case: Unicode's simple mappings, the first cased letter for capitalize, Chinese as it is.
      {R"((\w+) (\w+))", "hello world", "${1:upper} $2 ${2:capitalize} ${1:lower}X", "HELLO world World helloX"},
      {"(?<w>[^ ]+)", "éa Ωβ", "${w:upper}", "ÉA ΩΒ"},
      {"(.+)", "ÀÉ ΣΩ", "${1:lower}", "àé σω"},
      {"(.+)", "中文abc", "${1:capitalize}|${1:upper}", "中文Abc|中文ABC"},
      {"(.+)", "1st", "${1:capitalize}", "1St"},
      {"(b)", "abc", "$${1:upper}", "a${1:upper}c"},   // "$$" keeps it literal
      {"(b)", "abc", "${1:title}", "a${1:title}c"},    // an unknown modifier stays literal
      {"(b)", "abc", "${2:upper}", "a${2:upper}c"},    // no group 2
      {"(b)", "abc", "C:\\Users\\${1:upper}", "aC:\\Users\\Bc"},  // a backslash is literal
  };
  for (const auto& c : cases) {
    RegexEngine engine;
    engine.Compile(PT(c.expression), false, true, c.replaceAll);
    EXPECT_EQ(ToUtf8(engine.Replace(PT(c.text), PT(c.replacement))), c.expected)
        << c.expression << " / " << c.replacement;
  }
}

TEST(RegexEngineLibrary, BuiltInExpressionsCompile) {
  const char* library[] = {
      R"x(<#zk#>)x",
      R"x(([a-zA-z]+://|www.)[^\u4e00-\u9fa5\s"<>]+)x",
      R"x([a-zA-z]+://[^\s\u4e00-\u9fa5<>"]*|[^\s\u4e00-\u9fa5<>"]*(\.cn|\.net|\.org|\.cc|\.info|\.name|\.top|\.ren|\.xyz|\.wang|\.pw|\.tw|\.hk|\.com))x",
      R"x(<[\s\S]+?><#zk#>^[　 \t]*$(\r\n|\r|\n)|^[ 　\t]+|[ 　\t]+$)x",
      R"x(^[　 \t]*$(\r\n|\r|\n))x",
      R"x(\r(?!\n)|(?<!\r)\n)x",
      R"x(|^[ 　\t]+|[ 　\t]+$)x",
      R"x((?<!\d)\d{7}(?!\d))x",
      R"x(<[\s\S]+?>)x",
      R"x(<!--[^\r\n]*?-->|/\*[\s\S]*?\*/)x",
      R"x(<input[^<]*>|<head[\s\S]*?>[\s\S]*?/head>|<button[\s\S]*?>[\s\S]*?/button>|<select[\s\S]*?>[\s\S]*?/select>|<script[\s\S]*?>[\s\S]*?/script>|<style[\s\S]*?>[\s\S]*?/style>|<object[\s\S]*?>[\s\S]*?/object>)x",
      R"x(<a[\s\S]+?>[\s\S]+?/a>)x",
      R"x(<a[\s\S]+?>|</a>)x",
      R"x(\s|　)x",
      R"x([^\w\-\,\.])x",
      R"x([^\u4e00-\u9fa5a-zA-Z])x",
      R"x(<(\S*?)[^>]*>.*?</\1>|<.*? />)x",
      R"x(href *= *['"]*(\S+)["'])x",
      R"x(\<a href *= *['"]*(\S+)["'].*\>(.[^\<]*)?\</a>)x",
      R"x([a-zA-z]+://[^\s"<>]*)x",
      R"x(\d+\.\d+\.\d+\.\d+)x",
      R"x(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)x",
      R"x(\<img.*src *= *['"]*(\S+)["'].*\>)x",
      R"x(^[a-zA-Z][a-zA-Z0-9_]{4,15}$)x",
      R"x(\d{3}-\d{8}|\d{4}-\d{7})x",
      R"x([1-9][0-9]{4,})x",
      R"x([1-9]\d{5}(?!\d))x",
      R"x(\d{15}|\d{18})x",
      R"x([\u4e00-\u9fa5])x",
      R"x([^\x00-\xff])x",
      R"x(\n\s*\r)x",
      R"x(^\s*|\s*$)x",
      R"x(开头([\s\S]*?)结尾)x",
      R"x(^[A-Za-z]+$)x",
      R"x(^[A-Z]+$)x",
      R"x(^[a-z]+$)x",
      R"x(^[A-Za-z0-9]+$)x",
      R"x(^\w+$)x",
      R"x(^[1-9]\d*$)x",
      R"x(^-[1-9]\d*$ )x",
      R"x(^-?[1-9]\d*$)x",
      R"x(^[1-9]\d*|0$)x",
      R"x(^-[1-9]\d*|0$)x",
      R"x(^[1-9]\d*\.\d*|0\.\d*[1-9]\d*$)x",
      R"x(^-([1-9]\d*\.\d*|0\.\d*[1-9]\d*)$)x",
      R"x(^[1-9]\d*\.\d*|0\.\d*[1-9]\d*|0?\.0+|0$)x",
      R"x(^(-([1-9]\d*\.\d*|0\.\d*[1-9]\d*))|0?\.0+|0$)x",
      R"x(^[　 \t]*$\r\n|^'[^\r\n]*$\r\n)x",
  };
  for (const char* box : library) {
    for (const std::string& expression : SplitExpressions(PT(box))) {
      if (expression.empty()) continue;
      RegexEngine engine;
      engine.Compile(expression);
      EXPECT_TRUE(engine.IsCompiled()) << ToUtf8(expression);
    }
  }
}

TEST(RegexEngineLibrary, SampleMatches) {
  EXPECT_EQ(FindAll(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)", "联系 a.b@x-y.com 或 z@q.cn"),
            (List{"a.b@x-y.com", "z@q.cn"}));
  EXPECT_EQ(FindAll(R"([^\x00-\xff]+)", "ab正则c"), List{"正则"});
  EXPECT_EQ(FindAll(R"((?<!\d)\d{7}(?!\d))", "1234567 12345678"), List{"1234567"});
  EXPECT_EQ(FindAll(R"(\<a href *= *['"]*(\S+)["'].*\>(.[^\<]*)?\</a>)", R"(<a href="u">t</a>)"),
            List{R"(<a href="u">t</a>)"});
  RegexEngine clean;
  clean.Compile(PT(R"(^[　 \t]*$\r\n|^'[^\r\n]*$\r\n)"));
  EXPECT_EQ(ToUtf8(clean.Replace(PT("'note\r\n 　\r\na::b\r\n\r\nc::d"), "")), "a::b\r\nc::d");
}

}  // namespace
}  // namespace zk
