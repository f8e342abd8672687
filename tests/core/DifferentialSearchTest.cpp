// The engine's searches against the reference search (fuzz/ReferenceSearch.h): the whole
// text, the text in pieces and the replacements, over generated expressions and texts
// full of line breaks, and over a table of faults found before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/MatchOptions.h"
#include "core/PieceSearch.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "fuzz/ReferenceSearch.h"

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define ZK_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_SLOW_BUILD 1
#endif
#endif

namespace zk {
namespace {

using Offsets = std::vector<std::uint64_t>;

constexpr std::size_t kLargestPiece = 50;

// A string as a C++ literal of UTF-8, so that a failing case can be pasted into a table.
std::string Literal(std::u32string_view s) {
  std::string out = "\"";
  for (char32_t c : s) {
    if (c == U'\r') out += "\\r";
    else if (c == U'\n') out += "\\n";
    else if (c == U'\\') out += "\\\\";
    else if (c == U'"') out += "\\\"";
    else if (c == 0x2028) out += "\\u2028";
    else if (c < 0x20) out += "\\" + std::to_string(c >> 6) + std::to_string(c >> 3 & 7) + std::to_string(c & 7);
    else out += ToUtf8(EncodeProgramText(std::u32string_view(&c, 1)));
  }
  return out + "\"";
}

std::string Describe(const MatchOptions& o) {
  std::string s = "options:";
  if (o.ignoreCase) s += " ignore-case";
  if (o.multiLine) s += " multi-line";
  if (o.singleLine) s += " single-line";
  if (!o.replaceAll) s += " first-only";
  return s;
}

// Matches as (start,end) per group, "-" for a group that took no part, one [..] a match.
std::string Describe(const Offsets& offsets, int groups) {
  std::ostringstream out;
  const std::size_t pairs = static_cast<std::size_t>(groups) + 1;
  for (std::size_t k = 0; k < offsets.size(); k += 2) {
    if (k % (2 * pairs) == 0) out << (k ? "] [" : "[");
    if (offsets[k] == reference::kUnset) out << "-";
    else out << "(" << offsets[k] << "," << offsets[k + 1] << ")";
  }
  if (!offsets.empty()) out << "]";
  return offsets.empty() ? "none" : out.str();
}

struct Case {
  std::string expression;  // UTF-8
  MatchOptions options;
  std::u32string text;
  std::optional<std::string> replacement;  // "<$1>" or "[$&]" style, see reference::Search::Replace
};

std::string Describe(const Case& c) {
  return "expression " + Literal(DecodeProgramText(PT(c.expression))) + ", " + Describe(c.options) + ", text " +
         Literal(c.text);
}

// How one of the engine's searches ended: the matches, or a limit that makes the case undecided.
struct Found {
  Offsets offsets;
  bool limited = false;
};

Found Whole(RegexEngine& engine, const std::string& text) {
  Found f;
  engine.SearchAll(text);
  f.limited = !engine.SearchStatus().ok();
  const auto list = engine.Matches();
  for (int i = 1; i <= list->Count(); ++i)
    for (int g = 0; g <= list->GroupCount(); ++g) {
      const std::uint32_t b = list->Start(i, g), e = list->End(i, g);
      f.offsets.push_back(b == MatchList::kUnset ? reference::kUnset : b);
      f.offsets.push_back(e == MatchList::kUnset ? reference::kUnset : e);
    }
  return f;
}

// In pieces of `piece` characters, or of `piece` bytes of program text.
Found InPieces(RegexEngine& engine, const std::u32string& text, const std::string& program, std::size_t piece,
               bool bytes) {
  Found f;
  PieceSearch search(
      engine,
      [&](const PieceMatch& m) {
        for (int g = 0; g <= m.GroupCount(); ++g) {
          f.offsets.push_back(m.Start(g) == PieceMatch::kUnset ? reference::kUnset : m.Start(g));
          f.offsets.push_back(m.End(g) == PieceMatch::kUnset ? reference::kUnset : m.End(g));
        }
      },
      piece);
  if (bytes)
    search.Feed(program);
  else
    search.FeedCharacters(text);
  search.Finish();
  f.limited = !engine.SearchStatus().ok();
  return f;
}

struct Replaced {
  std::string text;
  int count = 0;
  bool limited = false;
};

Replaced ReplacedInPieces(RegexEngine& engine, const std::string& program, const std::string& replacement,
                          std::size_t piece) {
  Replaced r;
  PieceSearch search(engine, replacement, [&](std::string_view s) { r.text += s; }, piece);
  search.Feed(program);
  search.Finish();
  r.count = engine.ReplaceCount();
  r.limited = !engine.SearchStatus().ok();
  return r;
}

// Sizes 1 to kLargestPiece, without those that cut a text of `length` alike: every size
// from the length on gives one piece.
std::vector<std::size_t> PieceSizes(std::size_t length) {
  std::vector<std::size_t> sizes;
  for (std::size_t k = 1; k <= std::min(kLargestPiece, std::max<std::size_t>(length, 1)); ++k) sizes.push_back(k);
  return sizes;
}

// The first disagreement of each kind (whole text, pieces of characters, pieces of bytes,
// replacement) between the engine, compiled for `c`, and the reference; empty when none.
// `undecided` is set when a limit ended a search on either side.
std::string Disagreements(RegexEngine& engine, const reference::Search& ref, const Case& c, bool& undecided) {
  undecided = false;
  const reference::Matches expected = ref.FindAll(c.text.data(), c.text.size());
  if (!expected.decided) {
    undecided = true;
    return {};
  }
  const std::string program = EncodeProgramText(c.text);
  std::string report;
  auto differ = [&](const std::string& how, const Offsets& got) {
    report += Describe(c) + ", " + how + ":\n  reference " + Describe(expected.offsets, expected.groups) +
              "\n  engine    " + Describe(got, expected.groups) + "\n";
  };

  const Found whole = Whole(engine, program);
  if (whole.limited) {
    undecided = true;
    return {};
  }
  if (whole.offsets != expected.offsets) differ("whole text", whole.offsets);
  for (bool bytes : {false, true}) {
    for (std::size_t piece : PieceSizes(bytes ? program.size() : c.text.size())) {
      const Found f = InPieces(engine, c.text, program, piece, bytes);
      if (f.limited) {
        undecided = true;
        return {};
      }
      if (f.offsets != expected.offsets) {
        differ("in pieces of " + std::to_string(piece) + (bytes ? " bytes" : " characters"), f.offsets);
        break;
      }
    }
  }

  if (!c.replacement) return report;
  const std::string& replacement = *c.replacement;
  const std::string want = ref.Replace(*SubjectText::FromProgramText(program), expected, replacement);
  const int wantCount = c.options.replaceAll ? static_cast<int>(expected.Count()) : std::min<int>(expected.Count(), 1);
  auto differText = [&](const std::string& how, const std::string& got, int count) {
    report += Describe(c) + ", replaced by " + Literal(DecodeProgramText(replacement)) + " " + how +
              ":\n  reference " + Literal(DecodeProgramText(want)) + " (" + std::to_string(wantCount) +
              ")\n  engine    " + Literal(DecodeProgramText(got)) + " (" + std::to_string(count) + ")\n";
  };
  const std::string replaced = engine.Replace(program, replacement);
  if (!engine.SearchStatus().ok()) {
    undecided = true;
    return {};
  }
  if (replaced != want || engine.ReplaceCount() != wantCount) differText("whole", replaced, engine.ReplaceCount());
  for (std::size_t piece : PieceSizes(program.size())) {
    const Replaced r = ReplacedInPieces(engine, program, replacement, piece);
    if (r.limited) {
      undecided = true;
      return {};
    }
    if (r.text != want || r.count != wantCount) {
      differText("in pieces of " + std::to_string(piece) + " bytes", r.text, r.count);
      break;
    }
  }
  return report;
}

// Expressions from a small grammar: the constructs whose matches depend on where a
// search starts or what lies around it, inside groups, alternations and look-arounds.
class ExpressionMaker {
 public:
  explicit ExpressionMaker(std::mt19937& random) : random_(random) {}

