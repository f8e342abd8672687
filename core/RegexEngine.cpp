#include "core/RegexEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Gb18030.h"
#include "core/Gb18030Bulk.h"
#include "core/HugePages.h"
#include "core/MatchOptions.h"
#include "core/EngineImpl.h"
#include "core/ExpressionRewriter.h"
#include "core/ProgramText.h"
#include "core/Replacement.h"

namespace zk {

namespace {

void* GrowBlock(void* block, std::size_t bytes) {
  void* p = std::realloc(block, bytes);
  if (!p) throw std::bad_alloc();
  AdviseHugePages(p, bytes);
  return p;
}

struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};

constexpr char32_t kEngineEscapeLow = 0x10FF80;  // engine form of the escape of byte 0x80
constexpr char32_t kEngineEscapeShift = 0x10FF00;

}  // namespace

// The engine's form of a program text. Byte escapes are lone surrogates, which
// UTF-32 cannot hold, so they are moved to the last 128 code points of plane 16
// (private use): the subject is then valid UTF and is checked once, here, instead
// of on every match call. An invalid byte is thus one character that "." and
// negated classes match, and no match stops at it.
SubjectText::~SubjectText() { std::free(data_); }

std::shared_ptr<SubjectText> SubjectText::FromProgramText(std::string_view text) {
  auto s = std::make_shared<SubjectText>();
  s->Decode(text);
  return s;
}

std::shared_ptr<SubjectText> SubjectText::FromProgramText(std::string_view text, const std::function<void()>& pump) {
  constexpr std::size_t kPiece = 4 << 20;
  auto s = std::make_shared<SubjectText>();
  s->Reserve(text.size() + 64);
  while (text.size() > kPiece) {
    // A byte below 0x30 is a character of its own and never part of another's
    // code, so a piece may end after it; without one the rest goes at once.
    std::size_t cut = kPiece;
    while (cut > 0 && static_cast<unsigned char>(text[cut - 1]) >= 0x30) --cut;
    if (cut == 0) break;
    s->Decode(text.substr(0, cut));
    text.remove_prefix(cut);
    if (pump) pump();
  }
  s->Decode(text);
  return s;
}

// Decoding costs more than most searches: whole blocks of ASCII and two-byte codes
// go through the bulk kernel; the per-character path below takes the rest, a block
// at a time, and the common two-byte codes there skip the checks of Put.
void SubjectText::Decode(std::string_view text) {
  // No byte gives more than one character; the kernel stores 64 past the end.
  Reserve(size_ + text.size() + 64);
  const gb18030::Tables& t = gb18030::Get();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  char32_t* d = data_ + size_;
  std::size_t stretch = 64;  // grows while the kernel takes nothing, as in binary data
  while (i < n) {
    const std::size_t before = i;
    gb18030::DecodeCommon(p, n, i, d);
    stretch = i > before ? 64 : std::min<std::size_t>(2 * stretch, 64 * 1024);
    const std::size_t stop = std::min(n, i + stretch);
    while (i < stop) {
      const unsigned b = p[i];
      if (b < 0x80) {
        if (i + 16 <= n) {  // the ASCII run at once: one branch a run, not one a byte
          const std::size_t k = gb18030::WidenAscii16(p + i, d);
          i += k;
          d += k;
          continue;
        }
        *d++ = b;
        ++i;
        continue;
      }
      if (b != 0x80 && b != 0xFF && i + 1 < n) {
        const unsigned b2 = p[i + 1];
        if (b2 >= 0x40 && b2 <= 0xFE && b2 != 0x7F) {
          const char32_t cp = t.two[b - 0x81][b2 - 0x40];
          if (cp && (cp < 0xD800 || (cp >= 0xE000 && cp < kEngineEscapeLow))) {
            *d++ = cp;
            i += 2;
            continue;
          }
        }
      }
      size_ = static_cast<std::size_t>(d - data_);
      i = gb18030::DecodeNonAscii(t, p, n, i, [this](char32_t c) { Put(c); });
      d = data_ + size_;
    }
  }
  size_ = static_cast<std::size_t>(d - data_);
}

void SubjectText::Append(std::u32string_view characters) {
  if (characters.empty()) return;
  std::memcpy(Room(characters.size()), characters.data(), characters.size() * sizeof(char32_t));
  Added(characters.size());
}

