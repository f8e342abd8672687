// An expression as source code of other languages, for pasting into a program: the
// text the engine is given, the ticked options in that language's form, and a note
// on each construct that language's engine reads differently or not at all.
#pragma once

#include <string>

#include "core/MatchOptions.h"

namespace zk {

enum class CodeLanguage { kCpp, kPython, kJavaScript, kJava, kCSharp };

// `expression` is program text as the user typed it; the result is UTF-8, with LF line ends.
std::string ExpressionAsCode(const std::string& expression, const MatchOptions& options, CodeLanguage language);

}  // namespace zk
