// Where the program keeps its settings, side files, library file and tutorials.
#pragma once

#include <filesystem>

namespace zk {

// The program's own folder when it can be written (a portable copy keeps everything beside
// itself), else `configFolder`, created when missing. The decision is taken once, at start-up.
std::filesystem::path DataDirectory(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& configFolder);
// The same with the user's configuration folder of the program (needs the application name set).
std::filesystem::path DataDirectory(const std::filesystem::path& programFolder);

}  // namespace zk
