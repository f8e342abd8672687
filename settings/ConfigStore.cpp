#include "settings/ConfigStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "core/ProgramText.h"

namespace zk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kMaxRounds = 10;

const std::string& Bar() {
  static const std::string s = PT("┊*┊");
  return s;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (size_t i = text.find(from); i != std::string::npos; i = text.find(from, i + to.size())) {
    text.replace(i, from.size(), to);
  }
  return text;
}

// Length in bytes of the GB18030 character at i; a byte that starts no valid sequence counts alone.
size_t CharLength(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= s.size()) return 1;
  unsigned char second = b(i + 1);
  if (second >= 0x30 && second <= 0x39) {
    if (i + 3 < s.size() && b(i + 2) >= 0x81 && b(i + 2) <= 0xFE && b(i + 3) >= 0x30 && b(i + 3) <= 0x39) return 4;
    return 1;
  }
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  return 1;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Character-aware search ignoring the case of ASCII letters: a delimiter never matches the
// trail byte of a double-byte character. `from` must lie on a character boundary.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i < text.size(); i += CharLength(text, i)) {
    size_t t = i, n = 0;
    while (n < needle.size() && t < text.size()) {
      size_t lt = CharLength(text, t), ln = CharLength(needle, n);
      if (lt != ln) break;
      if (lt == 1 ? FoldAscii(text[t]) != FoldAscii(needle[n]) : text.compare(t, lt, needle.substr(n, ln)) != 0) break;
      t += lt;
      n += ln;
    }
    if (n == needle.size()) return i;
  }
  return std::string::npos;
}

bool LastCharIs(std::string_view line, char c) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < line.size(); i += CharLength(line, i)) last = i;
  return last != std::string::npos && CharLength(line, last) == 1 && line[last] == c;
}

bool Passes(std::string_view text, const std::string& include, const std::string& exclude) {
  if (!include.empty() && text.find(include) == std::string::npos) return false;
  if (!exclude.empty() && text.find(exclude) != std::string::npos) return false;
  return true;
}

// Calls f(line) for every CR LF separated line of text.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  for (;;) {
    size_t end = text.find(kCrLf, start);
    if (!f(text.substr(start, end == std::string::npos ? std::string::npos : end - start))) return;
    if (end == std::string::npos) return;
    start = end + 2;
  }
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out = std::move(bytes);
  return true;
}

bool ReadFd(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

fs::path Utf8Path(const std::string& programText) {
  std::string utf8 = ToUtf8(programText);
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathText(const fs::path& p) {
  std::u8string u = p.u8string();
  return ToProgramText(std::string_view(reinterpret_cast<const char*>(u.data()), u.size()));
}

std::string TempPrefix(const fs::path& target) {
  std::string prefix(1, '.');
  prefix.append(target.filename().string()).append(".zk-");
  return prefix;
}

QString ToQ(const std::string& programText) { return QString::fromStdU16String(ToUtf16(programText)); }
std::string FromQ(const QString& s) { return FromUtf16(s.toStdU16String()); }

std::string FormatNumber(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  return std::string(buf, r.ptr);
}

double ParseNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double x = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), x, std::chars_format::general);
  return r.ec == std::errc() ? x : 0;
}

const std::string& DateUnit(int i) {
  static const std::string units[6] = {PT("年"), PT("月"), PT("日"), PT("时"), PT("分"), PT("秒")};
  return units[i];
}

std::string FormatDate(const DateTime& d) {
  auto part = [](int n, int unit) { return std::to_string(n) + DateUnit(unit); };
  std::string s = part(d.year, 0) + part(d.month, 1) + part(d.day, 2);
  if (d.second != 0) {
    s += part(d.hour, 3) + part(d.minute, 4) + part(d.second, 5);
  } else if (d.minute != 0) {
    s += part(d.hour, 3) + part(d.minute, 4);
  } else if (d.hour != 0) {
    s += part(d.hour, 3);
  }
  return s;
}

bool ParseInt(const std::string& s, size_t& i, int& out) {
  while (i < s.size() && s[i] == ' ') ++i;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), out);
  if (r.ec != std::errc()) return false;
  i = static_cast<size_t>(r.ptr - s.data());
  return true;
}

