#include "core/RegexEngine.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Gb18030.h"
#include "core/Gb18030Bulk.h"
#include "core/HugePages.h"
#include "core/MatchOptions.h"
#include "core/ProgramText.h"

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
#if defined(__SSE2__)
        if (i + 16 <= n) {  // the ASCII run at once: one branch a run, not one a byte
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
          const __m128i z = _mm_setzero_si128();
          const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(lo, z));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), _mm_unpackhi_epi16(lo, z));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpacklo_epi16(hi, z));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm_unpackhi_epi16(hi, z));
          const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
          const unsigned k = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
          i += k;
          d += k;
          continue;
        }
#endif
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

std::string SubjectText::ProgramText() const {
  std::string out;
  // Room for two bytes a character at once: growing by copies faults every page twice.
  out.reserve(2 * size_);
  AdviseHugePages(out.data(), out.capacity());
  AppendProgramText(0, size_, out);
  return out;
}

namespace {

constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

int HexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// Whether the condition of "(?(" starting at e[i] is a plain expression. The
// documented syntax takes (?(exp)yes|no) as a look-ahead test of exp; PCRE2
// only takes group references and assertions there, so such a condition gets "?=".
bool ConditionIsExpression(std::u32string_view e, std::size_t i, const std::vector<std::u32string>& names) {
  if (i >= e.size()) return false;
  const char32_t first = e[i];
  if (first == U'?' || first == U'*' || first == U'<' || first == U'\'') return false;
  std::size_t j = i;
  while (j < e.size() && e[j] != U')') ++j;
  std::u32string_view cond = e.substr(i, j - i);
  if (cond.empty()) return false;
  std::size_t d = (cond[0] == U'+' || cond[0] == U'-') ? 1 : 0;
  if (d < cond.size() && std::all_of(cond.begin() + d, cond.end(), IsDigit)) return false;
  if (cond == U"DEFINE" || cond.starts_with(U"VERSION") || cond.starts_with(U"R&")) return false;
  if (cond[0] == U'R' && std::all_of(cond.begin() + 1, cond.end(), IsDigit)) return false;
  return std::find(names.begin(), names.end(), cond) == names.end();
}

// The expression as PCRE2 is given it, with the offset in the user's expression of
// each of its characters and of its end, so that PCRE2's error offsets can be told
// in the user's terms.
struct Translation {
  std::u32string pattern;
  std::vector<std::uint32_t> origin;
  int error = 0;  // a malformed \x{...}: PCRE2's error code for it, at errorAt
  std::size_t errorAt = 0;
  std::vector<std::u32string> names;  // of the groups the expression declares
};

// Rewrites the few constructs whose documented meaning PCRE2 spells differently:
// conditions on an expression (see above), "\v", which is the vertical tab here but
// a class of vertical spaces in PCRE2, and "\x{h..}", the code point as in Perl,
// which PCRE2 reads as "x" repeated under the option that gives us "\uhhhh". It
// follows classes, escapes, comments and the x option as PCRE2 does, so that it
// never rewrites inside them nor misses what follows them.
class ExpressionRewriter {
 public:
  ExpressionRewriter(std::u32string_view e, bool extended, const std::vector<std::u32string>& names)
      : e_(e), n_(e.size()), names_(names), flags_(extended ? kX : 0) {}

  Translation Run() {
    ReadNewlineConvention();
    t_.pattern.reserve(n_ + 8);
    t_.origin.reserve(n_ + 9);
    while (i_ < n_) {
      const char32_t c = e_[i_];
      if (c == U'\\') {
        Escape();
      } else if (c == U'[') {
        Class();
      } else if (c == U'(') {
        Group();
      } else if (c == U')') {
        if (!outer_.empty()) {
          flags_ = outer_.back();
          outer_.pop_back();
        }
        Copy(1);
      } else if (c == U'#' && (flags_ & kX)) {
        std::size_t k = i_ + 1;
        while (k < n_ && NewlineLength(k) == 0) ++k;
        CopyTo(k < n_ ? k + NewlineLength(k) : n_);
      } else {
        Copy(1);
      }
    }
    t_.origin.push_back(static_cast<std::uint32_t>(n_));
    return std::move(t_);
  }

