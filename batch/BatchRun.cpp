#include "batch/BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/BatchText.h"
#include "batch/TextEncoding.h"
#include "batch/TextStream.h"
#include "core/CompileErrorText.h"
#include "core/ExpressionList.h"
#include "core/FileAccess.h"
#include "core/LineBreaks.h"
#include "core/OutputTemplate.h"
#include "core/PieceSearch.h"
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

// The folder with its links resolved, as far as it exists.
fs::path RealFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(Absolute(folder), ec);
  return ec ? Absolute(folder) : real;
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

// Outputs go into the output folder and nowhere else, and never over an input of the run
// (also through a link).
class OutputGuard {
 public:
  OutputGuard(const std::vector<fs::path>& inputs, const fs::path& outputFolder) : folder_(outputFolder) {
    for (const fs::path& p : inputs)
      if (auto id = IdOf(p)) inputs_.insert(*id);
  }

  std::optional<BatchFailure::Kind> Refuse(const fs::path& output) const {
    fs::path target;
    if (!ResolveWriteTarget(output, target)) return std::nullopt;  // the write itself fails and says so
    if (auto id = IdOf(target); id && inputs_.count(*id)) return BatchFailure::kOwnInput;
    if (!IsWithin(RealFolder(FolderOf(target)), RealFolder(folder_))) return BatchFailure::kOutsideOutput;
    return std::nullopt;
  }

 private:
  fs::path folder_;
  std::set<FileId> inputs_;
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
  // The stop that ends searches under way: read without taking turns.
  bool StopNow() const { return hooks_.stopNow && hooks_.stopNow->load(std::memory_order_relaxed); }
  const std::atomic<bool>* stopNow() const { return hooks_.stopNow; }
  bool Stop() {
    if (StopNow()) return true;
    if (!hooks_.stop) return false;
    if (!shared_) return *hooks_.stop;
    std::lock_guard<std::mutex> lock(mutex_);
    if (hooks_.pump) hooks_.pump();
    return *hooks_.stop;
  }
  template <typename F>
  auto Serial(F&& f) {
    if (!shared_) return f();
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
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
// What the workers change together: the output folder made on the first write, the
// folders already cleared of dead writers' files.
struct Shared {
  std::mutex mutex;
  bool folderMade = false;
  bool folderFailed = false;
  std::set<fs::path> cleared;
  std::atomic<bool> abandoned{false};
  std::vector<BatchFailure> failures;
};

struct Plan {
  bool extraction = true;
  std::vector<fs::path> files;
  std::vector<fs::path> outputs;  // below the output folder, one for each file
  std::vector<bool> leftAlone;    // the file lies in the output folder
  fs::path outputFolder;
  std::string outputTemplate;
  int encoding = 0;
  int outputEncoding = Gbk;               // extraction outputs
  std::vector<std::string> expressions;   // empty entries are never run
  std::vector<std::string> replacements;  // paired with expressions
  MatchOptions options;
  std::chrono::milliseconds budget{0};
  std::chrono::milliseconds fileTimeout{0};
  int jobs = 1;
  std::size_t piece = PieceSearch::kPieceCharacters;
  std::size_t chunk = TextReader::kChunkBytes;
  std::unique_ptr<OutputGuard> guard;
  OutputSinkFor rowsOut;
  OutputSinkFor bytesOut;
  mutable Shared shared;
};

// Why a file could not be read, looked at again after the read failed.
int ReadError(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return BatchFailure::kNotAFile;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  close(fd);
  return EIO;
}

int ModeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : 0644;
}

using Clock = std::chrono::steady_clock;

// What ends a worker's searches at once when files have a timeout: the run's stop, or the
// end of its file's time. Its engines and its reader look at the one flag, which the watch
// sets for either reason.
class FileCut {
 public:
  const std::atomic<bool>* flag() const { return &flag_; }
  void Begin(Clock::time_point deadline, bool stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = deadline;
    timedOut_ = false;
    flag_ = stopped;
  }
  bool TimedOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timedOut_;
  }
  void Look(Clock::time_point now, bool stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped) {
      flag_ = true;
    } else if (now >= deadline_) {
      timedOut_ = true;
      flag_ = true;
      deadline_ = Clock::time_point::max();
    }
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> flag_{false};
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timedOut_ = false;
};

