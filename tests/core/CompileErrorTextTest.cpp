// The engine's compile errors in Chinese: every code the engine defines, and what real expressions give.
#include "core/CompileErrorText.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace {

// pcre2_get_error_message gives a negative result for a number that is no error code, so only the
// engine's own codes between 101 and 299 are counted. Each of them must have Chinese words of its
// own rather than the general fallback.
TEST(CompileErrorText, EveryCompileErrorOfTheEngineHasChineseWords) {
  PCRE2_UCHAR english[256];
  int codes = 0;
  for (int code = 101; code < 300; ++code) {
    if (pcre2_get_error_message(code, english, sizeof english) < 0) continue;  // not a code of this engine
    ++codes;
    EXPECT_TRUE(HasCompileErrorChinese(code)) << code << " " << english;
    // The fallback sentence, shown for 999 below, contains 错误代码, so finding it here means the code
    // has no words of its own.
    EXPECT_EQ(CompileErrorChinese(code).find("错误代码"), std::string::npos) << code;
  }
  EXPECT_GE(codes, 99);  // 101 to 199 in PCRE2 10.42
  EXPECT_FALSE(HasCompileErrorChinese(0));
  EXPECT_EQ(CompileErrorChinese(999), "表达式有语法错误（错误代码 999）");
  // CompileErrorText gives the same words as CompileErrorChinese, but as program text.
  EXPECT_EQ(CompileErrorText(114), ToProgramText(CompileErrorChinese(114)));
}

TEST(CompileErrorText, WhatExpressionsGive) {
  struct Case {
    const char* expression;
    const char* chinese;
  } cases[] = {
      {"(\\d+", "缺少右括号 )"},
      {"a)", "多出一个右括号 )，没有与之配对的左括号"},
      {"[ab", "字符集缺少结尾的 ]"},
      {"a{3,2}", "{} 量词里的数字前大后小"},
      {"*a", "量词前面没有可以重复的内容"},
      {"[z-a]", "字符集里的范围前大后小"},
      {"(?<=a+)b", "逆序环视（后行断言）的长度不固定"},
      {"\\x{110000}", "\\x{} 或 \\o{} 里的字符编码太大"},
      {"(?<1a>x)", "分组名称不能以数字开头"},
      {"a\\", "表达式以 \\ 结尾，后面缺少被转义的字符"},
  };
  for (const Case& c : cases) {
    RegexEngine engine;
    engine.Compile(ToProgramText(c.expression));
    // ASSERT stops at an expression that compiles or fails in some other way, because its code
    // would then be no compile error.
    ASSERT_EQ(engine.CompileStatus().outcome, EngineOutcome::kSyntaxError) << c.expression;
    EXPECT_EQ(CompileErrorChinese(engine.CompileStatus().code), c.chinese) << c.expression;
  }
  RegexEngine engine;
  engine.Compile("a(b)");
  EXPECT_EQ(engine.CompileStatus().code, 0);
}

// Where the engine stopped, counted as the user counts characters (Chinese ones too).
TEST(CompileErrorText, NoteNamesTheExpressionAndTheCharacterAfterWhichItWentWrong) {
  struct Case {
    const char* expression;
    const char* note;
  } cases[] = {
      {"(\\d+", "表达式3第4字后：缺少右括号 )"},
      {"*a", "表达式3开头：量词前面没有可以重复的内容"},
      {"甲乙)", "表达式3第2字后：多出一个右括号 )，没有与之配对的左括号"},
  };
  for (const Case& c : cases) {
    RegexEngine engine;
    engine.Compile(ToProgramText(c.expression));
    const EngineStatus& s = engine.CompileStatus();
    // The place is counted in characters: for 甲乙) the note says after 2 characters, though they
    // take 6 bytes in UTF-8. Position 0 gives 开头 instead of a count.
    EXPECT_EQ(ToUtf8(CompileErrorNote(3, s.position, s.code)), c.note) << c.expression;
  }
  // Given the expression, the note quotes it in 「」. A position of 4 on its 3 characters is
  // reported as after the third.
  EXPECT_EQ(ToUtf8(CompileErrorNote(2, ToProgramText("a(b"), 4, ToProgramText("缺少右括号 )"))),
            "表达式2「a(b」第3字后：缺少右括号 )");
  // With no expression and position 0, the note carries only the number and the words, with no
  // place.
  EXPECT_EQ(ToUtf8(CompileErrorNote(1, {}, 0, "missing )")), "表达式1：missing )");
}

}  // namespace
}  // namespace zk
