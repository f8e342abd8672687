// The two batch runs over fixture folders: outputs byte for byte, the stop points, failures named.
#include "batch/BatchRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>

#include "batch/FolderListing.h"
#include "batch/TextEncoding.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "tests/batch/BatchTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::T;
using test::TempDir;

using test::kExtracted;
using test::kReplaced;

// Runs the batch extraction and replacement over small files in temporary folders and checks the
// output bytes, the counts in BatchOutcome, where a stop ends a run, and which failures are named.
// Extract and Replace fill a BatchExtractionInput or BatchReplacementInput with Plain's options
// (case-sensitive, not multi-line) and a few defaults. Kinds reduces an outcome's failures to
// their kinds, in order. Outputs are read back from the kExtracted or kReplaced folder, which sits
// beside the first input unless outputFolder is given. Tests that change LC_ALL or
// ZK_TEST_WRITE_ERRNO, fork a child or start a thread restore it or wait on it before they end.
MatchOptions Plain() {
  MatchOptions o;
  o.ignoreCase = o.multiLine = false;
  return o;
}

// Extraction defaults to one job, GBK output, encoding detection and the plain #0 template unless
// a test asks otherwise. The hooks pass through unchanged.
BatchOutcome Extract(const std::vector<fs::path>& files, const std::string& expressions,
                     const std::string& tmpl = "#0", int encoding = Auto, const BatchHooks& hooks = {}, int jobs = 1,
                     int outputEncoding = Gbk) {
  BatchExtractionInput in;
  in.files = files;
  in.outputEncoding = outputEncoding;
  in.expressions = expressions;
  in.outputTemplate = tmpl;
  in.encoding = encoding;
  in.options = Plain();
  in.jobs = jobs;
  return RunBatchExtraction(in, hooks);
}

// Replacement uses the same plain options. The all flag chooses between replacing every match and
// replacing only the first.
BatchOutcome Replace(const std::vector<fs::path>& files, const std::string& expressions,
                     const std::string& replacements, int encoding = Auto, bool all = true,
                     const BatchHooks& hooks = {}, int jobs = 1) {
  BatchReplacementInput in;
  in.files = files;
  in.expressions = expressions;
  in.replacements = replacements;
  in.encoding = encoding;
  in.options = Plain();
  in.options.replaceAll = all;
  in.jobs = jobs;
  return RunBatchReplacement(in, hooks);
}

// Failures are reduced to their kinds, in order, so a whole outcome can be compared with a single
// vector.
std::vector<BatchFailure::Kind> Kinds(const BatchOutcome& o) {
  std::vector<BatchFailure::Kind> kinds;
  for (const BatchFailure& f : o.failures) kinds.push_back(f.kind);
  return kinds;
}