// Accepts the stored form ("2024年3月5日7时8分") and the numeric forms 2024-03-05 07:08:09
// and 2024/3/5 7:08.
bool ParseDate(const std::string& s, DateTime& out) {
  int f[6] = {0, 0, 0, 0, 0, 0};
  bool seen[6] = {false, false, false, false, false, false};
  size_t i = 0;
  int next = 0;
  while (next < 6) {
    size_t save = i;
    int n;
    if (!ParseInt(s, i, n)) {
      i = save;
      break;
    }
    int unit = -1;
    for (int u = next; u < 6; ++u) {
      if (s.compare(i, DateUnit(u).size(), DateUnit(u)) == 0) {
        unit = u;
        break;
      }
    }
    if (unit >= 0) {
      i += DateUnit(unit).size();
    } else {
      // numeric form: - or / between date parts, a space before the time, : between time parts
      unit = next;
      char sep = i < s.size() ? s[i] : '\0';
      bool ok = (unit < 2 && (sep == '-' || sep == '/')) || (unit == 2 && (sep == ' ' || sep == '\0')) ||
                (unit >= 3 && unit < 5 && (sep == ':' || sep == '\0')) || (unit == 5 && sep == '\0');
      if (!ok) return false;
      if (sep != '\0') ++i;
    }
    f[unit] = n;
    seen[unit] = true;
    next = unit + 1;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size() || !seen[0] || !seen[1] || !seen[2]) return false;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 || f[4] > 59 || f[5] < 0 ||
      f[5] > 59) {
    return false;
  }
  out = DateTime{f[0], f[1], f[2], f[3], f[4], f[5]};
  return true;
}

