/*
 * Replaces files whole: the bytes go to a temporary file in the target's folder, which takes the
 * old file's owner and mode and is then renamed over it. ResolveWriteTarget runs first and follows
 * symbolic links, so a link is kept and the file it names is the one replaced. ReplacingWrite does
 * the same in steps: Open, any number of Write calls, then Commit or Abandon. Temporaries named
 * after a process id can be swept once that process is gone. Paths also pass to and from the
 * program's text, where each byte that is not valid UTF-8 travels behind an 0xFF marker, and are
 * rendered for display with controls escaped.
 */
#include "core/FileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/ProgramText.h"

namespace zk {
namespace fs = std::filesystem;

namespace {

// Once more links than this have been followed, ResolveWriteTarget refuses the path, which also
// ends a loop of links.
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links

// Loops over short writes and retries on EINTR; a write of 0 bytes is reported as ENOSPC so
// callers that read errno still get a cause.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// For "/a/notes.txt" this gives ".notes.txt.zk-"; mkostemp's six X then add six characters, the
// exact length RemoveStaleTemporaries matches.
std::string TempPrefix(const fs::path& target) {
  std::string prefix(1, '.');  // built by appending: "." + name trips a false -Wrestrict in g++ 12
  return prefix.append(target.filename().string()).append(".zk-");
}

// A bare name such as "notes.txt" has an empty parent, so "." keeps the temporary in the current
// folder, where rename can reach the target.
fs::path FolderOf(const fs::path& file) {
  fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Why ResolveWriteTarget refused path.
int UnwritableTargetError(const fs::path& path) {
  struct stat st;
  // A path stat cannot reach reports stat's own errno; a folder gives EISDIR, and anything else
  // that is not a plain file gives EINVAL.
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// A failure injected for tests of what the runs say about a full disk and the like.
int InjectedWriteError() {
  const char* e = getenv("ZK_TEST_WRITE_ERRNO");
  // Unset or empty means no injected failure.
  return e && *e ? atoi(e) : 0;
}

// lockedFd, when set, receives the new file's descriptor, locked and still open; mode -1 keeps the
// old file's mode (0644 for a new file); shortName picks ".zk-<pid>-" over the per-target name.
struct ReplaceRequest {
  int* lockedFd = nullptr;
  int mode = -1;
  bool shortName = true;
  bool injectable = false;
};

bool Replace(const fs::path& path, std::string_view bytes, const ReplaceRequest& request, int& error) {
  error = 0;
  fs::path target;
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  if (!ResolveWriteTarget(path, target)) {
    error = UnwritableTargetError(path);
    return false;
  }
  // The settings store keeps names of its own: its crash recovery looks for them.
  const std::string name = request.shortName ? ".zk-" + std::to_string(getpid()) + "-XXXXXX"
                                             : TempPrefix(target) + "XXXXXX";
  std::string tmp = (FolderOf(target) / name).string();
  // mkostemp rewrites the X in tmp in place, so tmp holds the real name used by rename and unlink
  // below.
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Not worth failing over: only root hands a file to another owner, others only to their groups.
    [[maybe_unused]] const int handedOn = fchown(fd, old.st_uid, old.st_gid);
  }
  // mkostemp creates the file 0600, so a mode is always set. A requested mode keeps only
  // permission bits (04755 becomes 0755); an existing file's mode keeps its set-id and sticky bits
  // too.
  const mode_t mode = request.mode >= 0 ? static_cast<mode_t>(request.mode & 0777)
                                        : existed ? (old.st_mode & 07777) : 0644;
  const int injected = request.injectable ? InjectedWriteError() : 0;
  // No fdatasync: it cost about 6 ms a change on this disk (a window's save of 40 values:
  // 250 ms), and ext4 already orders the data of a file renamed over another before the rename.
  bool ok = fchmod(fd, mode) == 0 && (!request.lockedFd || flock(fd, LOCK_EX) == 0);
  // Injected after chmod and lock so that it takes the same cleanup path as a real write failure.
  if (ok && injected) {
    errno = injected;
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes) && rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    error = errno ? errno : EIO;
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  // The caller now owns the descriptor and its lock and must close it.
  if (request.lockedFd) {
    *request.lockedFd = fd;
  } else {
    close(fd);
  }
  return true;
}

// Length of the valid UTF-8 sequence at s[i], or 0: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
size_t Utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

// In program text, marks that the next byte is a raw path byte that was not valid UTF-8.
constexpr char kRawByte = '\xFF';

}  // namespace

// Reads by pread from offset 0 whatever the file position, until a read returns 0; the size from
// fstat is only a reservation. out is left untouched on failure.
bool ReadOpenFile(int fd, std::string& out) {
  std::string bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  out = std::move(bytes);
  return true;
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
  // Looked at before opening, since opening a device may already do something; and again on
  // the open file, which may have been swapped in between.
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting if a FIFO has been swapped in since the stat.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadOpenFile(fd, out);
  close(fd);
  return ok;
}

// For "dir/a" linking to "sub/b", the next step looks at "dir/sub/b". Any lstat error other than
// ENOENT refuses the path.
bool ResolveWriteTarget(const fs::path& path, fs::path& target) {
  fs::path p = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      target = p;  // a new file, or the file a dangling link names
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) return false;
      target = p;
      return true;
    }
    std::error_code ec;
    fs::path named = fs::read_symlink(p, ec);
    if (ec || named.empty()) return false;
    // Joined, not normalised: ".." must go up from the real folder the kernel finds.
    p = named.is_absolute() ? named : p.parent_path() / named;
  }
  return false;
}

