// zkpattern-batch: the window's batch extraction and replacement from the command line.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/FolderListing.h"
#include "batch/TextEncoding.h"
#include "core/ProgramText.h"

namespace {
namespace fs = std::filesystem;
using zk::ToProgramText;

constexpr char kName[] = "zkpattern-batch";
constexpr auto kSearchBudget = std::chrono::seconds(60);

constexpr char kUsage[] =
    "Usage: zkpattern-batch extract|replace [options] PATH...\n"
    "Runs ZKPattern's batch extraction or batch replacement over files and writes one output\n"
    "file per input into an output folder. A PATH that is a folder stands for the files\n"
    "directly inside it that pass the filter.\n"
    "\n"
    "  -e, --expressions TEXT   the expression box's text (<#zk#> separates expressions)\n"
    "  -r, --replacements TEXT  the replacement box's text (replace)\n"
    "  -t, --template TEXT      the output template (extract; default \"#0\")\n"
    "      --encoding auto|gbk|gb18030|utf-8|unicode|unicode-be|big5|big5-hkscs\n"
    "                           how inputs are read (default auto); gbk and gb18030 both\n"
    "                           read and write GB18030, which holds every GBK file\n"
    "      --output-encoding utf-8|gb18030\n"
    "                           extraction outputs (default: the locale's character set)\n"
    "      --filter TEXT        folder filter (default \"*.*\"); --ctrl-filter TEXT uses the\n"
    "                           Ctrl dialect instead\n"
    "  -i, -m, -s, -x           ignore case, multi-line, single line, extended (all off unless given)\n"
    "      --first              replace only the first match of each expression (default: every match)\n"
    "      --fix-line-breaks    the line-break correction\n"
    "  -o, --output DIR         output folder (default: the one the window would use, beside the\n"
    "                           first input)\n"
    "  -j, --jobs N             files processed at once (default 1)\n"
    "  -q, --quiet              no progress\n"
    "      --help, --version\n"
    "\n"
    "Texts are taken in UTF-8. One search may take at most 60 seconds; a file where a search\n"
    "stopped at that budget or at the engine's match limit is named at the end.\n"
    "Ctrl-C finishes the files in progress and stops.\n"
    "Exit status: 0 all went well, 1 a file or an expression failed, 2 bad usage.\n";

volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

struct Options {
  bool extraction = true;
  std::optional<std::string> expressions, replacements, outputTemplate;
  int encoding = zk::Auto;
  int outputEncoding = zk::Auto;
  std::optional<std::string> filter;
  bool ctrlFilter = false;
  zk::MatchOptions match;
  bool first = false;
  fs::path output;
  int jobs = 1;
  bool quiet = false;
  std::vector<std::string> paths;
};

struct UsageError {
  std::string message;
};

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

// Throws UsageError; returns false when --help or --version was answered.
bool Parse(int argc, char** argv, Options& o) {
  o.match.ignoreCase = o.match.multiLine = o.match.singleLine = o.match.extended = false;
  std::optional<std::string> command;
  bool optionsEnded = false;
  bool firstGiven = false, templateGiven = false, replacementsGiven = false, outputEncodingGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!command) {
        if (arg != "extract" && arg != "replace") throw UsageError{"unknown command '" + arg + "'"};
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
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return false;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", kName, ZK_VERSION);
      return false;
    }
    std::optional<std::string> inlineValue;
    if (arg.compare(0, 2, "--") == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError{"option " + arg + " needs a value"};
      return argv[++i];
    };
    auto noValue = [&] {
      if (inlineValue) throw UsageError{"option " + arg + " takes no value"};
    };
    if (arg == "-e" || arg == "--expressions") {
      o.expressions = ToProgramText(value());
    } else if (arg == "-r" || arg == "--replacements") {
      o.replacements = ToProgramText(value());
      replacementsGiven = true;
    } else if (arg == "-t" || arg == "--template") {
      o.outputTemplate = ToProgramText(value());
      templateGiven = true;
    } else if (arg == "--encoding") {
      const std::string name = value();
      const std::optional<int> e = EncodingNamed(name);
      if (!e)
        throw UsageError{"unknown encoding '" + name +
                         "' (auto, gbk, gb18030, utf-8, unicode, unicode-be, big5 or big5-hkscs)"};
      o.encoding = *e;
    } else if (arg == "--output-encoding") {
      const std::string name = value();
      if (name == "utf-8") {
        o.outputEncoding = zk::Utf8;
      } else if (name == "gb18030") {
        o.outputEncoding = zk::Gbk;
      } else {
        throw UsageError{"unknown output encoding '" + name + "' (utf-8 or gb18030)"};
      }
      outputEncodingGiven = true;
    } else if (arg == "--filter" || arg == "--ctrl-filter") {
      const bool ctrl = arg == "--ctrl-filter";
      if (o.filter && o.ctrlFilter != ctrl) throw UsageError{"give either --filter or --ctrl-filter"};
      o.filter = ToProgramText(value());
      o.ctrlFilter = ctrl;
    } else if (arg == "--first") {
      noValue();
      o.first = firstGiven = true;
    } else if (arg == "--fix-line-breaks") {
      noValue();
      o.match.correctLineBreaks = true;
    } else if (arg == "-o" || arg == "--output") {
      const std::string dir = value();
      if (dir.empty()) throw UsageError{"the output folder is empty"};
      o.output = dir;
    } else if (arg == "-j" || arg == "--jobs") {
      const std::string n = value();
      char* end = nullptr;
      const long jobs = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || jobs < 1 || jobs > 256) throw UsageError{"--jobs needs a number from 1 to 256"};
      o.jobs = static_cast<int>(jobs);
    } else if (arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg[1] != '-' && arg.find_first_not_of("imsxq", 1) == std::string::npos) {
      for (char c : arg.substr(1)) {
        switch (c) {
          case 'i': o.match.ignoreCase = true; break;
          case 'm': o.match.multiLine = true; break;
          case 's': o.match.singleLine = true; break;
          case 'x': o.match.extended = true; break;
          default: o.quiet = true; break;
        }
      }
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (!command) throw UsageError{"say extract or replace"};
  o.extraction = *command == "extract";
  if (!o.expressions) throw UsageError{"no expressions (-e TEXT)"};
  if (o.extraction && (replacementsGiven || firstGiven))
    throw UsageError{"-r and --first belong to replace"};
  if (!o.extraction && templateGiven) throw UsageError{"-t belongs to extract"};
  if (!o.extraction && outputEncodingGiven) throw UsageError{"--output-encoding belongs to extract"};
  if (o.paths.empty()) throw UsageError{"no PATH to work on"};
  o.match.replaceAll = !o.first;
  return true;
}

