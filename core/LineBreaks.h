#pragma once

#include <string>

namespace zk {

// Every line break (CR LF, lone CR, lone LF) and every literal "[#rn#]" becomes CR LF.
std::string CorrectLineBreaks(const std::string& text);
// Whether the text is already so: every break CR LF, no "[#rn#]".
bool LineBreaksAreCorrect(const std::string& text);
// The same in place; a text that is already so is neither copied nor touched.
void CorrectLineBreaksIn(std::string& text);

}  // namespace zk
