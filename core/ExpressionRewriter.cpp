#include "core/ExpressionRewriter.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>

namespace zk {

namespace {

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

}  // namespace

// Conditions may name groups declared anywhere, so the names come from a first pass.
Translation TranslateExpression(std::u32string_view e, bool extended) {
  const std::vector<std::u32string> none;
  const std::vector<std::u32string> names = ExpressionRewriter(e, extended, none).Run().names;
  return ExpressionRewriter(e, extended, names).Run();
}

}  // namespace zk
