// How the adapter reads an expression before the engine does: group names,
// \x{...}, and the rewriting of conditions and \v, which must see classes,
// escapes and comments where PCRE2 sees them.
#include <gtest/gtest.h>

#include <random>

// Must be defined before pcre2.h is included. It selects 32-bit code units, so the expression and
// the text are handed over as the code points of a u32string, one unit per character.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include "core/MatchOptions.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace {

using List = std::vector<std::string>;

// Here ignoreCase defaults to true. The other options keep MatchOptions' own defaults.
MatchOptions Options(bool ignoreCase = true, bool extended = false) {
  MatchOptions o;
  o.ignoreCase = ignoreCase;
  o.extended = extended;
  return o;
}

// Expressions, texts and results in UTF-8.
List Find(const std::string& expression, const std::string& text, const MatchOptions& o = {}) {
  // Matches are numbered from 1 to the count SearchAll returns, and each match's text goes back
  // through ToUtf8.
  RegexEngine engine;
  engine.Compile(PT(expression), o);
  List found;
  const int n = engine.SearchAll(PT(text));
  for (int i = 1; i <= n; ++i) found.push_back(ToUtf8(engine.MatchText(i)));
  return found;
}

// The same search straight through PCRE2 with the adapter's options, the expression
// as given; `perlEscapes`: \x{...} as Perl has it, without \uXXXX.
struct Reference {
  bool compiled = false;
  // Left at 0 when the expression compiles.
  long position = 0;  // of a syntax error, 1-based
  List found;
};

Reference PlainPcre2(const std::string& expression, const std::string& text, const MatchOptions& o,
                     bool perlEscapes = false) {
  const std::u32string e = DecodeProgramText(PT(expression));
  const std::u32string s = DecodeProgramText(PT(text));
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DUPNAMES | (perlEscapes ? 0 : PCRE2_ALT_BSUX);
  if (o.ignoreCase) options |= PCRE2_CASELESS;
  if (o.multiLine) options |= PCRE2_MULTILINE;
  if (o.singleLine) options |= PCRE2_DOTALL;
  if (o.extended) options |= PCRE2_EXTENDED;
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  // With ANYCRLF, ^, $ and the end of an extended comment recognise CR, LF and CRLF. A leading
  // (*CR), (*LF), (*CRLF) or (*ANY) in an expression overrides this.
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_compile_extra_options(cc, perlEscapes ? 0 : PCRE2_EXTRA_ALT_BSUX);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(e.data()), e.size(), options, &error, &offset, cc);
  pcre2_compile_context_free(cc);
  Reference r;
  if (!code) {
    // PCRE2 gives a 0-based offset in code units. Each unit is one character here, so adding 1
    // gives the 1-based character position that CompileStatus is compared with.
    r.position = static_cast<long>(offset) + 1;
    return r;
  }
  r.compiled = true;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  // An empty text is not searched at all, so even "^" finds nothing there.
  for (std::size_t start = 0; !s.empty() && start <= s.size();) {
    if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0, md, nullptr) < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    r.found.push_back(ToUtf8(EncodeProgramText(s.substr(ov[0], ov[1] - ov[0]))));
    // After an empty match the next attempt starts one character later, so "^" or "a*" cannot stay
    // at the same place forever. After any other match the search resumes at its end.
    start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  return r;
}

struct EngineResult {
  bool compiled;
  long position;
  List found;
};

// Keeps compile success and the error position from CompileStatus, so both can be compared with
// the Reference fields.
EngineResult ThroughAdapter(const std::string& expression, const std::string& text, const MatchOptions& o) {
  RegexEngine engine;
  engine.Compile(PT(expression), o);
  EngineResult r{engine.IsCompiled(), engine.CompileStatus().position, {}};
  const int n = engine.SearchAll(PT(text));
  for (int i = 1; i <= n; ++i) r.found.push_back(ToUtf8(engine.MatchText(i)));
  return r;
}