// Looks at the run's stop and at the files' deadlines a hundred times a second while it lives.
class Watch {
 public:
  Watch(const std::vector<std::unique_ptr<FileCut>>& cuts, const std::atomic<bool>* stopNow)
      : cuts_(cuts), stopNow_(stopNow), thread_([this] { Loop(); }) {}
  ~Watch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      const bool stopped = stopNow_ && stopNow_->load(std::memory_order_relaxed);
      const Clock::time_point now = Clock::now();
      for (const std::unique_ptr<FileCut>& cut : cuts_) cut->Look(now, stopped);
      wake_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  const std::vector<std::unique_ptr<FileCut>>& cuts_;
  const std::atomic<bool>* stopNow_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

struct FileResult {
  bool processed = false;
  bool stopped = false;  // abandoned at the run's stop
  long long matches = 0;
  long long bytes = 0;
  std::vector<BatchFailure> failures;
};

// One file at a time with engines of its own.
class Worker {
 public:
  // `cut` when files have a timeout, else null.
  Worker(const Plan& plan, Gate& gate, FileCut* cut)
      : plan_(plan), gate_(gate), cut_(cut), flag_(cut ? cut->flag() : gate.stopNow()) {
    pump_ = [this] { gate_.Pump(); };
    for (const std::string& e : plan.expressions) {
      auto engine = std::make_unique<RegexEngine>();
      if (!e.empty()) {
        engine->Compile(e, plan.options);
        engine->SetTimeBudget(plan.budget);
        engine->SetEventPump(pump_);
        if (flag_) engine->SetStopFlag(flag_);
      }
      engines_.push_back(std::move(engine));
    }
    const std::string& t = plan.outputTemplate;
    plainMatch_ = t == "#0";
  }

  const RegexEngine& Engine(std::size_t j) const { return *engines_[j]; }

  FileResult Process(int index) {
    const fs::path& path = plan_.files[index];
    FileResult r;
    if (plan_.leftAlone[index]) {
      r.failures.push_back({BatchFailure::kInOutputFolder, path, 0, {}});
      return r;
    }
    gate_.Progress(index + 1, static_cast<int>(plan_.files.size()), path);
    gate_.Pump();
    r.processed = true;
    if (cut_) cut_->Begin(Clock::now() + plan_.fileTimeout, gate_.StopNow());
    TextReader reader(plan_.chunk);
    reader.SetStop(flag_);
    // Extraction's outputs do not depend on the encoding: it can read before it knows.
    const bool readable = reader.Open(path, plan_.encoding, pump_, plan_.extraction);
    r.bytes = static_cast<long long>(reader.Size());
    if (!readable) {
      if (Cut()) {
        RemoveOldOutput(plan_.outputFolder / plan_.outputs[index]);
        CutShort(path, FirstExpression(), EngineStatus(), r);
      } else {
        Unreadable(path, r);
      }
      return r;
    }
    const fs::path output = plan_.outputFolder / plan_.outputs[index];
    if (plan_.extraction) {
      Extract(path, output, reader, r);
    } else {
      Replace(path, output, reader, r);
    }
    return r;
  }

 private:
  // Where a file's output goes: its new file is made with the first bytes (or at the end,
  // empty), and takes the output's name only when the whole output was written.
  struct Output {
    Output(const fs::path& p, int m) : path(p), mode(m) {}
    fs::path path;
    int mode = 0644;
    bool tried = false, failed = false;
    ReplacingWrite file;
    std::vector<BatchFailure> failures;  // said after the search's own
  };

  void Unreadable(const fs::path& path, FileResult& r) {
    BatchFailure f{BatchFailure::kUnreadable, path, 0, {}};
    f.error = ReadError(path);
    r.failures.push_back(std::move(f));
  }

