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

// The name of the (*…) item at p[i] ("COMMIT", "LIMIT_MATCH=5", ":" for a mark); empty when none.
std::u32string_view StarItem(std::u32string_view p, std::size_t i) {
  if (i + 2 >= p.size() || p[i] != U'(' || p[i + 1] != U'*') return {};
  const std::size_t close = p.find(U')', i + 2);
  if (close == std::u32string_view::npos) return {};
  return p.substr(i + 2, close - i - 2);
}

bool IsVerb(std::u32string_view item) {
  static constexpr std::u32string_view kVerbs[] = {U"ACCEPT", U"FAIL", U"F", U"COMMIT", U"PRUNE", U"SKIP", U"THEN", U"MARK"};
  if (!item.empty() && item[0] == U':') return true;
  const std::u32string_view name = item.substr(0, item.find(U':'));
  return std::find(std::begin(kVerbs), std::end(kVerbs), name) != std::end(kVerbs);
}

// Where the expression proper begins: after the options the engine takes only at the
// very start ((*UTF), (*CRLF), (*LIMIT_MATCH=…), …).
std::size_t AfterLeadingItems(std::u32string_view p) {
  std::size_t i = 0;
  for (std::u32string_view item; !(item = StarItem(p, i)).empty() && !IsVerb(item);) {
    const bool plain = std::all_of(item.begin(), item.end(), [](char32_t c) {
      return (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'=';
    });
    if (!plain) break;
    i += item.size() + 3;
  }
  return i;
}

// Backtracking verbs: the engine's start-up optimizations change what they do (pcre2api,
// PCRE2_NO_START_OPTIMIZE), and (*COMMIT) ends a whole search, not only one attempt.
bool HasVerb(std::u32string_view p, std::u32string_view only = {}) {
  for (std::size_t i = p.find(U"(*"); i != std::u32string_view::npos; i = p.find(U"(*", i + 2)) {
    const std::u32string_view item = StarItem(p, i);
    if (IsVerb(item) && (only.empty() || item.substr(0, item.find(U':')) == only)) return true;
  }
  return false;
}

// The callout that lets one engine call end on a stop request or at the end of the time
// budget: at the start of every attempt. Its number and kLineStartCallout's are the
// program's; users' own numbered callouts do nothing.
constexpr std::uint32_t kWatchCallout = 255;
// The expression with the watch callout in front of it. The group keeps the callout in
// front of every branch; closing it may need to end a \Q quote or an x-mode comment
// first, so each way is tried until one compiles.
std::vector<std::u32string> WatchedForms(std::u32string_view p) {
  const std::size_t at = AfterLeadingItems(p);
  const std::u32string head = std::u32string(p.substr(0, at)) + U"(?C255)(?:" + WithLineStartRule(p.substr(at));
  return {head + U")", head + U"\\E)", head + U"\n)"};
}

// A back-reference inside the group it refers to: the engine's start-up optimizations
// then take the group for longer than it can be, and a(x|\1?) finds nothing in "a".
// A relative or unreadable reference inside any group counts.
bool RefersInsideItsGroup(std::u32string_view e, const std::vector<SyntaxNode>& nodes) {
  for (const SyntaxNode& n : nodes) {
    if (n.kind != SyntaxNode::kBackReference || n.end > e.size()) continue;
    std::u32string_view ref = e.substr(n.begin, n.end - n.begin);
    auto strip = [&ref](std::u32string_view any) {
      if (!ref.empty() && any.find(ref[0]) != std::u32string_view::npos) ref.remove_prefix(1);
    };
    if (ref.substr(0, 4) == U"(?P=") ref.remove_prefix(4);
    strip(U"\\");
    strip(U"kg");
    strip(U"{<'");
    const std::size_t cut = ref.find_first_of(U"}>')");
    if (cut != std::u32string_view::npos) ref = ref.substr(0, cut);
    const bool numbered = !ref.empty() && std::all_of(ref.begin(), ref.end(), IsDigit);
    const int number = numbered && ref.size() < 6 ? std::stoi(std::string(ref.begin(), ref.end())) : 0;
    for (int p = n.parent; p >= 0 && p < static_cast<int>(nodes.size()); p = nodes[p].parent) {
      const SyntaxNode& g = nodes[p];
      if (g.kind != SyntaxNode::kGroup) continue;
      if (numbered ? g.group == number : ref.empty() || ref[0] == U'-' || ref[0] == U'+' || g.name == ref) return true;
    }
  }
  return false;
}

// Whether letters may match either case: by the option, or by (?i) somewhere inside.
bool CaseMayBeIgnored(std::u32string_view p, std::uint32_t options) {
  if (options & PCRE2_CASELESS) return true;
  for (std::size_t i = p.find(U"(?"); i != std::u32string_view::npos; i = p.find(U"(?", i + 2)) {
    std::size_t j = i + 2;
    while (j < p.size() && ((p[j] | 0x20) - U'a' < 26 || p[j] == U'-' || p[j] == U'^')) {
      if (p[j] == U'i') return true;
      ++j;
    }
  }
  return false;
}

}  // namespace