TEST(RegexEngineNames, GroupsNamedInAnyScript) {
  struct Case {
    const char* expression;
    const char* text;
    List expected;
  } cases[] = {
      {"(?<年>x)?(?(年)a|b)", "xa b xx", {"xa", "b"}},
      {"(?<年>x)?(?(<年>)a|b)", "xa b xx", {"xa", "b"}},
      {"(?'年份'x)?(?('年份')a|b)", "xa b xx", {"xa", "b"}},
      {"(?P<名_1>x)?(?(名_1)a|b)", "xa b xx", {"xa", "b"}},
      {"(?<Jahr>x)?(?(Jahr)a|b)", "xa b xx", {"xa", "b"}},
      {"(?<é٣>x)?(?(é٣)a|b)", "xa b xx", {"xa", "b"}},  // a letter and a decimal digit of other scripts
      {"(?(年)a|b)(?<年>x)", "bx ax", {"bx"}},           // declared after the condition
      {"(?(年)年.|b)", "年x b", {"年x", "b"}},            // no such group: a test of the expression
      {R"((?<年>\d+)-\k<年>)", "12-12 3-4", {"12-12"}},
  };
  // The cases cover the condition spellings (name), (<name>), ('name') and P-style names, a group
  // declared after its condition, and a backreference by name.
  for (const auto& c : cases) EXPECT_EQ(Find(c.expression, c.text), c.expected) << c.expression;

  RegexEngine engine;
  engine.Compile(PT(R"((?<年>\d{4})-(?<月>\d+))"));
  // ${name} in the replacement refers to a named group. Groups are numbered in the order they
  // open, so 年 is group 1 and 月 is group 2, as the two GroupText calls show.
  EXPECT_EQ(ToUtf8(engine.Replace(PT("2024-5 和 1999-12"), PT("${月}月${年}年"))), "5月2024年 和 12月1999年");
  ASSERT_EQ(engine.SearchAll(PT("2024-5")), 1);
  EXPECT_EQ(engine.GroupText(1, 1), "2024");
  EXPECT_EQ(engine.GroupText(1, 2), "5");
}

// \x{...} is the code point, as in Perl and grep, beside \xnn and \unnnn.
TEST(RegexEngineEscapes, HexCodePointInBraces) {
  struct Case {
    const char* expression;
    const char* text;
    List expected;
    bool perl = true;  // Perl's reading is the same (it has no \uXXXX)
  } cases[] = {
      {R"(a\x{3}b)", "axxxb a\x03" "b", {"a\x03" "b"}},
      {R"([\x{4e00}-\x{9fa5}]+)", "ab正则c", {"正则"}},
      {R"(\x{6B63}\x{5219})", "正则", {"正则"}},
      {R"(\x{41}\x42\u0043)", "abc ABC", {"ABC"}, false},
      {R"(\x{000041})", "A", {"A"}},
      {R"(\x{1F600}+)", "a😀😀b", {"😀😀"}},
      {R"([\x{1F600}-\x{1F64F}])", "a😀", {"😀"}},
      {R"([^\x{0}-\x{7F}]+)", "ab正则c", {"正则"}},
      {R"([\x{5d}\x{2d}]+)", "a]-b", {"]-"}},  // the code point, never a class's own "]" or "-"
      {R"(\Q\x{41}\E)", R"(A \x{41})", {R"(\x{41})"}},
  };
  // Each case runs case-sensitive through the adapter and, where perl is set, through plain PCRE2
  // with its Perl escapes, so both readings must find the same matches.
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.expression, c.text, Options(false)), c.expected) << c.expression;
    if (c.perl) {
      EXPECT_EQ(PlainPcre2(c.expression, c.text, Options(false), true).found, c.expected) << c.expression;
    }
  }
}

