#include "core/EngineImpl.h"

namespace zk {

SearchDriver::Step SearchDriver::Next(const char32_t* s, std::size_t n, std::size_t start, bool last,
                                      std::size_t base, std::size_t& resume) {
  base_ = base;
  if (start > n) {
    resume = start;
    return last ? Step::kNone : Step::kMore;
  }
  const std::uint32_t partial = last ? 0 : PCRE2_PARTIAL_HARD;
  // With \G a later search must start where this one did, or \G would hold elsewhere.
  const std::size_t first = start;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_.matchData);
  pcre2_set_callout(m_.matchContext, WatchCallout, &watch_);
  if (last && !RequiredFrom(s, n, start)) return Step::kNone;
  for (;;) {
    if (++calls_ >= checkEvery_ && !Check(start)) return Step::kFailed;
    // With a run filter, one run at a time: a match there begins by its required
    // character; after a miss the search goes on past that character.
    std::size_t from = start, limit = PCRE2_UNSET;
    if (m_.filter) {
      const std::size_t at = m_.filter->Find(s, n, start);
      if (at == n && !last) {  // the run at the end may still get its required character
        resume = m_.filter->RunStart(s, start, n);
        return Step::kMore;
      }
      from = at == n ? at : m_.filter->RunStart(s, start, at);
      if (at < n) limit = at;
    }
    const int rc = m_.MatchAt(s, n, from, limit, partial);
    if (rc >= 0 || rc == PCRE2_ERROR_PARTIAL) {
      // The engine's rule: after a failed attempt at the CR of a CR LF the next one is after
      // the LF, unless the expression names CR or LF. A skip ahead in its JIT code may land
      // on such an LF all the same; an attempt there does not count.
      const std::size_t tried = pcre2_get_startchar(m_.matchData);
      if (!m_.crOrLfInExpression && tried > from && tried < n && s[tried] == U'\n' && s[tried - 1] == U'\r') {
        start = tried + 1;
        continue;
      }
    }
    if (rc >= 0) return Step::kMatch;
    if (rc == PCRE2_ERROR_PARTIAL) {
      resume = m_.mayHaveG ? first : ov[0];
      return Step::kMore;
    }
    if (rc == PCRE2_ERROR_NOMATCH && limit != PCRE2_UNSET) {
      start = limit + 1;
      continue;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
      // Nothing before the end depends on what follows; the end itself does, and an
      // anchored expression tried only at the start, unless that is the end.
      if (last || (m_.anchored && from < n)) return Step::kNone;
      resume = m_.mayHaveG || m_.mayCommit ? first : n;
      return Step::kMore;
    }
    if (rc == PCRE2_ERROR_CALLOUT && watch_.ended != EngineOutcome::kOk) {
      status_.outcome = watch_.ended;
      status_.position = static_cast<long>(base_ + start) + 1;
      return Step::kFailed;
    }
    // Searching a piece for a partial match may take the engine further than searching the
    // whole text: the whole text decides.
    if (!last && (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT)) {
      resume = first;
      return Step::kMore;
    }
    status_.outcome = rc == PCRE2_ERROR_NOMEMORY ? EngineOutcome::kOutOfMemory : EngineOutcome::kMatchLimit;
    status_.position = static_cast<long>(base_ + start) + 1;
    return Step::kFailed;
  }
}

// Reading the clock costs more than a quick match, so it is read every few calls,
// and at every call once calls get slow.
bool SearchDriver::Check(std::size_t start) {
  calls_ = 0;
  const Clock::time_point now = Clock::now();
  const Clock::duration step = now - last_;
  spent_ += step;
  checkEvery_ = step < std::chrono::milliseconds(1) ? std::min(checkEvery_ * 2, 1024) : 1;
  last_ = now;
  Rearm();
  const long position = static_cast<long>(base_ + start) + 1;
  if (watch_.stop && watch_.stop->load(std::memory_order_relaxed)) {
    status_.outcome = EngineOutcome::kStopped;
    status_.position = position;
    return false;
  }
  if (budget_.count() > 0 && spent_ > budget_) {
    status_.outcome = EngineOutcome::kTimeBudget;
    status_.position = position;
    return false;
  }
  if (pump_ && now - lastPump_ >= std::chrono::milliseconds(10)) {
    pump_();
    last_ = lastPump_ = Clock::now();
    Rearm();
    if (stopFlag_ && *stopFlag_) {
      status_.outcome = EngineOutcome::kStopped;
      status_.position = position;
      return false;
    }
  }
  return true;
}

bool SearchDriver::RequiredFrom(const char32_t* s, std::size_t n, std::size_t start) {
  if (!m_.required[0]) return true;
  if (s != requiredIn_ || n != requiredEnd_) {
    requiredIn_ = s;
    requiredEnd_ = n;
    requiredAt_ = n;  // none
    for (std::size_t i = n; i > 0; --i)
      if (s[i - 1] == m_.required[0] || s[i - 1] == m_.required[1]) {
        requiredAt_ = i - 1;
        break;
      }
  }
  return requiredAt_ < n && requiredAt_ >= start;
}

void SearchDriver::Rearm() {
  watch_.deadline = budget_.count() > 0 ? last_ + (budget_ - spent_) : Clock::time_point::max();
}

}  // namespace zk
