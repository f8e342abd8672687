// The file grammar and the file: opening, locking and mirroring the settings file, finding
// sections and keys, the entry operations and their queue, and the alerts.
#include "settings/ConfigStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "core/FileAccess.h"
#include "core/MessageBoxStyle.h"
#include "core/ProgramText.h"
#include "settings/ConfigStoreText.h"

namespace zk {
namespace fs = std::filesystem;
using config::kCrLf;

namespace {

constexpr int kMaxRounds = 10;

// Runs a callback held in a member on a copy, so that a callback replacing itself is safe.
template <class F, class... A>
void CallCopy(const F& f, A&&... a) {
  if (!f) return;
  F copy = f;
  copy(std::forward<A>(a)...);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Opening and closing

ConfigStore::~ConfigStore() { Close(); }

bool ConfigStore::Init(const fs::path& path, StorageKind kind) {
  settingsPath_ = path;
  kind_ = kind;
  if (kind == RegistryStorage) return true;
  return Open(settingsPath_, kind == MemoryStorage);
}

bool ConfigStore::Open(const fs::path& path, bool inMemory) {
  Close();
  openPath_ = path;
  // Changes go to the file a link names, so that the link stays a link. Nothing is written
  // where that is not a regular file (a folder, a device, a FIFO) or the links loop.
  if (!ResolveWriteTarget(path, writePath_)) writePath_.clear();
  ++generation_;
  if (inMemory) {
    if (!ReadWholeFile(path, content_)) content_.clear();
    inMemory_ = true;
    return true;
  }
  if (!writePath_.empty() && AcquireFile(writePath_)) {
    if (!ReadOpenFile(fd_, content_)) content_.clear();
    RemoveStaleTemporaries(writePath_);
    return true;
  }
  // Read-only, not a file, or another copy of the program holds it: the values are read if
  // they can be, and changes stay in memory for this run.
  if (!ReadWholeFile(path, content_)) content_.clear();
  return false;
}

// Opens the file for writing and takes an exclusive advisory lock on it. Every change
// replaces the file by a new one that is locked before it is renamed into place, so a
// copy that locked a file which has since been replaced must try again.
bool ConfigStore::AcquireFile(const fs::path& path) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (access(dir.c_str(), W_OK) != 0) return false;  // the new file could never be put in place
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The path is a regular file or missing; whatever was swapped in since is refused below.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return false;
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    if (stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    close(fd);
  }
  return false;
}

void ConfigStore::ReleaseFile() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ConfigStore::Close() {
  batch_ = 0;
  if (dirty_) Flush();
  ReleaseFile();
  content_.clear();
  inMemory_ = false;
  dirty_ = false;
  ++generation_;
}

void ConfigStore::Reload() {
  std::string bytes;
  if (openPath_.empty() || !ReadWholeFile(openPath_, bytes)) return;
  content_ = std::move(bytes);
  dirty_ = false;
  ++generation_;
}

bool ConfigStore::SaveAs(const fs::path& path) {
  const fs::path named = path.empty() ? openPath_ : path;
  fs::path target;
  if (named.empty() || !ResolveWriteTarget(named, target)) return false;
  std::error_code ec;
  if (fd_ >= 0 && fs::equivalent(target, writePath_, ec)) {
    dirty_ = true;
    return Flush();
  }
  // Never overwrite a file that another store (another copy of the program) holds.
  int probe = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (probe >= 0) {
    bool free = flock(probe, LOCK_SH | LOCK_NB) == 0;
    close(probe);
    if (!free) return false;
  }
  return ReplaceFileContents(target, content_);
}

// Puts the content into the file. On failure (disk full, folder made read-only) the file
// keeps its last complete state and the next change tries again.
bool ConfigStore::EndBatch() {
  if (batch_ > 0) --batch_;
  return batch_ > 0 || Flush();
}

bool ConfigStore::Flush() {
  if (batch_ > 0) return true;  // EndBatch writes
  if (!dirty_ || fd_ < 0) return !dirty_ || inMemory_;
  int fresh = -1;
  if (!ReplaceFileContentsLocked(writePath_, content_, fresh)) return false;
  close(fd_);
  fd_ = fresh;
  dirty_ = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Searching the content (1-based positions)

long ConfigStore::Search(std::string_view needle, long from) const {
  size_t start = from <= 1 ? 0 : static_cast<size_t>(from - 1);
  if (start > content_.size()) return -1;
  size_t at = content_.find(needle, start);
  return at == std::string::npos ? -1 : static_cast<long>(at) + 1;
}

void ConfigStore::Replace(long pos, long count, std::string_view bytes) {
  content_.replace(static_cast<size_t>(pos - 1), static_cast<size_t>(count), bytes);
  dirty_ = true;
  ++generation_;
}

void ConfigStore::Pump() { CallCopy(pump_); }

ConfigStore::Section ConfigStore::FindSection(const std::string& name, bool pump) {
  const std::string header = "[" + name + "]";
  long s = 0;
  for (;;) {
    if (pump) {
      unsigned long before = generation_;
      Pump();
      // A handler changed the content: remembered positions mean nothing any more.
      if (generation_ != before) s = 0;
    }
    long p = Search(header, s);
    if (p == -1) return {};
    bool lineStart = p == 1 || (p >= 3 && content_[p - 3] == '\r' && content_[p - 2] == '\n');
    if (lineStart) return {p, p + static_cast<long>(header.size()) - 1};
    s = p + 1;
  }
}

ConfigStore::Entry ConfigStore::FindKey(const Section& section, const std::string& key) const {
  long k = Search(std::string(kCrLf) + key + "=", section.h);
  if (k == -1) return {};
  k += 2;
  if (FindHeaderBetween(section.h + 1, k - 1) != -1) return {};
  long v = k + static_cast<long>(key.size()) + 1;
  long next = Search(kCrLf, v);
  long e = next == -1 ? static_cast<long>(content_.size()) : next - 1;
  return {k, v, e};
}

long ConfigStore::FindHeaderBetween(long from, long to) const {
  const long size = static_cast<long>(content_.size());
  long a = from;
  long close = -2;  // first "]" CR LF at or after the last a; reused while still ahead
  for (;;) {
    a = Search("\r\n[", a);
    if (a == -1 || a >= to) return -1;
    a += 2;
    if (close < a) {
      close = Search("]\r\n", a);
      // A header on the last line has no CR LF after it and is a header all the same.
      if (close == -1 && size >= a && content_.back() == ']') close = size;
      if (close == -1) return -1;
    }
    if (close > to) return -1;
    long lineEnd = Search(kCrLf, a);
    if (lineEnd == -1 || lineEnd > close) return a;
  }
}

// ---------------------------------------------------------------------------------------
// Entry operations

int ConfigStore::WriteNow(const std::string& section, const std::string& key, const std::string& value) {
  // Every search starts over from the top: the first header that counts is the section, and a
  // handler running during the event processing may have moved everything.
  int appended = 0, inserted = 0;
  for (;;) {
    Pump();
    Section sec = FindSection(section, true);
    if (sec.p == -1) {
      std::string header = (content_.empty() ? "[" : "\r\n[") + section + "]";
      Replace(static_cast<long>(content_.size()) + 1, 0, header);
      if (++appended <= kMaxRounds) continue;
      break;
    }
    Entry entry = FindKey(sec, key);
    if (entry.k == -1) {
      // The new key goes right after the header line, keeping anything that follows its "]".
      long lineEnd = Search(kCrLf, sec.h + 1);
      Replace(lineEnd == -1 ? static_cast<long>(content_.size()) + 1 : lineEnd, 0, std::string(kCrLf) + key + "=");
      if (++inserted <= kMaxRounds) continue;
      break;
    }
    Replace(entry.v, entry.e - entry.v + 1, value);
    Flush();
    return kDone;
  }
  Flush();
  ShowAlert(PT("配置模块出现意外，可能导致无法正常保存！详情请咨询Zelk。"), kMbIconWarning, "");
  CallCopy(alert_, content_, kMbOk, std::string());  // plain: no icon, the default title
  return kFailed;
}

std::string ConfigStore::ReadEntry(const std::string& section, const std::string& key, const std::string& defaultValue,
                                   bool emptyGivesDefault) {
  Section sec = FindSection(section, true);
  if (sec.p == -1) return defaultValue;
  Entry entry = FindKey(sec, key);
  if (entry.k == -1) return defaultValue;
  if (entry.e < entry.v && emptyGivesDefault) return defaultValue;
  std::string value = content_.substr(static_cast<size_t>(entry.v - 1), static_cast<size_t>(entry.e - entry.v + 1));
  size_t zero = value.find('\0');
  if (zero != std::string::npos) value.resize(zero);
  return value;
}

int ConfigStore::DeleteNow(const std::string& section, const std::string& key) {
  Section sec = FindSection(section, false);
  if (sec.p == -1) return kNoSection;
  const long size = static_cast<long>(content_.size());
  long end = FindHeaderBetween(sec.p, size);
  end = end == -1 ? size : end - 1;
  if (key.empty()) {
    Replace(sec.p, end - sec.p + 1, "");
    Flush();
    return kDone;
  }
  long k = Search(std::string(kCrLf) + key + "=", sec.p);
  if (k == -1 || k > end) return kNoKey;
  long next = Search(kCrLf, k + 2);
  long last = next == -1 ? size : next - 1;
  Replace(k, last - k + 1, "");
  Flush();
  return kDone;
}

int ConfigStore::RenameSectionNow(const std::string& oldName, const std::string& newName) {
  Section sec = FindSection(oldName, true);
  if (sec.p == -1) return kNoSection;
  Replace(sec.p + 1, static_cast<long>(oldName.size()), newName);
  Flush();
  return kDone;
}

int ConfigStore::RenameKeyNow(const std::string& section, const std::string& oldKey, const std::string& newKey) {
  Section sec = FindSection(section, true);
  if (sec.p == -1) return kNoSection;
  Entry entry = FindKey(sec, oldKey);
  if (entry.k == -1) return kNoKey;
  // Exactly the old key's bytes, also when the key itself holds an "=".
  Replace(entry.k, static_cast<long>(oldKey.size()), newKey);
  Flush();
  return kDone;
}

// ---------------------------------------------------------------------------------------
// The queue of deferred edits

int ConfigStore::WriteEntry(const std::string& section, const std::string& key, const std::string& value,
                            bool immediate) {
  return Queue({EditKind::Write, section, key, value}, immediate);
}

int ConfigStore::DeleteEntry(const std::string& section, const std::string& key, bool immediate) {
  return Queue({EditKind::Delete, section, key, {}}, immediate);
}

int ConfigStore::RenameSection(const std::string& oldName, const std::string& newName, bool immediate) {
  return Queue({EditKind::RenameSection, oldName, newName, {}}, immediate);
}

int ConfigStore::RenameKey(const std::string& section, const std::string& oldKey, const std::string& newKey,
                           bool immediate) {
  return Queue({EditKind::RenameKey, section, oldKey, newKey}, immediate);
}

int ConfigStore::Queue(PendingEdit edit, bool immediate) {
  if (immediate) return RunEdit(edit);
  pending_.push_back(std::move(edit));
  if (busy_) return kDeferred;
  return RunPending();
}

int ConfigStore::RunEdit(const PendingEdit& edit) {
  switch (edit.kind) {
    case EditKind::Write:
      return WriteNow(edit.a, edit.b, edit.c);
    case EditKind::Delete:
      return DeleteNow(edit.a, edit.b);
    case EditKind::RenameSection:
      return RenameSectionNow(edit.a, edit.b);
    case EditKind::RenameKey:
      return RenameKeyNow(edit.a, edit.b, edit.c);
  }
  return kFailed;
}

int ConfigStore::RunPending() {
  if (pending_.empty()) return -1;
  // Called again from inside a running edit: the running loop below takes the rest in order.
  if (busy_) return kDeferred;
  int first = -1;
  bool firstDone = false;
  while (!pending_.empty()) {
    PendingEdit edit = std::move(pending_.front());
    pending_.pop_front();
    struct BusyGuard {
      bool& flag;
      explicit BusyGuard(bool& f) : flag(f) { flag = true; }
      ~BusyGuard() { flag = false; }
    } guard(busy_);
    int r = RunEdit(edit);
    if (!firstDone) {
      first = r;
      firstDone = true;
    }
  }
  return first;
}

// ---------------------------------------------------------------------------------------
// Whole text

std::string ConfigStore::GetAllText() const { return content_; }

void ConfigStore::SetAllText(const std::string& text, bool append) {
  if (!append) content_.clear();
  content_ += text;
  dirty_ = true;
  ++generation_;
  Flush();
}

fs::path ConfigStore::GetPath() const { return settingsPath_; }

// ---------------------------------------------------------------------------------------
// Alerts and callbacks

void ConfigStore::SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

void ConfigStore::SetAlertHandler(std::function<void(const std::string&, int, const std::string&)> alert) {
  alert_ = std::move(alert);
}

void ConfigStore::ShowAlert(const std::string& message, int flags, const std::string& title) {
  if ((flags & kMbIconBits) == 0) flags |= kMbIconInformation;
  flags |= kMbSystemModal;
  CallCopy(alert_, message, flags, title.empty() ? PT("Zelk：") : title);
}

}  // namespace zk