void SubjectText::Added(std::size_t count) {
  const std::size_t end = size_ + count;
  // Only surrogates (escapes among them) and the last code points change: a wide loop
  // looks for them, since decoded text rarely has any.
  auto changes = [](char32_t c) { return c - 0xD800u < 0x800u || c >= kEngineEscapeLow; };
  bool special = false;
  std::size_t i = size_;
#if defined(__SSE2__)
  // every character fits a signed compare
  const __m128i low = _mm_set1_epi32(0xD7FF), high = _mm_set1_epi32(0xE000);
  const __m128i top = _mm_set1_epi32(static_cast<int>(kEngineEscapeLow) - 1);
  __m128i any = _mm_setzero_si128();
  for (; i + 4 <= end; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
    any = _mm_or_si128(any, _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(v, low), _mm_cmplt_epi32(v, high)),
                                         _mm_cmpgt_epi32(v, top)));
  }
  special = _mm_movemask_epi8(any) != 0;
#endif
  for (; i < end; ++i) special |= changes(data_[i]);
  for (std::size_t i = size_; special && i < end; ++i) {
    if (changes(data_[i])) {
      size_ = i;  // where Special records a genuine character
      data_[i] = Special(data_[i]);
    }
  }
  size_ = end;
}

void SubjectText::EraseFront(std::size_t count) {
  count = std::min(count, size_);
  std::memmove(data_, data_ + count, (size_ - count) * sizeof(char32_t));
  size_ -= count;
  auto kept = std::lower_bound(genuineHigh_.begin(), genuineHigh_.end(), static_cast<std::uint32_t>(count));
  genuineHigh_.erase(genuineHigh_.begin(), kept);
  for (std::uint32_t& at : genuineHigh_) at -= static_cast<std::uint32_t>(count);
}

void SubjectText::Reserve(std::size_t characters) {
  if (characters > capacity_) Grow(characters);
}

// Not zero-filled: a 50 MB text makes this 200 MB.
void SubjectText::Grow(std::size_t atLeast) {
  std::size_t capacity = std::max<std::size_t>(atLeast, capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2);
  data_ = static_cast<char32_t*>(GrowBlock(data_, capacity * sizeof(char32_t)));
  capacity_ = capacity;
}

char32_t SubjectText::Special(char32_t c) {
  if (IsByteEscape(c)) return c - kEscapeBase + kEngineEscapeShift;
  if (c >= kEngineEscapeLow && c <= 0x10FFFF) {
    genuineHigh_.push_back(static_cast<std::uint32_t>(size_));
    return c;
  }
  if (c <= 0xDFFF || c > 0x10FFFF) return 0xFFFD;  // the decoder never gives these; keep the subject valid UTF
  return c;
}

namespace {

// The first character in [i, to) at or above the engine's escapes, or `to`.
std::size_t FirstEngineEscape(const char32_t* cps, std::size_t i, std::size_t to) {
#if defined(__SSE2__)
  // every character fits a signed compare
  const __m128i below = _mm_set1_epi32(static_cast<int>(kEngineEscapeLow) - 1);
  for (; i + 16 <= to; i += 16) {
    const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i)), below);
    const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i + 4)), below);
    const __m128i e = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i + 8)), below);
    const __m128i f = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i + 12)), below);
    const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(e, f));
    if (_mm_movemask_epi8(high)) break;
  }
#endif
  while (i < to && cps[i] < kEngineEscapeLow) ++i;
  return i;
}

}  // namespace

void SubjectText::AppendProgramText(std::size_t from, std::size_t to, std::string& out) const {
  const char32_t* cps = data_;
  to = std::min(to, size_);
  std::size_t i = from;
  while (i < to) {
    std::size_t j = FirstEngineEscape(cps, i, to);
    if (j > i) EncodeProgramText(std::u32string_view(cps + i, j - i), out);
    if (j >= to) break;
    if (std::binary_search(genuineHigh_.begin(), genuineHigh_.end(), static_cast<std::uint32_t>(j)))
      EncodeProgramText(std::u32string_view(cps + j, 1), out);
    else
      out.push_back(static_cast<char>(cps[j] - kEngineEscapeShift));
    i = j + 1;
  }
}

void SubjectText::AppendUtf8(std::size_t from, std::size_t to, std::string& out) const {
  to = std::min(to, size_);
  if (from >= to) return;
  // ASCII straight into room made once: rows are short and many.
  std::size_t at = out.size();
  out.resize(at + (to - from));
  std::size_t i = from;
  for (; i < to && data_[i] < 0x80; ++i) out[at++] = static_cast<char>(data_[i]);
  out.resize(at);
  for (; i < to; ++i) {
    const char32_t c = data_[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < kEngineEscapeLow ||
               std::binary_search(genuineHigh_.begin(), genuineHigh_.end(), static_cast<std::uint32_t>(i))) {
      zk::AppendUtf8(c, out);
    } else {
      out.push_back(static_cast<char>(c - kEngineEscapeShift));
    }
  }
}