TEST(RegexEngineEscapes, MalformedHexCodePointIsASyntaxError) {
  struct Case {
    const char* expression;
    // The 1-based character at which the error is reported.
    long position;
  } cases[] = {
      {R"(\x{})", 4},       {R"(\x{zz})", 4},      {R"(\x{110000})", 10}, {R"(ab\x{41)", 7},
      {R"([\x{}])", 5},     {R"(正则\x{4e0g})", 9}, {R"(\x{d800})", 8},    {R"(\x{1111111111111})", 17},
  };
  for (const auto& c : cases) {
    RegexEngine engine;
    engine.Compile(PT(c.expression));
    EXPECT_FALSE(engine.IsCompiled()) << c.expression;
    EXPECT_EQ(engine.CompileStatus().outcome, EngineOutcome::kSyntaxError) << c.expression;
    EXPECT_EQ(engine.CompileStatus().position, c.position) << c.expression;
    EXPECT_FALSE(engine.CompileStatus().message.empty()) << c.expression;
    // Plain PCRE2 with Perl escapes must report the same position, so the adapter passes on
    // PCRE2's position in the user's text.
    EXPECT_EQ(PlainPcre2(c.expression, "", {}, true).position, c.position) << c.expression;
  }
  // The first error of the expression is the one told.
  RegexEngine engine;
  // The unmatched ")" at 2 comes before the bad escape, so it is the error told.
  engine.Compile(PT(R"(a)\x{zz})"));
  EXPECT_EQ(engine.CompileStatus().position, 2);
  // Here the bad escape at 4 comes first, before the ")" at 8.
  engine.Compile(PT(R"(\x{zz}a))"));
  EXPECT_EQ(engine.CompileStatus().position, 4);
}

