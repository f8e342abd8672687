// zkpattern-batch: the window's batch extraction and replacement from the command line.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/FolderListing.h"
#include "batch/TextEncoding.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"

namespace {
namespace fs = std::filesystem;
using zk::ToProgramText;

// The program name used as the prefix of every message and in the --version line.
constexpr char kName[] = "zkpattern-batch";
// The engine's budget for one expression over one file: it counts the time spent searching,
// not reading and decoding the file, so it is not wall time (that is --timeout).
constexpr auto kSearchBudget = std::chrono::seconds(60);
// Upper bound for --timeout, in seconds; Parse rejects anything larger with a usage error.
constexpr double kLongestTimeout = 1e6;  // seconds

// Printed by --help when the locale is not Chinese. Its statements about defaults and exit
// statuses have to match Parse and main.
constexpr char kUsage[] =
    "Usage: zkpattern-batch extract|replace [options] PATH...\n"
    "Runs ZKPattern's batch extraction or batch replacement over files and writes one output\n"
    "file per input into an output folder. A PATH that is a folder stands for the files\n"
    "directly inside it that pass the filter; \"-\" is standard input, whose result goes to\n"
    "standard output.\n"
    "\n"
    "  -e, --expressions TEXT   the expression box's text (<#zk#> separates expressions)\n"
    "  -f, --file FILE          the expression box's text from FILE (UTF-8, else GB18030)\n"
    "  -r, --replacements TEXT  the replacement box's text (replace)\n"
    "  -t, --template TEXT      the output template (extract; default \"#0\")\n"
    "      --encoding auto|gbk|gb18030|utf-8|unicode|unicode-be|big5|big5-hkscs\n"
    "                           how inputs are read (default auto); gbk and gb18030 both\n"
    "                           read and write GB18030, which holds every GBK file\n"
    "      --output-encoding utf-8|gb18030\n"
    "                           extraction outputs (default: the locale's character set)\n"
    "      --filter TEXT        folder filter (default \"*.*\"); --ctrl-filter TEXT uses the\n"
    "                           Ctrl dialect instead\n"
    "  -R, --recursive          folders with their subfolders (links to folders are not followed;\n"
    "                           output folders are not entered)\n"
    "  -i, -m, -s, -x           ignore case, multi-line, single line, extended (all off unless given)\n"
    "      --first              replace only the first match of each expression (default: every match)\n"
    "      --fix-line-breaks    the line-break correction\n"
    "  -o, --output DIR         output folder (default: the one the window would use, beside the\n"
    "                           first input); outputs keep their paths below the inputs' common folder\n"
    "      --stdout             extract to standard output instead of files (NAME: before each line\n"
    "                           when there are several files)\n"
    "  -c, --count              print the number of matches of each file, write no files (extract)\n"
    "  -j, --jobs N             files processed at once (default 1)\n"
    "      --timeout SECONDS    the longest one file may take from its start to its output, in\n"
    "                           wall time (a decimal number; default 0: no limit)\n"
    "  -q, --quiet              print failures only\n"
    "      --help, --version\n"
    "\n"
    "Texts are taken in UTF-8. Each expression's search of a file may take at most 60 seconds by\n"
    "default: that budget counts the time spent searching, not reading the file, so it is not wall\n"
    "time. A file where a search stopped at that budget, at --timeout or at the engine's match limit\n"
    "gets no output and is named at the end.\n"
    "Ctrl-C (or SIGTERM) stops at once: the files in progress are abandoned, their temporary files\n"
    "removed, and no partial output is left.\n"
    "Exit status: 0 all went well, 1 a file failed, 2 bad usage or an expression that does not\n"
    "compile (nothing is written then), 130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM.\n";

// The Chinese --help text, chosen by gChinese. It mirrors kUsage line for line, so a change to one
// belongs in the other.
constexpr char kUsageZh[] =
    "用法：zkpattern-batch extract|replace [选项] 路径...\n"
    "对文件做 ZKPattern 的批量提取（extract）或批量替换（replace），每个输入文件在输出文件夹里\n"
    "得到一个输出文件。路径是文件夹时，代表其中直接通过过滤的文件；“-”是标准输入，结果写到标准输出。\n"
    "\n"
    "  -e, --expressions 文本   表达式框的内容（<#zk#> 分隔各个表达式）\n"
    "  -f, --file 文件          从文件读表达式框的内容（UTF-8，否则按 GB18030）\n"
    "  -r, --replacements 文本  替换框的内容（replace）\n"
    "  -t, --template 文本      输出格式（extract；默认 \"#0\"）\n"
    "      --encoding auto|gbk|gb18030|utf-8|unicode|unicode-be|big5|big5-hkscs\n"
    "                           输入的读法（默认 auto）；gbk 与 gb18030 都按 GB18030 读写，\n"
    "                           它容得下所有 GBK 文件\n"
    "      --output-encoding utf-8|gb18030\n"
    "                           提取结果的编码（默认随系统的区域设置）\n"
    "      --filter 文本        文件夹的过滤（默认 \"*.*\"）；--ctrl-filter 文本 按 Ctrl 的规则过滤\n"
    "  -R, --recursive          连同子文件夹（不跟随指向文件夹的链接，不进入输出文件夹）\n"
    "  -i, -m, -s, -x           无大小写、多行、单行、扩展（不给出即关闭）\n"
    "      --first              每个表达式只替换第一处（默认替换全部）\n"
    "      --fix-line-breaks    矫正换行\n"
    "  -o, --output 文件夹      输出文件夹（默认与窗口相同，在第一个输入文件旁）；输出保留输入在\n"
    "                           共同文件夹下的相对路径\n"
    "      --stdout             提取结果写到标准输出而不写文件（多个文件时每行前加“名字:”）\n"
    "  -c, --count              列出每个文件的匹配数，不写文件（extract）\n"
    "  -j, --jobs N             同时处理的文件数（默认 1）\n"
    "      --timeout 秒数       每个文件从开始到输出最多用的时间，按实际经过的时间计（可带小数；\n"
    "                           默认 0：不限）\n"
    "  -q, --quiet              只列出出错的地方\n"
    "      --help, --version\n"
    "\n"
    "文本按 UTF-8 接收。默认每个表达式搜索一个文件最多 60 秒：只计搜索的时间，不计读文件的时间，\n"
    "所以不是实际经过的时间。搜索因此、因 --timeout 或因引擎的匹配次数上限而中止的文件没有输出，\n"
    "并在最后列出。\n"
    "Ctrl-C（或 SIGTERM）立即停止：正在处理的文件放弃，删除其临时文件，不留下不完整的输出。\n"
    "退出状态：0 全部成功，1 有文件失败，2 用法有误或表达式有错误（这时什么也不写），\n"
    "130 被 Ctrl-C（SIGINT）停止，143 被 SIGTERM 停止。\n";

// Set by SIGINT and SIGTERM; every search under way reads it.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and set in a signal handler");
volatile sig_atomic_t gSignal = 0;  // the first of them

// Does only signal-safe work: it records which signal came first and raises the stop flag. Every
// search, the stdin spool and the run loop poll that flag.
void OnStopSignal(int signal) {
  // Keeps the first signal, so a SIGTERM after a SIGINT still exits with 130 rather than 143.
  if (gSignal == 0) gSignal = signal;
  gStop.store(true, std::memory_order_relaxed);
}

// Relaxed ordering is enough here because the flag carries no data, only the request to stop.
bool Stopping() { return gStop.load(std::memory_order_relaxed); }

// Set once at the start of main, before Parse, so usage errors are already worded in the locale's
// language.
bool gChinese = false;

// One language a run: Chinese when the locale is, English otherwise.
bool LocaleIsChinese() {
  // The first of these variables that is set and non-empty decides, and later ones are ignored.
  // For example, LC_ALL=C with LANG=zh_CN.UTF-8 gives English, while LANG=zh_CN.UTF-8 alone gives
  // Chinese.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string_view(value).substr(0, 2) == "zh";
  }
  return false;
}