  std::string Make() {
    groups_ = 0;
    return Alternation(0, kMain);
  }

 private:
  // Look-behinds take only what has one length; \K and verbs stay out of look-arounds.
  enum Where { kMain, kLookAhead, kLookBehind };

  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  std::string Alternation(int depth, Where where) {
    std::string e = Sequence(depth, where);
    while (Chance(25)) {
      e += '|';
      if (!Chance(15)) e += Sequence(depth, where);  // else an empty branch
    }
    return e;
  }

  std::string Sequence(int depth, Where where) {
    std::string e;
    // Short, so that most pairs have matches to compare.
    for (int k = 1 + Pick(where == kLookBehind || depth > 0 ? 2 : 3); k > 0; --k) e += Item(depth, where);
    return e;
  }

  std::string Item(int depth, Where where) {
    const int k = Pick(100);
    if (k < 42) return Quantified(Atom(where), where);
    if (k < 56) return Anchor();
    if (k < 70 && depth < 3) return Group(depth, where);
    if (k < 79 && depth < 3) return LookAround(depth);
    if (k < 85 && groups_ > 0 && where != kLookBehind) return Quantified("\\" + std::to_string(1 + Pick(groups_)), where);
    if (k < 90 && where == kMain) return "\\K";
    if (k < 96 && where == kMain) {
      static const char* const kVerbs[] = {"(*COMMIT)", "(*SKIP)", "(*PRUNE)", "(*F)"};
      return kVerbs[Pick(Chance(70) ? 3 : 4)];
    }
    return Atom(where);
  }