// Constructs the rewriting must pass over unchanged: the adapter finds what PCRE2 finds,
// and reports a malformed one where PCRE2 does.
TEST(RegexEngineRewriting, LeavesWhatItNeedNotRewriteAsPcre2ReadsIt) {
  struct Case {
    const char* expression;
    const char* text;
    // Passed as the extended option; ignoreCase is always on in this test.
    bool extended = false;
  } cases[] = {
      {R"(\c[a])", "\x1b" "a] a"},
      {R"([\c]]+)", "\x1d]x"},
      {R"(\c\x)", "\x1cx x"},
      {R"([[:alpha:][:digit:]]+)", "ab12 x"},
      {R"([[:^digit:]]+)", "ab12 x"},
      {R"([[:x]+)", "[:x]a"},
      {R"([a[:b]+)", "[a:b]"},
      {R"([[:a\]:]])", "a"},
      {R"([[:a[:b:]])", "a"},
      {R"([[:a[b:]])", "a"},
      {R"([[=a]+)", "=a[ b"},
      {R"([[.a.]])", "a"},
      {R"([[:<:]]a)", "a ba"},
      {R"([]a]+)", "]a b"},
      {R"([^]a]+)", "]a b"},
      {R"([\Q]\E]+)", "]] a"},
      {R"([\Q\E]a]+)", "]a b"},
      {R"([^\Q\E]a]+)", "]a b"},
      {R"([\Q\E^a]+)", "^a b"},
      {R"([\Qa\E]b])", "ab] a]"},
      {R"(\Qa[(?#\E]+)", "a[(?#]] a"},
      {R"(\Qa[)", "a[ a"},
      {R"(\Q\\E)", R"(\ \\)"},
      {R"(\E[\E]a]+)", "]a b"},
      {R"(\p{Han}+[\p{Latin}]+)", "正则ab 正"},
      {R"(\N{U+6B63}[\N{U+5219}])", "正则"},
      {R"((?#[)a)", "a["},
      {R"((?#a\)b)", "b)"},
      {"(*MARK:[)a", "a"},
      {"(*:#[)a", "a"},
      {R"((*pla:[)])\))", ")"},
      {R"((?C"[")a)", "a"},
      {R"((?C"a"")[")b)", "b"},
      {R"((?C{[})a)", "a"},
      {"(?x)a #[\n b", "ab"},
      {"(?x:a #[\n b)c #", "abc #"},
      {"(?x:a) #[", "a #["},
      {"(a(?x) #[\n b) #", "ab #"},
      {"(?x)a(?-x) #", "a #"},
      {"(?xx)a #[\n b", "ab"},
      {"(?x)a(?-xx) #", "a #"},
      {"(?xx)a(?-x) #", "a #"},
      {"(?x)a(?^) #", "a #"},
      {"(?x)a(?^x) #[\nb", "ab"},
      {"(?x)(?i)a #[\nb", "ab"},
      {"(?x)a(?x-x) #", "a #"},
      {"(?-x)a #", "a #", true},
      {"a(?-x:b #)", "ab #", true},
      {R"(a\ #)", "a #", true},
      {"(?x)a #c\rb", "ab"},
      {"(*CR)(?x)a #c\nb\r", "a b"},
      {"(*LF)(?x)a #c\rb\n", "a b"},
      {"(*CRLF)(?x)a #c\nb\r\nc", "ac"},
      {"(*ANY)(?x)a #c\u2028b", "ab"},
      {"(?x)a #c\u2028b", "ab a"},
      {"(*LIMIT_MATCH=1000)(*CR)(?x)a #c\nb\r", "a"},
      {"(?xx)[ ]a]+", "]a x"},
      {"(?xx)[^ ]a]+", "]a b"},
      {"(?xx)[ ^ a]+", "^a b"},
      {"(?xx)[\\Q\\E ^ \\Q\\E ]a]+", "^]a"},
      {"(?x)[ ]a]", " a]"},
      {"(?xx)[a#]+", "#a"},
      {"(?x)[#]\n(", "#"},
      {R"((?<=[(])\d)", "(1 2"},
      {R"((?(?=\d)\d+|[a-z]+))", "12ab"},
      {R"((?<n>a)(?(n)b|c))", "ab"},
      {R"((a)?(?(1)b|c))", "ab c"},
      {R"((?(R)a|b))", "ab"},
      {R"((?(DEFINE)(?<d>\d))(?&d)+)", "a12"},
  };
  // Compile success, error position and match list must all agree. PrintToString shows control
  // characters in an expression readably in a failure message.
  for (const auto& c : cases) {
    const MatchOptions o = Options(true, c.extended);
    const Reference expected = PlainPcre2(c.expression, c.text, o);
    const EngineResult got = ThroughAdapter(c.expression, c.text, o);
    EXPECT_EQ(got.compiled, expected.compiled) << testing::PrintToString(c.expression);
    EXPECT_EQ(got.position, expected.position) << testing::PrintToString(c.expression);
    EXPECT_EQ(got.found, expected.found) << testing::PrintToString(c.expression);
  }
}

// After each tricky construct, a condition on an expression and \v are still
// rewritten: the adapter finds what PCRE2 finds with the rewriting done by hand.
TEST(RegexEngineRewriting, RewritesConditionsAndVerticalTabAfterTrickyConstructs) {
  struct Case {
    const char* expression;
    // The same expression rewritten by hand: a condition on a name that is no group becomes a
    // lookahead, (?(a) becomes (?(?=a), and \v becomes \x0b.
    const char* rewritten;
    const char* text;
    bool extended = false;
  } cases[] = {
      {R"(\c[(?(a)a|b))", R"(\c[(?(?=a)a|b))", "\x1b" "b \x1b" "a"},
      {R"(\c[\v)", R"(\c[\x0b)", "\x1b\v \x1b\n"},
      {"(?x)a#[\n(?(b)b|c)", "(?x)a#[\n(?(?=b)b|c)", "ab ac"},
      {"(?x:a#[\n)(?(b)b|c)", "(?x:a#[\n)(?(?=b)b|c)", "ab ac"},
      {"(?xx)a #[\n(?(b)b|c)", "(?xx)a #[\n(?(?=b)b|c)", "ab ac"},
      {"(?x)a(?-x)#(?(b)b|c)", "(?x)a(?-x)#(?(?=b)b|c)", "a#b a#c"},
      {"(?-x)#(?(b)b|c)", "(?-x)#(?(?=b)b|c)", "#b #c", true},
      {"(?-x)#\\v", "(?-x)#\\x0b", "#\n #\v", true},
      {"(?x)\\#(?(b)b|c)", "(?x)\\#(?(?=b)b|c)", "#b #c"},
      {R"([[:x](?(a)a|b))", R"([[:x](?(?=a)a|b))", ":a xb"},
      {R"([[:x]\v)", R"([[:x]\x0b)", "x\v x\n"},
      {R"([a[:b]\v)", R"([a[:b]\x0b)", "a\v a\n"},
      {R"([(?<a>)]x(?(a)y|z))", R"([(?<a>)]x(?(?=a)y|z))", "(xz (xa"},
      {R"(\Q(?<a>)\E(?(a)a|b))", R"(\Q(?<a>)\E(?(?=a)a|b))", "(?<a>)b (?<a>)a"},
      {R"((?#(?<a>x)(?(a)a|b))", R"((?#(?<a>x)(?(?=a)a|b))", "a b"},
      {R"(\Q[\E\v)", R"(\Q[\E\x0b)", "[\v [\n"},
      {R"([\Q]\E](?(a)a|b))", R"([\Q]\E](?(?=a)a|b))", "]b ]a"},
      {"(*MARK:[)(?(a)a|b)", "(*MARK:[)(?(?=a)a|b)", "a b"},
      {R"((?C"[")(?(a)a|b))", R"((?C"[")(?(?=a)a|b))", "a b"},
      {R"((?(?C"a)[")(?=a)a|b)(?(x)x|y))", R"((?(?C"a)[")(?=a)a|b)(?(?=x)x|y))", "ax by"},
      {R"((*pla:[)])\)(?(a)a|b))", R"((*pla:[)])\)(?(?=a)a|b))", ")a )b"},
      {R"([\x{5b}](?(a)a|b))", R"([\u{5b}](?(?=a)a|b))", "[a [b"},
  };
  // Each rewritten expression must compile and find at least one match, so no case passes on two
  // empty lists.
  for (const auto& c : cases) {
    const MatchOptions o = Options(true, c.extended);
    const Reference expected = PlainPcre2(c.rewritten, c.text, o);
    ASSERT_TRUE(expected.compiled) << c.rewritten;
    EXPECT_FALSE(expected.found.empty()) << c.rewritten;
    const EngineResult got = ThroughAdapter(c.expression, c.text, o);
    EXPECT_TRUE(got.compiled) << testing::PrintToString(c.expression);
    EXPECT_EQ(got.found, expected.found) << testing::PrintToString(c.expression);
  }
}

// Positions count characters of the expression as the user wrote it, whatever the
// rewriting made of it; the message is the engine's.
TEST(RegexEngineRewriting, SyntaxErrorPositionInTheUsersExpression) {
  struct Case {
    const char* expression;
    long position;
    const char* message;
  } cases[] = {
      {"ab(cd", 6, "missing closing parenthesis"},
      {R"(\v()", 4, "missing closing parenthesis"},
      {R"(\v\v\v))", 7, "unmatched closing parenthesis"},
      {R"((\v)(?(1)b|c|d))", 5, "conditional subpattern contains more than two branches"},
      {R"((?(a)b)(?(c)d)\v{2,1})", 21, "numbers out of order in {} quantifier"},
      {R"(正则\v[)", 6, "missing terminating ] for character class"},
      {R"(\x{4e00}\x{4e01}))", 17, "unmatched closing parenthesis"},
      {R"(\x{4e00}\x{d800})", 16, "disallowed Unicode code point"},
  };
  // Rewriting \v into four characters must not shift positions. "\v(" is three characters, and its
  // missing parenthesis is reported at 4, one past its end, just as "ab(cd" reports 6.
  for (const auto& c : cases) {
    RegexEngine engine;
    engine.Compile(PT(c.expression));
    EXPECT_EQ(engine.CompileStatus().outcome, EngineOutcome::kSyntaxError) << c.expression;
    EXPECT_EQ(engine.CompileStatus().position, c.position) << c.expression;
    EXPECT_NE(ToUtf8(engine.CompileStatus().message).find(c.message), std::string::npos)
        << c.expression << ": " << ToUtf8(engine.CompileStatus().message);
  }
}

// Expressions whose matches are runs holding a required character are searched
// run by run; the match list must be the one PCRE2 gives when called directly, in
// runs with and without a match, after word characters of other scripts, and with
// case variants outside ASCII (the Kelvin sign matches "k" without case).
TEST(RegexEngineSearchSkipping, SameMatchesAsPcre2) {
  // Pieces mix Chinese, Latin letters, the Kelvin sign, digits and the punctuation that mail and
  // link expressions look for.
  const char* pieces[] = {"正则", "表达式", "ab", "K", "\u212A", "x_1", "42", "@", ".", "-", "+", "/", ":",
                          " ", "\n", "、", "，", "mail.cn", "a.b@c.d", "http://", "@@", "..", "_"};
  std::mt19937 random(7);
  std::string utf8;
  while (utf8.size() < 200'000) utf8 += pieces[random() % std::size(pieces)];
  const std::string text = PT(utf8);
  const std::u32string cps = DecodeProgramText(text);
  const char* expressions[] = {R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)",
                               R"(https?://[\w.-]+(/[\w./?%&=-]*)?)",
                               R"([a-z]+\.[a-z]+)",
                               R"(\b\w+@)",
                               R"(@\w*)",
                               R"((?:k|x)+_?\d{1,2}:)",
                               R"([^\s@]+@[^\s@]+)",
                               R"(^\w+:)",
                               R"(\W\.\d+$)"};
  for (const char* e : expressions) {
    for (bool ignoreCase : {true, false}) {
      RegexEngine engine;
      // The second argument is only ignoreCase; the other options keep their defaults, which the
      // direct compile below copies.
      engine.Compile(PT(e), ignoreCase);
      const int count = engine.SearchAll(text);
      const auto list = engine.Matches();

      std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | (ignoreCase ? PCRE2_CASELESS : 0);
      pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
      pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
      const std::u32string pattern = DecodeProgramText(PT(e));
      int error = 0;
      PCRE2_SIZE offset = 0;
      pcre2_code* code =
          pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, cc);
      pcre2_compile_context_free(cc);
      ASSERT_NE(code, nullptr) << e;
      pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      int n = 0;
      // The same global loop as PlainPcre2, with an empty match advancing one character.
      // PCRE2_NO_UTF_CHECK skips PCRE2's validity check of the subject.
      for (PCRE2_SIZE start = 0;
           pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(cps.data()), cps.size(), start, PCRE2_NO_UTF_CHECK, data,
                       nullptr) >= 0;
           start = ov[1] > ov[0] ? ov[1] : ov[1] + 1) {
        ++n;
        // Checked before the list is indexed, so Start and End are never asked for a match past
        // count.
        ASSERT_LE(n, count) << e;
        ASSERT_EQ(list->Start(n, 0), ov[0]) << e << " match " << n;
        ASSERT_EQ(list->End(n, 0), ov[1]) << e << " match " << n;
      }
      pcre2_match_data_free(data);
      pcre2_code_free(code);
      EXPECT_EQ(n, count) << e;
      // Every expression must match at least once, so the comparison is never between two empty
      // lists.
      EXPECT_GT(n, 0) << e;
    }
  }
}

}  // namespace
}  // namespace zk
