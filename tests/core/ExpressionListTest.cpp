/*
 * Checks the helpers that work on the expression box text: splitting at the <#zk#> separator,
 * trimming trailing bars, pairing replacements with expressions, bringing line breaks to CR LF,
 * and summing option flags. The split and trim cases show that these helpers step through whole
 * two-byte characters, so a separator or bar byte that is the second byte of a character is not
 * matched.
 */
#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/MatchOptions.h"
#include "core/ProgramText.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

using List = std::vector<std::string>;

// The empty piece after the last separator is dropped. That is why "" gives no entries, "a<#zk#>"
// gives one, and "<#zk#><#zk#>" gives two empty ones. Whitespace and line breaks stay inside
// entries, and an incomplete separator stays as text.
TEST(SplitExpressions, EntriesBetweenSeparators) {
  struct Case {
    std::string box;
    List expected;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a<#zk#>b", {"a", "b"}},
      {"a<#zk#>", {"a"}},
      {"<#zk#><#zk#>", {"", ""}},
      {"<#zk#>a", {"", "a"}},
      {"a<#zk#><#zk#>b", {"a", "", "b"}},
      {" a \r\n<#zk#>\tb", {" a \r\n", "\tb"}},
      {"<#zk#", {"<#zk#"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitExpressions(c.box), c.expected) << c.box;
}

TEST(SplitExpressions, SeparatorOnlyAtCharacterBoundary) {
  // A lead byte swallows the "<" after it: that "<" is the second byte of a character.
  const std::string box = std::string("\x81<#zk#>") + "x";
  // 0x81 is a lead byte, so "\x81<" is one character and the remaining "#zk#>" is no separator;
  // the whole box comes back as one entry.
  EXPECT_EQ(SplitExpressions(box), List{box});
  // The bytes of the Chinese words must not be read as part of a separator, so the split falls
  // exactly between them.
  const std::string chinese = PT("正则") + "<#zk#>" + PT("星盘");
  EXPECT_EQ(SplitExpressions(chinese), (List{PT("正则"), PT("星盘")}));
}

// Only trailing bars go, so "|a" keeps its bar. A bar that is the second byte of 0x81 0x7C stays
// with its lead: "\x81||||" keeps "\x81|" and drops the other three.
TEST(TrimTrailingBars, DropsBarsButNotHalfCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a|b||", "a|b"}, {"|||", ""}, {"", ""}, {"a", "a"}, {"|a", "|a"},
      // 0x81 0x7C is one character whose second byte is the bar
      {"a\x81|", "a\x81|"}, {"a\x81||", "a\x81|"}, {"\x81||||", "\x81|"},
  };
  for (const auto& c : cases) {
    std::string e = c.in;
    TrimTrailingBars(e);
    EXPECT_EQ(e, c.out) << c.in;
  }
}

// Entries are split as for expressions, then cut or padded with empty strings to the count: "x"
// for 3 gives x plus two empties, four entries for 2 keep the first two, and a count of 0 gives
// none.
TEST(PairReplacements, CutOrPadToExpressionCount) {
  EXPECT_EQ(PairReplacements("x", 3), (List{"x", "", ""}));
  EXPECT_EQ(PairReplacements("a<#zk#>b<#zk#>c<#zk#>d", 2), (List{"a", "b"}));
  EXPECT_EQ(PairReplacements("", 2), (List{"", ""}));
  EXPECT_EQ(PairReplacements("<#zk#>b", 2), (List{"", "b"}));
  EXPECT_EQ(PairReplacements("a", 0), List{});
}

// A lone LF, a lone CR and the complete marker "[#rn#]" each become CR LF. An existing CR LF
// stays, and "\n\r" counts as two breaks. In "[#rn#[#rn#]]" only the inner marker is complete, so
// the outer text stays.
TEST(CorrectLineBreaks, EveryConventionBecomesCrLf) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a[#rn#]b", "a\r\nb"},
      {"\r\r\n", "\r\n\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"[#rn#[#rn#]]", "[#rn#\r\n]"},
      {"[#rn#\r", "[#rn#\r\n"},
      {PT("中文\n"), PT("中文\r\n")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CorrectLineBreaks(c.in), c.out) << c.in;
    // LineBreaksAreCorrect must be true exactly when correction would leave the text unchanged.
    EXPECT_EQ(LineBreaksAreCorrect(c.in), c.in == c.out) << c.in;
  }
  // Breaks on either side of every 16-byte step of the scan.
  for (std::size_t k = 0; k < 40; ++k) {
    // k runs from 0 to 39, which shifts every break and the marker across the 16-byte steps. For k
    // = 0, "a\nb[#rn#]\r[\r" becomes "a\r\nb\r\n\r\n[\r\n": the marker and the bare CR after it
    // give two breaks.
    const std::string pad(k, 'x');
    const std::string in = pad + "a\nb[#rn#]\r[" + pad + "\r";
    const std::string out = pad + "a\r\nb\r\n\r\n[" + pad + "\r\n";
    EXPECT_EQ(CorrectLineBreaks(in), out) << k;
    EXPECT_FALSE(LineBreaksAreCorrect(in)) << k;
    EXPECT_TRUE(LineBreaksAreCorrect(out)) << k;
  }
}

TEST(CorrectLineBreaks, TextAlreadyInCrLfNeedsNoCopy) {
  // "[#rn#" lacks its closing bracket, so it is no marker; with only CR LF breaks, the text counts
  // as correct and comes back equal.
  const std::string text = std::string(100, 'a') + "\r\n[#rn#" + std::string(100, 'b') + "\r\n";
  EXPECT_TRUE(LineBreaksAreCorrect(text));
  EXPECT_EQ(CorrectLineBreaks(text), text);
}

// A default MatchOptions gives 10; setting singleLine and extended on top raises the sum to 43.
TEST(MatchOptions, EngineFlagsAreTheSumOfSetFlags) {
  MatchOptions o;  // the fresh window's states
  EXPECT_EQ(o.engineFlags(), 10);
  o.singleLine = o.extended = true;
  EXPECT_EQ(o.engineFlags(), 43);
  // Aggregate assignment fills the fields in declaration order, so these lines set whole
  // combinations and check their sums, 1 and 32.
  o = {false, false, true, false, true, true};
  EXPECT_EQ(o.engineFlags(), 1);
  o = {false, false, false, true, false, false};
  EXPECT_EQ(o.engineFlags(), 32);
}

}  // namespace
}  // namespace zk