  void Put(Output& o, std::string_view bytes) {
    if (!o.tried) {
      o.tried = true;
      FileResult refused;
      int error = 0;
      if (!Allowed(o.path, refused)) {
        o.failed = true;
        o.failures = std::move(refused.failures);
      } else if (!o.file.Open(o.path, o.mode, error)) {
        o.failed = true;
        o.failures.push_back({BatchFailure::kUnwritable, o.path, 0, {}});
        o.failures.back().error = error;
      }
    }
    if (o.failed || o.file.Write(bytes)) return;
    o.failed = true;
    o.failures.push_back({BatchFailure::kUnwritable, o.path, 0, {}});
    o.failures.back().error = o.file.error();
    o.file.Abandon();
  }

  void Close(Output& o, FileResult& r) {
    if (!o.tried) Put(o, {});
    int error = 0;
    if (!o.failed && !o.file.Commit(error)) {
      o.failures.push_back({BatchFailure::kUnwritable, o.path, 0, {}});
      o.failures.back().error = error;
    }
    for (BatchFailure& f : o.failures) r.failures.push_back(std::move(f));
  }

  // A file that failed leaves no output, and none from an earlier run under its name.
  void Drop(Output& o) {
    o.file.Abandon();
    RemoveOldOutput(o.path);
  }

  // The file's text, corrected when asked, into characters or program text.
  bool ReadInto(TextReader& reader, const TextReader::CharacterSink& characters, const TextReader::TextSink& text,
                const TextReader::RoomSink& inPlace = {}) {
    if (!plan_.options.correctLineBreaks) return reader.Read(characters, text, inPlace);
    LineBreakStream fix;
    std::string programText, fixed;
    auto put = [&](std::string_view t) {
      fixed.clear();
      fix.Put(t, fixed);
      if (!fixed.empty()) text(fixed);
    };
    const bool read = reader.Read(
        [&](std::u32string_view c) {
          programText.clear();
          EncodeProgramText(c, programText);
          put(programText);
        },
        put);
    fixed.clear();
    fix.Finish(fixed);
    if (!fixed.empty()) text(fixed);
    return read;
  }

  // The run's stop or the file's time has come: its searches end, its output is dropped.
  bool Cut() const { return gate_.StopNow() || (flag_ && flag_->load(std::memory_order_relaxed)); }

  std::size_t FirstExpression() const {
    std::size_t j = 0;
    while (j + 1 < plan_.expressions.size() && plan_.expressions[j].empty()) ++j;
    return j;
  }

  // A file cut short: at the run's stop it only counts as stopped; at the end of its time
  // it is named like a search that hit a limit, at the character where expression j stopped.
  void CutShort(const fs::path& path, std::size_t j, const EngineStatus& status, FileResult& r) {
    r.matches = 0;  // none of its rows were written
    if (gate_.StopNow() || !cut_ || !cut_->TimedOut()) {
      r.stopped = true;
      return;
    }
    BatchFailure f{BatchFailure::kIncomplete, path, static_cast<int>(j + 1), {}};
    f.outcome = static_cast<int>(EngineOutcome::kTimeBudget);
    f.position = status.outcome == EngineOutcome::kOk ? 0 : status.position;
    f.detail = SearchDetail(f.outcome, f.position, MessageLanguage::kChinese);
    r.failures.push_back(std::move(f));
  }

  bool NoteIncomplete(const fs::path& path, std::size_t j, FileResult& r) {
    const EngineStatus& status = engines_[j]->SearchStatus();
    if (status.ok()) return false;
    BatchFailure f{BatchFailure::kIncomplete, path, static_cast<int>(j + 1), {}};
    f.outcome = static_cast<int>(status.outcome);
    f.position = status.position;
    f.detail = SearchDetail(f.outcome, f.position, MessageLanguage::kChinese);
    r.failures.push_back(std::move(f));
    return true;
  }

  // Where a search cut short stopped: one that stopped between engine calls is asked to end
  // now, which it does at once with the stop flag set, to say where.
  EngineStatus Stopped(PieceSearch& search) {
    if (search.Status().outcome == EngineOutcome::kOk && cut_ && cut_->TimedOut()) search.Finish();
    return search.Status();
  }