  std::string Atom(Where where) {
    static const char* const kAtoms[] = {"a",      "b",     "中",      "文",    " ",      ".",      "\\s",
                                         "\\w",    "\\d",   "\\S",     "[ab]",  "[^a]",   "[^\\s]", "[中a ]",
                                         "[^文\\n]", "[\\r\\n]", "\\r", "\\n",  "\\x0d", "\\R"};
    constexpr int kCount = sizeof kAtoms / sizeof *kAtoms;
    return kAtoms[Pick(where == kLookBehind ? kCount - 1 : kCount)];  // \R is last: it has two lengths
  }

  std::string Anchor() {
    static const char* const kAnchors[] = {"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B", "\\G"};
    return kAnchors[Pick(8)];
  }

  std::string Group(int depth, Where where) {
    static const char* const kOpen[] = {"(", "(", "(?:", "(?>"};
    const std::string open = kOpen[Pick(4)];
    if (open == "(") ++groups_;
    // Inside a look-behind only its top level may hold branches of different lengths.
    const std::string inside = where == kLookBehind ? Sequence(depth + 1, where) : Alternation(depth + 1, where);
    return Quantified(open + inside + ")", where);
  }

  std::string LookAround(int depth) {
    static const char* const kOpen[] = {"(?=", "(?!", "(?<=", "(?<!"};
    const int k = Pick(4);
    return kOpen[k] + Alternation(depth + 1, k < 2 ? kLookAhead : kLookBehind) + ")";
  }

  std::string Quantified(const std::string& item, Where where) {
    if (!Chance(35)) return item;
    if (where == kLookBehind) return item + "{" + std::to_string(1 + Pick(3)) + "}";
    static const char* const kQuantifiers[] = {"?", "*", "+", "{0,2}", "{1,3}", "{2}", "{1,}", "{0,1}"};
    static const char* const kKinds[] = {"", "", "?", "+"};
    return item + kQuantifiers[Pick(8)] + kKinds[Pick(4)];
  }