 private:
  static constexpr int kX = 1, kXX = 2;  // the x and xx options
  enum class Newline { kAnyCrlf, kCr, kLf, kCrlf, kAny, kNul };

  bool At(std::size_t k, char32_t c) const { return k < n_ && e_[k] == c; }
  bool StartsWith(std::size_t k, std::u32string_view s) const { return k <= n_ && e_.substr(k).starts_with(s); }

  void CopyTo(std::size_t end) {
    end = std::min(end, n_);
    for (; i_ < end; ++i_) {
      t_.pattern.push_back(e_[i_]);
      t_.origin.push_back(static_cast<std::uint32_t>(i_));
    }
  }
  void Copy(std::size_t count) { CopyTo(i_ + count); }
  void Put(std::u32string_view s, std::size_t origin) {
    t_.pattern += s;
    t_.origin.insert(t_.origin.end(), s.size(), static_cast<std::uint32_t>(origin));
  }
  void CopyThrough(char32_t close, std::size_t from) {
    const std::size_t k = e_.find(close, from);
    CopyTo(k == std::u32string_view::npos ? n_ : k + 1);
  }

  // Where a "#" comment ends: the newline convention of the compile context, unless
  // the expression starts with one of its own.
  void ReadNewlineConvention() {
    std::size_t k = 0;
    while (StartsWith(k, U"(*")) {
      const std::size_t close = e_.find(U')', k);
      if (close == std::u32string_view::npos) return;
      const std::u32string_view name = e_.substr(k + 2, close - k - 2);
      if (!std::all_of(name.begin(), name.end(),
                       [](char32_t c) { return (c >= U'A' && c <= U'Z') || IsDigit(c) || c == U'_' || c == U'='; }))
        return;
      if (name == U"CR") newline_ = Newline::kCr;
      else if (name == U"LF") newline_ = Newline::kLf;
      else if (name == U"CRLF") newline_ = Newline::kCrlf;
      else if (name == U"ANYCRLF") newline_ = Newline::kAnyCrlf;
      else if (name == U"ANY") newline_ = Newline::kAny;
      else if (name == U"NUL") newline_ = Newline::kNul;
      k = close + 1;
    }
  }

  std::size_t NewlineLength(std::size_t k) const {
    const char32_t c = e_[k];
    const std::size_t crlf = c == U'\r' && At(k + 1, U'\n') ? 2 : 1;
    switch (newline_) {
      case Newline::kCr: return c == U'\r';
      case Newline::kLf: return c == U'\n';
      case Newline::kCrlf: return crlf == 2 ? 2 : 0;
      case Newline::kNul: return c == 0;
      case Newline::kAny:
        if (c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) return 1;
        [[fallthrough]];
      case Newline::kAnyCrlf: return c == U'\n' ? 1 : c == U'\r' ? crlf : 0;
    }
    return 0;
  }

  void Escape() {
    const std::size_t k = i_ + 1;
    if (k >= n_) return Copy(1);
    switch (e_[k]) {
      case U'Q': {
        const std::size_t end = e_.find(U"\\E", k + 1);
        return CopyTo(end == std::u32string_view::npos ? n_ : end + 2);
      }
      case U'c': return Copy(3);  // a control character: the next one is taken as it is, even "\" or "["
      case U'v': {
        Put(U"\\x0b", i_);
        i_ += 2;
        return;
      }
      case U'x':
        if (At(k + 1, U'{')) return HexCodePoint();
        break;
      case U'p': case U'P': case U'N': case U'o': case U'g': case U'k':
        if (At(k + 1, U'{')) return CopyThrough(U'}', k + 2);
        break;
      default: break;
    }
    Copy(2);
  }

