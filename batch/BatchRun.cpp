#include "batch/BatchRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/TextEncoding.h"
#include "core/ExpressionList.h"
#include "core/FileAccess.h"
#include "core/LineBreaks.h"
#include "core/OutputTemplate.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace fs = std::filesystem;

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const fs::path& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Absolute, without "." steps; ".." stays, since it goes up from where a link leads.
fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  fs::path clean;
  for (const fs::path& step : absolute)
    if (step != "." && !step.empty()) clean /= step;
  return clean;
}

fs::path FolderOf(const fs::path& file) { return Absolute(file).parent_path(); }

// Outputs go into the output folder and nowhere else: never over an input of the run
// (also through a link), never into an input's own folder.
class OutputGuard {
 public:
  OutputGuard(const std::vector<fs::path>& inputs, const fs::path& outputFolder) : folder_(IdOf(outputFolder)) {
    std::set<FileId> inputFolders;
    for (const fs::path& p : inputs) {
      if (auto id = IdOf(p)) inputs_.insert(*id);
      if (auto id = IdOf(FolderOf(p))) inputFolders.insert(*id);
    }
    folderIsInputFolder_ = folder_ && inputFolders.count(*folder_) > 0;
  }

  std::optional<BatchFailure::Kind> Refuse(const fs::path& output) const {
    fs::path target;
    if (!ResolveWriteTarget(output, target)) return std::nullopt;  // the write itself fails and says so
    if (auto id = IdOf(target); id && inputs_.count(*id)) return BatchFailure::kOwnInput;
    if (folderIsInputFolder_) return BatchFailure::kOutsideOutput;
    if (auto id = IdOf(FolderOf(target)); folder_ && id != folder_) return BatchFailure::kOutsideOutput;
    return std::nullopt;
  }

 private:
  std::optional<FileId> folder_;
  std::set<FileId> inputs_;
  bool folderIsInputFolder_ = false;
};

// What one worker sees of the hooks. Alone it calls them straight; beside other workers
// it takes turns, and a row's pump only every few hundred rows.
class Gate {
 public:
  Gate(const BatchHooks& hooks, bool shared) : hooks_(hooks), shared_(shared) {}

  void Pump() {
    if (!hooks_.pump) return;
    if (!shared_) {
      hooks_.pump();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.pump();
  }
  void PumpRow() {
    if (!shared_ || (++rows_ & 511) == 0) Pump();
  }
  bool Stop() {
    if (!hooks_.stop) return false;
    if (!shared_) return *hooks_.stop;
    std::lock_guard<std::mutex> lock(mutex_);
    if (hooks_.pump) hooks_.pump();
    return *hooks_.stop;
  }
  void Progress(int index, int count, const fs::path& file) {
    if (!hooks_.progress) return;
    if (!shared_) {
      hooks_.progress(index, count, file);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.progress(index, count, file);
  }

 private:
  const BatchHooks& hooks_;
  const bool shared_;
  std::mutex mutex_;
  thread_local static unsigned rows_;
};
thread_local unsigned Gate::rows_ = 0;

// Everything a run reads before its first file; shared, read-only, by its workers.
struct Plan {
  bool extraction = true;
  std::vector<fs::path> files;
  fs::path outputFolder;
  std::string outputTemplate;
  int encoding = 0;
  int outputEncoding = Gbk;               // extraction outputs
  std::vector<std::string> expressions;   // empty entries are never run
  std::vector<std::string> replacements;  // paired with expressions
  MatchOptions options;
  std::chrono::milliseconds budget{0};
  int jobs = 1;
  std::unique_ptr<OutputGuard> guard;
};

std::string Decimal(long long n) { return std::to_string(n); }

std::string SearchDetail(const EngineStatus& status) {
  std::string where = PT("，停在第 ") + Decimal(status.position) + PT(" 个字符");
  switch (status.outcome) {
    case EngineOutcome::kMatchLimit: return PT("达到匹配次数上限") + where;
    case EngineOutcome::kTimeBudget: return PT("超出搜索时间上限") + where;
    case EngineOutcome::kOutOfMemory: return PT("内存不足");
    default: return PT("搜索被中止") + where;
  }
}

// "第 3 行的「𠮷」无法用 Big5 保存"
std::string UnfitText(const UnfitCharacter& unfit, int encoding) {
  std::string what;
  if (IsByteEscape(unfit.character)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(unfit.character - kEscapeBase));
    what = PT("字节 ") + hex;
  } else if (unfit.character != 0) {
    what = PT("「") + EncodeProgramText(std::u32string(1, unfit.character)) + PT("」");
  } else {
    what = PT("字符");
  }
  const std::string where = unfit.line > 0 ? PT("第 ") + Decimal(unfit.line) + PT(" 行的") : std::string();
  return where + what + PT("无法用 ") + EncodingDisplayName(encoding) + PT(" 保存");
}

struct FileResult {
  bool processed = false;
  long long matches = 0;
  long long bytes = 0;
  std::vector<BatchFailure> failures;
};

// One file at a time with engines of its own.
class Worker {
 public:
  Worker(const Plan& plan, Gate& gate) : plan_(plan), gate_(gate) {
    pump_ = [this] { gate_.Pump(); };
    for (const std::string& e : plan.expressions) {
      auto engine = std::make_unique<RegexEngine>();
      if (!e.empty()) {
        engine->Compile(e, plan.options);
        engine->SetTimeBudget(plan.budget);
        engine->SetEventPump(pump_);  // no stop flag: a started expression runs to its end
      }
      engines_.push_back(std::move(engine));
    }
    const std::string& t = plan.outputTemplate;
    plainMatch_ = t == "#0";
  }