  std::mt19937& random_;
  int groups_ = 0;
};

// Texts of up to 60 characters where line breaks of every kind meet letters and Chinese.
std::u32string MakeText(std::mt19937& random) {
  static const char32_t* const kTokens[] = {U"\r\n", U"\r\n", U"\r\n", U"\r", U"\n", U"\u2028", U"中", U"文",
                                            U"。",   U"a",    U"a",    U"b",  U"A",  U"B",      U"c",  U"1",
                                            U"2",    U" ",    U" "};
  constexpr unsigned kCount = sizeof kTokens / sizeof *kTokens;
  const std::size_t length = random() % 61;
  std::u32string text;
  while (text.size() < length) text += kTokens[random() % kCount];
  return text;
}

#if defined(ZK_SLOW_BUILD)
constexpr int kExpressions = 100;
#else
constexpr int kExpressions = 1000;
#endif
constexpr int kTextsPerExpression = 6;
constexpr int kReportedCases = 20;

TEST(DifferentialSearch, GeneratedExpressionsFindWhatTheReferenceFinds) {
  std::mt19937 random(20250525);
  ExpressionMaker maker(random);
  RegexEngine engine;
  int compared = 0, malformed = 0, undecidedCases = 0, failed = 0;
  for (int e = 0; e < kExpressions && failed < kReportedCases; ++e) {
    Case c;
    c.expression = maker.Make();
    c.options.ignoreCase = random() % 2;
    c.options.multiLine = random() % 4 != 0;
    c.options.singleLine = random() % 3 == 0;
    c.options.replaceAll = random() % 4 != 0;
    const reference::Search ref(PT(c.expression), c.options);
    engine.Compile(PT(c.expression), c.options);
    ASSERT_EQ(engine.IsCompiled(), ref.Compiled()) << c.expression;
    if (!ref.Compiled()) {
      ++malformed;
      continue;
    }
    c.replacement = ref.Groups() > 0 && random() % 2 ? "<$1>" : "[$&]";
    for (int t = 0; t < kTextsPerExpression && failed < kReportedCases; ++t) {
      c.text = MakeText(random);
      bool undecided = false;
      const std::string report = Disagreements(engine, ref, c, undecided);
      if (undecided) {
        ++undecidedCases;
        continue;
      }
      ++compared;
      if (!report.empty()) {
        ++failed;
        ADD_FAILURE() << report;
      }
    }
  }
  // The grammar must keep producing expressions that compile and cases that are decided.
  if (failed < kReportedCases) {
    EXPECT_GT(compared, kExpressions * kTextsPerExpression * 3 / 4)
        << malformed << " expressions malformed, " << undecidedCases << " pairs undecided";
  }
  std::printf("%d expression/text pairs compared, %d expressions malformed, %d pairs undecided\n", compared,
              malformed, undecidedCases);
}

// Each fault found before, with the reference's answer, whole and in pieces.
TEST(DifferentialSearch, FaultsFoundBefore) {
  struct Fault {
    const char* expression;
    std::u32string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matches;  // group 0 of each
    std::optional<std::string> replacement = std::nullopt;
    std::u32string replaced = U"";  // by the replacement
  };
  const std::u32string lines = U"第一行\r\n第二行\r\n第三行\r\n";
  const Fault faults[] = {
      // ^ holds after a CR, yet no match starts between a CR and its LF.
      {"^\\s*", lines, {{0, 0}, {5, 5}, {10, 10}}, "", lines},
      {"^", U"aa\r\nbb", {{0, 0}, {4, 4}}, "> ", U"> aa\r\n> bb"},
      {"^.*$", U"ab\r\ncd\r\nef\r\n", {{0, 2}, {4, 6}, {8, 10}}},
      {"^", U"a\r\nb", {{0, 0}, {3, 3}}},
      // An empty match at the end of a piece, found by a search that began far before.
      {"(?<=a)", std::u32string(30, U'x') + U"aaab", {{31, 31}, {32, 32}, {33, 33}}},
      {"(?<=。)", U"这一行很长，有二十多个汉字，用来把搜索的起点推远。\r\n第二句。\r\n第三句。",
       {{25, 25}, {31, 31}, {37, 37}}},
      // A no match in an unfinished piece says nothing of the starts before its end.
      {"A(*COMMIT)(B|D)", U"ACABX", {}},
      // A CR LF is one line break: no line starts between its CR and its LF, though the
      // engine's ^ holds there for an expression that names CR or LF (its JIT code found this).
      {"^\\n", U"ab\r\ncd", {}},
      {"^\\s*$\\r\\n", U"第一行\r\n\r\n  \r\n第二行", {{5, 11}}, "", U"第一行\r\n第二行"},
      // The JIT code kept group 1 after a possessive star over it.
      {"(?:(a)*+b)?\\1", U"ac", {}},
      // With a back-reference inside its own group the start-up optimizations found nothing.
      {"a(x|\\1?)", U"a", {{0, 1}}},
  };
  RegexEngine engine;
  for (const Fault& f : faults) {
    Case c;
    c.expression = f.expression;
    c.text = f.text;
    c.replacement = f.replacement;
    const reference::Search ref(PT(c.expression), c.options);
    ASSERT_TRUE(ref.Compiled()) << c.expression;
    const reference::Matches found = ref.FindAll(c.text.data(), c.text.size());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (std::size_t i = 0; i < found.Count(); ++i) spans.emplace_back(found.Start(i, 0), found.End(i, 0));
    EXPECT_EQ(spans, f.matches) << Describe(c);
    if (c.replacement) {
      EXPECT_EQ(ref.Replace(*SubjectText::FromProgramText(EncodeProgramText(c.text)), found, *c.replacement),
                EncodeProgramText(f.replaced))
          << Describe(c);
    }

    engine.Compile(PT(c.expression), c.options);
    bool undecided = false;
    const std::string report = Disagreements(engine, ref, c, undecided);
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_FALSE(undecided) << Describe(c);
  }
}

}  // namespace
}  // namespace zk