// The file name without folder and without its last extension.
std::string BaseName(const fs::path& path) {
  std::string name = PathText(path.filename());
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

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
  std::error_code ec;
  writePath_ = fs::is_symlink(path, ec) ? fs::weakly_canonical(path, ec) : path;
  if (ec) writePath_ = path;
  ++generation_;
  if (inMemory) {
    if (!ReadWholeFile(path, content_)) content_.clear();
    inMemory_ = true;
    return true;
  }
  if (AcquireFile(writePath_)) {
    if (!ReadFd(fd_, content_)) content_.clear();
    RemoveStaleTemporaries();
    return true;
  }
  // Read-only, or another copy of the program holds the file: the values are read, and
  // changes stay in memory for this run.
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
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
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

// Temporary files left by a copy that was killed while writing.
void ConfigStore::RemoveStaleTemporaries() const {
  fs::path dir = writePath_.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = TempPrefix(writePath_);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

void ConfigStore::Close() {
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
  fs::path target = path.empty() ? openPath_ : path;
  if (target.empty()) return false;
  std::error_code ec;
  if (fd_ >= 0 && fs::equivalent(target, writePath_, ec)) {
    dirty_ = true;
    return Flush();
  }
  // Never overwrite a file that another store (another copy of the program) holds.
  int probe = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    bool free = flock(probe, LOCK_SH | LOCK_NB) == 0;
    close(probe);
    if (!free) return false;
  }
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  return WriteFileAtomically(target, content_, nullptr);
}

// Writes bytes beside target and renames the new file over it, so that the target is
// always either the old or the new content. No fdatasync: it cost about 6 ms a change on
// this disk (a window's save of 40 values: 250 ms), and ext4 already orders the data of a
// file renamed over another before the rename. With keepLockedFd the new file is locked
// before it becomes visible, and its descriptor is handed back.
bool ConfigStore::WriteFileAtomically(const fs::path& target, const std::string& bytes, int* keepLockedFd) const {
  fs::path dir = target.parent_path();
  std::string tmpl = ((dir.empty() ? fs::path(".") : dir) / (TempPrefix(target) + "XXXXXX")).string();
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old;
  mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = fchmod(fd, mode) == 0 && (!keepLockedFd || flock(fd, LOCK_EX) == 0) && WriteAll(fd, bytes) &&
            rename(tmpl.c_str(), target.c_str()) == 0;
  if (!ok) {
    close(fd);
    unlink(tmpl.c_str());
    return false;
  }
  if (keepLockedFd) {
    *keepLockedFd = fd;
  } else {
    close(fd);
  }
  return true;
}

// Puts the content into the file. On failure (disk full, folder made read-only) the file
// keeps its last complete state and the next change tries again.
bool ConfigStore::Flush() {
  if (!dirty_ || fd_ < 0) return !dirty_ || inMemory_;
  int fresh = -1;
  if (!WriteFileAtomically(writePath_, content_, &fresh)) return false;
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
  ShowAlert(PT("配置模块出现意外，可能导致无法正常保存！详情请咨询Zelk。"), 48, "");
  CallCopy(alert_, content_, 0, std::string());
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
// Group, typed values, side files, registry route

std::string ConfigStore::SetGroup(const std::string& name) {
  group_ = name;
  registryPrefix_ = PT("Zelk软件") + "\\" + BaseName(settingsPath_) + "\\" + name + "\\";
  return registryPrefix_;
}

bool ConfigStore::SideFilePath(const std::string& key, fs::path& out) const {
  std::string name = ToUtf8(group_ + "-" + key + ".ibn");
  // A name must not leave the side-file folder.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return false;
  out = settingsPath_.parent_path() / "inibin" / Utf8Path(group_ + "-" + key + ".ibn");
  return true;
}

std::string ConfigStore::GetBytes(const std::string& key, const std::string& defaultBytes) {
  fs::path path;
  std::string bytes;
  if (!SideFilePath(key, path) || !ReadWholeFile(path, bytes) || bytes.empty()) return defaultBytes;
  return bytes;
}

bool ConfigStore::SetBytes(const std::string& key, const std::string& bytes) {
  fs::path path;
  if (!SideFilePath(key, path)) return false;
  std::error_code ec;
  fs::create_directory(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  return WriteFileAtomically(path, bytes, nullptr);
}

std::unique_ptr<QSettings> ConfigStore::OpenRegistry() const {
#ifdef _WIN32
  std::string keyPath = registryPrefix_.substr(0, registryPrefix_.size() - 1);
  return std::make_unique<QSettings>(ToQ("HKEY_CLASSES_ROOT\\" + keyPath), QSettings::NativeFormat);
#else
  auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, ToQ(PT("Zelk软件")),
                                              ToQ(BaseName(settingsPath_)));
  if (!group_.empty()) settings->beginGroup(ToQ(group_));
  return settings;
#endif
}

bool ConfigStore::RegistryWrite(const std::string& key, const std::string& text) {
  const std::unique_ptr<QSettings> settings = OpenRegistry();
  if (!settings->isWritable()) return false;
  settings->setValue(ToQ(key), ToQ(text));
  settings->sync();
  return settings->status() == QSettings::NoError;
}

std::string ConfigStore::RegistryRead(const std::string& key, const std::string& defaultText) {
  const std::unique_ptr<QSettings> settings = OpenRegistry();
  QVariant value = settings->value(ToQ(key));
  if (!value.isValid() || value.typeId() != QMetaType::QString) return defaultText;
  return FromQ(value.toString());
}

bool ConfigStore::TypedWrite(const std::string& key, const std::string& text) {
  if (kind_ == RegistryStorage) return RegistryWrite(key, text);
  return WriteEntry(group_, key, text, false) == kDone;
}

std::string ConfigStore::TypedRead(const std::string& key, const std::string& defaultText) {
  if (kind_ == RegistryStorage) return RegistryRead(key, defaultText);
  return ReadEntry(group_, key, defaultText, false);
}

bool ConfigStore::SetText(const std::string& key, const std::string& text) {
  return TypedWrite(key, ReplaceAll(text, kCrLf, Bar()));
}

std::string ConfigStore::GetText(const std::string& key, const std::string& defaultText) {
  return ReplaceAll(TypedRead(key, ReplaceAll(defaultText, kCrLf, Bar())), Bar(), kCrLf);
}

bool ConfigStore::SetNumber(const std::string& key, double value) { return TypedWrite(key, FormatNumber(value)); }

double ConfigStore::GetNumber(const std::string& key, double defaultValue) {
  return ParseNumber(TypedRead(key, FormatNumber(defaultValue)));
}

bool ConfigStore::SetBool(const std::string& key, bool value) { return TypedWrite(key, PT(value ? "真" : "假")); }

bool ConfigStore::GetBool(const std::string& key, bool defaultValue) {
  return TypedRead(key, PT(defaultValue ? "真" : "假")) == PT("真");
}

bool ConfigStore::GetBoolUnlessFalse(const std::string& key, bool defaultValue) {
  return TypedRead(key, PT(defaultValue ? "真" : "假")) != PT("假");
}

bool ConfigStore::SetDate(const std::string& key, const DateTime& value) { return TypedWrite(key, FormatDate(value)); }

DateTime ConfigStore::GetDate(const std::string& key, const DateTime& defaultValue) {
  DateTime result = defaultValue;
  if (!ParseDate(TypedRead(key, FormatDate(defaultValue)), result)) return defaultValue;
  return result;
}

// ---------------------------------------------------------------------------------------
// Alerts and callbacks

void ConfigStore::SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

void ConfigStore::SetAlertHandler(std::function<void(const std::string&, int, const std::string&)> alert) {
  alert_ = std::move(alert);
}

void ConfigStore::ShowAlert(const std::string& message, int flags, const std::string& title) {
  if ((flags & 0x70) == 0) flags |= 64;  // no icon given: information
  flags |= 4096;                         // system-modal
  CallCopy(alert_, message, flags, title.empty() ? PT("Zelk：") : title);
}

// ---------------------------------------------------------------------------------------
// Listings. Each works on the content as it was when the listing began, so a handler
// that writes during the listing cannot move text under it.

namespace {

bool IsBracketLine(std::string_view line) { return !line.empty() && line[0] == '[' && line.find(']') != std::string::npos; }

std::string HeaderName(std::string_view line) { return TextBetween(std::string(line), "[", "]"); }

}  // namespace

int ConfigStore::ListSections(std::vector<std::string>& out, const std::string& include, const std::string& exclude) {
  out.clear();
  const std::string text = content_;
  ForEachLine(text, [&](std::string_view line) {
    Pump();
    if (!line.empty() && line[0] == '[' && LastCharIs(line, ']') && Passes(line, include, exclude)) {
      out.push_back(HeaderName(line));
    }
    return true;
  });
  return static_cast<int>(out.size());
}

int ConfigStore::ListKeys(std::vector<std::string>& out, const std::string& include, const std::string& exclude,
                          const std::string& sectionScope, const std::string& sectionInclude,
                          const std::string& sectionExclude) {
  out.clear();
  const std::string text = content_;
  const bool scoped = !sectionScope.empty();
  bool inScope = false;
  ForEachLine(text, [&](std::string_view line) {
    Pump();
    if (!line.empty() && line[0] == '[' && LastCharIs(line, ']')) {
      if (scoped) {
        if (inScope) return false;
        inScope = Passes(line, sectionInclude, sectionExclude);
      }
      return true;
    }
    if (scoped && !inScope) return true;
    std::string key = TextBetween(std::string(line), "", "=");
    if (!key.empty() && Passes(key, include, exclude)) out.push_back(key);
    return true;
  });
  return static_cast<int>(out.size());
}

int ConfigStore::ListSectionsWithKey(const std::string& key, std::vector<std::string>& out) {
  out.clear();
  const std::string text = content_;
  const std::string needle = std::string(kCrLf) + key + "=";
  size_t limit = 0;  // a header before the previous occurrence was listed already
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 2)) {
    Pump();
    size_t lineEnd = at;
    for (;;) {
      size_t prev = lineEnd >= 2 ? text.rfind(kCrLf, lineEnd - 2) : std::string::npos;
      size_t lineStart = prev == std::string::npos ? 0 : prev + 2;
      if (lineStart < limit) break;
      std::string_view line(text.data() + lineStart, lineEnd - lineStart);
      if (IsBracketLine(line)) {
        out.push_back(HeaderName(line));
        break;
      }
      if (lineStart == 0) break;
      lineEnd = lineStart - 2;
    }
    limit = at + 2;
  }
  return static_cast<int>(out.size());
}