  const RegexEngine& Engine(std::size_t j) const { return *engines_[j]; }

  FileResult Process(int index) {
    const fs::path& path = plan_.files[index];
    gate_.Progress(index + 1, static_cast<int>(plan_.files.size()), path);
    gate_.Pump();
    FileResult r;
    r.processed = true;
    ReadSubjectResult read = ReadSubject(path, plan_.encoding, pump_);
    r.bytes = static_cast<long long>(read.bytes);
    if (!read.readable) {
      r.failures.push_back({BatchFailure::kUnreadable, path, 0, {}});
      return r;
    }
    std::shared_ptr<SubjectText> subject = std::move(read.subject);
    if (plan_.options.correctLineBreaks)
      subject = SubjectText::FromProgramText(CorrectLineBreaks(subject->ProgramText()));
    const fs::path output = plan_.outputFolder / path.filename();
    if (plan_.extraction) {
      Extract(path, output, std::move(subject), r);
    } else {
      Replace(path, output, std::move(subject), read.used, read.marked, r);
    }
    return r;
  }

 private:
  // Match lists keep their text: an empty search lets go of the file's text before the next is read.
  void Forget() {
    static const auto kNothing = std::make_shared<const SubjectText>();
    for (std::size_t j = 0; j < engines_.size(); ++j)
      if (!plan_.expressions[j].empty()) engines_[j]->SearchAll(kNothing);
  }

  void NoteIncomplete(const fs::path& path, std::size_t j, FileResult& r) {
    const EngineStatus& status = engines_[j]->SearchStatus();
    if (!status.ok())
      r.failures.push_back({BatchFailure::kIncomplete, path, static_cast<int>(j + 1), SearchDetail(status)});
  }

  bool Refused(const fs::path& output, FileResult& r) {
    if (auto kind = plan_.guard->Refuse(output)) {
      r.failures.push_back({*kind, output, 0, {}});
      return true;
    }
    return false;
  }

  void Extract(const fs::path& path, const fs::path& output, std::shared_ptr<SubjectText> subject, FileResult& r) {
    std::string rows;
    for (std::size_t j = 0; j < engines_.size(); ++j) {
      if (plan_.expressions[j].empty()) continue;
      RegexEngine& engine = *engines_[j];
      const int count = engine.SearchAll(std::shared_ptr<const SubjectText>(subject));
      NoteIncomplete(path, j, r);
      const std::shared_ptr<const MatchList> matches = engine.Matches();
      for (int k = 1; k <= count; ++k) {
        AppendRow(*matches, k, rows);
        rows += "\r\n";
        gate_.PumpRow();
      }
      r.matches += count;
      if (gate_.Stop()) break;  // the file's remaining expressions are skipped
    }
    subject.reset();
    Forget();
    if (plan_.outputEncoding == Utf8) rows = Utf8KeepingBytes(rows);
    if (!Refused(output, r) && !ReplaceFileContents(output, rows))
      r.failures.push_back({BatchFailure::kUnwritable, output, 0, {}});
  }