// English or Chinese, both UTF-8.
std::string Say(std::string_view en, std::string_view zh) { return std::string(gChinese ? zh : en); }

std::string TryHelp() {
  return Say(std::string("Try '") + kName + " --help'.", std::string("详见“") + kName + " --help”。");
}

// The language passed to FailureText, so that failures from the batch library match the rest of
// the messages.
zk::MessageLanguage Language() { return gChinese ? zk::MessageLanguage::kChinese : zk::MessageLanguage::kEnglish; }

// What Parse collects from the command line; main turns it into the batch library's input.
struct Options {
  bool extraction = true;
  std::optional<std::string> expressions, replacements, outputTemplate;
  // Auto lets the reader decide each file's encoding; EncodingNamed gives the other values.
  int encoding = zk::Auto;
  // Auto here means the locale's character set, which RunBatchExtraction substitutes.
  int outputEncoding = zk::Auto;
  std::optional<std::string> filter;
  bool ctrlFilter = false;
  bool recursive = false;
  zk::MatchOptions match;
  bool first = false;
  fs::path output;
  int jobs = 1;
  // Zero means no wall-time limit; any positive limit is at least 1 ms.
  std::chrono::milliseconds timeout{0};
  bool quiet = false;
  bool toStdout = false;
  bool count = false;
  std::vector<std::string> paths;
};

