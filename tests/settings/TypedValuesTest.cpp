// Typed values and their text forms, side files, and the registry route.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <cstdio>
#include <functional>

#include "settings/ConfigStore.h"
#include "tests/settings/TestSupport.h"

namespace zk {
namespace {

using test::FileBytes;
using test::T;
using test::TempDir;

// GetDate results are compared field by field over all six parts, so that the EXPECT_TRUE checks
// below can use ==.
bool operator==(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

class TypedValues : public ::testing::Test {
 protected:
  // The file starts empty, and the group is 主界面; Stored reads the 主界面 section, which shows that
  // the typed setters write into the section named by the group.
  void SetUp() override {
    path_ = dir_.Make("");
    ASSERT_TRUE(store_.Init(path_, FileStorage));
    store_.SetGroup(T("主界面"));
  }
  // The stored text of a key, straight from the file.
  std::string Stored(const std::string& key) {
    // A separate store opens the file anew, so the value it sees is what reached disk and not what
    // the writer holds in memory; "<missing>" marks an absent key.
    ConfigStore reader;
    reader.Open(path_, true);
    return reader.ReadEntry(T("主界面"), key, "<missing>", false);
  }
  // Put stores raw text that bypasses the typed encoders, so the getters can be tested on
  // arbitrary stored text.
  void Put(const std::string& key, const std::string& raw) {
    ASSERT_EQ(store_.WriteEntry(T("主界面"), key, raw, false), 0);
  }

  TempDir dir_;
  std::filesystem::path path_;
  ConfigStore store_;
};

TEST_F(TypedValues, TextKeepsLineBreaksOnOneLine) {
  EXPECT_TRUE(store_.SetText("t", T("第一行\r\n第二行\r\n")));
  EXPECT_EQ(Stored("t"), T("第一行┊*┊第二行┊*┊"));
  EXPECT_EQ(store_.GetText("t", "d"), T("第一行\r\n第二行\r\n"));
  Put("raw", T("a┊*┊b"));  // an escape that was stored as such reads back as a line break
  EXPECT_EQ(store_.GetText("raw", "d"), "a\r\nb");
  EXPECT_EQ(store_.GetText("missing", "x\r\ny"), "x\r\ny");
  EXPECT_EQ(FileBytes(path_).find("\r\n第二行"), std::string::npos);
}

// The expected text comes from %.13g, for example 1.0/3 becomes "0.3333333333333",
// 123456789012345.0 becomes "1.234567890123e+14", and 4096.000000000001 becomes "4096"; the
// read-back must equal that rounded value.
TEST_F(TypedValues, NumbersAsThirteenSignificantDigits) {
  const double values[] = {689, -2.5, 0.1, 1.0 / 3, 1e20, 123456789012345.0, 1e-7, 0, 4096.000000000001};
  for (double x : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.13g", x);
    EXPECT_TRUE(store_.SetNumber("n", x));
    EXPECT_EQ(Stored("n"), expected);
    EXPECT_DOUBLE_EQ(store_.GetNumber("n", 7), std::strtod(expected, nullptr));
  }
  struct {
    const char* raw;
    double value;
  } reads[] = {{"12abc", 12}, {"abc", 0}, {"", 0}, {" 3.5", 3.5}, {"+4", 4}, {"-1e3", -1000}, {"1,5", 1}};
  // A number is read from a leading prefix: "12abc" gives 12, "1,5" stops at the comma and gives
  // 1, and a leading space or a plus sign is accepted. "abc" and "" give 0, not the default 7,
  // which is used only for a missing key.
  for (const auto& r : reads) {
    Put("n", r.raw);
    EXPECT_DOUBLE_EQ(store_.GetNumber("n", 7), r.value) << r.raw;
  }
  EXPECT_DOUBLE_EQ(store_.GetNumber("missing", 7.25), 7.25);
}

TEST_F(TypedValues, Booleans) {
  EXPECT_TRUE(store_.SetBool("b", true));
  EXPECT_EQ(Stored("b"), T("真"));
  EXPECT_TRUE(store_.SetBool("b", false));
  EXPECT_EQ(Stored("b"), T("假"));
  struct {
    std::string raw;
    bool get, unlessFalse;
  } reads[] = {{T("真"), true, true}, {T("假"), false, false}, {"", false, true}, {"True", false, true},
               {T("真的"), false, true}};
  // GetBool is true only for exactly 真, and GetBoolUnlessFalse is false only for exactly 假, so "",
  // "True" and 真的 split the two getters.
  for (const auto& r : reads) {
    Put("b", r.raw);
    EXPECT_EQ(store_.GetBool("b", true), r.get) << r.raw;
    EXPECT_EQ(store_.GetBoolUnlessFalse("b", false), r.unlessFalse) << r.raw;
  }
  EXPECT_TRUE(store_.GetBool("missing", true));
  EXPECT_FALSE(store_.GetBoolUnlessFalse("missing", false));
}

TEST_F(TypedValues, Dates) {
  struct {
    DateTime d;
    const char* text;
  } cases[] = {
      {{2024, 3, 5, 0, 0, 0}, "2024年3月5日"},        {{2024, 3, 5, 7, 0, 0}, "2024年3月5日7时"},
      {{2024, 3, 5, 7, 8, 0}, "2024年3月5日7时8分"},  {{2024, 3, 5, 0, 8, 0}, "2024年3月5日0时8分"},
      {{2024, 12, 31, 0, 0, 9}, "2024年12月31日0时0分9秒"},
  };
  const DateTime fallback{1999, 1, 1, 1, 1, 1};
  // Trailing zero parts are left out, but once a later part is nonzero the earlier ones are
  // written even when zero (0时8分, 0时0分9秒).
  for (const auto& c : cases) {
    EXPECT_TRUE(store_.SetDate("d", c.d));
    EXPECT_EQ(Stored("d"), T(c.text));
    EXPECT_TRUE(store_.GetDate("d", fallback) == c.d) << c.text;
  }
  struct {
    const char* raw;
    DateTime d;
  } reads[] = {{"2024-03-05 07:08:09", {2024, 3, 5, 7, 8, 9}},
               {"2024/3/5", {2024, 3, 5, 0, 0, 0}},
               {"2024年3月5日9秒", {2024, 3, 5, 0, 0, 9}},
               {"2024年13月5日", fallback},
               {"昨天", fallback},
               {"", fallback}};
  // ISO, slash and gapped Chinese forms all parse; month 13 and text that cannot be parsed give
  // the fallback.
  for (const auto& r : reads) {
    Put("d", T(r.raw));
    EXPECT_TRUE(store_.GetDate("d", fallback) == r.d) << r.raw;
  }
  EXPECT_TRUE(store_.GetDate("missing", fallback) == fallback);
}

// ---------------------------------------------------------------------------------------
// Side files

TEST(SideFiles, NamedAfterGroupAndKeyInUtf8) {
  TempDir dir;
  ConfigStore store;
  // The settings file's stem becomes the second level of the group path, and side files go to an
  // inibin folder beside the settings file, named group-key.ibn in UTF-8.
  store.Init(dir / "Zelk·正则星盘.ini", FileStorage);
  EXPECT_EQ(store.SetGroup(T("主界面")), T("Zelk软件\\Zelk·正则星盘\\主界面\\"));
  // The value contains a NUL, CR LF, a lone LF and high bytes, so its explicit length of 9 is
  // needed; the bytes must come back exactly as written.
  const std::string bytes("a\0b\r\nc\n\xff\x80", 9);
  EXPECT_TRUE(store.SetBytes(T("编辑框提取文本"), bytes));
  auto file = dir.path() / "inibin" / "主界面-编辑框提取文本.ibn";
  EXPECT_EQ(FileBytes(file), bytes);
  EXPECT_EQ(store.GetBytes(T("编辑框提取文本"), "d"), bytes);

  // Reading an empty side file gives the default, just as a missing one does.
  EXPECT_TRUE(store.SetBytes(T("编辑框提取文本"), ""));  // an empty value leaves an empty file
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_EQ(store.GetBytes(T("编辑框提取文本"), "d"), "d");
  EXPECT_EQ(store.GetBytes("missing", "d"), "d");

  // With an empty group the file name keeps the dash, giving "-k.ibn".
  store.SetGroup("");
  EXPECT_TRUE(store.SetBytes("k", "v"));
  EXPECT_EQ(FileBytes(dir.path() / "inibin" / "-k.ibn"), "v");
  EXPECT_EQ(store.GetAllText(), "");  // side files never touch the settings text
}

TEST(SideFiles, NamesThatWouldLeaveTheFolderAreRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "s");
  ConfigStore store;
  store.Init(dir.path() / "s" / "x.ini", FileStorage);
  // Each refused case uses "..", "/" or "\\" in the group or key; none may create or read a file,
  // and evil.ibn must not appear beside the folder.
  store.SetGroup("..");
  EXPECT_FALSE(store.SetBytes("/../../evil", "v"));
  store.SetGroup("a/b");
  EXPECT_FALSE(store.SetBytes("k", "v"));
  store.SetGroup("a\\..");
  EXPECT_FALSE(store.SetBytes("k", "v"));
  EXPECT_EQ(store.GetBytes("k", "d"), "d");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.ibn"));
}

// A side file that is a link is written through to the file it names; one that is a folder
// or a FIFO is neither read nor replaced.
TEST(SideFiles, LinksAreFollowedAndOnlyRegularFilesReplaced) {
  namespace fs = std::filesystem;
  struct {
    const char* name;
    bool writable;
    // Makes the side file; returns the file that must get the bytes, or what must stay as it is.
    std::function<fs::path(const fs::path& side, const fs::path& synced)> make;
  } cases[] = {
      {"link to a file in another folder", true,
       [](const fs::path& side, const fs::path& synced) {
         test::WriteBytes(synced / "real.ibn", "old");
         fs::create_symlink(synced / "real.ibn", side);
         return synced / "real.ibn";
       }},
      {"dangling relative link", true,
       [](const fs::path& side, const fs::path&) {
         fs::create_symlink("../synced/new.ibn", side);
         // The relative link is resolved from the link's own folder, so inibin/../synced/new.ibn
         // is created.
         return side.parent_path().parent_path() / "synced" / "new.ibn";
       }},
      {"folder", false,
       [](const fs::path& side, const fs::path&) {
         fs::create_directory(side);
         return side;
       }},
      {"link to a FIFO", false,
       [](const fs::path& side, const fs::path& synced) {
         EXPECT_EQ(mkfifo((synced / "fifo").c_str(), 0644), 0);
         fs::create_symlink(synced / "fifo", side);
         return synced / "fifo";
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "inibin");
    fs::create_directory(dir / "synced");
    ConfigStore store;
    store.Init(dir / "x.ini", FileStorage);
    store.SetGroup("g");
    const fs::path side = dir / "inibin" / "g-k.ibn";
    const fs::path target = c.make(side, dir / "synced");
    // The type is recorded before the write, so the cases that must not be written can be checked
    // for being left as they were.
    const fs::file_type before = fs::symlink_status(target).type();
    EXPECT_EQ(store.SetBytes("k", "bytes"), c.writable) << c.name;
    EXPECT_EQ(store.GetBytes("k", "d"), c.writable ? "bytes" : "d") << c.name;
    if (c.writable) {
      EXPECT_TRUE(fs::is_symlink(side)) << c.name;
      EXPECT_EQ(FileBytes(target), "bytes") << c.name;
    } else {
      EXPECT_EQ(fs::symlink_status(target).type(), before) << c.name;
    }
  }
}

// The settings folder itself does not exist, so the write fails and creates nothing, not even that
// folder.
TEST(SideFiles, OnlyTheLastFolderLevelIsCreated) {
  TempDir dir;
  ConfigStore store;
  store.Init(dir.path() / "missing" / "x.ini", FileStorage);
  EXPECT_FALSE(store.SetBytes("k", "v"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(SideFiles, RelativeSettingsPathUsesTheCurrentFolder) {
  TempDir dir;
  auto previous = std::filesystem::current_path();
  // The store lives inside the block, so it is gone before the previous folder is restored; the
  // side file still lands in dir, which shows that the relative path was taken against the folder
  // current at Init.
  std::filesystem::current_path(dir.path());
  {
    ConfigStore store;
    store.Init("x.ini", FileStorage);
    EXPECT_EQ(store.SetGroup("g"), T("Zelk软件\\x\\g\\"));
    EXPECT_TRUE(store.SetBytes("k", "v"));
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(FileBytes(dir.path() / "inibin" / "g-k.ibn"), "v");
}

// ---------------------------------------------------------------------------------------
// Registry route (a user configuration file here)

TEST(Registry, TypedValuesGoThroughThePlatformSettings) {
  TempDir dir;
  // This redirects QSettings native user-scope storage into the temporary folder, so the test
  // never touches the real user configuration.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path().string()));
  auto settingsFile = dir.path() / "app" / "Zelk·正则星盘.ini";
  {
    ConfigStore store;
    EXPECT_TRUE(store.Init(settingsFile, RegistryStorage));
    store.SetGroup(T("主界面"));
    EXPECT_TRUE(store.SetText("t", T("甲\r\n乙")));
    EXPECT_TRUE(store.SetNumber("n", 0.5));
    EXPECT_TRUE(store.SetBool("b", true));
    EXPECT_TRUE(store.SetDate("d", {2024, 3, 5, 7, 0, 0}));
    EXPECT_EQ(store.GetAllText(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(settingsFile));  // no settings file is opened
  {
    // The organization and application names match the first two levels that SetGroup returns, and
    // the group becomes the QSettings group "主界面"; text keeps the ┊*┊ escape here too.
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8("Zelk软件"),
                  QString::fromUtf8("Zelk·正则星盘"));
    EXPECT_EQ(raw.value(QString::fromUtf8("主界面/t")).toString(), QString::fromUtf8("甲┊*┊乙"));
  }
  ConfigStore store;
  store.Init(settingsFile, RegistryStorage);
  store.SetGroup(T("主界面"));
  EXPECT_EQ(store.GetText("t", ""), T("甲\r\n乙"));
  EXPECT_DOUBLE_EQ(store.GetNumber("n", 0), 0.5);
  EXPECT_TRUE(store.GetBool("b", false));
  DateTime d = store.GetDate("d", {});
  // 2024*100+7 gives 202407, so one comparison checks both the year and the hour.
  EXPECT_EQ(d.year * 100 + d.hour, 202407);
  EXPECT_EQ(store.GetText("missing", "x\r\ny"), "x\r\ny");
  EXPECT_FALSE(store.GetBool("missing", false));
  // side files also in this kind (their folder's parent must exist)
  std::filesystem::create_directory(dir.path() / "app");
  EXPECT_TRUE(store.SetBytes("k", "v"));
  // Side files still go into inibin beside the settings path, even though that settings file is
  // never created.
  EXPECT_EQ(FileBytes(dir.path() / "app" / "inibin" / "主界面-k.ibn"), "v");
}

}  // namespace
}  // namespace zk