int ConfigStore::ListKeysWithValue(const std::string& value, std::vector<std::string>& out,
                                   const std::string& section) {
  out.clear();
  const std::string text = content_;
  bool haveHeader = false;
  std::string header;
  ForEachLine(text, [&](std::string_view line) {
    if (IsBracketLine(line)) {
      haveHeader = true;
      header = HeaderName(line);
      return true;
    }
    // The value is what follows the first "=" of the line.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return true;
    bool match = value.empty() ? eq + 1 == line.size() : line.substr(eq + 1).starts_with(value);
    if (!match) return true;
    Pump();
    if (section.empty() || (haveHeader && header == section)) out.emplace_back(line.substr(0, eq));
    return true;
  });
  return static_cast<int>(out.size());
}

std::string TextBetween(const std::string& text, const std::string& left, const std::string& right) {
  auto attempt = [&text](std::string l, std::string r, std::string& out) {
    std::string t;
    const std::string* subject = &text;
    const bool atStart = l.empty(), atEnd = r.empty();
    if (atStart || atEnd) {
      if (atStart) l = PT("#Zelk头#");
      if (atEnd) r = PT("#Zelk尾#");
      t = (atStart ? l : std::string()) + text + (atEnd ? r : std::string());
      subject = &t;
    }
    size_t i = FindNoCase(*subject, l, 0);
    if (i == std::string::npos) return false;
    i += l.size();
    size_t j = FindNoCase(*subject, r, i);
    if (j == std::string::npos) return false;
    out = subject->substr(i, j - i);
    return true;
  };
  std::string l = ReplaceAll(left, "''", "\""), r = ReplaceAll(right, "''", "\""), out;
  if (attempt(l, r, out)) return out;
  auto unquote = [](std::string s) { return ReplaceAll(std::move(s), "\"", ""); };
  if (attempt(unquote(l), unquote(r), out)) return out;
  return {};
}

}  // namespace zk
