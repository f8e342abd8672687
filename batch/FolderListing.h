// Choosing batch inputs: listing a folder through a filter, and the two path helpers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zk {

// Plain click: the wildcard dialect ("*", "?", letter case ignored, "*.*" every name,
// patterns separated by "|"); each pattern's files in case-insensitive name order.
// Filters are program text. Folders are skipped; hidden files are listed.
std::vector<std::filesystem::path> ListFolderFiles(const std::filesystem::path& folder, const std::string& filter,
                                                   const std::function<void()>& pump = {});
// Ctrl click: every file ("*", "*.*", empty), a suffix ("*.txt"), or an unanchored,
// case-insensitive pattern made by WildcardToPattern; in case-insensitive name order.
std::vector<std::filesystem::path> ListFolderFilesByComponent(const std::filesystem::path& folder,
                                                              const std::string& filter,
                                                              const std::function<void()>& pump = {});
std::string WildcardToPattern(const std::string& wildcard);

struct UnreadableFolder {
  std::filesystem::path folder;
  int error = 0;  // errno
};
// One of the two listings of folder and, when recursive, of every folder below it, depth
// first in name order: links to folders are not followed, and folders for which skipFolder
// says true are not entered. Folders that cannot be read are named in unreadable.
std::vector<std::filesystem::path> ListFolderTree(const std::filesystem::path& folder, const std::string& filter,
                                                  bool ctrlDialect, bool recursive,
                                                  const std::function<bool(const std::filesystem::path&)>& skipFolder,
                                                  std::vector<UnreadableFolder>& unreadable);

// Program text paths split at the last "/".
std::string DirectoryOfPath(const std::string& path);
std::string FileNameOfPath(const std::string& path);

}  // namespace zk