// Thrown by Parse and ExpressionsFromFile. main prints the message and the --help hint, then exits
// with 2 before any input is read.
struct UsageError {
  std::string message;  // UTF-8
};

// Both gbk and gb18030 map to the same value, as --help says; an unknown name gives nullopt, and
// Parse turns that into a usage error.
std::optional<int> EncodingNamed(std::string_view name) {
  if (name == "auto") return zk::Auto;
  if (name == "gbk" || name == "gb18030") return zk::Gbk;
  if (name == "utf-8") return zk::Utf8;
  if (name == "unicode") return zk::Utf16Le;
  if (name == "unicode-be") return zk::Utf16Be;
  if (name == "big5") return zk::Big5;
  if (name == "big5-hkscs") return zk::Big5Hkscs;
  return std::nullopt;
}

// Counts bytes as UTF-8 when converting them to program text and back gives the same bytes.
bool IsUtf8(std::string_view bytes) { return zk::ToUtf8(zk::ToProgramText(bytes)) == bytes; }

// The expression box's text kept in a file: one final line break is the file's, not the box's.
std::string ExpressionsFromFile(const std::string& name) {
  // Steps run in this order: read, drop one final line break, drop a leading UTF-8 byte order
  // mark, then decide between UTF-8 and GB18030.
  std::string bytes;
  if (!zk::ReadWholeFile(name, bytes)) {
    throw UsageError{Say("cannot read the expression file ", "无法读取表达式文件 ") +
                     zk::PathForDisplay(fs::path(name))};
  }
  // Only one line break is removed, and "\r\n" counts as one. So "a\n\n" becomes "a\n", and
  // "a\r\n" becomes "a".
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) {
    bytes.resize(bytes.size() - 2);
  } else if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
    bytes.pop_back();
  }
  // The byte order mark is removed after the line break, so a file holding only the mark and a
  // newline ends up empty.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return IsUtf8(bytes) ? ToProgramText(bytes) : bytes;  // else taken as GB18030, the program's own
}