std::string SubjectText::ProgramText() const {
  std::string out;
  // Room for two bytes a character at once: growing by copies faults every page twice.
  out.reserve(2 * size_);
  AdviseHugePages(out.data(), out.capacity());
  AppendProgramText(0, size_, out);
  return out;
}

// ---- MatchList ----

OffsetArray::~OffsetArray() { std::free(data_); }

void OffsetArray::Grow() {
  const std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ * 2;
  data_ = static_cast<std::uint32_t*>(GrowBlock(data_, capacity * sizeof(std::uint32_t)));
  capacity_ = capacity;
}

std::uint32_t MatchList::Start(int i, int g) const {
  if (i < 1 || i > count_ || g < 0 || g > groupCount_) return kUnset;
  return offsets_[static_cast<std::size_t>(i - 1) * 2 * (groupCount_ + 1) + 2 * g];
}

std::uint32_t MatchList::End(int i, int g) const {
  if (i < 1 || i > count_ || g < 0 || g > groupCount_) return kUnset;
  return offsets_[static_cast<std::size_t>(i - 1) * 2 * (groupCount_ + 1) + 2 * g + 1];
}

void MatchList::AppendText(int i, int g, std::string& out) const {
  const std::uint32_t b = Start(i, g), e = End(i, g);
  if (b == kUnset || e == kUnset || e <= b) return;
  subject_->AppendProgramText(b, e, out);
}

std::string MatchList::Text(int i, int g) const {
  std::string out;
  AppendText(i, g, out);
  return out;
}

// ---- RegexEngine ----

namespace {

// Whether "\G" may be in the expression; one inside a class or quoted counts too.
bool MayHaveG(std::u32string_view p) {
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] != U'\\') continue;
    if (p[i + 1] == U'G') return true;
    ++i;
  }
  return false;
}

// Whether a match may begin at the LF of a CR LF: unless the expression fails there
// before it reads anything after the LF (or before the CR), whatever the text.
bool LineFeedMayStart(pcre2_code* code, pcre2_match_data* data) {
  std::uint32_t lookbehind = 0;
  pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
  if (lookbehind > 1) return true;
  const char32_t crLf[] = {U'\r', U'\n'};
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(crLf), 2, 1, PCRE2_ANCHORED | PCRE2_PARTIAL_HARD | PCRE2_NO_JIT,
                     data, nullptr) != PCRE2_ERROR_NOMATCH;
}

}  // namespace

RegexEngine::RegexEngine() : impl_(std::make_unique<Impl>()), matches_(std::make_shared<MatchList>()) {}
RegexEngine::~RegexEngine() = default;

void RegexEngine::Release() {
  impl_->FreeCode();
  matches_ = std::make_shared<MatchList>();
}

void RegexEngine::Compile(const std::string& expression, const MatchOptions& o) {
  Compile(expression, o.ignoreCase, o.multiLine, o.replaceAll, o.singleLine, o.extended);
}