  // "\x{h..}" becomes "\u{h..}", which PCRE2 reads as that code point in and out of
  // classes; a malformed one is the error PCRE2 gives it without that option, and
  // "\u{0}" stands in for it so that an earlier error still shows.
  void HexCodePoint() {
    const std::size_t digits = i_ + 3;
    std::size_t j = digits;
    std::uint32_t value = 0;
    for (; j < n_ && HexValue(e_[j]) >= 0; ++j)
      value = std::min<std::uint32_t>(value * 16 + HexValue(e_[j]), 0x110000);
    int error = 0;
    if (j == digits)
      error = At(j, U'}') || j == n_ ? PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS : PCRE2_ERROR_INVALID_HEXADECIMAL;
    else if (value > 0x10FFFF) error = PCRE2_ERROR_CODE_POINT_TOO_BIG;
    else if (!At(j, U'}')) error = PCRE2_ERROR_INVALID_HEXADECIMAL;
    else if (value >= 0xD800 && value <= 0xDFFF) error = PCRE2_ERROR_UNICODE_DISALLOWED_CODE_POINT;
    if (error) {
      if (!t_.error) {
        t_.error = error;
        // Where PCRE2 puts it: at the first character that does not belong, on the last one at the end.
        t_.errorAt = error == PCRE2_ERROR_INVALID_HEXADECIMAL && j == n_ ? j - 1 : j;
      }
      Put(U"\\u{0}", i_);
      i_ = At(j, U'}') ? j + 1 : j;
      return;
    }
    Put(U"\\u", i_);
    i_ += 2;
    CopyTo(j + 1);
  }

  void Class() {
    Copy(1);
    // A "]" right after "[" or "[^" is literal; "\E", "\Q\E" and, under xx, blanks before it do not count.
    auto skipNothing = [&] {
      for (;;) {
        if (StartsWith(i_, U"\\E")) Copy(2);
        else if (StartsWith(i_, U"\\Q\\E")) Copy(4);
        else if ((flags_ & kXX) && (At(i_, U' ') || At(i_, U'\t'))) Copy(1);
        else return;
      }
    };
    skipNothing();
    if (At(i_, U'^')) {
      Copy(1);
      skipNothing();
    }
    if (At(i_, U']')) Copy(1);
    while (i_ < n_) {
      const char32_t c = e_[i_];
      if (c == U'\\') {
        Escape();
      } else if (c == U']') {
        return Copy(1);
      } else if (c == U'[') {
        CopyTo(i_ + std::max<std::size_t>(1, PosixClassLength()));
      } else {
        Copy(1);
      }
    }
  }

  // The length of "[:name:]" (or "[.x.]", "[=x=]") at i_ inside a class; 0 when the
  // "[" is an ordinary member: another "[" of the same kind or a "]" comes first.
  std::size_t PosixClassLength() const {
    if (i_ + 1 >= n_) return 0;
    const char32_t kind = e_[i_ + 1];
    if (kind != U':' && kind != U'.' && kind != U'=') return 0;
    for (std::size_t k = i_ + 2; k + 1 < n_; ++k) {
      if (e_[k] == U'\\' && (e_[k + 1] == U']' || e_[k + 1] == U'\\')) ++k;
      else if ((e_[k] == U'[' && e_[k + 1] == kind) || e_[k] == U']') return 0;
      else if (e_[k] == kind && e_[k + 1] == U']') return k + 2 - i_;
    }
    return 0;
  }

  void Open() { outer_.push_back(flags_); }