// Throws UsageError; returns false when --help or --version was answered.
bool Parse(int argc, char** argv, Options& o) {
  // The four match switches start off whatever MatchOptions defaults to, so only -i, -m, -s and -x
  // turn them on.
  o.match.ignoreCase = o.match.multiLine = o.match.singleLine = o.match.extended = false;
  std::optional<std::string> command;
  bool optionsEnded = false;
  // These record whether an option was given at all, since its value alone cannot show that. For
  // example, -r "" looks the same as no -r, yet extract must still reject it.
  bool firstGiven = false, templateGiven = false, replacementsGiven = false, outputEncodingGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is shorter than two characters, so it lands here as a path (standard input), not
    // as an option. After "--", every word is a path.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // The first non-option word must be the command; every later one is a PATH.
      if (!command) {
        if (arg != "extract" && arg != "replace")
          throw UsageError{Say("unknown command '", "未知的命令“") + arg + Say("'", "”")};
        command = arg;
      } else {
        o.paths.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --help and --version answer at once, and the arguments after them are not looked at. Earlier
    // arguments have already been checked.
    if (arg == "--help") {
      std::fputs(gChinese ? kUsageZh : kUsage, stdout);
      return false;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", kName, ZK_VERSION);
      return false;
    }
    std::optional<std::string> inlineValue;
    // Only long options may carry "=value"; "-e=x" is not split and goes on to fail as an unknown
    // option.
    if (arg.compare(0, 2, "--") == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    // Takes the inline value if there is one, otherwise consumes the next argument. Missing a
    // value is a usage error, which keeps i from running past argc.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError{Say("option " + arg + " needs a value", "选项 " + arg + " 需要一个值")};
      return argv[++i];
    };
    // Flags reject "--first=yes" and the like.
    auto noValue = [&] {
      if (inlineValue) throw UsageError{Say("option " + arg + " takes no value", "选项 " + arg + " 不带值")};
    };
    if (arg == "-e" || arg == "--expressions" || arg == "-f" || arg == "--file") {
      const bool file = arg == "-f" || arg == "--file";
      // -e and -f share one slot, so a second one of either kind is rejected.
      if (o.expressions) throw UsageError{Say("give the expressions once (-e or -f)", "表达式只能给一次（-e 或 -f）")};
      o.expressions = file ? ExpressionsFromFile(value()) : ToProgramText(value());
    } else if (arg == "-r" || arg == "--replacements") {
      // A repeated -r or -t just replaces the earlier value.
      o.replacements = ToProgramText(value());
      replacementsGiven = true;
    } else if (arg == "-t" || arg == "--template") {
      o.outputTemplate = ToProgramText(value());
      templateGiven = true;
    } else if (arg == "--encoding") {
      const std::string name = value();
      const std::optional<int> e = EncodingNamed(name);
      if (!e)
        throw UsageError{Say("unknown encoding '", "未知的编码“") + name +
                         Say("' (auto, gbk, gb18030, utf-8, unicode, unicode-be, big5 or big5-hkscs)",
                             "”（auto、gbk、gb18030、utf-8、unicode、unicode-be、big5 或 big5-hkscs）")};
      o.encoding = *e;
    } else if (arg == "--output-encoding") {
      const std::string name = value();
      if (name == "utf-8") {
        o.outputEncoding = zk::Utf8;
      } else if (name == "gb18030") {
        o.outputEncoding = zk::Gbk;
      } else {
        throw UsageError{Say("unknown output encoding '", "未知的输出编码“") + name +
                         Say("' (utf-8 or gb18030)", "”（utf-8 或 gb18030）")};
      }
      outputEncodingGiven = true;
    } else if (arg == "--filter" || arg == "--ctrl-filter") {
      const bool ctrl = arg == "--ctrl-filter";
      // Repeating the same filter option is allowed, and the last value wins. Mixing --filter with
      // --ctrl-filter is not.
      if (o.filter && o.ctrlFilter != ctrl)
        throw UsageError{Say("give either --filter or --ctrl-filter", "--filter 和 --ctrl-filter 只能给一个")};
      o.filter = ToProgramText(value());
      o.ctrlFilter = ctrl;
    } else if (arg == "--first") {
      noValue();
      o.first = firstGiven = true;
    } else if (arg == "--fix-line-breaks") {
      noValue();
      o.match.correctLineBreaks = true;
    } else if (arg == "--recursive") {
      noValue();
      o.recursive = true;
    } else if (arg == "--stdout") {
      noValue();
      o.toStdout = true;
    } else if (arg == "--count") {
      noValue();
      o.count = true;
    } else if (arg == "-o" || arg == "--output") {
      const std::string dir = value();
      // An empty folder is rejected because an empty o.output stands for the default folder beside
      // the first input.
      if (dir.empty()) throw UsageError{Say("the output folder is empty", "输出文件夹是空的")};
      o.output = dir;
    } else if (arg == "-j" || arg == "--jobs") {
      const std::string n = value();
      char* end = nullptr;
      const long jobs = std::strtol(n.c_str(), &end, 10);
      // The whole text must be a decimal number from 1 to 256, so "8x", "" and "0" are all
      // rejected.
      if (n.empty() || *end != '\0' || jobs < 1 || jobs > 256)
        throw UsageError{Say("--jobs needs a number from 1 to 256", "--jobs 需要 1 到 256 之间的数")};
      o.jobs = static_cast<int>(jobs);
    } else if (arg == "--timeout") {
      const std::string n = value();
      // Accepts only digits with at most one dot, and not a lone dot: "1.5" and ".5" pass, while
      // "-1", "1e3" and "1.2.3" fail.
      const bool decimal = !n.empty() && n.find_first_not_of("0123456789.") == std::string::npos &&
                           std::count(n.begin(), n.end(), '.') <= 1 && n != ".";
      const double seconds = decimal ? std::strtod(n.c_str(), nullptr) : -1;
      if (!decimal || seconds > kLongestTimeout)
        throw UsageError{Say("--timeout needs a number of seconds (0: no limit)", "--timeout 需要秒数（0：不限）")};
      // A limit so short that it rounds to nothing is still a limit.
      o.timeout = std::chrono::milliseconds(seconds > 0 ? std::max<long long>(1, std::llround(seconds * 1000)) : 0);
    } else if (arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg[1] != '-' && arg.find_first_not_of("imsxqRc", 1) == std::string::npos) {
      for (char c : arg.substr(1)) {
        switch (c) {
          case 'i': o.match.ignoreCase = true; break;
          case 'm': o.match.multiLine = true; break;
          case 's': o.match.singleLine = true; break;
          case 'x': o.match.extended = true; break;
          case 'R': o.recursive = true; break;
          case 'c': o.count = true; break;
          // Only 'q' can reach here, because of the find_first_not_of check above.
          default: o.quiet = true; break;
        }
      }
    } else {
      throw UsageError{Say("unknown option ", "未知的选项 ") + arg};
    }
  }
  if (!command) throw UsageError{Say("say extract or replace", "请给出 extract 或 replace")};
  o.extraction = *command == "extract";
  if (!o.expressions) throw UsageError{Say("no expressions (-e TEXT)", "没有表达式（-e 文本）")};
  // These checks run after the loop so that the command's position among the options does not
  // matter.
  if (o.extraction && (replacementsGiven || firstGiven))
    throw UsageError{Say("-r and --first belong to replace", "-r 和 --first 只用于 replace")};
  if (!o.extraction && (templateGiven || o.toStdout || o.count || outputEncodingGiven))
    throw UsageError{Say("-t, --stdout, --count and --output-encoding belong to extract",
                         "-t、--stdout、--count 和 --output-encoding 只用于 extract")};
  if (o.paths.empty()) throw UsageError{Say("no PATH to work on", "没有要处理的路径")};
  // There is only one spool for standard input, so "-" may appear only once.
  if (std::count(o.paths.begin(), o.paths.end(), "-") > 1)
    throw UsageError{Say("standard input can be named once", "标准输入只能给一次")};
  // Replace-all is derived from --first once parsing is done; extract also carries it, but there
  // --first is rejected.
  o.match.replaceAll = !o.first;
  return true;
}

