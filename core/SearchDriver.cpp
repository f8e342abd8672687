#include "core/EngineImpl.h"

namespace zk {

namespace {

// The first LF in [from, to) that follows a CR; `to` when none. from > 0.
std::size_t LineFeedAfterCr(const char32_t* s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (s[i] == U'\n' && s[i - 1] == U'\r') return i;
  return to;
}

}  // namespace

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
    int rc = m_.MatchAt(s, n, from, limit, partial);
    // Having failed at a CR, the engine goes on after the LF that follows it (its JIT code
    // not always): a match that begins at that LF is looked for from there.
    for (std::size_t lf = from; m_.lineFeedMayStart;) {
      // Where the match was tried, not where it begins: \K may move that further.
      const std::size_t tried = rc >= 0 || rc == PCRE2_ERROR_PARTIAL ? pcre2_get_startchar(m_.matchData)
                                : rc != PCRE2_ERROR_NOMATCH          ? from
                                : limit == PCRE2_UNSET               ? n
                                                                     : std::min(n, limit + 1);
      lf = LineFeedAfterCr(s, lf + 1, tried);
      if (lf >= tried) break;
      rc = m_.MatchAt(s, n, lf, limit, partial);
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
      resume = m_.mayHaveG ? first : n;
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
  const long position = static_cast<long>(base_ + start) + 1;
  if (budget_.count() > 0 && spent_ > budget_) {
    status_.outcome = EngineOutcome::kTimeBudget;
    status_.position = position;
    return false;
  }
  if (pump_ && now - lastPump_ >= std::chrono::milliseconds(10)) {
    pump_();
    last_ = lastPump_ = Clock::now();
    if (stopFlag_ && *stopFlag_) {
      status_.outcome = EngineOutcome::kStopped;
      status_.position = position;
      return false;
    }
  }
  return true;
}

}  // namespace zk