  void Group() {
    if (StartsWith(i_, U"(?#")) return CopyThrough(U')', i_ + 3);
    if (StartsWith(i_, U"(*")) {
      if (i_ + 2 < n_ && e_[i_ + 2] >= U'a' && e_[i_ + 2] <= U'z') {  // (*pla: and the like
        Open();
        return Copy(2);
      }
      return CopyThrough(U')', i_ + 2);  // a verb, whose name may hold anything but ")"
    }
    if (!StartsWith(i_, U"(?")) {
      Open();
      return Copy(1);
    }
    const std::size_t k = i_ + 2;
    if (At(k, U'(')) {  // a condition: the group and the parenthesis around the condition
      Open();
      Open();
      Copy(3);
      if (ConditionIsExpression(e_, i_, names_)) Put(U"?=", i_);
      if (IsCalloutText(i_)) {
        Copy(2);
        CalloutText();
      }
      return;
    }
    if (IsCalloutText(i_ + 1)) {
      Open();
      Copy(3);
      CalloutText();
      return;
    }
    if (At(k, U'<') && !At(k + 1, U'=') && !At(k + 1, U'!')) Declare(k + 1, U'>');
    else if (At(k, U'\'')) Declare(k + 1, U'\'');
    else if (At(k, U'P') && At(k + 1, U'<')) Declare(k + 2, U'>');
    std::size_t j = k;
    while (j < n_ && std::u32string_view(U"imnsxJU^-").find(e_[j]) != std::u32string_view::npos) ++j;
    if (At(j, U')') || At(j, U':')) {  // options, for the rest of the group or for a group of their own
      if (e_[j] == U':') Open();
      flags_ = WithOptions(e_.substr(k, j - k));
      return CopyTo(j + 1);
    }
    Open();
    Copy(2);
  }

  // "?C" at k followed by a delimited text, which may hold anything.
  bool IsCalloutText(std::size_t k) const {
    return At(k, U'?') && At(k + 1, U'C') && k + 2 < n_ &&
           std::u32string_view(U"`'\"^%#${").find(e_[k + 2]) != std::u32string_view::npos;
  }

  // The delimited text of a callout; a doubled delimiter stands for itself.
  void CalloutText() {
    const char32_t close = e_[i_] == U'{' ? U'}' : e_[i_];
    std::size_t k = i_ + 1;
    while (k < n_ && !(e_[k] == close && !At(k + 1, close))) k += e_[k] == close ? 2 : 1;
    CopyTo(k + 1);
  }

  void Declare(std::size_t from, char32_t close) {
    const std::size_t end = e_.find(close, from);
    if (end != std::u32string_view::npos && end > from) t_.names.emplace_back(e_.substr(from, end - from));
  }

  // "x" sets x alone, "xx" (or more in a row) both; unsetting either unsets both.
  int WithOptions(std::u32string_view letters) const {
    int f = flags_;
    bool unset = false;
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char32_t c = letters[k];
      if (c == U'^') f &= ~(kX | kXX);
      if (c == U'-') unset = true;
      if (c != U'x') continue;
      if (unset) {
        f &= ~(kX | kXX);
      } else if (k + 1 < letters.size() && letters[k + 1] == U'x') {
        f |= kX | kXX;
        while (k + 1 < letters.size() && letters[k + 1] == U'x') ++k;
      } else {
        f = (f | kX) & ~kXX;
      }
    }
    return f;
  }

  std::u32string_view e_;
  std::size_t n_;
  const std::vector<std::u32string>& names_;
  int flags_;
  std::vector<int> outer_;  // the options of the enclosing groups
  Newline newline_ = Newline::kAnyCrlf;
  std::size_t i_ = 0;
  Translation t_;
};

// Conditions may name groups declared anywhere, so the names come from a first pass.
Translation TranslateExpression(std::u32string_view e, bool extended) {
  const std::vector<std::u32string> none;
  const std::vector<std::u32string> names = ExpressionRewriter(e, extended, none).Run().names;
  return ExpressionRewriter(e, extended, names).Run();
}

}  // namespace