// The two folder names the batch runs give their default output folders. ListInputs skips folders
// with either name.
bool IsOutputFolderName(const fs::path& name) {
  static const fs::path kExtracted(std::u8string(u8"批量提取结果")), kReplaced(std::u8string(u8"批量替换结果"));
  return name == kExtracted || name == kReplaced;
}

// Standard input in a file of its own, so that it is read like any other input.
class Spool {
 public:
  // Removes the spooled copy even when Fill failed partway, because path_ is set as soon as the
  // file exists.
  ~Spool() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  // Copies all of standard input into a new temporary file. It is false on a read or write error,
  // or when a stop signal arrives mid-read.
  bool Fill() {
    std::string tmpl = (fs::temp_directory_path() / "zkpattern-stdin-XXXXXX").string();
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    path_ = tmpl;
    char buf[65536];
    bool ok = true;
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      // Checked before EINTR is retried: the stop handler is installed without SA_RESTART, so a
      // signal breaks the blocking read and the loop ends here instead of waiting for more input.
      if (Stopping()) {
        ok = false;
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      // A return of zero is end of input (success); a negative return other than EINTR is a
      // failure.
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      // Loops because write may take only part of the buffer; a zero-byte write counts as failure
      // so the loop cannot spin.
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = write(fd, buf + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += w;
      }
      if (!ok) break;
    }
    close(fd);
    return ok;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Inputs {
  std::vector<fs::path> files;
  std::vector<zk::BatchFailure> failures;  // folders that cannot be read
};

// Expands the PATH arguments, in order, into the files to process. "-" becomes the spooled file,
// folders are listed through the filter, and anything else is passed on as a file.
Inputs ListInputs(const Options& o, const fs::path& spooled) {
  Inputs in;
  const std::string filter = o.filter.value_or(std::string());
  std::error_code ec;
  // The --output folder is resolved once, so each listed folder can be compared with it, including
  // through links.
  const fs::path output = o.output.empty() ? fs::path() : fs::weakly_canonical(fs::absolute(o.output, ec), ec);
  // Returns true for folders to leave out of the listing. A stop cuts the listing short this way.
  const auto skip = [&output](const fs::path& folder) {
    if (Stopping() || IsOutputFolderName(folder.filename())) return true;
    std::error_code e;
    // fs::equivalent with an error code gives false when either path does not exist, so a --output
    // folder not yet made never matches.
    return !output.empty() && fs::equivalent(folder, output, e);
  };
  for (const std::string& p : o.paths) {
    if (p == "-") {
      in.files.push_back(spooled);
      continue;
    }
    // When a path cannot be inspected, it is taken as a file; the batch run then names it as
    // unreadable.
    if (fs::is_directory(p, ec)) {
      std::vector<zk::UnreadableFolder> unreadable;
      std::vector<fs::path> listed = zk::ListFolderTree(p, filter, o.ctrlFilter, o.recursive, skip, unreadable);
      in.files.insert(in.files.end(), listed.begin(), listed.end());
      for (const zk::UnreadableFolder& u : unreadable) {
        // Each folder the listing could not read becomes a failure, reported at the end with the
        // run's own failures.
        zk::BatchFailure f{zk::BatchFailure::kUnreadable, u.folder, 0, {}};
        f.error = u.error;
        in.failures.push_back(std::move(f));
      }
    } else {
      in.files.emplace_back(p);  // a file that cannot be read is named at the end
    }
  }
  return in;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Decimal megabytes: 2500000 bytes prints as "2.5 MB".
std::string Megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// One line on a terminal, rewritten in place, at most ten times a second.
class Progress {
 public:
  // Sizes are read up front and only when the line is shown; a file whose size cannot be read
  // counts as 0 bytes.
  Progress(bool shown, const std::vector<fs::path>& files) : shown_(shown) {
    if (!shown_) return;
    for (const fs::path& f : files) {
      std::error_code ec;
      const auto size = fs::file_size(f, ec);
      sizes_.push_back(ec ? 0 : static_cast<long long>(size));
    }
  }
  // index is 1-based (the worker passes its index plus one). The line shows index-1 files
  // finished.
  void Before(int index, int count) {
    if (!shown_) return;
    // started_ includes the file now starting, so the rate below subtracts that file again and
    // counts only the files before it.
    started_ += sizes_[index - 1];
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 100 ms, except for the last file, which is always drawn.
    if (index < count && now - shownAt_ < std::chrono::milliseconds(100)) return;
    shownAt_ = now;
    const double seconds = Seconds(start_);
    // "\r\033[K" returns to the start of the line and clears it, so each redraw replaces the one
    // before.
    std::fprintf(stderr, "\r\033[K%d/%d files, %.1f MB/s", index - 1, count,
                 seconds > 0 ? static_cast<double>(started_ - sizes_[index - 1]) / 1e6 / seconds : 0.0);
    std::fflush(stderr);
  }
  // Clears the progress line before anything else goes to the terminal; calling it more than once
  // is harmless.
  void Done() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  bool shown_;
  std::vector<long long> sizes_;
  long long started_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shownAt_{};
};

}  // namespace

// A file's output on its way to standard output. It is held until the file is done, so
// that a file whose search stops short adds nothing, and so that files done side by side
// do not mix: in memory up to a few megabytes, beyond that in a temporary file.
class StdoutSink : public zk::OutputSink {
 public:
  using Shape = std::function<void(std::string_view piece, std::string& out)>;
  // `before` runs before the output goes out (it clears the progress line).
  StdoutSink(Shape shape, std::function<void()> before, bool* used)
      : shape_(std::move(shape)), before_(std::move(before)), used_(used) {}
  // Closing a std::tmpfile deletes it, so an output that was never released leaves nothing behind.
  ~StdoutSink() override {
    if (spill_) std::fclose(spill_);
  }
  // Each piece is shaped (prefix, UTF-8, newline) into held_. Once held_ reaches 4 MiB it moves to
  // the temporary file.
  void Put(std::string_view piece) override {
    shape_(piece, held_);
    if (held_.size() >= kHeld) Spill();
  }
  // End(false) writes nothing, which drops a file that was cut short. End(true) sends the spilled
  // part first and then the rest still held, so the bytes keep their order.
  void End(bool stands) override {
    if (!stands) return;
    before_();
    if (spill_) {
      Spill();
      std::rewind(spill_);
      char buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, spill_)) > 0;) std::fwrite(buffer, 1, n, stdout);
    }
    std::fwrite(held_.data(), 1, held_.size(), stdout);
    std::fflush(stdout);  // a file done is out, also when a later one is stopped or runs long
    *used_ = true;
  }

 private:
  // 4 MiB, the most held in memory before spilling.
  static constexpr std::size_t kHeld = std::size_t{4} << 20;
  void Spill() {
    if (!spill_) spill_ = std::tmpfile();
    // Without a temporary file the output is held in memory, as it must come out whole.
    if (!spill_ || std::fwrite(held_.data(), 1, held_.size(), spill_) != held_.size()) return;
    // Cleared only after the whole of held_ reached the temporary file; otherwise it stays in
    // memory.
    held_.clear();
  }
  Shape shape_;
  std::function<void()> before_;
  bool* used_;
  std::string held_;
  std::FILE* spill_ = nullptr;
};