TEST(BatchExtraction, RowsThroughTheTemplate) {
  // Worked cases: with twelve groups, #12#1 gives "la", which is group 12 then group 1. With no
  // groups, "#0 #2" gives "b #2". "a||" loses its trailing bars, so it finds only the a in "a|b".
  struct Case {
    const char* label;
    std::string content;
    std::string expressions;
    std::string tmpl;
    std::string rows;
  } cases[] = {
      {"empty template is #0", "a1 b22", "\\d+", "", "1\r\n22\r\n"},
      {"## and #1", "k=v x=y", "(\\w)=(\\w)", "## #1", "1 k\r\n2 x\r\n"},
      {"#-1 is the row number", "k=v x=y", "(\\w)=(\\w)", "#-1:#2", "1:v\r\n2:y\r\n"},
      {"two expressions, each numbered from 1", "a1 b2", "\\d<#zk#>[a-z]", "##=#0", "1=1\r\n2=2\r\n1=a\r\n2=b\r\n"},
      {"a group above the count stays as written", "ab", "b", "#0 #2", "b #2\r\n"},
      {"group 12 is not group 1 and a 2", "abcdefghijkl", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "#12#1", "la\r\n"},
      // Each step works on the text the step before produced.
      {"a group's text is subject to the later steps", "x#0y", "x(#0)", "[#1] ##", "[x#0] 1\r\n"},
      {"a match holding #-1 gets the row number", "a#-1b", "a#-1b", "#0", "a1b\r\n"},
      {"no match: empty output", "abc", "\\d", "#0", ""},
      {"only a bar: nothing runs", "abc", "|", "#0", ""},
      {"trailing bars are trimmed", "a|b", "a||", "#0", "a\r\n"},
      {"zero byte kept in a row", std::string("[a\0b]", 5), "\\[.*\\]", "#0", std::string("[a\0b]\r\n", 7)},
      {"expressions in program text", T("甲乙 丙"), T("[乙丙]"), "#0", T("乙\r\n丙\r\n")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.Put("in.txt", c.content);
    const BatchOutcome o = Extract({in}, c.expressions, c.tmpl);
    EXPECT_TRUE(o.failures.empty()) << c.label;
    EXPECT_EQ(o.outputFolder, dir.path() / kExtracted) << c.label;
    EXPECT_EQ(Bytes(dir.path() / kExtracted / "in.txt"), c.rows) << c.label;
    // The output file must exist even when it holds no rows, as in the no-match cases.
    EXPECT_TRUE(fs::exists(dir.path() / kExtracted / "in.txt")) << c.label;
  }
}

TEST(BatchExtraction, OneOutputFolderBesideTheFirstInput) {
  TempDir dir;
  const fs::path a = dir.Put("a.txt", "1");
  dir.Folder("sub");
  const fs::path b = dir.Put("sub/b.txt", "2 3");
  // The counts are 2 files, 3 matches (1, 2 and 3) and 4 bytes, which is the inputs' 1 + 3.
  const BatchOutcome o = Extract({a, b}, "\\d");
  EXPECT_EQ(o.files, 2);
  EXPECT_EQ(o.matches, 3);
  EXPECT_EQ(o.bytes, 4);
  EXPECT_EQ(Bytes(dir.path() / kExtracted / "a.txt"), "1\r\n");
  // The second input keeps its path below the first input's folder, sub/b.txt, inside the single
  // output folder.
  EXPECT_EQ(Bytes(dir.path() / kExtracted / "sub" / "b.txt"), "2\r\n3\r\n");
  EXPECT_FALSE(fs::exists(dir / "sub" / kExtracted));
  // With no files there is no first input, so no output folder is named.
  EXPECT_TRUE(Extract({}, "\\d").outputFolder.empty());
}

TEST(BatchReplacement, WritesEachFileBackInItsOwnEncoding) {
  const std::string gbText = T("中文 2024-01-05");
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 2024-01-05";
  // Missing replacements count as empty and extra ones are ignored, so a, b and c with only X turn
  // abc into X. Each stage works on the last one's result: a to X, then Xb to Y, turns abc into
  // Yc. An empty second expression skips the second replacement, which gives 1b3.
  struct Case {
    const char* label;
    std::string content;
    int encoding;
    std::string expressions, replacements;
    bool all;
    std::string output;
  } cases[] = {
      {"utf-8 without mark found by the walk stays without", utf8, Auto, "(\\d{4})-(\\d{2})-(\\d{2})", "$3/$2/$1",
       true, "\xE4\xB8\xAD\xE6\x96\x87 05/01/2024"},
      {"utf-8 with mark keeps it", "\xEF\xBB\xBF" + utf8, Auto, "-", "", true, "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 20240105"},
      {"utf-8 found by a meta tag stays without mark", "<meta charset=utf-8>\xE4\xB8\xAD", Auto, "meta", "x", true,
       "<x charset=utf-8>\xE4\xB8\xAD"},
      {"utf-8 beyond the BMP stays utf-8", "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6", Auto, T("野"), T("吉"), true,
       "\xF0\xA0\xAE\xB7\xE5\x90\x89\xE5\xAE\xB6"},
      {"gbk stays gbk", gbText, Auto, "-", "/", true, T("中文 2024/01/05")},
      {"7-bit in auto stays as it is", "a-b", Auto, "-", "+", true, "a+b"},
      {"utf-16le with mark", "\xFF\xFE" + test::Utf16(u"中-1", false), Auto, "-", "+", true,
       "\xFF\xFE" + test::Utf16(u"中+1", false)},
      {"utf-16be with mark", "\xFE\xFF" + test::Utf16(u"中-1", true), Auto, "-", "+", true,
       "\xFE\xFF" + test::Utf16(u"中+1", true)},
      {"big5 through a meta tag", "<meta charset=big5>\xA4\xA4-", Auto, "-", T("們"),
       true, "<meta charset=big5>\xA4\xA4\xAD\xCC"},
      {"big5-hkscs through a meta tag", "<meta charset=big5-hkscs>\x87\x40@", Auto, "@", "+", true,
       "<meta charset=big5-hkscs>\x87\x40+"},
      {"three expressions, one replacement", "abc", Auto, "a<#zk#>b<#zk#>c", "X", true, "X"},
      {"one expression, three replacements", "abc", Auto, "b", "1<#zk#>2<#zk#>3", true, "a1c"},
      {"empty expression skipped with its replacement", "abc", Auto, "a<#zk#><#zk#>c", "1<#zk#>2<#zk#>3", true, "1b3"},
      {"each expression works on the text before it", "abc", Auto, "a<#zk#>Xb", "X<#zk#>Y", true, "Yc"},
      {"only the first match", "a-b-c", Auto, "-", "+", false, "a+b-c"},
      {"no match: decoded and encoded", "\xE4\xB8\xAD", Auto, "z", "y", true, "\xE4\xB8\xAD"},
      {"zero byte kept", std::string("a\0-\0b", 5), Auto, "-", "+", true, std::string("a\0+\0b", 5)},
      {"bytes that are no text kept", "\x80\xFF-\x81", Auto, "-", "+", true, "\x80\xFF+\x81"},
      {"utf-16 requested on a file without mark keeps every character, and no mark", test::Utf16(u"ab", false),
       Utf16Le, "b", "c", true, test::Utf16(u"ac", false)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.Put("in.txt", c.content);
    const BatchOutcome o = Replace({in}, c.expressions, c.replacements, c.encoding, c.all);
    EXPECT_TRUE(o.failures.empty()) << c.label;
    EXPECT_EQ(Bytes(dir.path() / kReplaced / "in.txt"), c.output) << c.label;
    // The input stays as it was; only the copy in the output folder changes.
    EXPECT_EQ(Bytes(in), c.content) << c.label;
    EXPECT_FALSE(fs::exists(dir / "in.txt.txt")) << c.label;
  }
}

// Big5 without a meta tag is found by the detector and written back as Big5.
TEST(BatchReplacement, Big5WithoutMetaStaysBig5) {
  TempDir dir;
  const std::string text = T("臺灣的夏天很熱，我們在2024年七月去了海邊。");
  const fs::path in = dir.Put("big5.txt", ConvertCharset(text, "GB18030", "BIG5"));
  // $& stands for the whole match, so the four digits stay in place after the inserted text.
  const BatchOutcome o = Replace({in}, "\\d{4}", T("西元$&"));
  EXPECT_TRUE(o.failures.empty());
  EXPECT_EQ(Bytes(dir.path() / kReplaced / "big5.txt"),
            ConvertCharset(T("臺灣的夏天很熱，我們在西元2024年七月去了海邊。"), "GB18030", "BIG5"));
}

// A run that changes nothing gives every file back byte for byte, whatever its encoding and mark.
TEST(BatchReplacement, NothingReplacedIsByteIdentical) {
  const std::u16string chinese = u"甲乙 丙\r\n𠮷 1";
  const std::string big5 = ConvertCharset(T("臺灣的夏天很熱，我們在2024年七月去了海邊。"), "GB18030", "BIG5");
  struct Case {
    const char* label;
    std::string content;
    int encoding;
  } cases[] = {
      {"utf-8 with mark", "\xEF\xBB\xBF" + ToUtf8(T("甲乙 丙\r\n𠮷 1")), Auto},
      {"utf-8 without mark", ToUtf8(T("甲乙 丙\r\n𠮷 1")), Auto},
      {"a script", "#!/bin/sh\necho \xE4\xB8\xAD\n", Auto},
      {"utf-8 without mark, requested", ToUtf8(T("甲乙 丙")), Utf8},
      {"utf-16le with mark", "\xFF\xFE" + test::Utf16(chinese, false), Auto},
      {"utf-16be with mark", "\xFE\xFF" + test::Utf16(chinese, true), Auto},
      {"utf-16le without mark, requested", test::Utf16(chinese, false), Utf16Le},
      {"utf-16be without mark, requested", test::Utf16(chinese, true), Utf16Be},
      {"gbk", T("甲乙 丙\r\n1"), Auto},
      {"gbk with bytes that are no text", T("甲乙") + "\x80\xFF", Gbk},
      {"big5 found by the detector", big5, Auto},
      {"big5 requested", big5, Big5},
      {"big5 through a meta tag", "<meta charset=big5>\xA4\xA4\r\n\xAD\xCC", Auto},
      {"big5-hkscs through a meta tag", "<meta charset=big5-hkscs>\x87\x40\x88\x62", Auto},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.Put("in.txt", c.content);
    // zzz matches nothing in any case, so each output must equal its input after being decoded and
    // encoded again.
    const BatchOutcome o = Replace({in}, "zzz", "y", c.encoding);
    EXPECT_TRUE(o.failures.empty()) << c.label;
    EXPECT_EQ(Bytes(dir.path() / kReplaced / "in.txt"), c.content) << c.label;
  }
}

// Extraction outputs are in the locale's character set or the one asked for; bytes that are no text stay.
TEST(BatchExtraction, OutputsInTheChosenCharacterSet) {
  TempDir dir;
  const fs::path utf8 = dir.Put("u.txt", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 1");
  const fs::path gbk = dir.Put("g.txt", T("中文") + "\x80 1");
  struct Case {
    int outputEncoding;
    const char* lang;
    std::string u, g;
  } cases[] = {
      {Utf8, "zh_CN.GB18030", "\xE4\xB8\xAD\xE6\x96\x87\r\n1\r\n", "\xE4\xB8\xAD\xE6\x96\x87\x80\r\n1\r\n"},
      {Gbk, "C.UTF-8", T("中文\r\n1\r\n"), T("中文") + "\x80\r\n1\r\n"},
      {Auto, "C.UTF-8", "\xE4\xB8\xAD\xE6\x96\x87\r\n1\r\n", "\xE4\xB8\xAD\xE6\x96\x87\x80\r\n1\r\n"},
      {Auto, "zh_CN.GB18030", T("中文\r\n1\r\n"), T("中文") + "\x80\r\n1\r\n"},
  };
  // LC_ALL is saved, along with whether it was set at all, so it can be restored or unset after
  // the cases.
  const char* lcAll = std::getenv("LC_ALL");
  const std::string saved = lcAll ? lcAll : "";
  for (const Case& c : cases) {
    // Auto output follows the locale: C.UTF-8 gives the UTF-8 rows, and zh_CN.GB18030 gives the
    // same rows as Gbk. An explicit Utf8 or Gbk wins over the locale, and the stray byte after the
    // text stays in every case.
    setenv("LC_ALL", c.lang, 1);
    const BatchOutcome o = Extract({utf8, gbk}, "\\S+", "#0", Auto, {}, 1, c.outputEncoding);
    EXPECT_TRUE(o.failures.empty());
    EXPECT_EQ(Bytes(dir.path() / kExtracted / "u.txt"), c.u) << c.outputEncoding << c.lang;
    EXPECT_EQ(Bytes(dir.path() / kExtracted / "g.txt"), c.g) << c.outputEncoding << c.lang;
  }
  lcAll ? setenv("LC_ALL", saved.c_str(), 1) : unsetenv("LC_ALL");
}

TEST(BatchReplacement, ReadOnlyInputIsReadNotLost) {
  TempDir dir;
  const fs::path in = dir.Put("locked.txt", "keep 1");
  // A read-only input must still be read; only the output folder is written.
  chmod(in.c_str(), 0444);
  const BatchOutcome o = Replace({in}, "1", "2");
  EXPECT_TRUE(o.failures.empty());
  EXPECT_EQ(Bytes(dir.path() / kReplaced / "locked.txt"), "keep 2");
}

TEST(BatchRuns, FailuresAreNamed) {
  TempDir dir;
  const fs::path good = dir.Put("good.txt", "a1");
  const fs::path missing = dir / "missing.txt";
  const fs::path big5 = dir.Put("big5.txt", "<meta charset=big5>\xA4\xA4 x");

  // A broken expression stops the run before the first file: nothing is made.
  BatchOutcome o = Extract({good, missing}, "\\d<#zk#>(<#zk#>[");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kBadExpression, BatchFailure::kBadExpression}));
  EXPECT_EQ(o.failures[0].expression, 2);
  EXPECT_EQ(o.failures[0].source, "(");
  EXPECT_EQ(o.failures[1].expression, 3);
  EXPECT_EQ(o.failures[1].position, 2);
  EXPECT_EQ(o.files, 0);
  EXPECT_FALSE(fs::exists(dir.path() / kExtracted));
  EXPECT_TRUE(HasBadExpression(o));

  // A missing input alone makes no output folder.
  o = Extract({missing}, "\\d");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kUnreadable}));
  EXPECT_EQ(o.failures[0].error, ENOENT);
  EXPECT_FALSE(fs::exists(dir.path() / kExtracted));

  // A missing input among good ones fails on its own, and the good one is still written.
  o = Extract({good, missing}, "\\d");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kUnreadable}));
  EXPECT_EQ(o.failures[0].path, missing);
  EXPECT_EQ(Bytes(dir.path() / kExtracted / "good.txt"), "1\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / kExtracted / "missing.txt"));  // no empty stand-in

  // A simplified character cannot go into a Big5 file: no output (an older one goes), the
  // character and its line named.
  const fs::path stale = test::Put(dir.Folder(reinterpret_cast<const char*>(u8"批量替换结果")) / "big5.txt", "older");
  // x|1 replaces x in the Big5 file and 1 in good.txt. The Big5 failure does not stop the second
  // file.
  o = Replace({big5, good}, "x|1", T("们"));
  ASSERT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kCharacterDoesNotFit}));
  EXPECT_EQ(o.failures[0].path, big5);
  EXPECT_EQ(o.failures[0].detail, T("第 1 行的「们」无法用 Big5 保存"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(Bytes(dir.path() / kReplaced / "good.txt"), T("a们"));

  // The output folder's name is taken by a file: said once, not once per file.
  TempDir other;
  const fs::path in = other.Put("in.txt", "1"), in2 = other.Put("in2.txt", "1");
  // A plain file takes the output folder's name, so the folder cannot be made for either input.
  other.Put(std::string(reinterpret_cast<const char*>(u8"批量替换结果")), "a file");
  o = Replace({in, in2}, "1", "2");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kNoOutputFolder}));

  // A search that runs into the engine's limit leaves no partial output, and an older
  // output of that name does not stay to be taken for this run's.
  const fs::path runaway = dir.Put("runaway.txt", "12 " + std::string(38, 'a') + "!");
  test::Put(dir.path() / kExtracted / "runaway.txt", "from an earlier run");
  test::Put(dir.path() / kReplaced / "runaway.txt", "from an earlier run");
  // The same file given twice is run once, so a single kIncomplete is named.
  o = Extract({runaway, runaway}, "\\d+|(a+)+$");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kIncomplete}));  // named once: one file
  EXPECT_EQ(o.failures[0].expression, 1);
  EXPECT_FALSE(fs::exists(dir.path() / kExtracted / "runaway.txt"));
  o = Replace({runaway}, "\\d+|(a+)+$", "N");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kIncomplete}));
  EXPECT_FALSE(fs::exists(dir.path() / kReplaced / "runaway.txt"));
}

