// Whole-file reads and replacing writes shared by the settings store, the batch runs, the
// expression library and the tutorials, and paths as program text. None of them throws:
// every failure is a false or an empty result.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zk {

// The bytes of a regular file. False, with out unchanged, when the path is missing, is a
// folder, a device or a FIFO (never waited on), cannot be opened or a read fails.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
// The bytes of an open file from its start, whatever its position.
bool ReadOpenFile(int fd, std::string& out);

// The file that a write to path must replace: path with its chain of symbolic links
// followed (a relative link is taken from its own folder, a dangling link gives the missing
// file it names). False when the chain loops or cannot be read, or when what it ends in
// exists and is not a regular file.
bool ResolveWriteTarget(const std::filesystem::path& path, std::filesystem::path& target);

// Writes bytes to a new file beside the real target of path (ResolveWriteTarget) and
// renames it over that target, so that a reader sees the old or the new content, never a
// mix, and a link stays a link. The file keeps its permission bits (and, where allowed, its
// owner); a new file gets 0644. False when nothing was replaced.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);
// The same, with the permission bits given (mode >= 0, only rwx bits are taken) rather than
// the old file's; error gets the errno of what failed (0 on success).
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, int mode, int& error);
// The same, with the new file locked (flock, exclusive) before it takes the target's name;
// on success its descriptor goes to lockedFd, and the caller closes it.
bool ReplaceFileContentsLocked(const std::filesystem::path& path, std::string_view bytes, int& lockedFd);
// Removes the new files that a writer killed before its rename left beside target. Only for
// the one who alone writes target (the settings store, holding its lock).
void RemoveStaleTemporaries(const std::filesystem::path& target);

// ReplaceFileContents names its new files ".zk-PID-XXXXXX" (short, so that any name that fits
// the folder can be written). True for such a name, whatever its process.
bool IsWriteTemporaryName(std::string_view name);
// Removes the new files in folder whose writer is gone (killed before its rename).
void RemoveDeadWritersTemporaries(const std::filesystem::path& folder);

// A path as UTF-8 for a person to read on one line: bytes that are not UTF-8 come out as
// "\xFF", control characters as "\n", "\t", "\x1B" and the like.
std::string PathForDisplay(const std::filesystem::path& path);

// A path as program text and back. Names are UTF-8 on disk; a byte that is not part of valid
// UTF-8 (a name written in another encoding) becomes the byte 0xFF followed by that byte,
// which no GB18030 text holds, so that every path comes back byte for byte.
std::string PathToProgramText(const std::filesystem::path& path);
std::filesystem::path PathFromProgramText(std::string_view programText);

}  // namespace zk

namespace zk {

// ReplaceFileContents for a content that comes in parts: the new file is written as the
// parts come and renamed over the target by Commit; without Commit it goes.
class ReplacingWrite {
 public:
  ReplacingWrite() = default;
  ~ReplacingWrite() { Abandon(); }
  ReplacingWrite(const ReplacingWrite&) = delete;
  ReplacingWrite& operator=(const ReplacingWrite&) = delete;

  // mode as ReplaceFileContents takes it; error gets the errno of what failed.
  bool Open(const std::filesystem::path& path, int mode, int& error);
  bool IsOpen() const { return fd_ >= 0; }
  // False once a write failed (error() says why); later parts are dropped.
  bool Write(std::string_view bytes);
  bool Commit(int& error);
  void Abandon();
  int error() const { return error_; }

 private:
  bool Flush();
  int fd_ = -1;
  int error_ = 0;
  std::string tmp_;
  std::filesystem::path target_;
  std::string buffer_;
};

}  // namespace zk