// Uses the short name, keeps the old mode, takes no lock and ignores the test variable; the error
// code is dropped.
bool ReplaceFileContents(const fs::path& path, std::string_view bytes) {
  int error = 0;
  return Replace(path, bytes, {}, error);
}

bool ReplaceFileContents(const fs::path& path, std::string_view bytes, int mode, int& error) {
  ReplaceRequest request;
  request.mode = mode;
  request.injectable = true;
  return Replace(path, bytes, request, error);
}

bool ReplacingWrite::Open(const fs::path& path, int mode, int& error) {
  // Drops any unfinished temporary of an earlier Open. Unlike Replace, a mode of -1 gives 0644
  // here rather than the old file's mode.
  Abandon();
  error = error_ = 0;
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  if (!ResolveWriteTarget(path, target_)) {
    error = UnwritableTargetError(path);
    return false;
  }
  tmp_ = (FolderOf(target_) / (".zk-" + std::to_string(getpid()) + "-XXXXXX")).string();
  fd_ = mkostemp(tmp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error = errno;
    return false;
  }
  struct stat old;
  if (stat(target_.c_str(), &old) == 0 && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    [[maybe_unused]] const int handedOn = fchown(fd_, old.st_uid, old.st_gid);
  }
  const int injected = InjectedWriteError();
  if (fchmod(fd_, mode >= 0 ? static_cast<mode_t>(mode & 0777) : 0644) != 0 || injected) {
    error = injected ? injected : errno;
    Abandon();
    return false;
  }
  return true;
}

// Errors are sticky: after one, every Write fails. With 900 KiB buffered, 200 KiB more flushes the
// 900 first and buffers the 200; a piece over 1 MiB is written straight through.
bool ReplacingWrite::Write(std::string_view bytes) {
  if (fd_ < 0 || error_) return false;
  constexpr std::size_t kBuffered = 1u << 20;  // few, large writes
  if (buffer_.size() + bytes.size() > kBuffered && !Flush()) return false;
  if (bytes.size() > kBuffered) {
    if (!WriteAll(fd_, bytes)) {
      error_ = errno ? errno : EIO;
      return false;
    }
    return true;
  }
  buffer_.append(bytes);
  return true;
}

bool ReplacingWrite::Flush() {
  // The buffer is cleared even when the write fails.
  if (!buffer_.empty() && !WriteAll(fd_, buffer_)) error_ = errno ? errno : EIO;
  buffer_.clear();
  return error_ == 0;
}

bool ReplacingWrite::Commit(int& error) {
  error = 0;
  if (fd_ < 0) {
    // An Open that never succeeded, or a second Commit, lands here with the earlier error or
    // EBADF.
    error = error_ ? error_ : EBADF;
    return false;
  }
  if (!Flush() || rename(tmp_.c_str(), target_.c_str()) != 0) {
    if (!error_) error_ = errno ? errno : EIO;
    error = error_;
    Abandon();
    return false;
  }
  close(fd_);
  fd_ = -1;
  return true;
}

void ReplacingWrite::Abandon() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  // After Commit fd_ is -1, so the committed file, now under the target's name, is not unlinked.
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(tmp_.c_str());
}

