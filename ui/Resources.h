// The texts and pictures compiled into the program, byte for byte as they are in resources/.
#pragma once

#include <QPixmap>

#include <string>

namespace zk {

inline constexpr char kSyntaxHelpResource[] = "syntax-help.txt";          // GB18030, CR LF
inline constexpr char kDefaultLibraryResource[] = "default-library.txt";  // GB18030, CR LF
inline constexpr char kBuiltinLibraryResource[] = "builtin-library.txt";  // GB18030, CR LF
inline constexpr char kBeginnerTutorialResource[] = "tutorial-beginner.htm";  // UTF-8, LF
inline constexpr char kAdvancedTutorialResource[] = "tutorial-advanced.txt";  // GB18030, CR LF
inline constexpr char kHeaderPicture[] = "header.png";
inline constexpr char kLogoPicture[] = "logo.png";
inline constexpr char kHomePicture[] = "home.png";

// The bytes of a compiled-in file; empty when there is none of that name.
std::string ResourceBytes(const char* name);
QPixmap ResourcePicture(const char* name);

}  // namespace zk
