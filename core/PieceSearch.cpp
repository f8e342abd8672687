#include "core/PieceSearch.h"

#include <algorithm>
#include <new>

#include "core/EngineImpl.h"
#include "core/Gb18030.h"
#include "core/Replacement.h"

namespace zk {

namespace {

// Under any newline convention an expression may choose.
bool IsLineBreak(char32_t c) { return c == 0 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

void PieceMatch::AppendText(int g, std::string& out) const {
  const std::uint64_t b = Start(g), e = End(g);
  if (g < 0 || g > groupCount_ || b == kUnset || e <= b) return;
  text_->AppendProgramText(b - base_, e - base_, out);
}

void PieceMatch::AppendUtf8(int g, std::string& out) const {
  const std::uint64_t b = Start(g), e = End(g);
  if (g < 0 || g > groupCount_ || b == kUnset || e <= b) return;
  text_->AppendUtf8(b - base_, e - base_, out);
}

PieceSearch::PieceSearch(RegexEngine& engine, std::size_t pieceCharacters)
    : engine_(engine), piece_(std::max<std::size_t>(pieceCharacters, 1)) {
  RegexEngine::Impl& m = *engine.impl_;
  driver_ = std::make_unique<SearchDriver>(m, status_, engine.pump_, engine.stopFlag_, engine.sharedStop_,
                                           engine.budget_);
  if (m.jitted && !m.partialJitted) m.partialJitted = pcre2_jit_compile(m.code, PCRE2_JIT_PARTIAL_HARD) == 0;
  done_ = !m.code;
  offsets_.resize(2 * static_cast<std::size_t>(m.captureCount + 1));
}

PieceSearch::PieceSearch(RegexEngine& engine, MatchSink onMatch, std::size_t pieceCharacters)
    : PieceSearch(engine, pieceCharacters) {
  onMatch_ = std::move(onMatch);
}

PieceSearch::PieceSearch(RegexEngine& engine, const std::string& replacement, TextSink out,
                         std::size_t pieceCharacters)
    : PieceSearch(engine, pieceCharacters) {
  replacing_ = true;
  out_ = std::move(out);
  const RegexEngine::Impl& m = *engine.impl_;
  parts_ = ParseReplacement(replacement, m.captureCount, m.groupsByName);
  whole_ = NeedsWholeText(parts_);  // the text before or after a match, or all of it
}

PieceSearch::~PieceSearch() = default;

void PieceSearch::Feed(std::string_view text) {
  while (!text.empty() && !finished_) {
    const std::size_t take = std::min(text.size(), piece_);
    std::string_view slice = text.substr(0, take);
    text.remove_prefix(take);
    std::string joined;
    if (!heldBytes_.empty()) {
      joined = heldBytes_ + std::string(slice);
      slice = joined;
    }
    const std::size_t cut = gb18030::DecidedPrefix(slice);
    const std::size_t before = text_.size();
    text_.Append(slice.substr(0, cut));
    fed_ += text_.size() - before;
    heldBytes_.assign(slice.substr(cut));
    Search(false);
  }
}

void PieceSearch::FeedCharacters(std::u32string_view characters) {
  while (!characters.empty() && !finished_) {
    const std::size_t take = std::min(characters.size(), piece_);
    text_.Append(characters.substr(0, take));
    fed_ += take;
    characters.remove_prefix(take);
    Search(false);
  }
}

void PieceSearch::FeedInPlace(std::size_t most, const std::function<std::size_t(char32_t*)>& write) {
  if (finished_) return;
  const std::size_t count = write(text_.Room(most));
  if (count == 0) return;
  text_.Added(count);
  fed_ += count;
  Search(false);
}

void PieceSearch::Finish() {
  if (finished_) return;
  const std::size_t before = text_.size();
  text_.Append(heldBytes_);
  fed_ += text_.size() - before;
  heldBytes_.clear();
  // An empty text has no match, not even an empty one.
  if (fed_ == 0) done_ = true;
  Search(true);
  finished_ = true;
  engine_.searchStatus_ = status_;
  engine_.matches_ = std::make_shared<MatchList>();
  engine_.replaceCount_ = replacing_ ? count_ : 0;
}

void PieceSearch::Search(bool last) {
  driver_->Resume();
  try {
    const RegexEngine::Impl& m = *engine_.impl_;
    const char32_t* s = text_.data();
    const std::size_t size = text_.size();
    // Line breaks at the end wait for what follows: a CR may be half of one, and after
    // one at the end of the text "^" does not match, which only the next piece can tell.
    std::size_t n = size;
    if (!last)
      while (n > 0 && IsLineBreak(s[n - 1])) --n;
    // While a match is unfinished, its start is searched again only once the text after it
    // has doubled, so that a long match costs linear time, not a search per piece.
    const bool waiting = !last && base_ + n < searchAgainAt_;
    if (!done_ && (last || !whole_) && (last || n > 0) && !waiting) {
      if (afterEmpty_ && (last || emptyEnd_ - base_ < n)) {
        afterEmpty_ = false;
        // The search that found it may have begun before the characters still kept.
        const std::size_t from = emptyFrom_ > base_ ? emptyFrom_ - base_ : 0;
        start_ = base_ + m.NextStart(s, size, from, emptyEnd_ - base_, emptyEnd_ - base_);
      }
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.matchData);
      while (!afterEmpty_ && !done_) {
        const std::size_t start = start_ - base_;
        std::size_t resume = 0;
        const SearchDriver::Step step = driver_->Next(s, n, start, last, base_, resume);
        if (step == SearchDriver::Step::kMore) {
          start_ = base_ + resume;
          searchAgainAt_ = resume < n ? base_ + n + (n - resume) : 0;
          break;
        }
        if (step != SearchDriver::Step::kMatch) {
          done_ = true;
          break;
        }
        Deliver(ov);
        if (replacing_ && !m.replaceAll) {
          done_ = true;
        } else if (ov[1] <= ov[0] && ov[1] >= n && !last) {
          afterEmpty_ = true;
          emptyEnd_ = base_ + ov[1];
          emptyFrom_ = start_;
        } else {
          start_ = base_ + m.NextStart(s, size, start, ov[0], ov[1]);
        }
      }
    }
    Forget(last);
  } catch (const std::bad_alloc&) {
    status_.outcome = EngineOutcome::kOutOfMemory;
    done_ = true;
  }
}

void PieceSearch::Deliver(const std::size_t* ov) {
  const RegexEngine::Impl& m = *engine_.impl_;
  ++count_;
  if (onMatch_) {
    for (std::size_t k = 0; k < offsets_.size(); ++k)
      offsets_[k] = ov[k] == PCRE2_UNSET ? PieceMatch::kUnset : base_ + ov[k];
    PieceMatch match;
    match.text_ = &text_;
    match.base_ = base_;
    match.offsets_ = offsets_.data();
    match.index_ = count_;
    match.groupCount_ = m.captureCount;
    onMatch_(match);
  }
  if (!replacing_) return;
  if (base_ + ov[0] > copied_) Emit(copied_, base_ + ov[0]);
  auto text = [this](std::size_t from, std::size_t to, std::string& out) { text_.AppendProgramText(from, to, out); };
  AppendReplacement(parts_, ov, m.captureCount, text_.size(), text, outText_);
  copied_ = std::max<std::uint64_t>(copied_, base_ + ov[1]);
}

void PieceSearch::Emit(std::uint64_t from, std::uint64_t to) {
  text_.AppendProgramText(from - base_, to - base_, outText_);
  copied_ = to;
}

// Hands on the replaced text that is final and drops the characters no later search
// needs, keeping those a look-behind may read.
void PieceSearch::Forget(bool last) {
  const std::uint64_t end = base_ + text_.size();
  std::uint64_t keep = end;
  if (!done_ && !last) {
    if (whole_) return;
    keep = afterEmpty_ ? emptyEnd_ : start_;
  }
  if (replacing_) {
    if (keep > copied_) Emit(copied_, keep);
    if (!outText_.empty() && out_) out_(outText_);
    outText_.clear();
  }
  const std::uint64_t reach = engine_.impl_->lookbehindReach + 16;
  const std::uint64_t from = done_ || last ? end : std::max(base_, keep > reach ? keep - reach : 0);
  if (from > base_) {
    text_.EraseFront(static_cast<std::size_t>(from - base_));
    base_ = from;
  }
  // An unfinished match this long is more than the search keeps: it stops there and says so.
  if (!done_ && !last && end - keep > longestHeld_) {
    status_.outcome = EngineOutcome::kMatchTooLong;
    status_.position = static_cast<long>(keep) + 1;
    done_ = true;
  }
}

}  // namespace zk