bool ReplaceFileContentsLocked(const fs::path& path, std::string_view bytes, int& lockedFd) {
  ReplaceRequest request;
  request.lockedFd = &lockedFd;
  // The per-target name lets RemoveStaleTemporaries find leftovers of this target.
  request.shortName = false;
  int error = 0;
  return Replace(path, bytes, request, error);
}

// Accepts ".zk-", at least one digit, "-" and six more characters, e.g. ".zk-1234-a1B2c3": size
// 15, dash at 8. The last six characters are not checked.
bool IsWriteTemporaryName(std::string_view name) {
  constexpr std::string_view kStart = ".zk-";
  if (name.size() < kStart.size() + 8 || name.substr(0, kStart.size()) != kStart) return false;
  const std::size_t dash = name.size() - 7;
  if (name[dash] != '-' || dash == kStart.size()) return false;
  for (std::size_t i = kStart.size(); i < dash; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

void RemoveDeadWritersTemporaries(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsWriteTemporaryName(name)) continue;
    const long pid = std::strtol(name.c_str() + 4, nullptr, 10);
    // Signal 0 only probes; just ESRCH counts as dead, since EPERM means a process exists under
    // another user.
    if (pid <= 0 || pid > INT_MAX || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

// Invalid bytes become \xHH, C0 controls and DEL are escaped (\n, \t, \r by name, ESC as \x1B),
// and all else is copied as is.
std::string PathForDisplay(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  const std::string_view name(reinterpret_cast<const char*>(u8.data()), u8.size());
  std::string out;
  out.reserve(name.size());
  auto hex = [&out](unsigned char b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = Utf8Length(name, i);
    const auto b = static_cast<unsigned char>(name[i]);
    if (len == 0) {
      hex(b);
      ++i;
      continue;
    }
    if (len == 1 && (b < 0x20 || b == 0x7F)) {
      switch (b) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: hex(b);
      }
    } else if (len == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      hex(b);  // a C1 control: terminals act on it
      hex(static_cast<unsigned char>(name[i + 1]));
    } else {
      out.append(name, i, len);
    }
    i += len;
  }
  return out;
}

// Removes every entry named with this target's prefix plus six characters, whoever wrote it.
void RemoveStaleTemporaries(const fs::path& target) {
  const std::string prefix = TempPrefix(target);
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// Runs of valid UTF-8 go through ToProgramText; each invalid byte follows an 0xFF marker. "a",
// 0xFF, "b" becomes ToProgramText("a"), 0xFF, 0xFF, ToProgramText("b").
std::string PathToProgramText(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  const std::string_view name(reinterpret_cast<const char*>(u8.data()), u8.size());
  std::string out;
  out.reserve(name.size() + 8);
  size_t i = 0;
  while (i < name.size()) {
    size_t run = i;
    while (run < name.size()) {
      const size_t len = Utf8Length(name, run);
      if (len == 0) break;
      run += len;
    }
    out += ToProgramText(name.substr(i, run - i));
    if (run == name.size()) break;
    out.push_back(kRawByte);
    out.push_back(name[run]);
    i = run + 1;
  }
  return out;
}

fs::path PathFromProgramText(std::string_view text) {
  std::u8string out;
  out.reserve(text.size() * 3 / 2);
  auto appendUtf8 = [&out](char32_t c) {
    auto put = [&out](unsigned v) { out.push_back(static_cast<char8_t>(v)); };
    if (IsByteEscape(c)) {
      put(c - kEscapeBase);  // a byte that is no GB18030 stands for itself
    } else if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      // Two bytes up to U+07FF: U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  };
  size_t i = 0;
  while (i < text.size()) {
    // 0xFF never belongs to a GB18030 character, so the pieces between markers decode alone.
    size_t marker = i;
    // A marker counts only before a byte of 0x80 or more, since every byte below 0x80 is valid
    // UTF-8 and never escaped.
    while (marker < text.size() && !(text[marker] == kRawByte && marker + 1 < text.size() &&
                                      static_cast<unsigned char>(text[marker + 1]) >= 0x80)) {
      ++marker;
    }
    for (char32_t c : DecodeProgramText(text.substr(i, marker - i))) appendUtf8(c);
    if (marker == text.size()) break;
    // The escaped byte goes into the path unchanged.
    out.push_back(static_cast<char8_t>(text[marker + 1]));
    i = marker + 2;
  }
  return fs::path(out);
}

}  // namespace zk
