// The typed values and their text forms, byte values in side files, and the registry route.
#include <QSettings>
#include <QString>
#include <charconv>
#include <memory>
#include <system_error>

#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "settings/ConfigStore.h"
#include "settings/ConfigStoreText.h"

namespace zk {
namespace fs = std::filesystem;
using config::kCrLf;
using config::ReplaceAll;

namespace {

// Marker that stands in for each CRLF in stored text, so a multi-line value fits in one entry; it
// is built once, on first use.
const std::string& Bar() {
  static const std::string s = PT("┊*┊");
  return s;
}

// Both converters go through UTF-16, the form QString holds, so program text reaches the Qt
// settings and comes back by the same route.
QString ToQ(const std::string& programText) { return QString::fromStdU16String(ToUtf16(programText)); }
std::string FromQ(const QString& s) { return FromUtf16(s.toStdU16String()); }

// Keeps thirteen significant digits, in fixed or exponent form, whichever is shorter: 1.0/3 gives
// "0.3333333333333", 2.5e20 gives "2.5e+20" and 42 gives "42".
std::string FormatNumber(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  return std::string(buf, r.ptr);
}

// Leading spaces and tabs and one plus sign are skipped, because from_chars accepts neither.
// Parsing stops at the first character that cannot continue the number, so "12abc" gives 12. Text
// with no number at its start, such as "abc" or empty text, gives 0, not the caller's default.
double ParseNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double x = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), x, std::chars_format::general);
  return r.ec == std::errc() ? x : 0;
}

// Unit markers in the order year, month, day, hour, minute, second; FormatDate and ParseDate both
// index them this way, so i runs from 0 to 5.
const std::string& DateUnit(int i) {
  static const std::string units[6] = {PT("年"), PT("月"), PT("日"), PT("时"), PT("分"), PT("秒")};
  return units[i];
}

// The date part is always written, and the time stops at its last nonzero field: 7:00:00 gives
// only the hour, 0:05:00 gives hour 0 and minute 5, and midnight gives the date alone. ParseDate
// sets absent fields to 0, so the round trip holds.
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

// On success i moves past the digits. On failure i may already have moved past spaces, which is
// why ParseDate puts it back. A leading minus is accepted, and range checks are left to the
// caller.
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
  // Each pass reads one number and decides which field it fills. A unit marker may skip fields, so
  // a date followed directly by the minute marker sets the minute and leaves the hour at 0.
  while (next < 6) {
    size_t save = i;
    int n;
    if (!ParseInt(s, i, n)) {
      i = save;
      break;
    }
    int unit = -1;
    // The search for a marker starts at the next unfilled field, so fields keep their order and
    // none is set twice.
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
      // Without a marker the number fills the next field in turn, and the character after it must
      // fit. For "2024-03-05 07:08:09", year and month take '-', the day takes a space, hour and
      // minute take ':', and the second takes only the end of text. Ending right after the day or
      // any later field is also allowed, as in "2024-03-05".
      char sep = i < s.size() ? s[i] : '\0';
      bool ok = (unit < 2 && (sep == '-' || sep == '/')) || (unit == 2 && (sep == ' ' || sep == '\0')) ||
                (unit >= 3 && unit < 5 && (sep == ':' || sep == '\0')) || (unit == 5 && sep == '\0');
      if (!ok) return false;
      // The end of text is not stepped over, so the next ParseInt fails and the loop stops.
      if (sep != '\0') ++i;
    }
    f[unit] = n;
    seen[unit] = true;
    next = unit + 1;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  // Trailing spaces are allowed. Any other leftover text, or a missing year, month or day, rejects
  // the whole text.
  if (i != s.size() || !seen[0] || !seen[1] || !seen[2]) return false;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 || f[4] > 59 || f[5] < 0 ||
      f[5] > 59) {
    return false;
  }
  // out changes only on success, so GetDate keeps its default when parsing fails.
  out = DateTime{f[0], f[1], f[2], f[3], f[4], f[5]};
  return true;
}