  // The output folder on the first write (one level, as the window always made it), and in
  // each folder written, the files of writers killed before they finished.
  bool Prepare(const fs::path& folder) {
    Shared& shared = plan_.shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.folderFailed) return false;
    if (!shared.folderMade) {
      std::error_code ec;
      fs::create_directory(plan_.outputFolder, ec);
      if (ec || !fs::is_directory(plan_.outputFolder, ec)) {
        BatchFailure f{BatchFailure::kNoOutputFolder, plan_.outputFolder, 0, {}};
        f.error = ec ? ec.value() : ENOTDIR;
        shared.failures.push_back(std::move(f));
        shared.folderFailed = true;
        shared.abandoned = true;
        return false;
      }
      shared.folderMade = true;
    }
    if (folder != plan_.outputFolder) {
      std::error_code ec;
      fs::create_directories(folder, ec);  // when it fails, the write says why
    }
    if (shared.cleared.insert(folder).second) RemoveDeadWritersTemporaries(folder);
    return true;
  }

  // False when the output was refused or its folder could not be made (both said).
  bool Allowed(const fs::path& output, FileResult& r) {
    if (auto kind = plan_.guard->Refuse(output); kind == BatchFailure::kOwnInput) {
      r.failures.push_back({*kind, output, 0, {}});
      return false;
    }
    if (!Prepare(output.parent_path())) return false;
    if (auto kind = plan_.guard->Refuse(output)) {
      r.failures.push_back({*kind, output, 0, {}});
      return false;
    }
    return true;
  }

