// Whole-file reads, replacing writes through links, and paths as program text.
#include "core/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "core/ProgramText.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Makes a unique folder under the system temp directory with mkdtemp and removes it with all its
// contents on destruction. If mkdtemp fails, path_ stays empty.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zk-files-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the string's writable buffer.
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes the bytes unchanged in binary mode; the temporary stream closes at the end of the
// statement, so the file is complete when Put returns.
void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file back byte for byte; a file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A character device of our own, the same as /dev/null: the real one is never put at risk.
bool MakeDevice(const fs::path& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

bool MakeFifo(const fs::path& path) { return mkfifo(path.c_str(), 0644) == 0; }

// Counts the entries in dir whose names contain ".zk-"; the replace test requires zero in both
// folders afterwards.
int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".zk-") != std::string::npos;
  return n;
}

// Only regular files, directly or through a link, are read. For a missing path, a folder, a FIFO
// with no writer and a device, the call returns false, and "stale" must survive in the output
// string.
TEST(ReadWholeFile, OnlyRegularFilesAreRead) {
  // Six bytes with an embedded NUL, a CR LF and 0xFF. The length argument is needed because the
  // literal holds a NUL, and a read that stopped at NUL or changed line ends would not match.
  const std::string content("a\0b\r\n\xFF", 6);
  struct {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    bool read;
    std::string bytes;
  } cases[] = {
      {"file", [&](const fs::path& p) { return Put(p, content), true; }, true, content},
      {"empty file", [](const fs::path& p) { return Put(p, ""), true; }, true, ""},
      {"link to a file",
       [&](const fs::path& p) {
         // The link text "real" is relative, so it resolves against the folder that holds the
         // link.
         Put(p.parent_path() / "real", content);
         fs::create_symlink("real", p);
         return true;
       },
       true, content},
      {"missing", [](const fs::path&) { return true; }, false, ""},
      {"folder", [](const fs::path& p) { return fs::create_directory(p); }, false, ""},
      {"FIFO that nobody writes", MakeFifo, false, ""},
      {"device", MakeDevice, false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / "f";
    // A make function that returns false skips its case instead of failing it.
    if (!c.make(path)) continue;  // device nodes need root
    std::string out = "stale";
    EXPECT_EQ(ReadWholeFile(path, out), c.read) << c.name;
    EXPECT_EQ(out, c.read ? c.bytes : "stale") << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Replacing: the real target of a chain of links gets the bytes and the links stay; what is
// not a regular file is never replaced.

struct ReplaceCase {
  const char* name;
  // Makes a/f (and what it names) and returns the file that must get the bytes, or the
  // thing that must stay as it is; an empty path when it cannot be made here.
  std::function<fs::path(const fs::path& a, const fs::path& b)> make;
  // Whether ReplaceFileContents must return true for this case.
  bool replaced;
};

// gtest uses PrintTo to show parameter values, so failures and listings show the case name.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceThroughLinks : public ::testing::TestWithParam<ReplaceCase> {};

// For each case, the test first records a/f's link text and the target's type. After the replace,
// the link text must be unchanged and neither folder may hold a temporary. When refused, the
// target keeps its type; when replaced, it holds the new bytes as a regular file.
TEST_P(ReplaceThroughLinks, RealTargetGetsTheBytesAndLinksStay) {
  const ReplaceCase& c = GetParam();
  TempDir dir;
  const fs::path a = dir / "a", b = dir / "b", path = a / "f";
  fs::create_directory(a);
  fs::create_directory(b);
  const fs::path target = c.make(a, b);
  if (target.empty()) GTEST_SKIP() << "device nodes need root";
  const fs::file_status before = fs::symlink_status(target);
  std::error_code ec;
  // With an error_code, read_symlink gives an empty path when a/f is not a link, so the later
  // comparison also holds for plain files and missing paths.
  const fs::path named = fs::read_symlink(path, ec);

  EXPECT_EQ(ReplaceFileContents(path, "new\r\n"), c.replaced);
  EXPECT_EQ(fs::read_symlink(path, ec), named);
  EXPECT_EQ(Temporaries(a) + Temporaries(b), 0);
  if (!c.replaced) {
    EXPECT_EQ(fs::symlink_status(target).type(), before.type());
    return;
  }
  EXPECT_EQ(Bytes(target), "new\r\n");
  EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
  // A target that existed keeps its mode, such as 0750 or 0600 here; a newly created one must get
  // 0644.
  const fs::perms expected = fs::exists(before) ? before.permissions() : fs::perms(0644);
  EXPECT_EQ(fs::status(target).permissions(), expected);
}

// Creates a link holding named exactly as given, relative or absolute, and returns the link's
// path.
fs::path Link(const fs::path& named, const fs::path& link) {
  fs::create_symlink(named, link);
  return link;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceThroughLinks,
    ::testing::Values(
        ReplaceCase{"NewFile", [](const fs::path& a, const fs::path&) { return a / "f"; }, true},
        ReplaceCase{"FileKeepsItsMode",
                    [](const fs::path& a, const fs::path&) {
                      Put(a / "f", "old");
                      fs::permissions(a / "f", fs::perms(0750));
                      return a / "f";
                    },
                    true},
        ReplaceCase{"LinkToAFileInAnotherFolder",
                    [](const fs::path& a, const fs::path& b) {
                      Put(b / "real", "old");
                      fs::permissions(b / "real", fs::perms(0600));
                      Link(b / "real", a / "f");
                      return b / "real";
                    },
                    true},
        ReplaceCase{"RelativeChainOfLinks",
                    [](const fs::path& a, const fs::path& b) {
                      Put(b / "real", "old");
                      Link("real", b / "middle");
                      // Each relative link resolves from its own folder: a/f names ../b/middle,
                      // which names real beside it, so the chain ends at b/real.
                      Link("../b/middle", a / "f");
                      return b / "real";
                    },
                    true},
        ReplaceCase{"DanglingLinkCreatesItsTarget",
                    [](const fs::path& a, const fs::path& b) {
                      Link("../b/new", a / "f");
                      return b / "new";
                    },
                    true},
        ReplaceCase{"DanglingLinkIntoAMissingFolder",
                    [](const fs::path& a, const fs::path& b) {
                      // Nothing creates the missing folder, so b/missing must still not exist
                      // after the refused replace.
                      Link(b / "missing" / "new", a / "f");
                      return b / "missing";
                    },
                    false},
        ReplaceCase{"Folder",
                    [](const fs::path& a, const fs::path&) {
                      fs::create_directory(a / "f");
                      return a / "f";
                    },
                    false},
        ReplaceCase{"LinkToAFifo",
                    [](const fs::path& a, const fs::path& b) {
                      EXPECT_TRUE(MakeFifo(b / "fifo"));
                      Link(b / "fifo", a / "f");
                      return b / "fifo";
                    },
                    false},
        ReplaceCase{"LinkToADevice",
                    [](const fs::path& a, const fs::path& b) {
                      // An empty path tells the test to skip, since creating a device node can
                      // fail without root.
                      if (!MakeDevice(b / "null")) return fs::path();
                      Link(b / "null", a / "f");
                      return b / "null";
                    },
                    false},
        ReplaceCase{"LinkLoop",
                    [](const fs::path& a, const fs::path&) {
                      // f names g and g names f, so following the links never reaches a file; a/g
                      // must still be a link afterwards.
                      Link("g", a / "f");
                      return Link("f", a / "g");
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only root can give a file to another owner. After the file is handed to uid and gid 65534, the
// replace must keep both ids.
TEST(ReplaceFileContents, OwnerIsKeptWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a file to another owner needs root";
  TempDir dir;
  Put(dir / "f", "old");
  ASSERT_EQ(chown((dir / "f").c_str(), 65534, 65534), 0);
  EXPECT_TRUE(ReplaceFileContents(dir / "f", "new"));
  struct stat st;
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// Through a dangling link, ReplaceFileContentsLocked creates dir/real and hands back in fd the new
// file holding an exclusive flock. Called on the folder itself, it must fail.
TEST(ReplaceFileContents, LockedVariantHandsBackTheNewFileLocked) {
  TempDir dir;
  Link("real", dir / "f");
  int fd = -1;
  ASSERT_TRUE(ReplaceFileContentsLocked(dir / "f", "new", fd));
  struct stat held, named;
  ASSERT_EQ(fstat(fd, &held), 0);
  ASSERT_EQ(stat((dir / "f").c_str(), &named), 0);
  // Equal inode numbers show that fd refers to the file the path names now.
  EXPECT_EQ(held.st_ino, named.st_ino);
  const int other = open((dir / "f").c_str(), O_RDONLY);
  // LOCK_NB makes the attempt fail at once instead of blocking while fd holds the lock; closing fd
  // releases it.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  close(fd);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_FALSE(ReplaceFileContentsLocked(dir.path(), "x", fd));
}

// ---------------------------------------------------------------------------------------
// Paths as program text

fs::path RawPath(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }

// Valid UTF-8 names, including the empty name and characters beyond the BMP, map to the same text
// PT gives and back to the same path.
TEST(PathText, Utf8NamesAreTheirGb18030Text) {
  for (const char* utf8 : {"", "settings.ini", "/tmp/主界面-编辑框提取文本.ibn", "Zelk·正则星盘.ini", "😀 €"}) {
    const fs::path path = RawPath(utf8);
    EXPECT_EQ(PathToProgramText(path), PT(utf8)) << utf8;
    EXPECT_EQ(PathFromProgramText(PT(utf8)), path) << utf8;
  }
}

// A fixed list of odd byte names plus 20000 random ones must survive the round trip to program
// text and back exactly.
TEST(PathText, EveryNameComesBackByteForByte) {
  std::vector<std::string> names = {
      "\xD5\xFD\xD4\xF2.txt",  // "正则" written in GBK: must not turn into the UTF-8 name
      "\xFF", "\xFF\xFF\x80", "\x80", "\xED\xA0\x80", "\xED\xB2\x81", "\xC0\xAF", "\xE4\xB8", "\xF4\x90\x80\x80",
      "a\xE4\xB8\xAD" "b\xE4"};
  std::mt19937 random(7);
  for (int k = 0; k < 20000; ++k) {
    std::string name;
    // Each random name has 0 to 11 bytes, each from 1 to 255, so none contains a NUL. Seed 7 keeps
    // the names the same on every run.
    for (int i = random() % 12; i > 0; --i) name.push_back(static_cast<char>(random() % 255 + 1));
    names.push_back(name);
  }
  for (const auto& name : names) {
    const fs::path path = RawPath(name);
    // PrintToString shows the bytes escaped, and ASSERT stops at the first failing name instead of
    // reporting thousands.
    ASSERT_EQ(PathFromProgramText(PathToProgramText(path)), path) << ::testing::PrintToString(name);
  }
}

}  // namespace
}  // namespace zk
