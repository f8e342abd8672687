// The engine adapter's inner parts, shared by the whole-text and the piece-wise search.
#pragma once

#include "core/RegexEngine.h"

#include <algorithm>
#include <map>

#include "core/RunFilter.h"

namespace zk {

constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

// What the watch callout at the start of every attempt looks at, so that one engine call
// over a long text ends soon after a stop request or the end of the time budget.
struct CalloutWatch {
  using Clock = std::chrono::steady_clock;
  const std::atomic<bool>* stop = nullptr;
  Clock::time_point deadline = Clock::time_point::max();
  Clock::time_point last = Clock::now();
  int every = 1, countdown = 1;
  EngineOutcome ended = EngineOutcome::kOk;  // why the callout abandoned the call

  // 0: go on; negative: abandon the engine call.
  int Check() {
    if (stop && stop->load(std::memory_order_relaxed)) {
      ended = EngineOutcome::kStopped;
      return PCRE2_ERROR_CALLOUT;
    }
    if (--countdown > 0 || deadline == Clock::time_point::max()) return 0;
    // The clock costs more than a quick attempt: read every few attempts, every one once they get slow.
    const Clock::time_point now = Clock::now();
    every = now - last < std::chrono::microseconds(200) ? std::min(every * 2, 4096) : 1;
    countdown = every;
    last = now;
    if (now < deadline) return 0;
    ended = EngineOutcome::kTimeBudget;
    return PCRE2_ERROR_CALLOUT;
  }
};

int WatchCallout(pcre2_callout_block* block, void* data);

struct RegexEngine::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* matchData = nullptr;
  pcre2_match_context* matchContext = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  int captureCount = 0;
  bool crOrLfInExpression = false;
  // (*COMMIT) may end a whole engine call at one start: a "no match" then says nothing of later starts.
  bool mayCommit = false;
  // A character every match holds, in either case (or 0). The engine's JIT code does not
  // look for it once the expression holds a callout, so the search does: without it
  // anywhere after the start, nothing matches.
  char32_t required[2] = {0, 0};
  bool jitted = false;  // the subject is valid UTF by construction, so the checks can go
  bool partialJitted = false;
  // \\G may be in the expression: its matches depend on where a search starts.
  bool mayHaveG = false;
  bool anchored = false;
  // How far before a search start the engine may look: nested look-behinds add up.
  std::size_t lookbehindReach = 0;
  bool replaceAll = true;
  std::map<std::u32string, std::vector<int>> groupsByName;
  std::unique_ptr<RunFilter> filter;

  Impl() {
    matchContext = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(matchContext, kMatchLimit);
    pcre2_set_depth_limit(matchContext, kDepthLimit);
    // Reserved, not committed: deep but finite repetition over a long text still works.
    jitStack = pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr);
    if (jitStack) pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
  }
  ~Impl() {
    FreeCode();
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(matchContext);
  }

  void FreeCode() {
    pcre2_match_data_free(matchData);
    pcre2_code_free(code);
    matchData = nullptr;
    code = nullptr;
    captureCount = 0;
    crOrLfInExpression = false;
    mayCommit = false;
    required[0] = required[1] = 0;
    jitted = false;
    partialJitted = false;
    mayHaveG = false;
    anchored = false;
    lookbehindReach = 0;
    groupsByName.clear();
    filter.reset();
  }

  void ReadNames() {
    std::uint32_t count = 0, entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (std::uint32_t k = 0; k < count; ++k) {
      PCRE2_SPTR entry = table + k * entrySize;
      groupsByName[std::u32string(reinterpret_cast<const char32_t*>(entry + 1))].push_back(static_cast<int>(entry[0]));
    }
  }

  // One engine call from `start`, for a match that begins at `limit` at the latest
  // (PCRE2_UNSET: anywhere): the engine's return code. With PCRE2_PARTIAL_HARD the
  // text may go on after s[n - 1].
  int MatchAt(const char32_t* s, std::size_t n, std::size_t start, std::size_t limit = PCRE2_UNSET,
              std::uint32_t options = 0) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(s);
    if (limit != PCRE2_UNSET) pcre2_set_offset_limit(matchContext, limit);
    const int rc = jitted && (!options || partialJitted)
                       ? pcre2_jit_match(code, subject, n, start, options, matchData, matchContext)
                       : pcre2_match(code, subject, n, start, options | PCRE2_NO_UTF_CHECK, matchData, matchContext);
    if (limit != PCRE2_UNSET) pcre2_set_offset_limit(matchContext, PCRE2_UNSET);
    return rc;
  }

  // Where the search after a match [begin, end) starts: at its end, or one character
  // further for an empty match. A line break CR LF counts as one character unless the
  // expression names CR or LF itself, so that ^ and $ never see a line end between them.
  std::size_t NextStart(const char32_t* s, std::size_t n, std::size_t from, std::size_t begin,
                        std::size_t end) const {
    std::size_t next = end;
    if (end <= begin) {
      next = end + 1;
      if (!crOrLfInExpression && end + 1 < n && s[end] == U'\r' && s[end + 1] == U'\n') next = end + 2;
    }
    return std::max(next, from + 1);
  }
};

// The engine calls of one search or replacement, over a whole text or over its pieces:
// lets the window work, keeps the time budget (engine time only; the pump's time does
// not count), honours the stop flag and records how the search ended.
class SearchDriver {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step {
    kMatch,   // the match is in the match data
    kNone,    // no match from here to the end of the text
    kMore,    // undecided until more text comes: search again from `resume`
    kFailed,  // a limit, the budget or the stop flag ended the search (status says which)
  };

  SearchDriver(RegexEngine::Impl& m, EngineStatus& status, const std::function<void()>& pump, const bool* stopFlag,
               const std::atomic<bool>* sharedStop, std::chrono::milliseconds budget)
      : m_(m), status_(status), pump_(pump), stopFlag_(stopFlag), budget_(budget), last_(Clock::now()) {
    status_ = EngineStatus();
    watch_.stop = sharedStop;
    Rearm();
  }

  // Finds the next match from `start` in a whole text; false at the end of the search, for whatever reason.
  bool Next(const SubjectText& s, std::size_t start) {
    std::size_t resume = 0;
    return Next(s.data(), s.size(), start, true, 0, resume) == Step::kMatch;
  }

  // The same over s[0, n), which is the whole rest of the text when `last`, else followed
  // by more; `base` is the offset of s[0] in the whole text, for the status.
  Step Next(const char32_t* s, std::size_t n, std::size_t start, bool last, std::size_t base, std::size_t& resume);
  // The time until now was spent elsewhere (reading and decoding the next piece): not the budget's.
  void Resume() {
    last_ = Clock::now();
    Rearm();
  }

 private:
  bool Check(std::size_t start);
  // Whether the required character is at or after `start` in s[0, n) (true without one).
  bool RequiredFrom(const char32_t* s, std::size_t n, std::size_t start);
  void Rearm();  // the callout's deadline from the budget left

  RegexEngine::Impl& m_;
  EngineStatus& status_;
  const std::function<void()>& pump_;
  const bool* stopFlag_;
  std::chrono::milliseconds budget_;
  std::size_t base_ = 0;
  Clock::time_point last_;
  Clock::time_point lastPump_ = Clock::now();
  Clock::duration spent_{0};
  int calls_ = 0;
  int checkEvery_ = 1;
  CalloutWatch watch_;
  // The last required character of the text searched last, by its end.
  const char32_t* requiredIn_ = nullptr;
  std::size_t requiredEnd_ = 0, requiredAt_ = 0;
};

}  // namespace zk