namespace {

// Where a match can begin, for expressions whose matches are unbroken runs of
// characters from a fixed set that hold a required character (an e-mail address
// and its "@"). No match begins in a run without that character, so the engine is
// started at the run of the next one: the engine would have found nothing before.
class RunFilter {
 public:
  // Null unless every construct of the expression is understood here.
  static std::unique_ptr<RunFilter> For(pcre2_code* code, std::u32string_view pattern, std::uint32_t options) {
    std::uint32_t type = 0, unit = 0;
    if (options & PCRE2_EXTENDED) return nullptr;
    if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &type) != 0 || type != 1) return nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &unit);
    // Only a character without case variants, so the engine's own fact holds as it is.
    if (unit >= 0x80 || (unit | 0x20) - U'a' < 26) return nullptr;
    std::u32string set;
    if (!Characters(pattern, set)) return nullptr;
    int error = 0;
    PCRE2_SIZE at = 0;
    pcre2_code* setCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(set.data()), set.size(),
                                        options | PCRE2_ANCHORED, &error, &at, nullptr);
    if (!setCode) return nullptr;
    pcre2_jit_compile(setCode, PCRE2_JIT_COMPLETE);
    auto filter = std::unique_ptr<RunFilter>(new RunFilter(setCode, static_cast<char32_t>(unit)));
    if (!filter->data_ || !filter->InSet(filter->required_)) return nullptr;
    return filter;
  }
  ~RunFilter() {
    pcre2_match_data_free(data_);
    pcre2_code_free(set_);
  }

  // The next required character at or after i; n when there is none.
  std::size_t Find(const char32_t* s, std::size_t n, std::size_t i) const {
#if defined(__SSE2__)
    const __m128i r = _mm_set1_epi32(static_cast<int>(required_));
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), r);
      const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4)), r);
      const __m128i e = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)), r);
      const __m128i f = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12)), r);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(e, f)))) break;
    }
#endif
    for (; i < n; ++i)
      if (s[i] == required_) return i;
    return n;
  }

  // Where the run of the required character at `at` begins, not before `start`.
  std::size_t RunStart(const char32_t* s, std::size_t start, std::size_t at) {
    while (at > start && InSet(s[at - 1])) --at;
    return at;
  }

 private:
  RunFilter(pcre2_code* set, char32_t required)
      : set_(set), data_(pcre2_match_data_create(1, nullptr)), required_(required), known_(0x10000, 0) {}

  // The characters a match may hold, as an expression that matches one of them:
  // false for any construct other than literals, escapes of classes, simple classes,
  // groups, alternatives, repeats and anchors.
  static bool Characters(std::u32string_view p, std::u32string& set) {
    std::u32string atoms;
    auto add = [&](std::u32string_view atom) {
      atoms += atoms.empty() ? U"(?:" : U"|";
      atoms += atom;
    };
    auto isAlnum = [](char32_t c) { return (c >= U'0' && c <= U'9') || (c | 0x20) - U'a' < 26; };
    auto isPunct = [&](char32_t c) { return c > 0x20 && c < 0x7F && !isAlnum(c); };
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
      const char32_t c = p[i];
      if (c == U'(') {
        if (i + 1 < n && (p[i + 1] == U'?' || p[i + 1] == U'*')) {
          if (!(p[i + 1] == U'?' && i + 2 < n && p[i + 2] == U':')) return false;
          i += 3;
        } else {
          ++i;
        }
      } else if (c == U')' || c == U'|' || c == U'^' || c == U'$' || c == U'*' || c == U'+' || c == U'?') {
        ++i;
      } else if (c == U'{') {
        std::size_t j = i + 1;
        while (j < n && ((p[j] >= U'0' && p[j] <= U'9') || p[j] == U',')) ++j;
        if (j == i + 1 || j >= n || p[j] != U'}' || p[i + 1] == U',') return false;
        i = j + 1;
      } else if (c == U'[') {
        std::size_t j = i + 1;
        if (j < n && p[j] == U'^') ++j;
        if (j < n && p[j] == U']') ++j;
        while (j < n && p[j] != U']') {
          if (p[j] == U'[') return false;
          if (p[j] == U'\\') {
            if (j + 1 >= n || !(isPunct(p[j + 1]) || std::u32string_view(U"wdsWDS").find(p[j + 1]) != std::u32string_view::npos))
              return false;
            ++j;
          }
          ++j;
        }
        if (j >= n) return false;
        add(p.substr(i, j + 1 - i));
        i = j + 1;
      } else if (c == U'\\') {
        if (i + 1 >= n) return false;
        const char32_t d = p[i + 1];
        if (std::u32string_view(U"wdsWDS").find(d) != std::u32string_view::npos || isPunct(d)) add(p.substr(i, 2));
        else if (std::u32string_view(U"bBAzZG").find(d) == std::u32string_view::npos) return false;
        i += 2;
      } else if (c == U'.' || c == U'#' || c < 0x20) {
        return false;
      } else {
        add(p.substr(i, 1));
        ++i;
      }
    }
    if (atoms.empty()) return false;
    set = atoms + U")";
    return true;
  }

  bool Test(char32_t c) {
    return pcre2_match(set_, reinterpret_cast<PCRE2_SPTR>(&c), 1, 0, PCRE2_NO_UTF_CHECK, data_, nullptr) >= 0 &&
           pcre2_get_ovector_pointer(data_)[1] == 1;
  }
  bool InSet(char32_t c) {
    if (c >= 0x10000) return Test(c);
    std::uint8_t& k = known_[c];
    if (!k) k = Test(c) ? 1 : 2;
    return k == 1;
  }

  pcre2_code* set_;
  pcre2_match_data* data_;
  char32_t required_;
  std::vector<std::uint8_t> known_;  // of the BMP: 0 not yet asked, 1 in the set, 2 not
};

}  // namespace