// Outputs never collide, and every input file is processed once.
TEST(BatchRuns, OutputsKeepTheirPathsBelowTheCommonFolder) {
  TempDir dir;
  const fs::path a1 = dir.Put("d1/a.txt", "1"), a2 = dir.Put("d2/deep/a.txt", "2");
  fs::create_symlink(a1, dir / "link.txt");
  // a1, given twice and once more through d1/../d1, counts once, which makes 2 files. The output
  // folder sits beside a1 in d1, and each output keeps its path below dir, the inputs' common
  // folder.
  BatchOutcome o = Replace({a1, a2, dir / "d1" / ".." / "d1" / "a.txt", a1}, "\\d", "N<#zk#>");
  EXPECT_TRUE(o.failures.empty());
  EXPECT_EQ(o.files, 2);
  const fs::path out = dir / "d1" / kReplaced;
  EXPECT_EQ(Bytes(out / "d1" / "a.txt"), "N");
  EXPECT_EQ(Bytes(out / "d2" / "deep" / "a.txt"), "N");
  // One folder stays flat, and a link to a file already named is that file.
  o = Extract({a1, dir / "link.txt"}, "\\d");
  EXPECT_EQ(o.files, 1);
  EXPECT_EQ(Bytes(dir / "d1" / kExtracted / "a.txt"), "1\r\n");
}