  // Substituted from the highest group down, then "#0", then the row number, each step
  // on the text the step before produced.
  void AppendRow(const MatchList& matches, int k, std::string& out) {
    if (plainMatch_) {
      const std::size_t at = out.size();
      matches.AppendText(k, 0, out);
      if (out.find("#-1", at) == std::string::npos) return;
      out.resize(at);  // the match itself holds a row-number reference
    }
    const int groups = matches.GroupCount();
    cells_.resize(static_cast<std::size_t>(groups) + 2);
    RenderTemplateTo(
        plan_.outputTemplate, groups + 2,
        [&](int c) -> std::string_view {
          std::string& cell = cells_[c];
          cell.clear();
          if (c == 0) {
            cell = Decimal(k);
          } else {
            matches.AppendText(k, c - 1, cell);
          }
          return cell;
        },
        out, scratch_);
  }

  void Replace(const fs::path& path, const fs::path& output, std::shared_ptr<SubjectText> subject, int used,
               bool marked, FileResult& r) {
    std::string text;
    bool replaced = false;
    for (std::size_t j = 0; j < engines_.size(); ++j) {
      if (plan_.expressions[j].empty()) continue;
      if (replaced) subject = SubjectText::FromProgramText(text);
      text = engines_[j]->Replace(*subject, plan_.replacements[j]);
      replaced = true;
      NoteIncomplete(path, j, r);
      gate_.Pump();
    }
    if (!replaced) text = subject->ProgramText();
    subject.reset();
    if (Refused(output, r)) return;
    EncodedText encoded = EncodeText(text, used, marked);
    text = std::string();
    if (!encoded.inEncoding) {
      std::error_code ec;
      fs::remove(output, ec);  // an older output must not pass for this run's
      r.failures.push_back({BatchFailure::kCharacterDoesNotFit, path, 0, UnfitText(encoded.unfit, used)});
    } else if (!ReplaceFileContents(output, encoded.bytes)) {
      r.failures.push_back({BatchFailure::kUnwritable, output, 0, {}});
    }
  }