struct RegexEngine::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* matchData = nullptr;
  pcre2_match_context* matchContext = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  int captureCount = 0;
  bool crOrLfInExpression = false;
  bool jitted = false;  // the subject is valid UTF by construction, so the checks can go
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
    jitted = false;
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
  // (PCRE2_UNSET: anywhere): the engine's return code.
  int MatchAt(const SubjectText& s, std::size_t start, std::size_t limit = PCRE2_UNSET) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(s.data());
    if (limit != PCRE2_UNSET) pcre2_set_offset_limit(matchContext, limit);
    const int rc = jitted ? pcre2_jit_match(code, subject, s.size(), start, 0, matchData, matchContext)
                          : pcre2_match(code, subject, s.size(), start, PCRE2_NO_UTF_CHECK, matchData, matchContext);
    if (limit != PCRE2_UNSET) pcre2_set_offset_limit(matchContext, PCRE2_UNSET);
    return rc;
  }

  // Where the search after a match [begin, end) starts: at its end, or one character
  // further for an empty match. A line break CR LF counts as one character unless the
  // expression names CR or LF itself, so that ^ and $ never see a line end between them.
  std::size_t NextStart(const SubjectText& subject, std::size_t from, std::size_t begin, std::size_t end) const {
    const char32_t* s = subject.data();
    std::size_t next = end;
    if (end <= begin) {
      next = end + 1;
      if (!crOrLfInExpression && end + 1 < subject.size() && s[end] == U'\r' && s[end + 1] == U'\n') next = end + 2;
    }
    return std::max(next, from + 1);
  }
};

// The engine calls of one search or replacement: lets the window work, keeps the
// time budget (engine time only; the pump's time does not count), honours the stop
// flag and records how the search ended.
class SearchDriver {
 public:
  using Clock = std::chrono::steady_clock;

  SearchDriver(RegexEngine::Impl& m, const SubjectText& s, EngineStatus& status, const std::function<void()>& pump,
               const bool* stopFlag, std::chrono::milliseconds budget)
      : m_(m), s_(s), status_(status), pump_(pump), stopFlag_(stopFlag), budget_(budget), last_(Clock::now()) {
    status_ = EngineStatus();
  }

  // Finds the next match from `start`; false at the end of the search, for whatever reason.
  bool Next(std::size_t start) {
    if (start > s_.size()) return false;
    for (;;) {
      if (++calls_ >= checkEvery_ && !Check(start)) return false;
      // With a run filter, one run at a time: a match there begins by its required
      // character; after a miss the search goes on past that character.
      std::size_t from = start, limit = PCRE2_UNSET;
      if (m_.filter) {
        const std::size_t at = m_.filter->Find(s_.data(), s_.size(), start);
        from = at == s_.size() ? at : m_.filter->RunStart(s_.data(), start, at);
        if (at < s_.size()) limit = at;
      }
      const int rc = m_.MatchAt(s_, from, limit);
      if (rc >= 0) return true;
      if (rc == PCRE2_ERROR_NOMATCH && limit != PCRE2_UNSET) {
        start = limit + 1;
        continue;
      }
      if (rc != PCRE2_ERROR_NOMATCH) {
        status_.outcome = rc == PCRE2_ERROR_NOMEMORY ? EngineOutcome::kOutOfMemory : EngineOutcome::kMatchLimit;
        status_.position = static_cast<long>(start) + 1;
      }
      return false;
    }
  }