// The file name without folder and without its last extension.
std::string BaseName(const fs::path& path) {
  // "app.ini" gives "app", "a.b.ini" gives "a.b", and a name without a dot comes back whole.
  std::string name = PathToProgramText(path.filename());
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// With group "main" and settings file "app.ini", the prefix is the fixed top key followed by
// "app\main\". The trailing backslash is stripped again by OpenRegistry. Side files and the
// registry route both read group_ as this call sets it.
std::string ConfigStore::SetGroup(const std::string& name) {
  group_ = name;
  registryPrefix_ = PT("Zelk软件") + "\\" + BaseName(settingsPath_) + "\\" + name + "\\";
  return registryPrefix_;
}

// Group "main" and key "pic" give "<settings folder>/inibin/main-pic.ibn". Returns false, leaving
// out unset, when the combined name holds a slash, a backslash or a NUL.
bool ConfigStore::SideFilePath(const std::string& key, fs::path& out) const {
  const fs::path name = PathFromProgramText(group_ + "-" + key + ".ibn");
  // A name must not leave the side-file folder.
  if (name.u8string().find_first_of(std::u8string_view(u8"/\\\0", 3)) != std::u8string::npos) return false;
  out = settingsPath_.parent_path() / "inibin" / name;
  return true;
}

std::string ConfigStore::GetBytes(const std::string& key, const std::string& defaultBytes) {
  fs::path path;
  std::string bytes;
  // An unusable key, an unreadable file and an empty file all give the default, so empty bytes
  // that were stored read back as the default.
  if (!SideFilePath(key, path) || !ReadWholeFile(path, bytes) || bytes.empty()) return defaultBytes;
  return bytes;
}

bool ConfigStore::SetBytes(const std::string& key, const std::string& bytes) {
  fs::path path;
  if (!SideFilePath(key, path)) return false;
  std::error_code ec;
  // A large sample saved unchanged at every close: reading it back costs far less than
  // writing and syncing it again.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() && !ec) {
    std::string old;
    if (ReadWholeFile(path, old) && old == bytes) return true;
  }
  // The side-file folder is made on first write, falling back to the current folder when the path
  // has no folder part. Its error code is not checked here; the result of ReplaceFileContents
  // alone decides the return value.
  fs::create_directory(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  return ReplaceFileContents(path, bytes);
}

// On Windows, one key under HKEY_CLASSES_ROOT is named by the whole prefix, group included.
// Elsewhere, Qt's native per-user store is used under the fixed organization name and the settings
// file's base name, and the group is entered as a settings group when one is set.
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
  // The value counts as written only when sync leaves no error status.
  return settings->status() == QSettings::NoError;
}

std::string ConfigStore::RegistryRead(const std::string& key, const std::string& defaultText) {
  const std::unique_ptr<QSettings> settings = OpenRegistry();
  QVariant value = settings->value(ToQ(key));
  // Only string values count; a missing key or a value of another type gives the default text.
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
  // Each CRLF becomes the marker before storing; a lone LF or CR is stored as it is.
  return TypedWrite(key, ReplaceAll(text, kCrLf, Bar()));
}

std::string ConfigStore::GetText(const std::string& key, const std::string& defaultText) {
  // The default goes in marked as well, so the reverse replacement on the way out restores it. A
  // default of "a\r\nb" goes in as one marked line, and when the key is absent it comes back as
  // "a\r\nb".
  return ReplaceAll(TypedRead(key, ReplaceAll(defaultText, kCrLf, Bar())), Bar(), kCrLf);
}

bool ConfigStore::SetNumber(const std::string& key, double value) { return TypedWrite(key, FormatNumber(value)); }

double ConfigStore::GetNumber(const std::string& key, double defaultValue) {
  // The default makes a round trip through text, so it is also cut to thirteen digits: a default
  // of 1.0/3 comes back as 0.3333333333333.
  return ParseNumber(TypedRead(key, FormatNumber(defaultValue)));
}

bool ConfigStore::SetBool(const std::string& key, bool value) { return TypedWrite(key, PT(value ? "真" : "假")); }

bool ConfigStore::GetBool(const std::string& key, bool defaultValue) {
  // Only the exact stored word for true gives true; any other text, empty text included, gives
  // false.
  return TypedRead(key, PT(defaultValue ? "真" : "假")) == PT("真");
}

bool ConfigStore::GetBoolUnlessFalse(const std::string& key, bool defaultValue) {
  // The reverse rule: only the exact word for false gives false, so an unknown or empty value
  // counts as true.
  return TypedRead(key, PT(defaultValue ? "真" : "假")) != PT("假");
}

bool ConfigStore::SetDate(const std::string& key, const DateTime& value) { return TypedWrite(key, FormatDate(value)); }

DateTime ConfigStore::GetDate(const std::string& key, const DateTime& defaultValue) {
  DateTime result = defaultValue;
  if (!ParseDate(TypedRead(key, FormatDate(defaultValue)), result)) return defaultValue;
  return result;
}

}  // namespace zk