// Only inputs in the output folder are left alone; the others are written.
TEST(BatchRuns, InputsBesideTheOutputFolderAreWritten) {
  TempDir dir;
  const fs::path a = dir.Put("x/a.txt", "1");
  const fs::path old = dir.Put(std::string("x/") + reinterpret_cast<const char*>(u8"批量提取结果") + "/old.txt", "2");
  // old.txt lies in x's extraction output folder, so it is skipped and named. a.txt, beside that
  // folder, is still written.
  const BatchOutcome o = Extract({a, old}, "\\d");
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kInOutputFolder}));
  EXPECT_EQ(o.failures[0].path, old);
  EXPECT_EQ(Bytes(dir / "x" / kExtracted / "a.txt"), "1\r\n");
  EXPECT_EQ(Bytes(old), "2");
}

TEST(BatchRuns, OutputsKeepTheInputsPermissionBits) {
  TempDir dir;
  struct Case {
    mode_t in, out;
  } cases[] = {{0755, 0755}, {0600, 0600}, {04755, 0755}, {0444, 0444}};
  for (const Case& c : cases) {
    const fs::path in = dir.Put("f.sh", "1");
    ASSERT_EQ(chmod(in.c_str(), c.in), 0);
    Replace({in}, "1", "2");
    struct stat st;
    ASSERT_EQ(stat((dir.path() / kReplaced / "f.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.out) << std::oct << c.in;
    // The output and the input are removed so each case starts from an empty folder and a fresh
    // input.
    fs::remove_all(dir.path() / kReplaced);
    fs::remove(in);
  }
}

// Names up to the folder's limit can be written; what a killed writer left is cleared and
// never read as an input.
TEST(BatchRuns, LongNamesAndDeadWritersTemporaries) {
  TempDir dir;
  // 251 characters plus .txt make a name of 255 characters.
  const std::string longName = std::string(251, 'n') + ".txt";
  const fs::path in = dir.Put(longName, "1");
  // The child exits at once and is reaped, so its pid belongs to a process that has ended. A
  // temporary named with that pid counts as left by a killed writer, while one named with this
  // process's pid counts as still being written.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = ".zk-" + std::to_string(dead) + "-AbC123";
  const std::string live = ".zk-" + std::to_string(getpid()) + "-AbC123";
  dir.Put(stale, "left by a killed run");
  fs::create_directory(dir.path() / kReplaced);
  test::Put(dir.path() / kReplaced / stale, "left by a killed run");
  test::Put(dir.path() / kReplaced / live, "being written");

  // The listing returns only the long-named input, neither the temporary beside it nor anything in
  // the output folder.
  const std::vector<fs::path> listed = ListFolderFiles(dir.path(), "*");
  EXPECT_EQ(listed, std::vector<fs::path>{in});
  const BatchOutcome o = Replace(listed, "1", "2");
  EXPECT_TRUE(o.failures.empty());
  EXPECT_EQ(Bytes(dir.path() / kReplaced / longName), "2");
  // The run clears the dead writer's temporary but leaves the live one in place.
  EXPECT_FALSE(fs::exists(dir.path() / kReplaced / stale));
  EXPECT_TRUE(fs::exists(dir.path() / kReplaced / live));
}

TEST(BatchRuns, FailuresSayWhy) {
  TempDir dir;
  const fs::path good = dir.Put("good.txt", "1");
  // Three unreadable inputs each fail differently: one is missing, one is a FIFO rather than a
  // regular file, and one is a link that points at itself.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("loop", dir / "loop");
  BatchOutcome o = Extract({dir / "missing", dir / "fifo", dir / "loop"}, "\\d");
  ASSERT_EQ(o.failures.size(), 3u);
  EXPECT_EQ(o.failures[0].error, ENOENT);
  EXPECT_EQ(o.failures[1].error, BatchFailure::kNotAFile);
  EXPECT_EQ(o.failures[2].error, ELOOP);

  // With ZK_TEST_WRITE_ERRNO set, the write is expected to fail with ENOSPC. The variable is unset
  // right after the run, so no later step sees it.
  setenv("ZK_TEST_WRITE_ERRNO", "28", 1);
  o = Extract({good}, "\\d");
  unsetenv("ZK_TEST_WRITE_ERRNO");
  ASSERT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kUnwritable}));
  EXPECT_EQ(o.failures[0].error, ENOSPC);
  EXPECT_EQ(ToUtf8(FailureText(o.failures[0], MessageLanguage::kEnglish)),
            "cannot write (no space left on the disk): " + (dir.path() / kExtracted / "good.txt").string());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / kExtracted), {}), 0);  // no temporary stays

  // An output folder that cannot be made is named once, and the run ends.
  BatchExtractionInput in;
  in.files = {good, dir.Put("other.txt", "2")};
  in.expressions = "\\d";
  // A folder under a missing parent cannot be made. It is named once for the two inputs, with
  // ENOENT.
  in.outputFolder = dir / "no" / "such";
  o = RunBatchExtraction(in);
  ASSERT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kNoOutputFolder}));
  EXPECT_EQ(o.failures[0].error, ENOENT);
}