  // A file whose search stopped short gets no output, and none from an earlier run stays
  // under its name to be taken for this run's.
  void RemoveOldOutput(const fs::path& output) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(output, ec))) return;
    if (plan_.guard->Refuse(output)) return;
    fs::remove(output, ec);
  }

  void Extract(const fs::path& path, const fs::path& output, TextReader& reader, FileResult& r) {
    if (ExtractOnce(path, output, reader, r)) return;
    if (reader.Redecide()) {
      ExtractOnce(path, output, reader, r);
    } else if (Cut()) {
      RemoveOldOutput(output);
      CutShort(path, FirstExpression(), EngineStatus(), r);
    } else {
      Unreadable(path, r);
    }
  }

  // One read of the file for each expression: its rows come before the next one's. False
  // when the reader gave up (nothing is said or kept then).
  bool ExtractOnce(const fs::path& path, const fs::path& output, TextReader& reader, FileResult& r) {
    const std::unique_ptr<OutputSink> sink = plan_.rowsOut ? plan_.rowsOut(path) : nullptr;
    const bool utf8 = plan_.outputEncoding == Utf8;
    // Whole matches in UTF-8 go straight from the characters, not through program text.
    const bool direct = utf8 && plainMatch_ && !sink;
    Output out(output, ModeOf(path));
    std::string rows, row;
    auto flush = [&] {
      if (rows.empty()) return;
      Put(out, utf8 && !direct ? Utf8KeepingBytes(rows) : rows);
      rows.clear();
    };
    auto cutShort = [&](PieceSearch& search, std::size_t j) {
      const EngineStatus status = Stopped(search);
      if (sink) gate_.Serial([&] { sink->End(false); });
      Drop(out);
      CutShort(path, j, status, r);
    };
    bool incomplete = false;
    for (std::size_t j = 0; j < engines_.size(); ++j) {
      if (plan_.expressions[j].empty()) continue;
      PieceSearch search(
          *engines_[j],
          [&](const PieceMatch& m) {
            if (sink) {
              row.clear();
              AppendRow(m, row);
              sink->Put(row);
            } else if (direct) {
              const std::size_t at = rows.size();
              m.AppendUtf8(0, rows);
              if (HasRowNumber(rows, at)) {
                rows.resize(at);
                row.clear();
                AppendRow(m, row);
                rows += Utf8KeepingBytes(row);
              }
              rows += "\r\n";
              if (rows.size() >= kRowBytes) flush();
            } else {
              AppendRow(m, rows);
              rows += "\r\n";
              if (rows.size() >= kRowBytes) flush();
            }
            gate_.PumpRow();
          },
          plan_.piece);
      if (!ReadInto(
              reader, [&](std::u32string_view c) { search.FeedCharacters(c); },
              [&](std::string_view t) { search.Feed(t); },
              [&](std::size_t most, const TextReader::Writer& write) { search.FeedInPlace(most, write); })) {
        if (Cut()) {
          cutShort(search, j);
          return true;
        }
        if (sink) gate_.Serial([&] { sink->End(false); });
        if (reader.GaveUp()) return false;
        Drop(out);
        Unreadable(path, r);
        return true;
      }
      if (!Cut()) search.Finish();
      if (Cut()) {
        cutShort(search, j);
        return true;
      }
      incomplete |= NoteIncomplete(path, j, r);
      r.matches += search.Count();
      if (gate_.Stop()) {
        if (Cut()) {
          cutShort(search, j);
          return true;
        }
        break;  // the file's remaining expressions are skipped
      }
    }
    if (sink) {
      gate_.Serial([&] { sink->End(!incomplete); });
      return true;
    }
    if (incomplete) {
      Drop(out);
      return true;
    }
    flush();
    Close(out, r);
    return true;
  }

  // Whether "#-1" stands in out from `at` on: matches are short, a call costs more than the look.
  static bool HasRowNumber(const std::string& out, std::size_t at) {
    for (std::size_t i = at; i + 2 < out.size(); ++i)
      if (out[i] == '#' && out[i + 1] == '-' && out[i + 2] == '1') return true;
    return false;
  }

  // Substituted from the highest group down, then "#0", then the row number, each step
  // on the text the step before produced.
  void AppendRow(const PieceMatch& match, std::string& out) {
    if (plainMatch_) {
      const std::size_t at = out.size();
      match.AppendText(0, out);
      if (out.find("#-1", at) == std::string::npos) return;
      out.resize(at);  // the match itself holds a row-number reference
    }
    const int columns = match.GroupCount() + 2;
    if (!rows_ || rows_->Columns() != columns) rows_ = std::make_unique<RowTemplate>(plan_.outputTemplate, columns);
    rows_->AppendRow(
        [&](int c, std::string& to) {
          if (c == 0) {
            char digits[16];
            to.append(digits, std::to_chars(digits, digits + sizeof digits, match.Index()).ptr);
          } else {
            match.AppendText(c - 1, to);
          }
        },
        out);
  }

  // The expressions one after the other over the text as it streams by: each one's
  // output is the next one's input, the last one's goes to the encoder.
  void Replace(const fs::path& path, const fs::path& output, TextReader& reader, FileResult& r) {
    const int used = reader.Used();
    Output out(output, ModeOf(path));
    const std::unique_ptr<OutputSink> sink = plan_.bytesOut ? plan_.bytesOut(path) : nullptr;
    TextWriter writer(used, reader.Marked(), [&](std::string_view bytes) {
      if (sink) {
        sink->Put(bytes);
      } else {
        Put(out, bytes);
      }
    });
    auto refuse = [&] {
      if (sink) gate_.Serial([&] { sink->End(false); });
      Drop(out);
    };
    std::vector<std::unique_ptr<PieceSearch>> stages;
    std::vector<std::size_t> which;
    TextReader::TextSink next = [&writer](std::string_view text) { writer.Put(text); };
    for (std::size_t j = engines_.size(); j-- > 0;) {
      if (plan_.expressions[j].empty()) continue;
      stages.insert(stages.begin(),
                    std::make_unique<PieceSearch>(*engines_[j], plan_.replacements[j], next, plan_.piece));
      which.insert(which.begin(), j);
      next = [stage = stages.front().get()](std::string_view text) { stage->Feed(text); };
    }
    std::string programText;
    const bool read = ReadInto(
        reader,
        [&](std::u32string_view c) {
          if (!stages.empty()) {
            stages.front()->FeedCharacters(c);
            return;
          }
          programText.clear();
          EncodeProgramText(c, programText);
          next(programText);
        },
        next,
        stages.empty() ? TextReader::RoomSink()
                       : [&](std::size_t most, const TextReader::Writer& write) {
                           stages.front()->FeedInPlace(most, write);
                         });
    // Named by the first stage that stopped (the others stopped with it or never ran).
    auto cutShort = [&] {
      std::size_t k = 0;
      while (k + 1 < stages.size() && stages[k]->Status().outcome != EngineOutcome::kStopped) ++k;
      const EngineStatus status = stages.empty() ? EngineStatus() : Stopped(*stages[k]);
      refuse();
      CutShort(path, stages.empty() ? FirstExpression() : which[k], status, r);
    };
    if (!read) {
      if (Cut()) {
        cutShort();
        return;
      }
      refuse();
      Unreadable(path, r);
      return;
    }
    bool incomplete = false;
    for (std::size_t k = 0; k < stages.size() && !Cut(); ++k) {
      stages[k]->Finish();
      if (Cut()) break;
      incomplete |= NoteIncomplete(path, which[k], r);
      gate_.Pump();
    }
    if (Cut()) {
      cutShort();
      return;
    }
    writer.Finish();
    if (incomplete) {
      refuse();
      return;
    }
    if (!writer.InEncoding()) {
      refuse();  // an older output must not pass for this run's
      BatchFailure f{BatchFailure::kCharacterDoesNotFit, path, 0, {}};
      f.character = writer.Unfit().character;
      f.position = writer.Unfit().line;
      f.encoding = used;
      f.detail = UnfitText(f, MessageLanguage::kChinese);
      r.failures.push_back(std::move(f));
      return;
    }
    if (sink) {
      gate_.Serial([&] { sink->End(true); });
      return;
    }
    Close(out, r);
  }

  static constexpr std::size_t kRowBytes = std::size_t{256} << 10;

  const Plan& plan_;
  Gate& gate_;
  FileCut* cut_;
  const std::atomic<bool>* flag_;  // what the engines and the reader stop on; may be null
  std::function<void()> pump_;
  std::vector<std::unique_ptr<RegexEngine>> engines_;
  bool plainMatch_ = false;
  std::unique_ptr<RowTemplate> rows_;  // for the group count of the last match list
};