void RegexEngine::Compile(const std::string& expression, bool ignoreCase, bool multiLine, bool replaceAll,
                          bool singleLine, bool extended) {
  Impl& m = *impl_;
  m.FreeCode();
  m.replaceAll = replaceAll;
  compileStatus_ = EngineStatus();
  if (expression.empty()) return;

  // Same mapping as subjects, so an invalid byte matches itself.
  const std::shared_ptr<SubjectText> decoded = SubjectText::FromProgramText(expression);
  const Translation t = TranslateExpression(std::u32string_view(decoded->data(), decoded->size()), extended);

  MatchOptions flags;
  flags.ignoreCase = ignoreCase;
  flags.multiLine = multiLine;
  flags.singleLine = singleLine;
  flags.extended = extended;
  const int word = flags.engineFlags();
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | PCRE2_DUPNAMES;
  if (word & MatchOptions::kIgnoreCase) options |= PCRE2_CASELESS;
  if (word & MatchOptions::kMultiLine) options |= PCRE2_MULTILINE;
  if (word & MatchOptions::kSingleLine) options |= PCRE2_DOTALL;
  if (word & MatchOptions::kExtended) options |= PCRE2_EXTENDED;

  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_ALT_BSUX);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  m.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(), options, &error,
                         &errorOffset, cc);
  pcre2_compile_context_free(cc);
  if (!m.code || t.error) {  // malformed: no compiled expression, so nothing is ever found
    std::size_t at = m.code ? t.errorAt : t.origin[std::min<std::size_t>(errorOffset, t.origin.size() - 1)];
    if (t.error && t.errorAt <= at) {  // the first error of the expression is the one told
      error = t.error;
      at = t.errorAt;
    }
    m.FreeCode();
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(error, buffer, 256);
    compileStatus_.outcome = EngineOutcome::kSyntaxError;
    compileStatus_.code = error;
    if (length > 0)
      compileStatus_.message = EncodeProgramText(std::u32string_view(reinterpret_cast<const char32_t*>(buffer), length));
    compileStatus_.position = static_cast<long>(at) + 1;
    return;
  }

  if (auto filter = RunFilter::For(m.code, t.pattern, options)) {
    // The filter bounds each engine call, which the engine allows only when compiled for it.
    pcre2_compile_context* limited = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(limited, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(limited, PCRE2_EXTRA_ALT_BSUX);
    if (pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(),
                                         options | PCRE2_USE_OFFSET_LIMIT, &error, &errorOffset, limited)) {
      pcre2_code_free(m.code);
      m.code = code;
      m.filter = std::move(filter);
    }
    pcre2_compile_context_free(limited);
  }
  // An expression may forbid JIT code ((*NO_JIT)); the interpreter then does the work, slower.
  std::size_t jitSize = 0;
  m.jitted = pcre2_jit_compile(m.code, PCRE2_JIT_COMPLETE) == 0 &&
             pcre2_pattern_info(m.code, PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
  m.matchData = pcre2_match_data_create_from_pattern(m.code, nullptr);
  std::uint32_t captures = 0, crlf = 0;
  pcre2_pattern_info(m.code, PCRE2_INFO_CAPTURECOUNT, &captures);
  pcre2_pattern_info(m.code, PCRE2_INFO_HASCRORLF, &crlf);
  m.captureCount = static_cast<int>(captures);
  m.crOrLfInExpression = crlf != 0;
  std::uint32_t all = 0, lookbehind = 0;
  pcre2_pattern_info(m.code, PCRE2_INFO_ALLOPTIONS, &all);
  pcre2_pattern_info(m.code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
  m.anchored = (all & PCRE2_ANCHORED) != 0;
  const std::size_t parens = static_cast<std::size_t>(std::count(t.pattern.begin(), t.pattern.end(), U'('));
  m.lookbehindReach = lookbehind * (parens + 1);
  m.mayHaveG = MayHaveG(t.pattern);
  m.lineFeedMayStart = !m.crOrLfInExpression && !m.anchored && m.matchData && LineFeedMayStart(m.code, m.matchData);
  // Searching on from the LF would let \G hold there. The interpreter never tries the LF,
  // its JIT code only sometimes: without JIT code every search agrees.
  if (m.lineFeedMayStart && m.mayHaveG) {
    m.lineFeedMayStart = false;
    m.jitted = false;
  }
  m.ReadNames();
  if (!m.matchData) m.FreeCode();
}

bool RegexEngine::IsCompiled() const { return impl_->code != nullptr; }

int RegexEngine::SearchAll(const std::string& text) {
  searchStatus_ = EngineStatus();
  if (!impl_->code || text.empty()) {
    matches_ = std::make_shared<MatchList>();
    return 0;
  }
  try {
    return SearchAll(SubjectText::FromProgramText(text));
  } catch (const std::bad_alloc&) {
    matches_ = std::make_shared<MatchList>();  // a text too large for memory finds nothing
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;
    return 0;
  }
}

int RegexEngine::SearchAll(const std::shared_ptr<const SubjectText>& subject) {
  try {
    return FindAll(subject);
  } catch (const std::bad_alloc&) {
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;  // what was found is kept
    return matches_->Count();
  }
}

int RegexEngine::FindAll(const std::shared_ptr<const SubjectText>& subject) {
  Impl& m = *impl_;
  auto list = std::make_shared<MatchList>();
  matches_ = list;
  searchStatus_ = EngineStatus();
  if (!m.code || !subject || subject->size() == 0) return 0;
  const SubjectText& s = *subject;
  if (s.size() >= MatchList::kUnset) {  // offsets are kept in 32 bits
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;
    return 0;
  }
  list->subject_ = subject;
  list->groupCount_ = m.captureCount;
  const int pairs = m.captureCount + 1;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.matchData);

  SearchDriver driver(m, searchStatus_, pump_, stopFlag_, budget_);
  std::size_t start = 0;
  while (driver.Next(s, start)) {
    for (int k = 0; k < 2 * pairs; ++k)
      list->offsets_.push_back(ov[k] == PCRE2_UNSET ? MatchList::kUnset : static_cast<std::uint32_t>(ov[k]));
    ++list->count_;
    start = m.NextStart(s.data(), s.size(), start, ov[0], ov[1]);
  }
  return list->count_;
}