 private:
  // Reading the clock costs more than a quick match, so it is read every few calls,
  // and at every call once calls get slow.
  bool Check(std::size_t start) {
    calls_ = 0;
    const Clock::time_point now = Clock::now();
    const Clock::duration step = now - last_;
    spent_ += step;
    checkEvery_ = step < std::chrono::milliseconds(1) ? std::min(checkEvery_ * 2, 1024) : 1;
    last_ = now;
    if (budget_.count() > 0 && spent_ > budget_) {
      status_.outcome = EngineOutcome::kTimeBudget;
      status_.position = static_cast<long>(start) + 1;
      return false;
    }
    if (pump_ && now - lastPump_ >= std::chrono::milliseconds(10)) {
      pump_();
      last_ = lastPump_ = Clock::now();
      if (stopFlag_ && *stopFlag_) {
        status_.outcome = EngineOutcome::kStopped;
        status_.position = static_cast<long>(start) + 1;
        return false;
      }
    }
    return true;
  }

  RegexEngine::Impl& m_;
  const SubjectText& s_;
  EngineStatus& status_;
  const std::function<void()>& pump_;
  const bool* stopFlag_;
  std::chrono::milliseconds budget_;
  Clock::time_point last_;
  Clock::time_point lastPump_ = Clock::now();
  Clock::duration spent_{0};
  int calls_ = 0;
  int checkEvery_ = 1;
};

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

  SearchDriver driver(m, s, searchStatus_, pump_, stopFlag_, budget_);
  std::size_t start = 0;
  while (driver.Next(start)) {
    for (int k = 0; k < 2 * pairs; ++k)
      list->offsets_.push_back(ov[k] == PCRE2_UNSET ? MatchList::kUnset : static_cast<std::uint32_t>(ov[k]));
    ++list->count_;
    start = m.NextStart(s, start, ov[0], ov[1]);
  }
  return list->count_;
}

