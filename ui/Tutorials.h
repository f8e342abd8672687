// The two tutorial links of the header: each click writes its document into the run
// directory, replacing whatever is there, and hands the file to the desktop.
#pragma once

#include <filesystem>
#include <string_view>

class QWidget;

namespace zk {

inline constexpr char kBeginnerTutorialFile[] = "正则表达式30分钟入门教程.htm";
inline constexpr char kAdvancedTutorialFile[] = "揭开正则表达式的神秘面纱.txt";

// Writes `bytes` to `fileName` (UTF-8) in the run directory and opens the file through the
// desktop. False, with nothing opened, when there is no run directory or the write failed.
bool OpenTutorial(const std::filesystem::path& runDirectory, const char* fileName, std::string_view bytes);
// "超级链接框2" opens the beginner tutorial, "超级链接框3" the advanced one, in the run
// directory of the started program.
void BindTutorialLinks(QWidget* window);

}  // namespace zk
