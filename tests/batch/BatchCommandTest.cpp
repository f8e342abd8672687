// zkpattern-batch run as a program over fixture folders: outputs, exit codes, bad usage.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "batch/TextEncoding.h"
#include "tests/batch/BatchTestSupport.h"

// The test process's own environment, copied with its locale variables removed into each spawned
// command's environment.
extern char** environ;

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::T;
using test::TempDir;

using test::kExtracted;
using test::kReplaced;

// Outcome of one run: the exit status and both output streams, read back as bytes.
struct Result {
  int status = -1;  // the exit status; -1 when it did not exit (a signal ended it)
  std::string out, err;
};

// The command started, its standard output and error going to files.
struct Started {
  // Stays 0 when the spawn failed; Finish then only reads the files.
  pid_t pid = 0;
  // Private folder for this run's standard input, output and error. It is owned by the Started
  // value, so the files stay reachable until Finish reads them.
  std::unique_ptr<TempDir> io = std::make_unique<TempDir>();
  fs::path out() const { return *io / "out"; }
  fs::path err() const { return *io / "err"; }
};

// Runs in an English locale unless env says otherwise; standard input holds stdinBytes.
Started StartCommand(const std::vector<std::string>& args, const fs::path& in = fs::temp_directory_path(),
                     const std::vector<std::string>& env = {}, const std::string& stdinBytes = {},
                     const std::vector<std::string>& prefix = {}) {
  Started started;
  const TempDir& io = *started.io;
  const fs::path out = started.out(), err = started.err(), input = test::Put(io / "in", stdinBytes);
  // Gives every user read and search rights on this folder.
  fs::permissions(io.path(), fs::perms(0755));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command starts in `in`, so relative paths among args, including a relative output folder,
  // resolve from there.
  posix_spawn_file_actions_addchdir_np(&actions, in.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  // Output and error are truncated on open, so each run reads back only its own bytes.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A prefix such as runuser comes first and starts the command in its turn.
  std::vector<std::string> all = prefix;
  all.push_back(ZK_BATCH_COMMAND);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The exec interface needs non-const char*. The strings in all and vars stay alive until
  // posix_spawnp returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars;
  // Every LANG and LC_ variable is dropped, so with an empty env the command sees no locale
  // setting and uses English; env adds back only what a case sets.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 3) != "LC_" && std::string_view(*e).substr(0, 5) != "LANG=") vars.push_back(*e);
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  // posix_spawnp looks the first word up on PATH, which a runuser prefix needs. On failure pid is
  // set back to 0.
  if (posix_spawnp(&started.pid, all.front().c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    started.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// Waits for the command's end: at most `most`, after which it is killed (status -1).
Result Finish(const Started& started, std::chrono::milliseconds most = std::chrono::hours(1)) {
  Result r;
  if (started.pid > 0) {
    int status = 0;
    // Polls waitpid without blocking until the child is reaped or `most` has passed. After that,
    // SIGKILL and a blocking waitpid reap it, so no child outlives the test.
    if (!test::WaitUntil([&] { return waitpid(started.pid, &status, WNOHANG) == started.pid; }, most)) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &status, 0);
    }
    // An end by signal, including this SIGKILL, gives -1. A command that catches SIGINT and exits
    // with 130 shows 130.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Both files are read even when the spawn failed or the command was killed, so partial output
  // can still be checked.
  r.out = Bytes(started.out());
  r.err = Bytes(started.err());
  return r;
}

Result RunCommand(const std::vector<std::string>& args, const fs::path& in = fs::temp_directory_path(),
                  const std::vector<std::string>& env = {}, const std::string& stdinBytes = {},
                  const std::vector<std::string>& prefix = {}) {
  // Start and wait in one call, under Finish's one-hour limit.
  return Finish(StartCommand(args, in, env, stdinBytes, prefix));
}

class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three inputs: a.txt in UTF-8 with a byte order mark, b.TXT in the encoding T gives (GB18030,
    // as later tests use it) and c.htm. An empty subfolder is added as well.
    dir_.Put("a.txt", "\xEF\xBB\xBF" "on 2024-01-05 and 2023-12-31, mail li@example.com");
    dir_.Put("b.TXT", T("中文 2022-02-03 Li@Example.com"));
    dir_.Put("c.htm", "<p>1999-09-09</p>");
    dir_.Folder("sub");
  }
  // Path of an output file in an output folder under the fixture directory.
  fs::path Out(const fs::path& folder, const char* name) { return dir_.path() / folder / name; }
  TempDir dir_;
};

TEST_F(BatchCommand, ExtractsAFolderThroughTheFilter) {
  const Result r = RunCommand({"extract", "-e", "\\d{4}<#zk#>[a-z]+@[a-z.]+", "-t", "## #0", "--filter", "*.txt", "-i",
                        dir_.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(Out(kExtracted, "a.txt")), "1 2024\r\n2 2023\r\n1 li@example.com\r\n");
  EXPECT_EQ(Bytes(Out(kExtracted, "b.TXT")), "1 2022\r\n1 Li@Example.com\r\n");
  EXPECT_FALSE(fs::exists(Out(kExtracted, "c.htm")));
  EXPECT_NE(r.out.find("extract: 2 files, 5 matches"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find((dir_.path() / kExtracted).string()), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");  // no terminal: no progress
}

TEST_F(BatchCommand, ReplacesWithTheOptionsGiven) {
  struct Case {
    std::vector<std::string> options;
    std::string a, b;
  } cases[] = {
      {{"-e", "(\\d{4})-(\\d{2})-(\\d{2})", "-r", "$3/$2/$1"},
       "\xEF\xBB\xBF" "on 05/01/2024 and 31/12/2023, mail li@example.com", T("中文 03/02/2022 Li@Example.com")},
      {{"-e", "\\d+", "-r", "#", "--first"}, "\xEF\xBB\xBF" "on #-01-05 and 2023-12-31, mail li@example.com",
       T("中文 #-02-03 Li@Example.com")},
      {{"-e", "li", "-r", "X"}, "\xEF\xBB\xBF" "on 2024-01-05 and 2023-12-31, mail X@example.com",
       T("中文 2022-02-03 Li@Example.com")},
      {{"-e", "li", "-r", "X", "-i"}, "\xEF\xBB\xBF" "on 2024-01-05 and 2023-12-31, mail X@example.com",
       T("中文 2022-02-03 X@Example.com")},
      {{"-e", T("中文"), "-r", "zh", "--encoding", "gbk"}, "\xEF\xBB\xBF" "on 2024-01-05 and 2023-12-31, mail li@example.com",
       "zh 2022-02-03 Li@Example.com"},
      {{"-e", "^\\w+", "-r", "X", "-m", "-j", "2"}, "\xEF\xBB\xBF" "X 2024-01-05 and 2023-12-31, mail li@example.com",
       T("X 2022-02-03 Li@Example.com")},
  };
  // Each case writes over the last one's outputs in the same folder, and a.txt keeps its byte
  // order mark every time. The cases are: group references reorder the date, --first changes only
  // each file's first match, -i lets "li" reach "Li", --encoding gbk reads b.TXT as GBK, and -m
  // with -j 2 lets ^ take each file's first word.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"replace", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back((dir_ / "a.txt").string());
    args.push_back((dir_ / "b.TXT").string());
    const Result r = RunCommand(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // options[1] is the expression, which names the failing case.
    EXPECT_EQ(Bytes(Out(kReplaced, "a.txt")), c.a) << c.options[1];
    EXPECT_EQ(Bytes(Out(kReplaced, "b.TXT")), c.b) << c.options[1];
  }
}

TEST_F(BatchCommand, TextArgumentsArriveInUtf8) {
  // The expression is "中" in UTF-8 on the command line and matches the GB18030 file.
  const Result r =
      RunCommand({"extract", "-e", "\xE4\xB8\xAD.", "--output-encoding", "gb18030", "-o", "found", "b.TXT"}, dir_.path());
  // Run in dir_, so "b.TXT" and the output folder "found" are relative to it. "." takes the
  // character after the first one, and the output is written in GB18030.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(dir_ / "found" / "b.TXT"), T("中文\r\n"));
}

TEST_F(BatchCommand, FailuresGiveExitOneAndAreNamed) {
  // One readable input and one missing input. The run goes on, writes a.txt's output, names the
  // missing file on standard error and counts one failure in the summary.
  const Result r = RunCommand({"extract", "-e", "\\d", (dir_ / "a.txt").string(), (dir_ / "missing.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 failure"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(Out(kExtracted, "a.txt")));


  // The output folder is the inputs' folder: nothing is written over them.
  const std::string before = Bytes(dir_ / "a.txt");
  // -o names the inputs' own folder, so the command refuses with exit 1 and does not write over
  // a.txt.
  const Result own = RunCommand({"replace", "-e", "o", "-r", "0", "-o", dir_.path().string(), (dir_ / "a.txt").string()});
  EXPECT_EQ(own.status, 1);
  EXPECT_EQ(Bytes(dir_ / "a.txt"), before);
}

TEST_F(BatchCommand, BadUsageGivesExitTwoAndWritesNothing) {
  const std::string a = (dir_ / "a.txt").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "extract or replace"},
      {{"find", "-e", "x", a}, "unknown command"},
      {{"extract", a}, "no expressions"},
      {{"extract", "-e", "x"}, "no PATH"},
      {{"extract", "-e", "x", "--bogus", a}, "unknown option --bogus"},
      {{"extract", "-e", "x", "-j", "0", a}, "--jobs"},
      {{"extract", "-e", "x", "-j", "two", a}, "--jobs"},
      {{"extract", "-e", "x", "--encoding", "latin1", a}, "unknown encoding"},
      {{"extract", "-e", "x", "-r", "y", a}, "belong to replace"},
      {{"replace", "-e", "x", "-t", "#0", a}, "belong to extract"},
      {{"replace", "-e", "x", "--output-encoding", "utf-8", a}, "--output-encoding belong to extract"},
      {{"extract", "-e", "x", "--output-encoding", "gbk", a}, "unknown output encoding"},
      {{"replace", "-e", "x", "--count", a}, "belong to extract"},
      {{"extract", "-e", "x", "-f", a, a}, "give the expressions once"},
      {{"extract", "-f", "/no/such/file", a}, "cannot read the expression file /no/such/file"},
      {{"extract", "-e", "x", "-", "-"}, "standard input can be named once"},
      // A broken expression is bad usage: shown with where and what, before any file is read.
      {{"extract", "-e", "ok<#zk#>a(b", a, (dir_ / "missing.txt").string()},
       "expression 2 \"a(b\" is wrong at character 4: missing closing parenthesis"},
      {{"extract", "-e", "x", "--filter", "*", "--ctrl-filter", "*", a}, "either --filter or --ctrl-filter"},
      {{"extract", "-e"}, "needs a value"},
      {{"extract", "-e", "x", "--timeout", "-1", a}, "--timeout needs a number of seconds"},
      {{"extract", "-e", "x", "--timeout", "1e3", a}, "--timeout needs a number of seconds"},
      {{"extract", "-e", "x", "--timeout", "1.2.3", a}, "--timeout needs a number of seconds"},
      {{"extract", "--quiet=yes", "-e", "x", a}, "takes no value"},
  };
  // Runs in the system temporary folder with absolute paths, so a stray output folder would appear
  // next to the inputs in dir_; the checks after the loop cover every case. Each message must also
  // point to --help.
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / kExtracted));
  EXPECT_FALSE(fs::exists(dir_.path() / kReplaced));
}

TEST_F(BatchCommand, HelpAndVersion) {
  Result r = RunCommand({"--help"});
  EXPECT_EQ(r.status, 0);
  // rfind at position 0 checks that the usage line begins the output.
  EXPECT_EQ(r.out.rfind("Usage: zkpattern-batch extract|replace [options] PATH...", 0), 0u);
  // Each needle is a piece of the English help: option names, defaults, encodings, the exit-status
  // table, and wrapped lines whose indentation is part of the needle.
  for (const char* option : {"--expressions", "--replacements", "--template", "--encoding", "--filter",
                             "--ctrl-filter", "--first", "--fix-line-breaks", "--output", "--jobs", "--quiet",
                             "--file", "--recursive", "--stdout", "--count", "60 seconds", "2 bad usage or an expression",
                             "gb18030|utf-8|unicode|unicode-be|big5|big5-hkscs", "--output-encoding",
                             "--timeout SECONDS", "in\n                           wall time", "so it is not wall",
                             "Ctrl-C (or SIGTERM) stops at once", "130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // Under a Chinese LANG the help is translated; one phrase must not be there.
  r = RunCommand({"--help"}, fs::temp_directory_path(), {"LANG=zh_CN.UTF-8"});
  for (const char* words : {"--timeout 秒数", "不是实际经过的时间", "Ctrl-C（或 SIGTERM）立即停止", "143 被 SIGTERM 停止"})
    EXPECT_NE(r.out.find(words), std::string::npos) << words;
  EXPECT_EQ(r.out.find("做完正在处理的文件"), std::string::npos);
  r = RunCommand({"--version"});
  EXPECT_EQ(r.status, 0);
  // The exact text, trailing newline included.
  EXPECT_EQ(r.out, "zkpattern-batch 1.6.1\n");
}

TEST_F(BatchCommand, CtrlFilterAndLineBreakCorrection) {
  // The lines end in a lone CR, a lone LF and nothing. The line-break correction option turns both
  // breaks into CRLF, so \d\r\n matches "1\r\n" and "2\r\n" but not the final 3. Each match plus
  // the CRLF between results gives "1\r\n\r\n2\r\n\r\n". --ctrl-filter "lines" picks this file
  // alone, so a.txt gets no output.
  dir_.Put("lines.txt", "x1\ry2\nz3");
  const Result r =
      RunCommand({"extract", "-e", "\\d\\r\\n", "--fix-line-breaks", "--ctrl-filter", "lines", dir_.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(Out(kExtracted, "lines.txt")), "1\r\n\r\n2\r\n\r\n");
  EXPECT_FALSE(fs::exists(Out(kExtracted, "a.txt")));
}

TEST_F(BatchCommand, InputsOfOneNameNeverCollideAndEachFileIsProcessedOnce) {
  dir_.Put("d1/a.txt", "1");
  dir_.Put("d2/a.txt", "2");
  // Two inputs both named a.txt keep their folders under out, so neither output replaces the
  // other.
  Result r = RunCommand({"replace", "-e", "\\d", "-r", "N$0", "-o", "out", "d1", "d2"}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(dir_ / "out" / "d1" / "a.txt"), "N1");
  EXPECT_EQ(Bytes(dir_ / "out" / "d2" / "a.txt"), "N2");

  // "." (not recursive) yields a.txt and b.TXT, and a.txt and ./a.txt name a.txt again; each file
  // is counted once. Sixteen digits in a.txt plus eight in b.TXT make 24 matches in 2 files, and
  // the d1, d2 and out folders are not entered.
  r = RunCommand({"extract", "-e", "\\d", "--filter", "*.txt|*.TXT", "-o", "once", ".", "a.txt", "./a.txt"}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("extract: 2 files, 24 matches"), std::string::npos) << r.out;
}

TEST_F(BatchCommand, FailuresNameTheirReasonInTheRunsLanguage) {
  // A FIFO exists but is not a regular file.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  // A name with a newline and an invalid UTF-8 byte, which the message prints escaped as \n and
  // \xFF; no file of that name exists.
  const std::string name = std::string("bad\n\xFF") + "name.txt";
  struct Case {
    std::vector<std::string> args, env;
    std::vector<std::string> says;
  } cases[] = {
      {{"extract", "-e", "x", "fifo", name}, {},
       {"cannot read (not a regular file), no output: fifo\n",
        "cannot read (no such file or folder), no output: bad\\n\\xFFname.txt\n", "2 files, 0 matches"}},
      {{"extract", "-e", "x", "fifo"}, {"LANG=zh_CN.UTF-8"},
       {ToUtf8(T("无法读取（不是普通文件），没有输出：fifo")), ToUtf8(T("提取：1 个文件，0 处匹配"))}},
      {{"extract", "-e", "x", "fifo"}, {"LANG=zh_CN.UTF-8", "LC_ALL=C"}, {"cannot read (not a regular file)"}},
      {{"extract", "-e", "x", "fifo"}, {"LC_MESSAGES=zh_TW.UTF-8", "LANG=C"}, {ToUtf8(T("无法读取"))}},
      {{"extract", "-e", "\\d", "a.txt", "b.TXT"}, {"ZK_TEST_WRITE_ERRNO=28"},
       {"cannot write (no space left on the disk): ", "2 failures"}},
      // A folder that cannot be made is one failure, not one for each file.
      {{"extract", "-e", "\\d", "-o", "a/b/c", "a.txt", "b.TXT"}, {},
       {"cannot make the output folder (no such file or folder): ", " 1 failure"}},
  };
  // Each case runs in dir_. LANG alone picks Chinese, LC_ALL=C overrides LANG back to English, and
  // LC_MESSAGES for Taiwan over LANG=C still gives the same Chinese text. ZK_TEST_WRITE_ERRNO
  // makes the writes fail, one failure for each file.
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args, dir_.path(), c.env);
    EXPECT_EQ(r.status, 1) << c.args.back();
    // A message may land on either stream, so both streams are searched together.
    for (const std::string& s : c.says) EXPECT_NE((r.err + r.out).find(s), std::string::npos) << r.err << r.out;
  }
  // The refused FIFO gets no output, and the nested folder that failed is not left partly made.
  EXPECT_FALSE(fs::exists(dir_.path() / kExtracted / "fifo"));
  EXPECT_FALSE(fs::exists(dir_.path() / "a"));
}

TEST_F(BatchCommand, UnreadableFoldersFail) {
  // Skipped unless running as root, which both owns the locked folder and switches to nobody
  // through runuser.
  if (geteuid() != 0 || !fs::exists("/usr/sbin/runuser")) GTEST_SKIP() << "needs root to run as nobody";
  // nobody must be able to reach dir_ and the command's folder. locked stays 0700 and root-owned,
  // so nobody cannot read it.
  fs::permissions(dir_.path(), fs::perms(0777));
  fs::permissions(fs::path(ZK_BATCH_COMMAND).parent_path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path locked = dir_.Folder("locked");
  fs::permissions(locked, fs::perms(0700));
  const Result r = RunCommand({"extract", "-e", "x", "-o", (dir_ / "out").string(), locked.string()}, dir_.path(), {},
                              {}, {"runuser", "-u", "nobody", "--"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot read (permission denied), no output: " + locked.string()), std::string::npos) << r.err;
}

TEST_F(BatchCommand, QuietPrintsFailuresOnly) {
  // With -q, a clean run prints nothing on either stream. With a missing input, only the failure
  // line reaches standard error, prefixed with the command name, and no summary is printed.
  Result r = RunCommand({"extract", "-q", "-e", "\\d", "a.txt"}, dir_.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  r = RunCommand({"extract", "-q", "-e", "\\d", "a.txt", "missing.txt"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zkpattern-batch: cannot read (no such file or folder), no output: missing.txt\n");
}

using test::Repeat;

TEST_F(BatchCommand, StandardStreamsCountsAndExpressionFiles) {
  // This gives two expressions, "\d+" and the character; the final line break does not become part
  // of the second one.
  dir_.Put("exprs.txt", T("\\d+<#zk#>中\n"));  // GB18030, one final line break
  struct Case {
    std::vector<std::string> args;
    std::string in, out;
  } cases[] = {
      {{"extract", "-e", "\\d+", "-"}, "x 12 y 3", "12\n3\n"},
      {{"replace", "-e", "\\d", "-r", "#", "-"}, "x1\r\ny2", "x#\r\ny#"},
      {{"extract", "-e", "\\d{4}", "--stdout", "a.txt", "c.htm"}, "",
       "a.txt:2024\na.txt:2023\nc.htm:1999\n"},
      {{"extract", "-e", "\\d{4}", "--stdout", "c.htm"}, "", "1999\n"},
      {{"extract", "-f", "exprs.txt", "--stdout", "b.TXT"}, "", "2022\n02\n03\n" + ToUtf8(T("中")) + "\n"},
      {{"extract", "-e", "\\d{4}", "--count", "a.txt", "b.TXT", "-"}, "9999", "a.txt:2\nb.TXT:1\n(standard input):1\n"},
      // Outputs beyond what is held in memory go through a temporary file on their way.
      {{"extract", "-e", "\\d", "-"}, Repeat("7 ", 3'000'000), Repeat("7\n", 3'000'000)},
      {{"replace", "-e", "7", "-r", "$0$0", "-"}, Repeat("7 ", 3'000'000), Repeat("77 ", 3'000'000)},
  };
  // Each case runs in dir_ with its own standard input. --stdout prefixes results with their file
  // only when there are several files. --count gives one total per file, with standard input under
  // its own label. The expression file applied to b.TXT gives the three digit groups of its date,
  // then the character. The last two cases feed 6,000,000 bytes.
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args, dir_.path(), {}, c.in);
    EXPECT_EQ(r.status, 0) << r.err;
    // EXPECT_TRUE rather than EXPECT_EQ keeps megabyte strings out of the failure message; only
    // the sizes are shown.
    EXPECT_TRUE(r.out == c.out) << c.args.back() << ": " << r.out.size() << " bytes, not " << c.out.size();
  }
  // A search that stops short writes nothing of its file, also where it went out as it came.
  const Result r = RunCommand({"extract", "-e", "(a|aa)+$", "-"}, dir_.path(), {}, Repeat("a", 200) + "b");
  // On 200 a's and a b, "(a|aa)+$" tries ever more ways to split the a's before failing at the b,
  // so the search stops short: exit 1, nothing on standard output and no output folder.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir_.path() / kExtracted));
  EXPECT_FALSE(fs::exists(dir_.path() / kReplaced));
}

// SIGINT or SIGTERM while a runaway search is under way: the command ends at once with
// 128 + the signal, the file under way leaves nothing (no temporary, no spooled standard
// input, nothing on standard output), and what was done before it stands.
TEST_F(BatchCommand, SignalsEndTheSearchUnderWayAndLeaveNothingOfItsFile) {
  // run.txt holds the text that kRunaway searches without end; quick.txt is short.
  dir_.Put("run.txt", test::RunawayText());
  dir_.Put("quick.txt", "ab!");
  // TMPDIR sends temporaries and spooled standard input to tmp, which must be empty after each
  // case.
  const fs::path out = dir_ / "out", spool = dir_.Folder("tmp");
  const std::string expression = test::kRunaway;
  struct Case {
    std::vector<std::string> args;
    bool stdinRuns;  // standard input holds the runaway text
    std::function<bool()> begun;
    int signal, status;
    std::optional<std::string> results;  // on standard output (else the summary is there)
    std::vector<std::string> left;       // in the output folder
  } cases[] = {
      // Begun once the file's temporary output is there.
      {{"extract", "run.txt"}, false, [&] { return test::Names(out).size() == 1; }, SIGINT, 130, {}, {}},
      {{"replace", "-r", "x", "run.txt"}, false, [&] { return test::Names(out).size() == 1; }, SIGTERM, 143, {}, {}},
      // Begun once the file before it is done.
      {{"extract", "--stdout", "quick.txt", "run.txt"}, false, [&] { return !Bytes(dir_ / "stdout").empty(); },
       SIGTERM, 143, "quick.txt:ab!\n", {}},
      {{"replace", "-r", "x", "quick.txt", "-"}, true,
       [&] { return test::Names(out) == std::vector<std::string>{"quick.txt"}; }, SIGINT, 130, "", {"quick.txt"}},
  };
  // Each case starts with an empty out, puts -e and -o out right after the command word, and keeps
  // the case's other arguments after them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    fs::remove_all(out);
    std::vector<std::string> args = {c.args.front(), "-e", expression, "-o", "out"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const Started started = StartCommand(args, dir_.path(), {"TMPDIR=" + spool.string()},
                                         c.stdinRuns ? test::RunawayText() : std::string());
    ASSERT_GT(started.pid, 0);
    // The standard output as it comes, for the case that waits for it.
    fs::remove(dir_ / "stdout");
    // Standard output is copied on each poll so a case can wait for quick.txt's results. begun
    // marks the moment the runaway file is under way.
    const bool begun = test::WaitUntil(
        [&] {
          fs::copy_file(started.out(), dir_ / "stdout", fs::copy_options::overwrite_existing);
          return c.begun();
        },
        std::chrono::seconds(60));
    // The signal is sent and the child reaped before begun is asserted, so a failed assertion
    // never leaves the command running.
    kill(started.pid, c.signal);
    const Result r = Finish(started, std::chrono::seconds(5));
    ASSERT_TRUE(begun) << r.err;
    EXPECT_EQ(r.status, c.status) << "-1: still running 5 s after the signal\n" << r.err;
    if (c.results) {
      EXPECT_TRUE(r.out == *c.results) << r.out.size() << " bytes on standard output";
    }
    // The summary must report that the run was stopped.
    EXPECT_NE((r.out + r.err).find(", stopped"), std::string::npos) << r.err;
    // Only files finished before the signal remain in out, and the spool holds nothing.
    EXPECT_EQ(test::Names(out), c.left);
    EXPECT_EQ(test::Names(spool), std::vector<std::string>{});
  }
}

// --timeout ends a file that takes longer as a search that hit a limit: named at the end, no
// output, exit status 1; the files within their time are written.
TEST_F(BatchCommand, TimeoutEndsAFileAsIncomplete) {
  dir_.Put("run.txt", test::RunawayText());
  dir_.Put("quick.txt", "ab!");
  // Each command runs two jobs, so quick.txt finishes while run.txt runs into its half-second
  // limit.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"extract"}, {"replace", "-r", "x"}}) {
    fs::remove_all(dir_ / "out");
    std::vector<std::string> args = command;
    for (const char* a : {"-e", test::kRunaway, "--timeout", "0.5", "-j", "2", "-o", "out", "run.txt", "quick.txt"})
      args.push_back(a);
    const auto start = std::chrono::steady_clock::now();
    const Result r = Finish(StartCommand(args, dir_.path()), std::chrono::seconds(10));
    // Ending well within ten seconds shows that the timeout, not Finish's kill, ended run.txt.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("expression 1 did not finish its search (the search ran out of time, stopped at character "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("), no output: run.txt\n"), std::string::npos) << r.err;
    EXPECT_EQ(test::Names(dir_ / "out"), std::vector<std::string>{"quick.txt"});
  }
}

TEST_F(BatchCommand, RecursiveKeepsRelativePathsAndStaysOutOfOutputFolders) {
  dir_.Put("sub/deep/d.txt", "4");
  // old.txt in this folder must not appear among the outputs.
  dir_.Put(std::string(reinterpret_cast<const char*>(u8"批量替换结果")) + "/old.txt", "5");
  dir_.Put("elsewhere/e.txt", "6");
  // sub/link points to elsewhere. e.txt is expected once, under elsewhere, and not also under
  // sub/link.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "sub" / "link");
  const Result r = RunCommand({"extract", "-R", "-e", "\\d", "--filter", "*.txt", "-o", "out", "."}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> written;
  // Every regular file under out, taken relative to out and sorted. The filter drops c.htm, and
  // out itself is not searched again.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "out"))
    if (e.is_regular_file()) written.push_back(e.path().lexically_relative(dir_ / "out").string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"a.txt", "b.TXT", "elsewhere/e.txt", "sub/deep/d.txt"}));
}

// Files come back in their own encoding and mark; what an encoding cannot hold is not written.
TEST_F(BatchCommand, EncodingsSurviveAReplacement) {
  // Big5 bytes made from the GB18030 text, for a file the command has to detect as Big5 on its
  // own.
  const std::string big5 = ConvertCharset(T("臺灣的夏天很熱，我們在2024年七月去了海邊。"), "GB18030", "BIG5");
  dir_.Put("yoshinoya.txt", "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6 \xE4\xBD\xA0\xE5\xA5\xBD 2024");  // 𠮷野家 你好
  dir_.Put("big5.txt", big5);
  dir_.Put("script.sh", "#!/bin/sh\necho \xE4\xB8\xAD\n");
  // $& inserts the whole match after the prefix.
  const Result r = RunCommand({"replace", "-e", "\\d{4}", "-r", "\xE8\xA5\xBF\xE5\x85\x83$&",  // 西元$&
                               (dir_ / "yoshinoya.txt").string(), (dir_ / "big5.txt").string(),
                               (dir_ / "script.sh").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // UTF-8 without a mark comes back as UTF-8, with its four-byte character intact.
  EXPECT_EQ(Bytes(Out(kReplaced, "yoshinoya.txt")),
            "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6 \xE4\xBD\xA0\xE5\xA5\xBD \xE8\xA5\xBF\xE5\x85\x83" "2024");
  EXPECT_EQ(Bytes(Out(kReplaced, "big5.txt")),
            ConvertCharset(T("臺灣的夏天很熱，我們在西元2024年七月去了海邊。"), "GB18030", "BIG5"));
  // The script's first line and its UTF-8 bytes come back unchanged.
  EXPECT_EQ(Bytes(Out(kReplaced, "script.sh")), "#!/bin/sh\necho \xE4\xB8\xAD\n");

  // 𠮷 has no Big5 code: the output is not written, an older one is removed, the failure says where.
  dir_.Put("meta.htm", "<meta charset=big5>\r\n\xA4\xA4\r\nx \xA4\xE5");
  test::Put(Out(kReplaced, "meta.htm"), "older");
  const Result unfit = RunCommand({"replace", "-e", "x", "-r", "\xF0\xA0\xAE\xB7", (dir_ / "meta.htm").string()});
  EXPECT_EQ(unfit.status, 1);
  EXPECT_FALSE(fs::exists(Out(kReplaced, "meta.htm")));
  EXPECT_NE(unfit.err.find("\"𠮷\" in line 3 cannot be stored in Big5, not written: "), std::string::npos) << unfit.err;
}

TEST_F(BatchCommand, EncodingOptions) {
  const std::string big5 = ConvertCharset(T("中文 1"), "GB18030", "BIG5");
  dir_.Put("short.txt", big5);  // too short for the detector: GBK unless told
  struct Case {
    std::vector<std::string> options;
    std::string output;
  } cases[] = {
      {{"--encoding", "big5"}, ConvertCharset(T("中文 2"), "GB18030", "BIG5")},
      {{"--encoding", "big5-hkscs"}, ConvertCharset(T("中文 2"), "GB18030", "BIG5-HKSCS")},
      {{"--encoding", "gb18030"}, big5.substr(0, big5.size() - 1) + "2"},
  };
  // With --encoding, the file is read and written in that encoding. big5 and big5-hkscs turn "1"
  // into "2" in the converted text, while gb18030 reads the same bytes as GB18030 and changes only
  // the last byte, the "1".
  for (const Case& c : cases) {
    std::vector<std::string> args = {"replace", "-e", "1", "-r", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back((dir_ / "short.txt").string());
    const Result r = RunCommand(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(Out(kReplaced, "short.txt")), c.output) << c.options[1];
  }
  // Extraction from the GB18030 file in each output encoding: \S+ gives its three words, each
  // followed by CRLF.
  for (const char* charset : {"utf-8", "gb18030"}) {
    const Result r = RunCommand({"extract", "-e", "\\S+", "--output-encoding", charset, (dir_ / "b.TXT").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(Out(kExtracted, "b.TXT")),
              ConvertCharset(T("中文\r\n2022-02-03\r\nLi@Example.com\r\n"), "GB18030", charset)) << charset;
  }
}

}  // namespace
}  // namespace zk