fs::path DefaultOutputFolder(const fs::path& firstInput, bool extraction) {
  return FolderOf(firstInput) / fs::path(extraction ? std::u8string(u8"批量提取结果") : std::u8string(u8"批量替换结果"));
}

// Each file once, however often and through whatever paths it was named.
std::vector<fs::path> Distinct(const std::vector<fs::path>& files) {
  std::set<FileId> seen;
  std::set<fs::path> seenMissing;
  std::vector<fs::path> out;
  for (const fs::path& f : files) {
    const bool fresh = [&] {
      if (auto id = IdOf(f)) return seen.insert(*id).second;
      return seenMissing.insert(Absolute(f)).second;
    }();
    if (fresh) out.push_back(f);
  }
  return out;
}

// Where each output goes below the output folder: the input's path below the common folder
// of the inputs, so that inputs of one name from two folders never meet.
void PlaceOutputs(Plan& plan) {
  const std::size_t n = plan.files.size();
  const fs::path output = RealFolder(plan.outputFolder);
  std::vector<fs::path> folders(n);
  std::optional<fs::path> common;
  plan.leftAlone.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    folders[i] = RealFolder(FolderOf(plan.files[i]));
    if (IsWithin(folders[i], output)) {
      plan.leftAlone[i] = true;
      continue;
    }
    if (!common) {
      common = folders[i];
      continue;
    }
    fs::path shared;
    for (auto c = common->begin(), f = folders[i].begin(); c != common->end() && f != folders[i].end() && *c == *f;
         ++c, ++f)
      shared /= *c;
    common = shared;
  }
  plan.outputs.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path name = plan.files[i].filename();
    plan.outputs[i] = plan.leftAlone[i] ? name : folders[i].lexically_relative(*common) / name;
    plan.outputs[i] = plan.outputs[i].lexically_normal();
  }
}

// The one place that words a compile error; the engine's own message for now.

std::vector<BatchFailure> BrokenExpressions(const std::vector<std::string>& expressions, const MatchOptions& options) {
  std::vector<BatchFailure> failures;
  for (std::size_t j = 0; j < expressions.size(); ++j) {
    if (expressions[j].empty()) continue;
    RegexEngine engine;
    engine.Compile(expressions[j], options);
    const EngineStatus& status = engine.CompileStatus();
    if (status.outcome != EngineOutcome::kSyntaxError) continue;
    BatchFailure f{BatchFailure::kBadExpression, {}, static_cast<int>(j + 1), status.message};
    f.outcome = status.code;
    f.source = expressions[j];
    f.position = status.position;
    failures.push_back(std::move(f));
  }
  return failures;
}