  const Plan& plan_;
  Gate& gate_;
  std::function<void()> pump_;
  std::vector<std::unique_ptr<RegexEngine>> engines_;
  bool plainMatch_ = false;
  std::vector<std::string> cells_;
  std::string scratch_;
};

fs::path DefaultOutputFolder(const fs::path& firstInput, bool extraction) {
  return FolderOf(firstInput) / fs::path(extraction ? std::u8string(u8"批量提取结果") : std::u8string(u8"批量替换结果"));
}

BatchOutcome Run(Plan& plan, const BatchHooks& hooks) {
  BatchOutcome outcome;
  const int n = static_cast<int>(plan.files.size());
  if (n == 0) return outcome;
  if (plan.outputFolder.empty()) {
    plan.outputFolder = DefaultOutputFolder(plan.files.front(), plan.extraction);
  } else {
    plan.outputFolder = Absolute(plan.outputFolder);
  }
  outcome.outputFolder = plan.outputFolder;
  std::error_code ec;
  fs::create_directory(plan.outputFolder, ec);  // one level; when it fails, every write says so
  plan.guard = std::make_unique<OutputGuard>(plan.files, plan.outputFolder);

  const int jobs = std::clamp(plan.jobs, 1, n);
  Gate gate(hooks, jobs > 1);
  std::vector<FileResult> results(n);
  Worker first(plan, gate);
  for (std::size_t j = 0; j < plan.expressions.size(); ++j) {
    const EngineStatus& status = first.Engine(j).CompileStatus();
    if (status.outcome == EngineOutcome::kSyntaxError) {
      std::string detail = status.message;
      if (status.position > 0) detail += PT("（第 ") + Decimal(status.position) + PT(" 个字符）");
      outcome.failures.push_back({BatchFailure::kBadExpression, {}, static_cast<int>(j + 1), detail});
    }
  }

  if (jobs == 1) {
    for (int i = 0; i < n; ++i) {
      results[i] = first.Process(i);
      gate.Pump();
      if (gate.Stop()) {
        outcome.stopped = true;
        break;
      }
    }
  } else {
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    auto work = [&](Worker& worker) {
      while (!stopped.load()) {
        const int i = next.fetch_add(1);
        if (i >= n) break;
        results[i] = worker.Process(i);
        gate.Pump();
        if (gate.Stop()) stopped = true;
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t)
      threads.emplace_back([&] {
        Worker worker(plan, gate);
        work(worker);
      });
    work(first);
    for (std::thread& t : threads) t.join();
    outcome.stopped = stopped.load();
  }

  for (FileResult& r : results) {
    if (!r.processed) continue;
    ++outcome.files;
    outcome.matches += r.matches;
    outcome.bytes += r.bytes;
    for (BatchFailure& f : r.failures) outcome.failures.push_back(std::move(f));
  }
  return outcome;
}

std::vector<std::string> ExtractionExpressions(const std::string& box) {
  std::vector<std::string> list = SplitExpressions(box);
  for (std::string& e : list) TrimTrailingBars(e);
  return list;
}

}  // namespace

BatchOutcome RunBatchExtraction(const BatchExtractionInput& input, const BatchHooks& hooks) {
  Plan plan;
  plan.extraction = true;
  plan.files = input.files;
  plan.outputFolder = input.outputFolder;
  plan.outputTemplate = input.outputTemplate.empty() ? "#0" : input.outputTemplate;
  plan.encoding = input.encoding;
  plan.outputEncoding = input.outputEncoding == Auto ? LocaleTextEncoding() : input.outputEncoding;
  plan.expressions = ExtractionExpressions(input.expressions);
  plan.options = input.options;
  plan.budget = input.budget;
  plan.jobs = input.jobs;
  return Run(plan, hooks);
}

BatchOutcome RunBatchReplacement(const BatchReplacementInput& input, const BatchHooks& hooks) {
  Plan plan;
  plan.extraction = false;
  plan.files = input.files;
  plan.outputFolder = input.outputFolder;
  plan.encoding = input.encoding;
  plan.expressions = SplitExpressions(input.expressions);
  plan.replacements = PairReplacements(input.replacements, plan.expressions.size());
  plan.options = input.options;
  plan.budget = input.budget;
  plan.jobs = input.jobs;
  return Run(plan, hooks);
}

std::string FailureText(const BatchFailure& f) {
  const std::string path = PathToProgramText(f.path);
  switch (f.kind) {
    case BatchFailure::kUnreadable: return PT("无法读取，没有输出：") + path;
    case BatchFailure::kUnwritable: return PT("无法写入：") + path;
    case BatchFailure::kCharacterDoesNotFit: return f.detail + PT("，没有写出：") + path;
    case BatchFailure::kOwnInput: return PT("会覆盖本次的输入文件，没有写出：") + path;
    case BatchFailure::kOutsideOutput: return PT("不在输出文件夹里，没有写出：") + path;
    case BatchFailure::kIncomplete:
      return PT("表达式 ") + Decimal(f.expression) + PT(" 没有搜索完（") + f.detail + PT("）：") + path;
    case BatchFailure::kBadExpression:
      return PT("表达式 ") + Decimal(f.expression) + PT(" 有错误，没有执行：") + f.detail;
  }
  return path;
}

std::string CompletionText(bool extraction, const BatchOutcome& outcome) {
  std::string text = PT(extraction ? "批量提取完毕！文件输出在这个文件夹 >> \r\n" : "批量替换完毕！文件输出在这个文件夹 >> \r\n") +
                     PathToProgramText(outcome.outputFolder) + PT("\r\n\r\n是否立即打开？");
  if (outcome.failures.empty()) return text;
  constexpr std::size_t kShown = 20;  // a message box must still fit on the screen
  text += PT("\r\n\r\n出了以下问题：");
  for (std::size_t i = 0; i < outcome.failures.size() && i < kShown; ++i)
    text += "\r\n" + FailureText(outcome.failures[i]);
  if (outcome.failures.size() > kShown)
    text += PT("\r\n……另有 ") + Decimal(static_cast<long long>(outcome.failures.size() - kShown)) + PT(" 项");
  return text;
}

}  // namespace zk