TEST(FailureText, NamesAreShownOnOneLineAndReadable) {
  // A name holding a newline, a byte that is not UTF-8 and an escape character must be shown
  // escaped on one line, in Chinese by default and in English when asked.
  BatchFailure f{BatchFailure::kUnreadable, fs::path(std::string("/d/a\nb\xFF\x1B.txt")), 0, {}};
  f.error = EACCES;
  EXPECT_EQ(ToUtf8(FailureText(f)), "无法读取（没有权限），没有输出：/d/a\\nb\\xFF\\x1B.txt");
  EXPECT_EQ(FailureText(f, MessageLanguage::kEnglish), "cannot read (permission denied), no output: /d/a\\nb\\xFF\\x1B.txt");
}

TEST(BatchRuns, NeverWriteOverAnInputNorIntoAnInputsFolder) {
  TempDir dir;
  const fs::path a = dir.Put("a.txt", "1"), b = dir.Put("b.txt", "2");
  const fs::path other = dir.Folder("other");
  const fs::path c = dir.Put("other/c.txt", "3");

  // Output folder = the inputs' folder.
  BatchReplacementInput in;
  in.files = {a, b};
  in.expressions = "\\d";
  in.replacements = "X";
  // The outputs would land on the inputs themselves, so both are refused and neither input
  // changes.
  in.outputFolder = dir.path();
  BatchOutcome o = RunBatchReplacement(in);
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kInOutputFolder, BatchFailure::kInOutputFolder}));
  EXPECT_EQ(Bytes(a), "1");
  EXPECT_EQ(Bytes(b), "2");

  // Output folder above another input's folder: that input lies in it too.
  in.files = {c, b};
  in.outputFolder = dir.path();
  o = RunBatchReplacement(in);
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kInOutputFolder, BatchFailure::kInOutputFolder}));
  EXPECT_FALSE(fs::exists(dir / "c.txt"));

  // Links in the output folder that lead to an input, or out of the folder.
  const fs::path out = dir.Folder("out");
  fs::create_symlink(a, out / "a.txt");
  fs::create_symlink(other / "elsewhere.txt", out / "b.txt");
  BatchExtractionInput ex;
  ex.files = {a, b};
  ex.expressions = "\\d";
  ex.outputFolder = out;
  o = RunBatchExtraction(ex);
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kOwnInput, BatchFailure::kOutsideOutput}));
  EXPECT_EQ(Bytes(a), "1");
  EXPECT_FALSE(fs::exists(other / "elsewhere.txt"));

  // The default output folder turned into a link to the inputs' folder.
  fs::create_directory_symlink(dir.path(), dir.path() / kExtracted);
  ex.outputFolder.clear();
  ex.files = {b};
  o = RunBatchExtraction(ex);
  EXPECT_EQ(Kinds(o), (std::vector<BatchFailure::Kind>{BatchFailure::kInOutputFolder}));
  EXPECT_EQ(Bytes(b), "2");
}

