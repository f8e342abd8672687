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

}  // namespace zk