namespace {

// One piece of a replacement text.
struct ReplacementPart {
  enum Kind { kLiteral, kGroup, kNamed, kBefore, kAfter, kLastGroup, kInput } kind;
  std::string literal;      // program text, for kLiteral
  std::vector<int> groups;  // kGroup: one number; kNamed: every group of that name
};

std::vector<ReplacementPart> ParseReplacement(const std::string& replacement, int captureCount,
                                              const std::map<std::u32string, std::vector<int>>& groupsByName) {
  const std::u32string r = DecodeProgramText(replacement);
  std::vector<ReplacementPart> parts;
  std::u32string literal;
  auto flush = [&] {
    if (!literal.empty()) parts.push_back({ReplacementPart::kLiteral, EncodeProgramText(literal), {}});
    literal.clear();
  };
  auto add = [&](ReplacementPart::Kind kind, std::vector<int> groups = {}) {
    flush();
    parts.push_back({kind, {}, std::move(groups)});
  };
  const std::size_t n = r.size();
  std::size_t i = 0;
  while (i < n) {
    if (r[i] != U'$' || i + 1 >= n) {
      literal.push_back(r[i++]);
      continue;
    }
    const char32_t d = r[i + 1];
    if (d == U'$') {
      literal.push_back(U'$');
      i += 2;
    } else if (d == U'&') {
      add(ReplacementPart::kGroup, {0}), i += 2;
    } else if (d == U'`') {
      add(ReplacementPart::kBefore), i += 2;
    } else if (d == U'\'') {
      add(ReplacementPart::kAfter), i += 2;
    } else if (d == U'+') {
      add(ReplacementPart::kLastGroup), i += 2;
    } else if (d == U'_') {
      add(ReplacementPart::kInput), i += 2;
    } else if (IsDigit(d)) {
      // "$12" with fewer than twelve groups: the longest leading number (of up to three
      // digits) that names an existing group wins, so "$12" is group 1 then "2", which
      // keeps "$1" usable right before a digit. With no such group the "$" is literal.
      std::size_t digits = 0;
      while (digits < 3 && i + 1 + digits < n && IsDigit(r[i + 1 + digits])) ++digits;
      int group = -1;
      for (std::size_t k = digits; k >= 1 && group < 0; --k) {
        int value = 0;
        for (std::size_t q = 0; q < k; ++q) value = value * 10 + static_cast<int>(r[i + 1 + q] - U'0');
        if (value <= captureCount) {
          group = value;
          digits = k;
        }
      }
      if (group < 0) {
        literal.push_back(U'$');
        ++i;
      } else {
        add(ReplacementPart::kGroup, {group});
        i += 1 + digits;
      }
    } else if (d == U'{') {
      const std::size_t close = r.find(U'}', i + 2);
      std::u32string name = close == std::u32string::npos ? U"" : r.substr(i + 2, close - i - 2);
      bool done = false;
      if (!name.empty() && name.size() <= 9 && std::all_of(name.begin(), name.end(), IsDigit)) {
        const long value = std::stol(std::string(name.begin(), name.end()));
        if (value <= captureCount) add(ReplacementPart::kGroup, {static_cast<int>(value)}), done = true;
      } else if (auto it = groupsByName.find(name); it != groupsByName.end()) {
        add(ReplacementPart::kNamed, it->second), done = true;
      }
      if (done) {
        i = close + 1;
      } else {
        literal.push_back(U'$');
        ++i;
      }
    } else {
      literal.push_back(U'$');
      ++i;
    }
  }
  flush();
  return parts;
}

}  // namespace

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
  auto appendGroup = [&](int g, std::string& out) {
    if (ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] > ov[2 * g]) subject.AppendProgramText(ov[2 * g], ov[2 * g + 1], out);
  };

  std::size_t copied = 0;  // the text before this position is in `out`
  std::size_t start = 0;
  bool any = false;
  SearchDriver driver(m, s, searchStatus_, pump_, stopFlag_, budget_);
  while (driver.Next(start)) {
    any = true;
    ++replaceCount_;
    const std::size_t begin = ov[0], end = ov[1];
    if (record) {
      for (int k = 0; k < 2 * (m.captureCount + 1); ++k)
        record->offsets_.push_back(ov[k] == PCRE2_UNSET ? MatchList::kUnset : static_cast<std::uint32_t>(ov[k]));
      ++record->count_;
    }
    if (begin > copied) subject.AppendProgramText(copied, begin, out);
    for (const ReplacementPart& p : parts) {
      switch (p.kind) {
        case ReplacementPart::kLiteral: out += p.literal; break;
        case ReplacementPart::kGroup: appendGroup(p.groups[0], out); break;
        case ReplacementPart::kNamed:
          for (int g : p.groups)
            if (ov[2 * g] != PCRE2_UNSET) {
              appendGroup(g, out);
              break;
            }
          break;
        case ReplacementPart::kBefore: subject.AppendProgramText(0, begin, out); break;
        case ReplacementPart::kAfter: subject.AppendProgramText(end, s.size(), out); break;
        case ReplacementPart::kLastGroup:
          for (int g = m.captureCount; g >= 1; --g)
            if (ov[2 * g] != PCRE2_UNSET) {
              appendGroup(g, out);
              break;
            }
          break;
        case ReplacementPart::kInput: subject.AppendProgramText(0, s.size(), out); break;
      }
    }
    copied = std::max(copied, end);
    if (!m.replaceAll) break;
    start = m.NextStart(s, start, begin, end);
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

}  // namespace zk