BatchOutcome Run(Plan& plan, const BatchHooks& hooks) {
  BatchOutcome outcome;
  plan.files = Distinct(plan.files);
  const int n = static_cast<int>(plan.files.size());
  if (n == 0) return outcome;
  if (plan.outputFolder.empty()) {
    plan.outputFolder = DefaultOutputFolder(plan.files.front(), plan.extraction);
  } else {
    plan.outputFolder = Absolute(plan.outputFolder);
  }
  outcome.outputFolder = plan.outputFolder;
  // A broken expression would give every file a wrong output: nothing is started.
  outcome.failures = BrokenExpressions(plan.expressions, plan.options);
  if (!outcome.failures.empty()) return outcome;
  PlaceOutputs(plan);
  plan.guard = std::make_unique<OutputGuard>(plan.files, plan.outputFolder);

  const int jobs = std::clamp(plan.jobs, 1, n);
  Gate gate(hooks, jobs > 1);
  std::vector<FileResult> results(n);
  std::vector<std::unique_ptr<FileCut>> cuts;
  std::optional<Watch> watch;
  if (plan.fileTimeout.count() > 0) {
    for (int t = 0; t < jobs; ++t) cuts.push_back(std::make_unique<FileCut>());
    watch.emplace(cuts, hooks.stopNow);
  }
  auto cutOf = [&cuts](int t) { return cuts.empty() ? nullptr : cuts[t].get(); };
  Worker first(plan, gate, cutOf(0));

  if (jobs == 1) {
    for (int i = 0; i < n && !plan.shared.abandoned; ++i) {
      if (gate.StopNow()) {
        outcome.stopped = true;
        break;
      }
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
      while (!stopped.load() && !plan.shared.abandoned) {
        if (gate.StopNow()) {
          stopped = true;
          break;
        }
        const int i = next.fetch_add(1);
        if (i >= n) break;
        results[i] = worker.Process(i);
        gate.Pump();
        if (gate.Stop()) stopped = true;
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t)
      threads.emplace_back([&, t] {
        Worker worker(plan, gate, cutOf(t));
        work(worker);
      });
    work(first);
    for (std::thread& t : threads) t.join();
    outcome.stopped = stopped.load();
  }
  watch.reset();

  for (BatchFailure& f : plan.shared.failures) outcome.failures.push_back(std::move(f));
  for (FileResult& r : results) {
    if (r.stopped) outcome.stopped = true;
    if (r.processed) ++outcome.files;
    outcome.matches += r.matches;
    outcome.bytes += r.bytes;
    for (BatchFailure& f : r.failures) outcome.failures.push_back(std::move(f));
  }
  return outcome;
}

void SetPiece(Plan& plan, std::size_t characters) {
  if (characters == 0) return;
  plan.piece = characters;
  plan.chunk = characters;  // the reads as small, so that characters are cut too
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
  plan.fileTimeout = input.fileTimeout;
  plan.jobs = input.jobs;
  plan.rowsOut = input.rowsOut;
  SetPiece(plan, input.pieceCharacters);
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
  plan.fileTimeout = input.fileTimeout;
  plan.jobs = input.jobs;
  plan.bytesOut = input.bytesOut;
  SetPiece(plan, input.pieceCharacters);
  return Run(plan, hooks);
}

std::vector<BatchFailure> ExpressionFailures(bool extraction, const std::string& expressions,
                                             const MatchOptions& options) {
  return BrokenExpressions(extraction ? ExtractionExpressions(expressions) : SplitExpressions(expressions), options);
}

bool HasBadExpression(const BatchOutcome& outcome) {
  return std::any_of(outcome.failures.begin(), outcome.failures.end(),
                     [](const BatchFailure& f) { return f.kind == BatchFailure::kBadExpression; });
}

}  // namespace zk
