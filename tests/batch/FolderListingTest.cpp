// Listing a folder through a filter in both dialects, and the path helpers.
#include "batch/FolderListing.h"

#include <gtest/gtest.h>

#include "core/FileAccess.h"
#include "tests/batch/BatchTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::T;
using test::TempDir;

// Each test gets a fresh TempDir holding the same entries, so every expected listing can be a
// fixed string.
class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names differ in extension case, with a double extension, no extension, a leading dot, a
    // trailing dot and a non-ASCII name, so each filter case tells them apart.
    for (const char* name : {"b.TXT", "a.txt", "ab.txt", "data.txt", "a.txt.bak", "c.htm", "d.html", "noext",
                             ".hidden.txt", "中文.txt", "x.txt."})
      dir_.Put(name, "x");
    // A folder whose name matches "*.txt", with a file inside; neither ever appears in an expected
    // list, so listings leave folders out and do not descend into them.
    dir_.Folder("folder.txt");
    dir_.Put("folder.txt/inner.txt", "x");
    // A relative link to a.txt; it is listed as link.txt, under its own name.
    fs::create_symlink("a.txt", dir_ / "link.txt");
  }

  // The names of the listed paths, each checked to be a full path inside the folder.
  std::string Names(const std::vector<fs::path>& list) {
    std::string names;
    // Names are joined with single spaces in the order the listing returned them, so the expected
    // strings check order as well as membership.
    for (const fs::path& p : list) {
      EXPECT_EQ(p.parent_path(), dir_.path());
      if (!names.empty()) names += ' ';
      // Goes through program text to UTF-8 so the non-ASCII name compares with the UTF-8 literals
      // in the cases.
      names += ToUtf8(PathToProgramText(p.filename()));
    }
    return names;
  }

  TempDir dir_;
};

// In this dialect the pattern must match the whole name, ignoring case: "*.htm" takes c.htm but
// not d.html, and "?.txt" takes b.TXT. Each alternative of a "|" filter is listed in turn, so
// "*.txt|*.*" lists the .txt names twice, and a trailing "|" adds nothing.
TEST_F(FolderListing, PlainClickUsesTheWildcardDialect) {
  struct Case {
    const char* filter;
    const char* names;
  } cases[] = {
      {"*.txt|*.htm", ".hidden.txt a.txt ab.txt b.TXT data.txt link.txt 中文.txt c.htm"},
      {"*.txt|*.*",
       ".hidden.txt a.txt ab.txt b.TXT data.txt link.txt 中文.txt .hidden.txt a.txt a.txt.bak ab.txt b.TXT c.htm "
       "d.html data.txt link.txt noext x.txt. 中文.txt"},
      {"", ".hidden.txt a.txt a.txt.bak ab.txt b.TXT c.htm d.html data.txt link.txt noext x.txt. 中文.txt"},
      {"*", ".hidden.txt a.txt a.txt.bak ab.txt b.TXT c.htm d.html data.txt link.txt noext x.txt. 中文.txt"},
      {"A?.TXT", "ab.txt"},
      {"?.txt", "a.txt b.TXT"},
      {"*.HTM", "c.htm"},
      {"中*", "中文.txt"},
      {"*.txt|", ".hidden.txt a.txt ab.txt b.TXT data.txt link.txt 中文.txt"},
      {"nothing*", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(ListFolderFiles(dir_.path(), T(c.filter))), c.names) << c.filter;
}

// In this dialect a lone "*.ext" is a suffix test, so "*.TXT" skips a.txt.bak and x.txt. Other
// filters match anywhere in the name: "a?.txt" becomes "a.?\.txt", which data.txt contains as
// "a.txt", and "*.txt|*.htm" leaves out only noext.
TEST_F(FolderListing, CtrlClickUsesSuffixOrUnanchoredPattern) {
  const char* every = ".hidden.txt a.txt a.txt.bak ab.txt b.TXT c.htm d.html data.txt link.txt noext x.txt. 中文.txt";
  struct Case {
    const char* filter;
    const char* names;
  } cases[] = {
      {"", every},
      {"*", every},
      {"*.*", every},
      {"*.TXT", ".hidden.txt a.txt ab.txt b.TXT data.txt link.txt 中文.txt"},  // suffix, any case
      {"*.", "x.txt."},
      {"*.txt|*.htm", ".hidden.txt a.txt a.txt.bak ab.txt b.TXT c.htm d.html data.txt link.txt x.txt. 中文.txt"},
      {"a?.txt", "a.txt a.txt.bak ab.txt data.txt"},
      {"文", "中文.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(ListFolderFilesByComponent(dir_.path(), T(c.filter))), c.names) << c.filter;
}

// The pump counts directory entries read, not matches: thirteen is more than the twelve names any
// filter lists, because the folder is counted too.
TEST_F(FolderListing, MissingFolderGivesNothingAndThePumpRunsPerEntry) {
  EXPECT_TRUE(ListFolderFiles(dir_ / "missing", "*.*").empty());
  EXPECT_TRUE(ListFolderFilesByComponent(dir_ / "missing", "*.txt").empty());
  int pumped = 0;
  ListFolderFiles(dir_.path(), "*.*", [&] { ++pumped; });
  EXPECT_EQ(pumped, 13);  // twelve files and a folder
}

// "*" becomes ".*", "?" becomes ".?", "|" stays as alternation, and fourteen characters are
// escaped with a backslash. A lead byte carries its trail byte with it, so a trail byte equal to
// "\" or "|" is neither escaped nor read as alternation.
TEST(WildcardToPattern, EscapesTheFourteenCharactersAndKeepsDoubleByteCharacters) {
  struct Case {
    std::string wildcard;
    std::string pattern;
  } cases[] = {
      {"a?.txt", "a.?\\.txt"},
      {"*.txt|*.htm", ".*\\.txt|.*\\.htm"},
      {"\\^$+.{}[]=()-\"", "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=\\(\\)\\-\\\""},
      {"a#b,c", "a#b,c"},
      // The second byte of a double-byte character may be "\", "[" or "|": it stays with its character.
      {"*\x81\x5C*", ".*\x81\x5C.*"},
      {"\x95\x7C" "a", "\x95\x7C" "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardToPattern(c.wildcard), c.pattern) << c.wildcard;
}

// The split is at the last "/": a name at the root gives an empty directory rather than "/", a
// trailing slash gives an empty name, and a path without a slash is all name.
TEST(PathHelpers, SplitAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"/home/u/a.txt", "/home/u", "a.txt"},
      {"a.txt", "", "a.txt"},
      {"/a.txt", "", "a.txt"},
      {"/home/u/", "/home/u", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
  }
  // Program text holding double-byte characters splits at the same slash.
  EXPECT_EQ(FileNameOfPath(T("/文件夹/中文.txt")), T("中文.txt"));
}

}  // namespace
}  // namespace zk
