// What the store must survive: a second copy of the program, a read-only folder, damaged
// and huge files, and being killed in the middle of a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <unordered_set>

#include "settings/ConfigStore.h"
#include "tests/settings/CrashSequence.h"
#include "tests/settings/TestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::T;
using test::TempDir;

int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".zk-") != std::string::npos;
  return n;
}

TEST(SecondCopy, ReadsTheFileButKeepsItsChangesInMemory) {
  TempDir dir;
  auto path = dir.Copy("example.ini");
  ConfigStore first;
  ASSERT_TRUE(first.Init(path, FileStorage));
  EXPECT_EQ(first.WriteEntry("s", "k", "1", false), 0);

  ConfigStore second;
  EXPECT_FALSE(second.Init(path, FileStorage));
  EXPECT_FALSE(second.OwnsFile());
  EXPECT_EQ(second.ReadEntry("s", "k", "d", false), "1");
  EXPECT_EQ(second.ReadEntry(T("主界面.尺寸"), T("高度"), "d", false), "689");
  EXPECT_EQ(second.WriteEntry("s", "k", "2", false), 0);
  EXPECT_EQ(second.ReadEntry("s", "k", "d", false), "2");
  EXPECT_FALSE(second.SaveAs(""));  // never over the file the first copy holds
  EXPECT_TRUE(second.SaveAs(dir / "copy.ini"));
  EXPECT_EQ(FileBytes(dir / "copy.ini"), second.GetAllText());

  EXPECT_EQ(first.WriteEntry("s", "j", "3", false), 0);
  EXPECT_EQ(FileBytes(path), first.GetAllText());
  EXPECT_EQ(first.ReadEntry("s", "k", "d", false), "1");

  first.Close();
  ConfigStore third;
  EXPECT_TRUE(third.Init(path, FileStorage));  // the lock went with the first copy
  EXPECT_EQ(third.ReadEntry("s", "j", "d", false), "3");
}

TEST(AtomicReplace, FileKeepsItsModeAndLinkAndNoTemporaryIsLeft) {
  TempDir dir;
  auto real = dir.Copy("example.ini", "real.ini");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, dir / "link.ini");
  test::WriteBytes(dir / ".link.ini.zk-AbC123", "left by a killed copy");
  test::WriteBytes(dir / ".real.ini.zk-AbC123", "left by a killed copy");
  ConfigStore store;
  ASSERT_TRUE(store.Init(dir / "link.ini", FileStorage));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.WriteEntry("s", "k", std::to_string(i), false), 0);
  EXPECT_TRUE(store.SaveAs(""));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(FileBytes(real), store.GetAllText());
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(dir / ".link.ini.zk-AbC123"));  // not ours: only the real file's are cleared
  EXPECT_FALSE(fs::exists(dir / ".real.ini.zk-AbC123"));
  EXPECT_EQ(Temporaries(dir.path()), 1);
}

