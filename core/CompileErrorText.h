// The regex engine's compile errors in Chinese words of our own.
#pragma once

#include <string>

namespace zk {

// UTF-8 text for a compile error code of the engine (PCRE2's 101 and up); a general
// sentence naming the code for one it does not know.
std::string CompileErrorChinese(int errorCode);

// The same as program text.
std::string CompileErrorText(int errorCode);

// Whether the code has words of its own rather than the general sentence.
bool HasCompileErrorChinese(int errorCode);

// Program text that names a malformed expression: "表达式1第4字后：缺少右括号 )". `number` is
// 1-based, `position` the engine's 1-based character (0: none known), `source` the
// expression, named in 「」 when given, `reason` what is wrong.
std::string CompileErrorNote(int number, const std::string& source, long position, const std::string& reason);
inline std::string CompileErrorNote(int number, long position, int errorCode) {
  return CompileErrorNote(number, {}, position, CompileErrorText(errorCode));
}

}  // namespace zk