// Extraction honours a stop after an expression's last row and after a file; replacement
// only after a file has been written.
TEST(BatchRuns, StopIsHonouredWhereTheRunAllowsIt) {
  TempDir dir;
  std::vector<fs::path> files;
  // Three files, each giving rows 1 and 2 from \d and rows a and b from [a-z].
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) files.push_back(dir.Put(name, "a1 b2"));
  bool stop = false;
  std::vector<int> progress;
  int pumps = 0;
  BatchHooks hooks;
  hooks.stop = &stop;
  hooks.progress = [&](int index, int count, const fs::path& file) {
    EXPECT_EQ(count, 3);
    EXPECT_EQ(file, files[index - 1]);
    progress.push_back(index);
  };
  // Clicked as the second file starts.
  hooks.pump = [&] {
    ++pumps;
    // Stop is set once the second file has started and the first file's output exists. The second
    // file still gets every row of its first expression, but none of its second.
    if (progress.size() == 2 && fs::exists(dir.path() / kExtracted / "1.txt")) stop = true;
  };
  BatchOutcome o = Extract(files, "\\d<#zk#>[a-z]", "#0", Auto, hooks);
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.files, 2);
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));
  EXPECT_EQ(Bytes(dir.path() / kExtracted / "1.txt"), "1\r\n2\r\na\r\nb\r\n");
  EXPECT_EQ(Bytes(dir.path() / kExtracted / "2.txt"), "1\r\n2\r\n");  // all rows of the started expression
  EXPECT_FALSE(fs::exists(dir.path() / kExtracted / "3.txt"));
  // File 1 alone pumps at its start and at each of its four rows, which is five calls, so more
  // than four are expected.
  EXPECT_GT(pumps, 4);

  stop = false;
  progress.clear();
  // Clicked after the first replacement of the first file.
  hooks.pump = [&] {
    // Stop is set while the first file's output does not yet exist. The file still runs both
    // expressions, \d to # and then [a-z] to _, turning a1 b2 into _# _#, and is written.
    if (progress.size() == 1 && !fs::exists(dir.path() / kReplaced / "1.txt")) stop = true;
  };
  o = Replace(files, "\\d<#zk#>[a-z]", "#<#zk#>_", Auto, true, hooks);
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(progress, (std::vector<int>{1}));
  EXPECT_EQ(Bytes(dir.path() / kReplaced / "1.txt"), "_# _#");  // every expression, and written
  EXPECT_FALSE(fs::exists(dir.path() / kReplaced / "2.txt"));

  // A stop set before the run still lets the first file finish.
  stop = true;
  hooks.pump = {};
  progress.clear();
  o = Extract(files, "\\d", "#0", Auto, hooks);
  EXPECT_EQ(progress, (std::vector<int>{1}));
}