std::string RegexEngine::Replace(const std::string& text, const std::string& replacement) {
  searchStatus_ = EngineStatus();
  replaceCount_ = 0;
  if (text.empty() || !impl_->code) return text;
  try {
    std::string out;
    // Nothing replaced: the very bytes given, not a copy through the engine's form.
    return ReplaceAll(*SubjectText::FromProgramText(text), replacement, out) ? out : text;
  } catch (const std::bad_alloc&) {
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;
    return text;
  }
}

std::string RegexEngine::Replace(const SubjectText& subject, const std::string& replacement) {
  searchStatus_ = EngineStatus();
  replaceCount_ = 0;
  try {
    std::string out;
    if (!impl_->code || !ReplaceAll(subject, replacement, out)) return subject.ProgramText();
    return out;
  } catch (const std::bad_alloc&) {
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;
    return subject.ProgramText();
  }
}

std::string RegexEngine::ReplaceKeepingMatches(const std::shared_ptr<const SubjectText>& subject,
                                               const std::string& replacement) {
  searchStatus_ = EngineStatus();
  replaceCount_ = 0;
  auto list = std::make_shared<MatchList>();
  matches_ = list;
  if (!subject) return {};
  try {
    list->subject_ = subject;
    list->groupCount_ = impl_->captureCount;
    std::string out;
    if (!impl_->code || subject->size() >= MatchList::kUnset || !ReplaceAll(*subject, replacement, out, list.get()))
      return subject->ProgramText();
    return out;
  } catch (const std::bad_alloc&) {
    searchStatus_.outcome = EngineOutcome::kOutOfMemory;
    return subject->ProgramText();
  }
}

bool RegexEngine::ReplaceAll(const SubjectText& subject, const std::string& replacement, std::string& out,
                             MatchList* record) {
  Impl& m = *impl_;
  const SubjectText& s = subject;
  const std::vector<ReplacementPart> parts = ParseReplacement(replacement, m.captureCount, m.groupsByName);
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.matchData);
  auto text = [&subject](std::size_t from, std::size_t to, std::string& out) { subject.AppendProgramText(from, to, out); };

  std::size_t copied = 0;  // the text before this position is in `out`
  std::size_t start = 0;
  bool any = false;
  SearchDriver driver(m, searchStatus_, pump_, stopFlag_, budget_);
  while (driver.Next(s, start)) {
    any = true;
    ++replaceCount_;
    const std::size_t begin = ov[0], end = ov[1];
    if (record) {
      for (int k = 0; k < 2 * (m.captureCount + 1); ++k)
        record->offsets_.push_back(ov[k] == PCRE2_UNSET ? MatchList::kUnset : static_cast<std::uint32_t>(ov[k]));
      ++record->count_;
    }
    if (begin > copied) subject.AppendProgramText(copied, begin, out);
    AppendReplacement(parts, ov, m.captureCount, s.size(), text, out);
    copied = std::max(copied, end);
    if (!m.replaceAll) break;
    start = m.NextStart(s.data(), s.size(), start, begin, end);
  }
  if (!any) return false;
  subject.AppendProgramText(copied, s.size(), out);
  return true;
}

int RegexEngine::MatchCount() const { return matches_->Count(); }

std::string RegexEngine::MatchText(int i) const { return matches_->Text(i, 0); }

std::string RegexEngine::GroupText(int i, int g) const {
  if (g < 1) return {};
  return matches_->Text(i, g);
}

int RegexEngine::GroupCount() const { return matches_->Count() == 0 ? 0 : matches_->GroupCount(); }

std::vector<std::string> RegexEngine::GroupNames() const {
  const Impl& m = *impl_;
  std::vector<std::string> names(m.code ? m.captureCount + 1 : 0);
  for (const auto& [name, groups] : m.groupsByName)
    for (int g : groups)
      if (g >= 0 && g < static_cast<int>(names.size())) names[g] = EncodeProgramText(name);
  return names;
}

}  // namespace zk