int WatchCallout(pcre2_callout_block* block, void* data) {
  if (block->callout_string) return 0;
  if (block->callout_number == kLineStartCallout) {
    const std::size_t at = block->current_position;
    const bool insideCrLf =
        at > 0 && at < block->subject_length && block->subject[at - 1] == U'\r' && block->subject[at] == U'\n';
    return insideCrLf ? 1 : 0;  // positive: this path fails, the engine backtracks
  }
  if (block->callout_number != kWatchCallout || !data) return 0;
  return static_cast<CalloutWatch*>(data)->Check();
}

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
  auto compile = [&](std::u32string_view pattern, std::uint32_t extra) {
    int e = 0;
    PCRE2_SIZE at = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options | extra, &e, &at, cc);
  };
  // The expression as written first: its errors are the ones told, at its own offsets.
  m.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(), options, &error,
                         &errorOffset, cc);
  if (!m.code || t.error) {  // malformed: no compiled expression, so nothing is ever found
    pcre2_compile_context_free(cc);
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

  std::uint32_t captures = 0, crlf = 0;
  pcre2_pattern_info(m.code, PCRE2_INFO_CAPTURECOUNT, &captures);
  pcre2_pattern_info(m.code, PCRE2_INFO_HASCRORLF, &crlf);
  m.captureCount = static_cast<int>(captures);
  m.crOrLfInExpression = crlf != 0;
  // With verbs the engine's paths differ: every search gives what the engine does without
  // its start-up optimizations, the documented rule.
  std::uint32_t extra = 0;
  const std::u32string_view written(decoded->data(), decoded->size());
  if (HasVerb(t.pattern) || RefersInsideItsGroup(written, t.nodes)) extra |= PCRE2_NO_START_OPTIMIZE;
  m.mayCommit = HasVerb(t.pattern, U"COMMIT");

  std::unique_ptr<RunFilter> filter = RunFilter::For(m.code, t.pattern, options);
  // The filter bounds each engine call, which the engine allows only when compiled for it.
  if (filter) extra |= PCRE2_USE_OFFSET_LIMIT;
  pcre2_code* watched = nullptr;
  for (const std::u32string& form : WatchedForms(t.pattern)) {
    watched = compile(form, extra);
    std::uint32_t count = 0;
    if (watched && pcre2_pattern_info(watched, PCRE2_INFO_CAPTURECOUNT, &count) == 0 && count == captures) break;
    pcre2_code_free(watched);
    watched = nullptr;
  }
  if (!watched && extra) watched = compile(t.pattern, extra);
  if (watched) {
    pcre2_code_free(m.code);
    m.code = watched;
    m.filter = std::move(filter);
  }
  pcre2_compile_context_free(cc);
  // An expression may forbid JIT code ((*NO_JIT)); the interpreter then does the work, slower.
  // The engine's JIT code keeps a group's old capture after a possessive star over it
  // ((a)*+b|c over "ac" reports group 1): such an expression goes to the interpreter.
  std::size_t jitSize = 0;
  m.jitted = t.pattern.find(U")*+") == std::u32string::npos && pcre2_jit_compile(m.code, PCRE2_JIT_COMPLETE) == 0 &&
             pcre2_pattern_info(m.code, PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
  m.matchData = pcre2_match_data_create_from_pattern(m.code, nullptr);
  std::uint32_t all = 0, lookbehind = 0;
  pcre2_pattern_info(m.code, PCRE2_INFO_ALLOPTIONS, &all);
  pcre2_pattern_info(m.code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
  m.anchored = (all & PCRE2_ANCHORED) != 0;
  const std::size_t parens = static_cast<std::size_t>(std::count(t.pattern.begin(), t.pattern.end(), U'('));
  m.lookbehindReach = lookbehind * (parens + 1);
  m.mayHaveG = MayHaveG(t.pattern);
  std::uint32_t lastType = 0, lastUnit = 0;
  pcre2_pattern_info(m.code, PCRE2_INFO_LASTCODETYPE, &lastType);
  pcre2_pattern_info(m.code, PCRE2_INFO_LASTCODEUNIT, &lastUnit);
  if (lastType == 1 && lastUnit != 0) {
    // Its other case, where it has one; characters whose case this cannot tell are left alone.
    const bool letter = (lastUnit | 0x20) - U'a' < 26 && CaseMayBeIgnored(t.pattern, options);
    // Ignoring case, k and s match the Kelvin sign and the long s too.
    const bool farCase = letter && ((lastUnit | 0x20) == U'k' || (lastUnit | 0x20) == U's');
    const bool caseless = lastUnit < 0x80 || (lastUnit >= 0x3000 && lastUnit < 0xA000);
    if (!farCase && (letter || caseless)) {
      m.required[0] = lastUnit;
      m.required[1] = letter ? lastUnit ^ 0x20 : lastUnit;
    }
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

  SearchDriver driver(m, searchStatus_, pump_, stopFlag_, sharedStop_, budget_);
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
  SearchDriver driver(m, searchStatus_, pump_, stopFlag_, sharedStop_, budget_);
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