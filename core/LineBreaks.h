#pragma once

#include <string>

namespace zk {

// Every line break (CR LF, lone CR, lone LF) and every literal "[#rn#]" becomes CR LF.
std::string CorrectLineBreaks(const std::string& text);
// Whether the text is already so (every break CR LF, no "[#rn#]"): then a caller
// can use it as it is, without a copy.
bool LineBreaksAreCorrect(const std::string& text);

}  // namespace zk