// Runs body in a child process that cannot write the folder (as an unprivileged user when
// the tests run as root, where permissions would not stop it).
int RunWithoutWriteAccess(const fs::path& folder, const std::function<int()>& body) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(ReadOnlyFolder, ValuesAreReadAndChangesLiveInMemory) {
  TempDir dir;
  auto path = dir.Copy("example.ini");
  const std::string before = FileBytes(path);
  int failed = RunWithoutWriteAccess(dir.path(), [&] {
    ConfigStore store;
    int bad = 0;
    if (store.Init(path, FileStorage)) bad |= 1;
    if (store.ReadEntry(T("主界面.尺寸"), T("高度"), "d", false) != "689") bad |= 2;
    if (store.WriteEntry(T("主界面.尺寸"), T("高度"), "700", false) != 0) bad |= 4;
    if (store.ReadEntry(T("主界面.尺寸"), T("高度"), "d", false) != "700") bad |= 8;
    if (store.SetBytes("k", "v")) bad |= 16;
    if (store.SaveAs("")) bad |= 32;
    return bad;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(Temporaries(dir.path()), 0);
}

// ---------------------------------------------------------------------------------------
// Settings paths that are not a plain file. A link is followed to the file it names, also
// through a chain, a relative or a dangling link, and stays a link; whatever is not a
// regular file is never replaced: its values live in memory, as with a read-only file.

struct PathCase {
  const char* name;
  bool writable;
  // Builds the settings path home/settings.ini (and whatever it names) and returns the file
  // that must receive the settings, or the thing that must stay as it is; empty to skip.
  std::function<fs::path(const fs::path& home, const fs::path& synced)> make;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, LinksAreFollowedAndOnlyRegularFilesReplaced) {
  const PathCase& c = GetParam();
  TempDir dir;
  const fs::path home = dir / "home", synced = dir / "synced", path = home / "settings.ini";
  fs::create_directory(home);
  fs::create_directory(synced);
  const fs::path target = c.make(home, synced);
  if (target.empty()) GTEST_SKIP() << "device nodes need root";
  const auto kind = [](const fs::path& p) { return fs::symlink_status(p).type(); };
  const fs::file_type before = kind(target);
  const fs::path named = fs::is_symlink(path) ? fs::read_symlink(path) : fs::path();

  ConfigStore store;
  int alerts = 0;
  store.SetAlertHandler([&](const std::string&, int, const std::string&) { ++alerts; });
  EXPECT_EQ(store.Init(path, FileStorage), c.writable);
  EXPECT_EQ(store.OwnsFile(), c.writable);
  EXPECT_EQ(store.WriteEntry("s", "k", "v", false), 0);
  EXPECT_EQ(store.ReadEntry("s", "k", "d", false), "v");
  EXPECT_EQ(store.SaveAs(""), c.writable);
  EXPECT_EQ(alerts, 0);
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(path, ec), named);  // a link stays the same link
  EXPECT_EQ(Temporaries(home), 0);
  EXPECT_EQ(Temporaries(synced), 0);
  if (!c.writable) {
    store.Reload();  // unreadable: the values in memory stay
    EXPECT_EQ(store.ReadEntry("s", "k", "d", false), "v");
    ConfigStore memory;
    EXPECT_TRUE(memory.Init(path, MemoryStorage));
    EXPECT_EQ(memory.GetAllText(), "");
    EXPECT_EQ(kind(target), before);
    return;
  }
  EXPECT_EQ(kind(target), fs::file_type::regular);
  EXPECT_EQ(FileBytes(target), "[s]\r\nk=v");
  // The lock sits on the real file, whichever name a second copy opens it by.
  ConfigStore byLink, byFile;
  EXPECT_FALSE(byLink.Init(path, FileStorage));
  EXPECT_FALSE(byFile.Init(target, FileStorage));
  EXPECT_EQ(byLink.ReadEntry("s", "k", "d", false), "v");
  store.Close();
  EXPECT_TRUE(byFile.Init(target, FileStorage));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPath,
    ::testing::Values(
        PathCase{"LinkToAFileInAnotherFolder", true,
                 [](const fs::path& home, const fs::path& synced) {
                   test::WriteBytes(synced / "real.ini", "[s]\r\nk=0");
                   fs::create_symlink(synced / "real.ini", home / "settings.ini");
                   return synced / "real.ini";
                 }},
        PathCase{"RelativeLink", true,
                 [](const fs::path& home, const fs::path& synced) {
                   test::WriteBytes(synced / "real.ini", "");
                   fs::create_symlink("../synced/real.ini", home / "settings.ini");
                   return synced / "real.ini";
                 }},
        PathCase{"ChainOfLinks", true,
                 [](const fs::path& home, const fs::path& synced) {
                   test::WriteBytes(synced / "real.ini", "");
                   fs::create_symlink("real.ini", synced / "middle.ini");
                   fs::create_symlink("../synced/middle.ini", home / "settings.ini");
                   return synced / "real.ini";
                 }},
        PathCase{"DanglingLinkCreatesItsTarget", true,
                 [](const fs::path& home, const fs::path& synced) {
                   fs::create_symlink("../synced/new.ini", home / "settings.ini");
                   return synced / "new.ini";
                 }},
        PathCase{"Folder", false,
                 [](const fs::path& home, const fs::path&) {
                   fs::create_directory(home / "settings.ini");
                   return home / "settings.ini";
                 }},
        PathCase{"LinkToAFolder", false,
                 [](const fs::path& home, const fs::path& synced) {
                   fs::create_directory(synced / "folder");
                   fs::create_symlink(synced / "folder", home / "settings.ini");
                   return synced / "folder";
                 }},
        PathCase{"Fifo", false,
                 [](const fs::path& home, const fs::path&) {
                   EXPECT_EQ(mkfifo((home / "settings.ini").c_str(), 0644), 0);
                   return home / "settings.ini";
                 }},
        PathCase{"LinkToAFifo", false,
                 [](const fs::path& home, const fs::path& synced) {
                   EXPECT_EQ(mkfifo((synced / "fifo").c_str(), 0644), 0);
                   fs::create_symlink(synced / "fifo", home / "settings.ini");
                   return synced / "fifo";
                 }},
        // A device of our own, the same as /dev/null: the real one must not be put at risk.
        PathCase{"LinkToADevice", false,
                 [](const fs::path& home, const fs::path& synced) {
                   if (mknod((synced / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return fs::path();
                   fs::create_symlink(synced / "null", home / "settings.ini");
                   return synced / "null";
                 }},
        PathCase{"LinkLoop", false,
                 [](const fs::path& home, const fs::path&) {
                   fs::create_symlink("other.ini", home / "settings.ini");
                   fs::create_symlink("settings.ini", home / "other.ini");
                   return home / "other.ini";
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Damaged files are read as they are; a write only adds its own section at the end.

std::string Garbage() {
  std::mt19937 rng(7);
  std::string s;
  const char pieces[][6] = {"\r\n[", "]", "\r\n", "=", "[a]", "\0"};
  for (int i = 0; i < 20000; ++i) {
    if (rng() % 4 == 0) {
      s += pieces[rng() % 6];
    } else {
      s += static_cast<char>(rng());
    }
  }
  return s;
}

TEST(DamagedFiles, ReadWithoutRepair) {
  struct {
    const char* name;
    std::string bytes;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"lf", FileBytes(test::Fixture("lf.ini")), "b", "y", "d"},
      {"bom", FileBytes(test::Fixture("bom.ini")), "a", "x", "d"},
      {"garbage", Garbage(), "a", "x", "d"},
      {"header without bracket", "[a\r\nx=1", "a", "x", "d"},
      {"keys before the first header", "x=1\r\n[a]\r\ny=2", "a", "x", "d"},
      {"blank lines first", "\r\n\r\n[a]\r\nx=1", "a", "x", "1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto path = dir.Make(c.bytes);
    ConfigStore store;
    ASSERT_TRUE(store.Init(path, FileStorage)) << c.name;
    EXPECT_EQ(store.ReadEntry(c.section, c.key, "d", false), c.expected) << c.name;
    EXPECT_EQ(store.GetAllText(), c.bytes) << c.name;
    EXPECT_EQ(store.WriteEntry("zk", "k", "v", false), 0) << c.name;
    EXPECT_EQ(FileBytes(path), c.bytes + "\r\n[zk]\r\nk=v") << c.name;
  }
}

TEST(DamagedFiles, FiftyMegabytesOfUnfinishedHeaders) {
  TempDir dir;
  std::string bytes = "[s]\r\nx=1\r\ny=2";
  bytes.reserve(50u << 20);
  while (bytes.size() < (50u << 20)) bytes += "\r\n[q";
  auto path = dir.Make(bytes);
  ConfigStore store;
  ASSERT_TRUE(store.Init(path, FileStorage));
  EXPECT_EQ(store.ReadEntry("s", "x", "d", false), "1");
  // Finding where the section ends walks over millions of "[" that never close.
  EXPECT_EQ(store.DeleteEntry("s", "x", false), 0);
  EXPECT_EQ(store.ReadEntry("s", "y", "d", false), "2");
  EXPECT_EQ(store.GetAllText().size(), bytes.size() - 5);
  EXPECT_EQ(fs::file_size(path), bytes.size() - 5);
}

// ---------------------------------------------------------------------------------------
// A child edits the file in a loop and is killed at random moments: the file must always be
// one of the states the edits pass through, and so must be every read of it meanwhile.

TEST(Crash, KilledWriterLeavesTheFileBeforeOrAfterAChange) {
  constexpr int kSteps = 400;
  const std::hash<std::string> hash;
  std::unordered_set<size_t> states{hash("")};
  {
    ConfigStore replay;
    replay.Open("", true);
    for (int i = 0; i < kSteps; ++i) {
      test::CrashStep(replay, i);
      states.insert(hash(replay.GetAllText()));
    }
  }
  std::mt19937 rng(2026);
  int changed = 0;
  for (int round = 0; round < 40; ++round) {
    TempDir dir;
    const fs::path path = dir / "settings.ini";
    const std::string steps = std::to_string(kSteps);
    char* argv[] = {const_cast<char*>(ZK_CRASH_WRITER), const_cast<char*>(path.c_str()),
                    const_cast<char*>(steps.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZK_CRASH_WRITER, nullptr, nullptr, argv, environ), 0);
    // Whoever reads the file meanwhile (a second copy) must also see only whole states. The
    // kill falls at a random moment after the first change.
    int halfWritten = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool started = false;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string seen = FileBytes(path);
      halfWritten += !states.count(hash(seen));
      if (!started && !seen.empty()) {
        started = true;
        deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 60000);
      }
    }
    EXPECT_EQ(halfWritten, 0) << "round " << round << ": reads of a half-written file";
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string bytes = FileBytes(path);
    EXPECT_TRUE(states.count(hash(bytes))) << "round " << round << ": torn file of " << bytes.size() << " bytes";
    changed += !bytes.empty();
    ConfigStore next;
    if (fs::exists(path)) {
      EXPECT_TRUE(next.Init(path, FileStorage)) << "round " << round;  // the killed copy's lock is gone
      EXPECT_EQ(next.GetAllText(), bytes);
    }
    next.Close();
    EXPECT_EQ(Temporaries(dir.path()), 0) << "round " << round;
  }
  EXPECT_EQ(changed, 40);  // the kills really fell in the middle of the writing
}

}  // namespace
}  // namespace zk
