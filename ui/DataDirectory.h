// Where the program keeps its settings, side files, library file and tutorials.
#pragma once

#include <filesystem>

namespace zk {

// The program's own folder for a portable copy: one asked for (`portable`), or one whose
// settings file or library file is already there (also a folder the original program
// used), as long as the folder can be written. Otherwise `configFolder`, created when
// missing: a program run from its build folder must not keep the user's library where
// deleting the build deletes it. The decision is taken once, at start-up.
std::filesystem::path DataDirectory(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& configFolder, bool portable = false);
// The same with the user's configuration folder of the program (needs the application name set).
std::filesystem::path DataDirectory(const std::filesystem::path& programFolder, bool portable = false);

}  // namespace zk