std::vector<fs::path> Inputs(const Options& o) {
  std::vector<fs::path> files;
  const std::string filter = o.filter.value_or(std::string());
  for (const std::string& p : o.paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> listed =
          o.ctrlFilter ? zk::ListFolderFilesByComponent(p, filter) : zk::ListFolderFiles(p, filter);
      files.insert(files.end(), listed.begin(), listed.end());
    } else {
      files.emplace_back(p);  // a file that cannot be read is named at the end
    }
  }
  return files;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// One line on a terminal, rewritten in place, at most ten times a second.
class Progress {
 public:
  Progress(bool shown, const std::vector<fs::path>& files) : shown_(shown) {
    if (!shown_) return;
    for (const fs::path& f : files) {
      std::error_code ec;
      const auto size = fs::file_size(f, ec);
      sizes_.push_back(ec ? 0 : static_cast<long long>(size));
    }
  }
  void Before(int index, int count) {
    if (!shown_) return;
    started_ += sizes_[index - 1];
    const auto now = std::chrono::steady_clock::now();
    if (index < count && now - shownAt_ < std::chrono::milliseconds(100)) return;
    shownAt_ = now;
    const double seconds = Seconds(start_);
    std::fprintf(stderr, "\r\033[K%d/%d files, %.1f MB/s", index - 1, count,
                 seconds > 0 ? static_cast<double>(started_ - sizes_[index - 1]) / 1e6 / seconds : 0.0);
    std::fflush(stderr);
  }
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

int main(int argc, char** argv) {
  Options o;
  try {
    if (!Parse(argc, argv, o)) return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kName, e.message.c_str(), kName);
    return 2;
  }

  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends at once
  sigaction(SIGINT, &action, nullptr);

  const auto start = std::chrono::steady_clock::now();
  const std::vector<fs::path> files = Inputs(o);
  Progress progress(!o.quiet && isatty(STDERR_FILENO), files);
  bool stop = false;
  zk::BatchHooks hooks;
  hooks.pump = [&stop] { stop = gInterrupted != 0; };
  hooks.stop = &stop;
  hooks.progress = [&progress](int index, int count, const fs::path&) { progress.Before(index, count); };

  zk::BatchOutcome outcome;
  if (o.extraction) {
    zk::BatchExtractionInput in;
    in.files = files;
    in.outputTemplate = o.outputTemplate.value_or("#0");
    in.encoding = o.encoding;
    in.outputEncoding = o.outputEncoding;
    in.expressions = *o.expressions;
    in.options = o.match;
    in.outputFolder = o.output;
    in.budget = kSearchBudget;
    in.jobs = o.jobs;
    outcome = zk::RunBatchExtraction(in, hooks);
  } else {
    zk::BatchReplacementInput in;
    in.files = files;
    in.encoding = o.encoding;
    in.expressions = *o.expressions;
    in.replacements = o.replacements.value_or(std::string());
    in.options = o.match;
    in.outputFolder = o.output;
    in.budget = kSearchBudget;
    in.jobs = o.jobs;
    outcome = zk::RunBatchReplacement(in, hooks);
  }
  progress.Done();

  for (const zk::BatchFailure& f : outcome.failures)
    std::fprintf(stderr, "%s: %s\n", kName, zk::ToUtf8(zk::FailureText(f)).c_str());
  const double seconds = Seconds(start);
  std::string summary = std::string(o.extraction ? "extract: " : "replace: ") + std::to_string(outcome.files) +
                        (outcome.files == 1 ? " file, " : " files, ");
  if (o.extraction) summary += std::to_string(outcome.matches) + (outcome.matches == 1 ? " match, " : " matches, ");
  char timing[64];
  std::snprintf(timing, sizeof timing, " in %.2f s", seconds);
  summary += Megabytes(outcome.bytes) + timing;
  if (!outcome.outputFolder.empty()) summary += ", output in " + outcome.outputFolder.string();
  if (!outcome.failures.empty())
    summary += ", " + std::to_string(outcome.failures.size()) + (outcome.failures.size() == 1 ? " failure" : " failures");
  if (outcome.stopped) summary += ", stopped";
  if (files.empty()) summary += " (no file passed the filter)";
  std::printf("%s\n", summary.c_str());
  return outcome.failures.empty() && !outcome.stopped ? 0 : 1;
}
