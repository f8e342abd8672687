// The two batch runs as functions over plain inputs, shared by the window and the
// command line; what the window adds comes in through the hooks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/MatchOptions.h"

namespace zk {

// With jobs > 1 the hooks are called from the worker threads, one call at a time, and
// *stop is read only right after a call of pump (so pump may update it).
struct BatchHooks {
  std::function<void()> pump;      // lets the window work; called at the run's fixed points
  // A stop request looked at between expressions and between files only: the expression
  // under way runs to its end, the file's remaining ones are skipped and what it has is written.
  const bool* stop = nullptr;
  // A stop that may come from any thread or a signal handler: it ends the searches under way
  // within milliseconds. Their files are abandoned (no output, none from an earlier run
  // under their names), no further file is started, and the outcome says stopped.
  const std::atomic<bool>* stopNow = nullptr;
  // Before file `index` (1-based) of `count` is processed.
  std::function<void(int index, int count, const std::filesystem::path& file)> progress;
};

struct BatchFailure {
  enum Kind {
    kUnreadable,       // the input could not be read
    kUnwritable,       // the output could not be written
    kCharacterDoesNotFit,  // the input's encoding cannot hold a character of the output; not written
    kOwnInput,         // the output would have replaced an input of this run; not written
    kIncomplete,       // an expression hit the engine's limit, the time budget or the file's timeout in this file
    kBadExpression,    // an expression does not compile (named once per run, no path)
    kOutsideOutput,    // the output would have landed outside the output folder (through a link); not written
    kInOutputFolder,   // the input lies in the output folder; left alone
    kNoOutputFolder,   // the output folder could not be made (named once; the run ends)
  };
  static constexpr int kNotAFile = -1;  // error: a folder, a FIFO, a device where a file was wanted
  Kind kind;
  std::filesystem::path path;  // the input (kUnreadable, kIncomplete, kInOutputFolder, kCharacterDoesNotFit),
                               // the output folder (kNoOutputFolder), else the output
  int expression = 0;  // 1-based, for kIncomplete and kBadExpression
  std::string detail;  // program text: the engine's words, where the search stopped, or what did not fit
  int error = 0;       // errno (or kNotAFile) for kUnreadable, kUnwritable, kNoOutputFolder
  std::string source = std::string();  // kBadExpression: the expression as written (program text)
  long position = 0;   // kBadExpression, kIncomplete: the 1-based character the engine stopped at
                       // (0: none); kCharacterDoesNotFit: the 1-based line
  int outcome = 0;     // kIncomplete: the EngineOutcome; kBadExpression: the engine's error code
  char32_t character = 0;  // kCharacterDoesNotFit: the character (a byte escape for a byte)
  int encoding = 0;        // kCharacterDoesNotFit: the TextEncoding that cannot hold it
};

struct BatchOutcome {
  std::filesystem::path outputFolder;  // empty when the list was empty
  int files = 0;                       // files processed
  long long matches = 0;               // rows written (extraction; the engine does not count replacements)
  long long bytes = 0;                 // input bytes read
  bool stopped = false;
  std::vector<BatchFailure> failures;
};

// Where one file's output goes instead of an output file: its rows (extraction; program
// text, without line ends) or its encoded bytes (replacement), as they are made. End
// says whether they stand: false for a file whose search stopped short, whose output
// must then not pass for complete. Put and End come from the thread that does the file;
// End runs while no other file's End does.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Put(std::string_view piece) = 0;
  virtual void End(bool stands) = 0;
};
using OutputSinkFor = std::function<std::unique_ptr<OutputSink>(const std::filesystem::path& input)>;

struct BatchExtractionInput {
  std::vector<std::filesystem::path> files;
  std::string outputTemplate = "#0";  // program text; empty counts as "#0"
  int encoding = 0;                   // requested TextEncoding
  std::string expressions;            // the expression box's text, program text
  MatchOptions options;               // replaceAll is not used here
  std::filesystem::path outputFolder; // empty: "批量提取结果" beside the first input
  std::chrono::milliseconds budget{0};  // per search, the engine's time only; zero: none
  // Per file in wall time, from its start to its output; zero: none. A file that takes longer
  // is abandoned as incomplete (kIncomplete, the outcome kTimeBudget).
  std::chrono::milliseconds fileTimeout{0};
  int jobs = 1;                       // files at once (the window always uses 1)
  // When set and it gives a sink for a file, the file's rows go there, not to a file.
  OutputSinkFor rowsOut;
  int outputEncoding = 0;             // Utf8 (no mark) or Gbk (GB18030); Auto: the locale's
  // Characters searched at a time (zero: a few million); small ones let tests see the cuts.
  std::size_t pieceCharacters = 0;
};

struct BatchReplacementInput {
  std::vector<std::filesystem::path> files;
  int encoding = 0;
  std::string expressions;   // the match expression box's text
  std::string replacements;  // the replacement box's text
  MatchOptions options;      // replaceAll: every match or only the first
  std::filesystem::path outputFolder;  // empty: "批量替换结果" beside the first input
  std::chrono::milliseconds budget{0};
  std::chrono::milliseconds fileTimeout{0};  // as in BatchExtractionInput
  int jobs = 1;
  // When set and it gives a sink for a file, the file's encoded result goes there.
  OutputSinkFor bytesOut;
  std::size_t pieceCharacters = 0;  // as in BatchExtractionInput
};

// Inputs named more than once, or through other paths to one file, are processed once.
// Outputs keep each input's path below the inputs' common folder (inputs of one folder give
// plain names). An expression that does not compile ends the run before the first file:
// the outcome then holds only kBadExpression failures.
BatchOutcome RunBatchExtraction(const BatchExtractionInput& input, const BatchHooks& hooks = {});
BatchOutcome RunBatchReplacement(const BatchReplacementInput& input, const BatchHooks& hooks = {});

// The kBadExpression failures of an expression box's text (extraction trims trailing bars).
std::vector<BatchFailure> ExpressionFailures(bool extraction, const std::string& expressions,
                                             const MatchOptions& options);
bool HasBadExpression(const BatchOutcome& outcome);

enum class MessageLanguage { kChinese, kEnglish };

// The completion question ("批量提取完毕！…是否立即打开？"), followed by what went wrong.
std::string CompletionText(bool extraction, const BatchOutcome& outcome);
// One failure in words, as the completion text names it (program text).
std::string FailureText(const BatchFailure& failure);
std::string FailureText(const BatchFailure& failure, MessageLanguage language);
// An errno (or BatchFailure::kNotAFile) in words (program text).
std::string ReasonText(int error, MessageLanguage language);

}  // namespace zk
