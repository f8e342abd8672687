// The settings store: a sectioned key=value text (GB18030 bytes, CR LF lines) kept in
// memory and mirrored to its file after every change, byte values in side files, and an
// optional route for typed values through the platform's settings (QSettings).
//
// All texts are program text (GB18030 bytes). Positions passed to or returned by the
// store are 1-based byte positions; -1 means "none".
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace zk {

enum StorageKind { FileStorage = 0, MemoryStorage = 1, RegistryStorage = 2 };

struct DateTime {
  int year, month, day, hour, minute, second;
};

class ConfigStore {
 public:
  ConfigStore() = default;
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  bool Init(const std::filesystem::path& path, StorageKind kind);
  bool Open(const std::filesystem::path& path, bool inMemory);
  void Close();
  void Reload();
  bool SaveAs(const std::filesystem::path& path);  // empty path: the open path
  int RunPending();

  // Return codes of the entry operations.
  static constexpr int kDone = 0;
  static constexpr int kFailed = -1;
  static constexpr int kNoSection = 1;
  static constexpr int kNoKey = 2;
  static constexpr int kDeferred = 3;

  int WriteEntry(const std::string& section, const std::string& key, const std::string& value, bool immediate);
  std::string ReadEntry(const std::string& section, const std::string& key, const std::string& defaultValue,
                        bool emptyGivesDefault);
  int DeleteEntry(const std::string& section, const std::string& key, bool immediate);
  int RenameSection(const std::string& oldName, const std::string& newName, bool immediate);
  int RenameKey(const std::string& section, const std::string& oldKey, const std::string& newKey, bool immediate);
  // Position of the "[" of a complete header line that begins after `from` and before `to`, or -1.
  long FindHeaderBetween(long from, long to) const;

  std::string GetAllText() const;
  void SetAllText(const std::string& text, bool append);
  std::filesystem::path GetPath() const;

  // The group is the section of the typed accessors and the prefix of side-file names.
  std::string SetGroup(const std::string& name);  // returns the registry prefix
  std::string GetBytes(const std::string& key, const std::string& defaultBytes);
  bool SetBytes(const std::string& key, const std::string& bytes);
  bool SetText(const std::string& key, const std::string& text);
  std::string GetText(const std::string& key, const std::string& defaultText);
  bool SetNumber(const std::string& key, double value);
  double GetNumber(const std::string& key, double defaultValue);
  bool SetBool(const std::string& key, bool value);
  bool GetBool(const std::string& key, bool defaultValue);
  bool GetBoolUnlessFalse(const std::string& key, bool defaultValue);
  bool SetDate(const std::string& key, const DateTime& value);
  DateTime GetDate(const std::string& key, const DateTime& defaultValue);

  int ListSections(std::vector<std::string>& out, const std::string& include, const std::string& exclude);
  int ListKeys(std::vector<std::string>& out, const std::string& include, const std::string& exclude,
               const std::string& sectionScope, const std::string& sectionInclude, const std::string& sectionExclude);
  int ListSectionsWithKey(const std::string& key, std::vector<std::string>& out);
  int ListKeysWithValue(const std::string& value, std::vector<std::string>& out, const std::string& section);

  void SetEventPump(std::function<void()> pump);  // called where the store lets the window work
  // The handler gets the final style bits and title; an empty title means the toolkit's default.
  void SetAlertHandler(std::function<void(const std::string& message, int flags, const std::string& title)> alert);
  void ShowAlert(const std::string& message, int flags, const std::string& title);

  // Changes made between BeginBatch and EndBatch reach the file once, at EndBatch: a whole
  // window saved at its close is one write of the file, not one for every key. A failed
  // write leaves the file in its last complete state, as for single changes.
  void BeginBatch() { ++batch_; }
  bool EndBatch();

  // True while the file is open for writing by this store (false: changes stay in memory).
  bool OwnsFile() const { return fd_ >= 0; }

 private:
  enum class EditKind { Write = 0, Delete = 1, RenameSection = 2, RenameKey = 3 };
  struct PendingEdit {
    EditKind kind;
    std::string a, b, c;
  };
  struct Section {
    long p = -1;  // the "[" of the header
    long h = -1;  // its "]"
  };
  struct Entry {
    long k = -1;  // first byte of the key
    long v = -1;  // first byte of the value
    long e = -1;  // last byte of the value (v - 1 when empty)
  };

  int Queue(PendingEdit edit, bool immediate);
  int RunEdit(const PendingEdit& edit);
  int WriteNow(const std::string& section, const std::string& key, const std::string& value);
  int DeleteNow(const std::string& section, const std::string& key);
  int RenameSectionNow(const std::string& oldName, const std::string& newName);
  int RenameKeyNow(const std::string& section, const std::string& oldKey, const std::string& newKey);

  Section FindSection(const std::string& name, bool pump);
  Entry FindKey(const Section& section, const std::string& key) const;
  long Search(std::string_view needle, long from) const;
  void Replace(long pos, long count, std::string_view bytes);
  void Pump();

  bool Flush();
  bool AcquireFile(const std::filesystem::path& path);
  void ReleaseFile();

  bool SideFilePath(const std::string& key, std::filesystem::path& out) const;
  std::unique_ptr<QSettings> OpenRegistry() const;
  bool RegistryWrite(const std::string& key, const std::string& text);
  std::string RegistryRead(const std::string& key, const std::string& defaultText);
  bool TypedWrite(const std::string& key, const std::string& text);
  std::string TypedRead(const std::string& key, const std::string& defaultText);

  std::string content_;
  int fd_ = -1;           // the locked settings file, or -1
  bool inMemory_ = false;  // the content lives in an in-memory file only
  bool dirty_ = false;     // the content differs from the file
  int batch_ = 0;          // open BeginBatch calls
  std::filesystem::path openPath_;
  std::filesystem::path writePath_;  // the file openPath_ names, links followed; empty: none to write
  bool busy_ = false;
  std::deque<PendingEdit> pending_;
  std::filesystem::path settingsPath_;
  std::string group_;
  StorageKind kind_ = FileStorage;
  std::string registryPrefix_;
  unsigned long generation_ = 0;  // bumped on every change of content_
  std::function<void()> pump_;
  std::function<void(const std::string&, int, const std::string&)> alert_;
};

// The text strictly between the first `left` and the first `right` after it; letters
// compared without regard to case. Empty delimiters mean the start or the end of text.
std::string TextBetween(const std::string& text, const std::string& left, const std::string& right);

}  // namespace zk