// The stop that ends searches under way, set from another thread once each runaway file's
// output has begun: the run ends at once, and those files leave nothing, no temporary either.
TEST(BatchRuns, AStopNowEndsTheSearchesUnderWayAndTheirFilesLeaveNothing) {
  struct Case {
    bool extraction;
    int jobs;
  } cases[] = {{true, 1}, {false, 1}, {true, 2}, {false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extraction ? "extraction" : "replacement") + ", jobs " + std::to_string(c.jobs));
    TempDir dir;
    std::vector<fs::path> files;
    // There is one runaway file per job, so every job is busy in a search when the stop comes,
    // plus one file that no job reaches.
    for (int i = 0; i < c.jobs; ++i) files.push_back(dir.Put("run" + std::to_string(i) + ".txt", test::RunawayText()));
    files.push_back(dir.Put("later.txt", "ab!"));  // never started
    std::atomic<bool> stop{false};
    BatchHooks hooks;
    hooks.stopNow = &stop;
    auto run = std::async(std::launch::async, [&] {
      return c.extraction ? Extract(files, test::kRunaway, "#0", Auto, hooks, c.jobs)
                          : Replace(files, test::kRunaway, "x", Auto, true, hooks, c.jobs);
    });
    const fs::path out = dir.path() / (c.extraction ? kExtracted : kReplaced);
    // Waits up to 60 seconds until each runaway file has begun its output, which shows as one name
    // per job.
    const bool begun = test::WaitUntil([&] { return test::Names(out).size() == files.size() - 1; },
                                       std::chrono::seconds(60));
    // Stop is set before the assertion so that a failed wait still ends the run; otherwise the
    // std::async future's destructor would block on it.
    stop = true;
    ASSERT_TRUE(begun) << "the outputs were never begun";
    // Five seconds is the bound for a stop that must end searches already under way.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the stop did not end the run";
    const BatchOutcome o = run.get();
    EXPECT_TRUE(o.stopped);
    // Abandoned files are not failures, count no matches, and leave no name in the output folder,
    // temporaries included.
    EXPECT_EQ(Kinds(o), std::vector<BatchFailure::Kind>{});
    EXPECT_EQ(o.matches, 0);
    EXPECT_EQ(test::Names(out), std::vector<std::string>{});
  }
}

// Seen between two expressions too, that stop abandons the file under way, where the plain
// stop request writes what the file has; the files before it stand.
TEST(BatchRuns, AStopNowBetweenExpressionsLeavesNothingOfTheFile) {
  // The pump's calls in the second file up to the end of its first expression: extraction
  // pumps at the file's start and at each row, replacement at the start and after each stage.
  for (const auto& [extraction, firstDone] : {std::pair{true, 3}, std::pair{false, 2}}) {
    TempDir dir;
    std::vector<fs::path> files;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) files.push_back(dir.Put(name, "a1 b2"));
    const fs::path out = dir.path() / (extraction ? kExtracted : kReplaced);
    std::atomic<bool> stop{false};
    int started = 0, pumps = 0;
    BatchHooks hooks;
    hooks.stopNow = &stop;
    hooks.progress = [&](int, int, const fs::path&) {
      ++started;
      pumps = 0;
    };
    // firstDone is copied into the lambda by an init-capture. Counting restarts at each file's
    // start through the progress hook.
    hooks.pump = [&, firstDone = firstDone] {
      if (started == 2 && ++pumps == firstDone) stop = true;
    };
    const BatchOutcome o = extraction ? Extract(files, "\\d<#zk#>[a-z]", "#0", Auto, hooks)
                                      : Replace(files, "\\d<#zk#>[a-z]", "#<#zk#>_", Auto, true, hooks);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(started, 2);
    // The first file stands complete. The second, stopped right after its first expression, leaves
    // nothing, unlike with the plain stop.
    EXPECT_EQ(Bytes(out / "1.txt"), extraction ? "1\r\n2\r\na\r\nb\r\n" : "_# _#");
    EXPECT_EQ(test::Names(out), std::vector<std::string>{"1.txt"});
  }
}

