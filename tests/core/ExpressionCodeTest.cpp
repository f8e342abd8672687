/*
 * Checks ExpressionAsCode, which turns an expression and its match options into a ready-to-paste
 * snippet for one of five languages, against the exact expected text. Each case gives the
 * expression, options from test::OptionsOf, a language, and the full snippet. The snippet includes
 * the Chinese warning lines written above the code wherever that language's engine reads the
 * expression differently. The expressions pass through PT first, so they reach the code as program
 * text.
 */
#include "core/ExpressionCode.h"

#include <gtest/gtest.h>

#include "core/ProgramText.h"
#include "tests/core/OptionsOf.h"

namespace zk {
namespace {


// Each case was pasted into that language and matched there as it does here (C# by reading).
TEST(ExpressionCode, EachLanguageGetsTheExpressionExactlyWithItsOptions) {
  const char* quotes = R"(\d+"x'(?<年>\w)\k<年>[/]\x{4e2d})";
  // Holds a real CR LF and a double quote; every expected snippet writes the break as the escape
  // \r\n and escapes the quote except inside a JavaScript literal.
  const char* breaks = "a\r\nb\"c";
  // In the expected snippets, OptionsOf(true, true) shows up as caseless plus multiline, the third
  // argument as Java's DOTALL, and the fourth as extended mode, which JavaScript is warned not to
  // have.
  struct Case {
    const char* expression;
    MatchOptions options;
    CodeLanguage language;
    const char* code;
  } cases[] = {
      {quotes, test::OptionsOf(true, true), CodeLanguage::kCpp,
       "// std::regex 的 \\d \\w \\b 只认 ASCII（随 locale），PCRE2 加了 PCRE2_UCP 才与这里相同\n"
       "// std::regex 不支持命名分组\n"
       "// PCRE2: pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,\n"
       "//     PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr)\n"
       "const char* pattern = R\"zk(\\d+\"x'(?<年>\\w)\\k<年>[/]\\x{4E2D})zk\";\n"},
      {quotes, test::OptionsOf(true, true), CodeLanguage::kPython,
       "import re\n\npattern = re.compile(\"\\\\d+\\\"x'(?P<年>\\\\w)(?P=年)[/]\\\\u4E2D\", re.IGNORECASE | re.MULTILINE)\n"},
      {quotes, test::OptionsOf(true, true), CodeLanguage::kJavaScript,
       "// \\d \\w \\s \\b 在这里匹配任何文字的数字、字母和空白，JavaScript 只认 ASCII\n"
       "const pattern = /\\d+\"x'(?<年>\\w)\\k<年>[\\/]\\u{4E2D}/guim;\n"},
      {quotes, test::OptionsOf(true, true), CodeLanguage::kJava,
       "// Java 的组名只能用 ASCII 字母和数字\n"
       "Pattern pattern = Pattern.compile(\"\\\\d+\\\"x'(?<年>\\\\w)\\\\k<年>[/]\\\\x{4E2D}\", "
       "Pattern.UNICODE_CHARACTER_CLASS | Pattern.UNICODE_CASE | Pattern.CASE_INSENSITIVE | Pattern.MULTILINE);\n"},
      {quotes, test::OptionsOf(true, true), CodeLanguage::kCSharp,
       "var pattern = new Regex(@\"\\d+\"\"x'(?<年>\\w)\\k<年>[/]\\u4E2D\", RegexOptions.IgnoreCase | "
       "RegexOptions.Multiline);\n"},
      // A line break is written as an escape: the clipboard may turn CR LF into LF.
      {breaks, test::OptionsOf(false, false), CodeLanguage::kCpp,
       "// PCRE2: pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,\n"
       "//     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr)\n"
       "const char* pattern = \"a\\r\\nb\\\"c\";\n"},
      {breaks, test::OptionsOf(false, false), CodeLanguage::kPython, "import re\n\npattern = re.compile(\"a\\r\\nb\\\"c\")\n"},
      {breaks, test::OptionsOf(false, false), CodeLanguage::kJavaScript, "const pattern = /a\\r\\nb\"c/gu;\n"},
      {breaks, test::OptionsOf(false, false, true), CodeLanguage::kJava,
       "Pattern pattern = Pattern.compile(\"a\\r\\nb\\\"c\", Pattern.UNICODE_CHARACTER_CLASS | Pattern.UNICODE_CASE | "
       "Pattern.DOTALL);\n"},
      {breaks, test::OptionsOf(false, false), CodeLanguage::kCSharp, "var pattern = new Regex(\"a\\r\\nb\\\"c\", RegexOptions.None);\n"},
      // Raw where it can be: one kind of quote, no odd backslashes at the end.
      {R"(C:\\Users\\(\w+)$)", test::OptionsOf(false, true), CodeLanguage::kPython,
       "import re\n\npattern = re.compile(r\"C:\\\\Users\\\\(\\w+)$\", re.MULTILINE)\n"},
      {R"(a\\')", test::OptionsOf(false, false), CodeLanguage::kPython, "import re\n\npattern = re.compile(r\"a\\\\'\")\n"},
      {R"((a)zk")", test::OptionsOf(false, false), CodeLanguage::kCpp,
       "// PCRE2: pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,\n"
       "//     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr)\n"
       "const char* pattern = R\"zk_((a)zk\")zk_\";\n"},
      // What another engine reads otherwise is named; our own "\v" is the vertical tab.
      {"a++(?>b)(?(1)x|y)\\v$", test::OptionsOf(false, false, false, true), CodeLanguage::kJavaScript,
       "// 条件 (?(...)...) 这种语言不支持\n"
       "// 占有量词（*+ ++）和固化分组 (?>...) JavaScript 不支持\n"
       "// JavaScript 没有扩展模式：空格和 # 都按字面匹配\n"
       "const pattern = /a++(?>b)(?(1)x|y)\\x0b$/gu;\n"},
      {"a++(?>b)$", test::OptionsOf(false, false), CodeLanguage::kCSharp,
       "// 占有量词（*+ ++）C# 不支持，固化分组 (?>...) 可以\n"
       "// C# 的 $ 在行尾的 \\r\\n 之前不匹配 \\r，与这里不同\n"
       "var pattern = new Regex(@\"a++(?>b)$\", RegexOptions.None);\n"},
      {"[+*]\\++", test::OptionsOf(false, false), CodeLanguage::kJavaScript, "const pattern = /[+*]\\++/gu;\n"},
  };
  // The message gives the expression and the language's enum value, so a failure points to one row
  // of the table.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpressionAsCode(PT(c.expression), c.options, c.language), c.code)
        << c.expression << " in language " << static_cast<int>(c.language);
  }
}

}  // namespace
}  // namespace zk