// Only the number of a file's rows, for --count.
class CountSink : public zk::OutputSink {
 public:
  CountSink(std::string prefix, std::function<void()> before, bool* used)
      : prefix_(std::move(prefix)), before_(std::move(before)), used_(used) {}
  // The extraction calls Put once for each row, so counting calls counts matches.
  void Put(std::string_view) override { ++rows_; }
  // A file cut short prints no count at all, not a partial one.
  void End(bool stands) override {
    if (!stands) return;
    before_();
    const std::string line = prefix_ + std::to_string(rows_) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    *used_ = true;
  }

 private:
  std::string prefix_;
  std::function<void()> before_;
  bool* used_;
  long long rows_ = 0;
};

int main(int argc, char** argv) {
  // Each file takes the same few large buffers: kept between files, their pages are
  // touched once per run, not once per file (a tenth of a folder's time went there).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // The trim threshold is set above the mmap threshold so that freed large buffers stay with the
  // process between files.
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  gChinese = LocaleIsChinese();
  Options o;
  try {
    // false means --help or --version was answered, which exits with status 0.
    if (!Parse(argc, argv, o)) return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s\n", kName, e.message.c_str(), TryHelp().c_str());
    return 2;
  }
  // Checked before any input is touched: a broken expression would spoil every output.
  const std::vector<zk::BatchFailure> broken = zk::ExpressionFailures(o.extraction, *o.expressions, o.match);
  // Exit status 2, the same as a usage error, and nothing has been read or written yet.
  if (!broken.empty()) {
    for (const zk::BatchFailure& f : broken)
      std::fprintf(stderr, "%s: %s\n", kName, zk::ToUtf8(zk::FailureText(f, Language())).c_str());
    std::fprintf(stderr, "%s\n", TryHelp().c_str());
    return 2;
  }

  // The handlers are installed only after parsing and compiling, so a signal before this point
  // ends the program at once.
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;  // a second one ends at once, without cleaning up
  sigemptyset(&action.sa_mask);
  // Both stop signals are blocked while the handler runs, so one cannot interrupt the other
  // halfway.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // The timing in the summary includes reading standard input.
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  Spool spool;
  const bool readsStdin = std::find(o.paths.begin(), o.paths.end(), "-") != o.paths.end();
  if (readsStdin && !spool.Fill()) {
    // 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
    if (Stopping()) return 128 + gSignal;
    std::fprintf(stderr, "%s: %s\n", kName, Say("cannot read standard input", "无法读取标准输入").c_str());
    return 1;
  }
  Inputs inputs = ListInputs(o, spool.path());
  const std::vector<fs::path>& files = inputs.files;
  // Only shown when not quiet and stderr is a terminal, so redirected logs get no redraw
  // sequences.
  Progress progress(!o.quiet && isatty(STDERR_FILENO), files);
  zk::BatchHooks hooks;
  // The batch library reads gStop directly, so a signal ends searches under way without waiting
  // for a hook call.
  hooks.stopNow = &gStop;
  hooks.progress = [&progress](int index, int count, const fs::path&) { progress.Before(index, count); };

  const auto shownName = [&](const fs::path& input) {
    // The readsStdin check matters because, without standard input, the spool's path is empty.
    return input == spool.path() && readsStdin ? Say("(standard input)", "（标准输入）") : zk::PathForDisplay(input);
  };
  const bool severalFiles = files.size() > 1;
  // Standard input has no folder: the outputs of the other inputs go beside the first of them.
  fs::path outputFolder = o.output;
  // With standard input first, the library's default folder would lie beside the spooled temporary
  // file. Instead, the folder beside the first named input is used. When every input is standard
  // input, the folder stays empty and the library picks its default.
  if (outputFolder.empty() && readsStdin && !files.empty() && files.front() == spool.path()) {
    for (const fs::path& f : files)
      if (f != spool.path()) {
        outputFolder = fs::absolute(f, ec).parent_path() /
                       fs::path(std::u8string(o.extraction ? u8"批量提取结果" : u8"批量替换结果"));
        break;
      }
  }
  bool stdoutUsed = false;
  zk::BatchOutcome outcome;
  if (o.extraction) {
    zk::BatchExtractionInput in;
    in.files = files;
    // Without -t, each row is the whole match.
    in.outputTemplate = o.outputTemplate.value_or("#0");
    in.encoding = o.encoding;
    in.outputEncoding = o.outputEncoding;
    in.expressions = *o.expressions;
    in.options = o.match;
    in.outputFolder = outputFolder;
    in.budget = kSearchBudget;
    in.fileTimeout = o.timeout;
    in.jobs = o.jobs;
    // Only where it may take them: other files' rows go to their output files.
    if (o.count || o.toStdout || readsStdin)
      in.rowsOut = [&](const fs::path& input) -> std::unique_ptr<zk::OutputSink> {
        if (!o.count && !o.toStdout && !(readsStdin && input == spool.path())) return nullptr;
        // With several files, each row or count is prefixed with the file's shown name and a
        // colon, as --help promises.
        const std::string prefix = severalFiles ? shownName(input) + ":" : std::string();
        const auto before = [&progress] { progress.Done(); };
        // --count takes precedence over --stdout when both are given.
        if (o.count) return std::make_unique<CountSink>(prefix, before, &stdoutUsed);
        return std::make_unique<StdoutSink>(
            [prefix](std::string_view row, std::string& out) {
              // Rows on standard output are always UTF-8 and end in '\n', whatever
              // --output-encoding says.
              out.append(prefix).append(zk::ToUtf8(row)).push_back('\n');
            },
            before, &stdoutUsed);
      };
    outcome = zk::RunBatchExtraction(in, hooks);
  } else {
    zk::BatchReplacementInput in;
    in.files = files;
    in.encoding = o.encoding;
    in.expressions = *o.expressions;
    // Without -r, the replacement box is empty.
    in.replacements = o.replacements.value_or(std::string());
    in.options = o.match;
    in.outputFolder = outputFolder;
    in.budget = kSearchBudget;
    in.fileTimeout = o.timeout;
    in.jobs = o.jobs;
    // Only for standard input.
    if (readsStdin)
      in.bytesOut = [&](const fs::path& input) -> std::unique_ptr<zk::OutputSink> {
        // Only the spooled standard input goes to standard output. Its bytes arrive already
        // encoded and are passed on unchanged.
        if (input != spool.path()) return nullptr;
        return std::make_unique<StdoutSink>([](std::string_view bytes, std::string& out) { out.append(bytes); },
                                            [&progress] { progress.Done(); }, &stdoutUsed);
      };
    outcome = zk::RunBatchReplacement(in, hooks);
  }
  // The progress line is cleared here, before any failure is printed.
  progress.Done();
  std::fflush(stdout);

  // Folder-listing failures come first, then the run's, in the order the run gave them.
  std::vector<zk::BatchFailure> failures = std::move(inputs.failures);
  for (zk::BatchFailure& f : outcome.failures) failures.push_back(std::move(f));
  for (const zk::BatchFailure& f : failures) {
    std::string line = zk::ToUtf8(zk::FailureText(f, Language()));
    // Every mention of the spool's temporary path in a message is replaced by "(standard input)".
    if (readsStdin) {
      const std::string spooled = zk::PathForDisplay(spool.path());
      for (std::size_t at; (at = line.find(spooled)) != std::string::npos;)
        line.replace(at, spooled.size(), Say("(standard input)", "（标准输入）"));
    }
    std::fprintf(stderr, "%s: %s\n", kName, line.c_str());
  }
  // A stopped run counts as failed, giving status 1 even when no failure was listed.
  const bool failed = !failures.empty() || outcome.stopped;
  // A signal decides the status over any failure: a SIGINT gives 130 even when files failed.
  const int status = gSignal != 0 ? 128 + gSignal : failed ? 1 : 0;
  // Quiet mode prints failures only and no summary.
  if (o.quiet) return status;

  const double seconds = Seconds(start);
  std::string summary;
  const std::string folder = zk::PathForDisplay(outcome.outputFolder);
  // The folder is named only when it exists; a run that wrote only to standard output has not made
  // it.
  const bool wrote = !outcome.outputFolder.empty() && fs::is_directory(outcome.outputFolder, ec);
  if (gChinese) {
    summary = std::string(o.extraction ? "提取：" : "替换：") + std::to_string(outcome.files) + " 个文件，";
    if (o.extraction) summary += std::to_string(outcome.matches) + " 处匹配，";
    char timing[64];
    std::snprintf(timing, sizeof timing, "，用时 %.2f 秒", seconds);
    summary += Megabytes(outcome.bytes) + timing;
    if (wrote) summary += "，输出在 " + folder;
    if (!failures.empty()) summary += "，" + std::to_string(failures.size()) + " 项失败";
    if (outcome.stopped) summary += "，已停止";
    if (files.empty()) summary += "（没有文件通过过滤）";
  } else {
    summary = std::string(o.extraction ? "extract: " : "replace: ") + std::to_string(outcome.files) +
              (outcome.files == 1 ? " file, " : " files, ");
    if (o.extraction) summary += std::to_string(outcome.matches) + (outcome.matches == 1 ? " match, " : " matches, ");
    char timing[64];
    std::snprintf(timing, sizeof timing, " in %.2f s", seconds);
    summary += Megabytes(outcome.bytes) + timing;
    if (wrote) summary += ", output in " + folder;
    if (!failures.empty())
      summary += ", " + std::to_string(failures.size()) + (failures.size() == 1 ? " failure" : " failures");
    if (outcome.stopped) summary += ", stopped";
    if (files.empty()) summary += " (no file passed the filter)";
  }
  // Results on standard output keep it to themselves.
  std::fprintf(stdoutUsed || o.toStdout || o.count || readsStdin ? stderr : stdout, "%s\n", summary.c_str());
  return status;
}