TEST(BatchRuns, SeveralJobsWriteWhatOneWrites) {
  TempDir dir;
  std::vector<fs::path> files;
  std::string content;
  for (int i = 0; i < 12; ++i) {
    // Each file holds all the earlier pieces plus its own, so sizes and match counts grow. Odd
    // files also add a multi-byte sequence.
    content += "n" + std::to_string(i * 7919) + (i % 2 ? "\xE4\xB8\xAD " : " ");
    files.push_back(dir.Put("f" + std::to_string(i) + ".txt", content));
  }
  // A missing input is added so that both runs must name the same failure.
  files.push_back(dir / "missing.txt");
  const BatchOutcome one = Extract(files, "n(\\d+)", "## #1", Auto, {}, 1);
  std::vector<std::string> outputs;
  // Builds f<i>.txt. For i = 3, "3" plus ".txt" gives 3.txt, and inserting f at the front gives
  // f3.txt.
  for (int i = 0; i < 12; ++i) outputs.push_back(Bytes(dir.path() / kExtracted / fs::path(std::to_string(i)).concat(".txt").string().insert(0, "f")));
  // The single-job outputs are removed so the three-job run writes them anew.
  fs::remove_all(dir.path() / kExtracted);
  bool stop = false;
  BatchHooks hooks;
  hooks.stop = &stop;
  int progress = 0;
  // 13 progress calls means every input, the missing one included, was reported exactly once.
  hooks.progress = [&](int, int, const fs::path&) { ++progress; };
  const BatchOutcome three = Extract(files, "n(\\d+)", "## #1", Auto, hooks, 3);
  EXPECT_EQ(three.files, one.files);
  EXPECT_EQ(three.matches, one.matches);
  EXPECT_EQ(three.bytes, one.bytes);
  EXPECT_EQ(progress, 13);
  EXPECT_EQ(Kinds(three), Kinds(one));
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Bytes(dir.path() / kExtracted / ("f" + std::to_string(i) + ".txt")), outputs[i]) << i;

  const BatchOutcome replaced = Replace(files, "n", "N", Auto, true, {}, 2);
  // The expected count of 13 includes the missing input. f11's content begins with n0, so its
  // output begins with N0.
  EXPECT_EQ(replaced.files, 13);
  EXPECT_EQ(Bytes(dir.path() / kReplaced / "f11.txt").substr(0, 2), "N0");
}

TEST(CompletionText, TheQuestionThenWhatWentWrong) {
  BatchOutcome o;
  // CompletionText's first argument picks the extraction or the replacement message. Each message
  // names the output folder and asks whether to open it.
  o.outputFolder = fs::path("/data") / kExtracted;
  EXPECT_EQ(CompletionText(true, o), T("批量提取完毕！文件输出在这个文件夹 >> \r\n/data/批量提取结果\r\n\r\n是否立即打开？"));
  o.outputFolder = fs::path("/data") / kReplaced;
  EXPECT_EQ(CompletionText(false, o), T("批量替换完毕！文件输出在这个文件夹 >> \r\n/data/批量替换结果\r\n\r\n是否立即打开？"));

  // One failure of each kind checks each message's wording and their order after the question.
  o.failures = {
      {BatchFailure::kBadExpression, {}, 2, "missing )", 0, "(a", 3},
      {BatchFailure::kUnreadable, "/data/a.txt", 0, {}, ENOENT},
      {BatchFailure::kUnwritable, "/data/out/b.txt", 0, {}, ENOSPC},
      {BatchFailure::kCharacterDoesNotFit, "/data/c.txt", 0, {}, 0, {}, 3, 0, U'\U00020BB7', Big5},
      {BatchFailure::kOwnInput, "/data/out/d.txt", 0, {}},
      {BatchFailure::kOutsideOutput, "/data/out/e.txt", 0, {}},
      {BatchFailure::kIncomplete, "/data/f.txt", 1, T("达到匹配次数上限")},
  };
  const std::string text = CompletionText(false, o);
  EXPECT_EQ(text.rfind(T("批量替换完毕！"), 0), 0u);
  const std::string expected = T(
      "是否立即打开？\r\n\r\n出了以下问题：\r\n"
      "表达式2「(a」第2字后：missing )\r\n"
      "无法读取（不存在），没有输出：/data/a.txt\r\n"
      "无法写入（磁盘已满）：/data/out/b.txt\r\n"
      "第 3 行的「𠮷」无法用 Big5 保存，没有写出：/data/c.txt\r\n"
      "会覆盖本次的输入文件，没有写出：/data/out/d.txt\r\n"
      "不在输出文件夹里，没有写出：/data/out/e.txt\r\n"
      "表达式 1 没有搜索完（达到匹配次数上限），没有输出：/data/f.txt");
  EXPECT_NE(text.find(expected), std::string::npos) << ToUtf8(text);

  // With 25 failures, 20 are listed and one more line stands for the other 5 (25 - 20).
  o.failures.assign(25, {BatchFailure::kUnreadable, "/x", 0, {}});
  const std::string many = CompletionText(true, o);
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 3 + 2 + 20 + 1);
  EXPECT_NE(many.find(T("……另有 5 项")), std::string::npos);
}

}  // namespace
}  // namespace zk
