#include "core/ExpressionRewriter.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <map>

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
      const std::size_t at = i_;
      const char32_t c = e_[i_];
      if (c == U'\\') {
        Escape();
        EscapeTail(at);
        Leaf(EscapeKind(at), at);
      } else if (c == U'[') {
        const int node = Add(SyntaxNode::kClass, at);
        open_.push_back({node, 0, false});
        members_.clear();
        Class();
        open_.pop_back();
        t_.nodes[node].end = static_cast<std::uint32_t>(i_);
      } else if (c == U'(') {
        Group();
      } else if (c == U')') {
        if (!outer_.empty()) {
          flags_ = outer_.back();
          outer_.pop_back();
        }
        Copy(1);
        Close(true);
      } else if (c == U'#' && (flags_ & kX)) {
        std::size_t k = i_ + 1;
        while (k < n_ && NewlineLength(k) == 0) ++k;
        CopyTo(k < n_ ? k + NewlineLength(k) : n_);
        Leaf(SyntaxNode::kComment, at);
      } else {
        Plain(c);
      }
    }
    while (!open_.empty()) Close(false);
    Branches(-1, 0, n_);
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

  // ---- the parts, as they are read

  struct Opened {
    int node;               // -1: none (a parenthesis the tree leaves out)
    std::size_t content;    // where what the group holds begins
    bool group;             // closed by ")"
    int resetFrom = -1;     // a (?| group: the group count before it; each branch counts on from there
    int resetMost = 0;      // and the highest count a branch reached
  };
  int Parent() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      if (it->node >= 0) return it->node;
    return -1;
  }
  int Add(SyntaxNode::Kind kind, std::size_t begin) {
    SyntaxNode node;
    node.kind = kind;
    node.begin = static_cast<std::uint32_t>(begin);
    node.end = static_cast<std::uint32_t>(i_);
    node.parent = Parent();
    t_.nodes.push_back(std::move(node));
    return static_cast<int>(t_.nodes.size()) - 1;
  }
  int Leaf(SyntaxNode::Kind kind, std::size_t begin) { return Add(kind, begin); }
  // The last node directly under the current parent, if it ends where `at` is.
  int LastChildEndingAt(std::size_t at) const {
    const int parent = Parent();
    // A group's children were made after it.
    for (int k = static_cast<int>(t_.nodes.size()) - 1; k > parent; --k) {
      if (t_.nodes[k].parent == parent && t_.nodes[k].end == at) return k;
      if (t_.nodes[k].begin < at && t_.nodes[k].parent == parent) return -1;
    }
    return -1;
  }

  SyntaxNode::Kind EscapeKind(std::size_t at) const {
    if (at + 1 >= n_) return SyntaxNode::kCharEscape;
    const char32_t d = e_[at + 1];
    if (d >= U'1' && d <= U'9') return SyntaxNode::kBackReference;
    if (d == U'k' || d == U'g') return SyntaxNode::kBackReference;
    if (std::u32string_view(U"bBAzZGK").find(d) != std::u32string_view::npos) return SyntaxNode::kAnchor;
    if (std::u32string_view(U"dDwWsShHVRXNpPC").find(d) != std::u32string_view::npos) return SyntaxNode::kClassEscape;
    if (d == U'Q') return SyntaxNode::kQuote;
    return SyntaxNode::kCharEscape;
  }

  // What the engine still reads as part of the escape at `at` that Escape() left: the
  // name of \k<..>, the digits of \12 or \g-1, the hex digits of \x41, the letter of \pL.
  // They are copied unchanged, only so that the escape's part covers them.
  void EscapeTail(std::size_t at) {
    if (i_ != at + 2) return;
    const char32_t d = e_[at + 1];
    auto digits = [&](std::size_t most, auto isDigit) {
      std::size_t k = i_;
      while (k < n_ && k - i_ < most && isDigit(e_[k])) ++k;
      CopyTo(k);
    };
    if ((d == U'k' || d == U'g') && (At(i_, U'<') || At(i_, U'\''))) {
      CopyThrough(e_[i_] == U'<' ? U'>' : U'\'', i_ + 1);
    } else if (d == U'g') {
      if (At(i_, U'-') || At(i_, U'+')) Copy(1);
      digits(n_, IsDigit);
    } else if (d >= U'1' && d <= U'9') {
      digits(2, IsDigit);
    } else if (d == U'0') {
      digits(2, [](char32_t c) { return c >= U'0' && c <= U'7'; });
    } else if (d == U'x') {
      digits(2, [](char32_t c) { return HexValue(c) >= 0; });
    } else if (d == U'u') {
      std::size_t k = i_;
      while (k < n_ && k - i_ < 4 && HexValue(e_[k]) >= 0) ++k;
      if (k - i_ == 4) CopyTo(k);
    } else if ((d == U'p' || d == U'P') && i_ < n_ && e_[i_] != U'{') {
      Copy(1);
    }
  }

  // A character outside classes, escapes and groups.
  void Plain(char32_t c) {
    const std::size_t at = i_;
    const std::size_t quantifier = c == U'{' ? CountedLength(at) : 0;
    if (quantifier) CopyTo(at + quantifier);
    else Copy(1);
    if (!open_.empty() && at < open_.back().content) return;  // part of the group's opening
    if ((flags_ & kX) && (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == 0x0B)) return;
    if (c == U'|') {
      bars_[Parent()].push_back(at);
      for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (it->node < 0) continue;
        if (it->resetFrom >= 0) {
          it->resetMost = std::max(it->resetMost, groups_);
          groups_ = it->resetFrom;
        }
        break;
      }
      return;
    }
    if (c == U'*' || c == U'+' || c == U'?' || quantifier) {
      // A second sign makes the one before lazy (?) or possessive (+).
      const int last = LastChildEndingAt(at);
      if (last >= 0 && t_.nodes[last].kind == SyntaxNode::kQuantifier && !t_.nodes[last].lazy &&
          !t_.nodes[last].possessive && (c == U'?' || c == U'+') &&
          t_.nodes[last].end > t_.nodes[last].begin) {
        const SyntaxNode& q = t_.nodes[last];
        const bool marked = q.end >= 1 && (e_[q.end - 1] == U'*' || e_[q.end - 1] == U'+' || e_[q.end - 1] == U'?' ||
                                           e_[q.end - 1] == U'}');
        if (marked && LastSignIsQuantifier(last)) {
          (c == U'?' ? t_.nodes[last].lazy : t_.nodes[last].possessive) = true;
          t_.nodes[last].end = static_cast<std::uint32_t>(i_);
          return;
        }
      }
      return Quantify(at, c, quantifier);
    }
    if (c == U'^' || c == U'$') return void(Leaf(SyntaxNode::kAnchor, at));
    if (c == U'.') return void(Leaf(SyntaxNode::kDot, at));
    const int last = LastChildEndingAt(at);
    if (last >= 0 && t_.nodes[last].kind == SyntaxNode::kLiteral) {
      t_.nodes[last].end = static_cast<std::uint32_t>(i_);
      return;
    }
    Leaf(SyntaxNode::kLiteral, at);
  }

  // Whether the quantifier node's sign is still the plain one (not already marked).
  bool LastSignIsQuantifier(int q) const { return !t_.nodes[q].lazy && !t_.nodes[q].possessive; }

  // "{n}", "{n,}", "{n,m}" at k: its length; 0 when the "{" is a plain character.
  std::size_t CountedLength(std::size_t k) const {
    std::size_t j = k + 1;
    const std::size_t first = j;
    while (j < n_ && IsDigit(e_[j])) ++j;
    if (j == first) return 0;
    if (At(j, U'}')) return j + 1 - k;
    if (!At(j, U',')) return 0;
    ++j;
    while (j < n_ && IsDigit(e_[j])) ++j;
    return At(j, U'}') ? j + 1 - k : 0;
  }

  void Quantify(std::size_t at, char32_t c, std::size_t counted) {
    int atom = LastChildEndingAt(at);
    // A condition's test repeats nothing: the sign after it begins the branches.
    if (atom >= 0 && t_.nodes[atom].kind == SyntaxNode::kConditionTest) atom = -1;
    if (atom >= 0 && t_.nodes[atom].kind == SyntaxNode::kLiteral && t_.nodes[atom].end - t_.nodes[atom].begin > 1) {
      // Only the last character of a run repeats.
      t_.nodes[atom].end -= 1;
      SyntaxNode last = t_.nodes[atom];
      last.begin = last.end;
      last.end = static_cast<std::uint32_t>(at);
      t_.nodes.push_back(std::move(last));
      atom = static_cast<int>(t_.nodes.size()) - 1;
    }
    const int q = Add(SyntaxNode::kQuantifier, atom >= 0 ? t_.nodes[atom].begin : at);
    SyntaxNode& node = t_.nodes[q];
    if (c == U'*') node.min = 0, node.max = -1;
    else if (c == U'+') node.min = 1, node.max = -1;
    else if (c == U'?') node.min = 0, node.max = 1;
    else {
      std::size_t j = at + 1;
      int value = 0;
      for (; IsDigit(e_[j]); ++j) value = std::min(value * 10 + static_cast<int>(e_[j] - U'0'), 1 << 20);
      node.min = value;
      node.max = value;
      if (e_[j] == U',') {
        node.max = -1;
        if (IsDigit(e_[j + 1])) {
          value = 0;
          for (++j; IsDigit(e_[j]); ++j) value = std::min(value * 10 + static_cast<int>(e_[j] - U'0'), 1 << 20);
          node.max = value;
        }
      }
      (void)counted;
    }
    if (atom >= 0) t_.nodes[atom].parent = q;
  }

  // Opens a group node whose content begins at `content`, or earlier: at the first
  // character of its opening that the scanner reads as a part of its own (a group, a
  // class, an escape, a comment), as in "(?x(a)" or "(?<n(a)>", where the engine gives
  // up. That part and what follows are then the content, and no child begins before it.
  void OpenNode(SyntaxNode::Kind kind, std::size_t at, std::size_t content) {
    for (std::size_t k = i_; k < std::min(content, n_); ++k) {
      const char32_t c = e_[k];
      if (c == U'(' || c == U')' || c == U'[' || c == U'\\' || (c == U'#' && (flags_ & kX))) {
        content = k;
        break;
      }
    }
    const int node = Add(kind, at);
    if (kind == SyntaxNode::kGroup) t_.nodes[node].group = ++groups_;
    open_.push_back({node, content, true});
  }

  // At a ")" (`closed`) or at the end of the expression: the innermost group ends. One
  // left open holds all that follows, even when the expression ends in a ")" that
  // closed a group inside it or ended an escape or a comment.
  void Close(bool closed) {
    if (open_.empty()) return;
    const Opened o = open_.back();
    open_.pop_back();
    if (o.node < 0) return;
    if (o.resetFrom >= 0) groups_ = std::max(groups_, o.resetMost);
    // A condition's branches begin after its test.
    if (t_.nodes[o.node].kind == SyntaxNode::kConditionTest && !open_.empty()) open_.back().content = i_;
    SyntaxNode& node = t_.nodes[o.node];
    node.end = static_cast<std::uint32_t>(std::min(i_, n_));
    const std::size_t contentEnd = closed ? i_ - 1 : n_;
    Branches(o.node, o.content, contentEnd);
  }

  // Splits the children of a node at its "|" into alternatives.
  void Branches(int parent, std::size_t from, std::size_t to) {
    const auto owned = bars_.find(parent);
    if (owned == bars_.end()) return;
    std::vector<std::size_t> bars;
    for (std::size_t at : owned->second)
      if (at >= from && at < to) bars.push_back(at);
    bars_.erase(owned);
    if (bars.empty()) return;
    // What a group holds was read after it: its children follow it.
    std::vector<int> children;
    for (int k = parent + 1; k < static_cast<int>(t_.nodes.size()); ++k)
      if (t_.nodes[k].parent == parent) children.push_back(k);
    std::sort(children.begin(), children.end(), [&](int a, int b) { return t_.nodes[a].begin < t_.nodes[b].begin; });
    std::size_t begin = from, next = 0;
    while (next < children.size() && t_.nodes[children[next]].begin < from) ++next;  // a condition's test
    bars.push_back(to);
    for (const std::size_t end : bars) {
      SyntaxNode alternative;
      alternative.kind = SyntaxNode::kAlternative;
      alternative.begin = static_cast<std::uint32_t>(begin);
      alternative.end = static_cast<std::uint32_t>(end);
      alternative.parent = parent;
      t_.nodes.push_back(std::move(alternative));
      const int a = static_cast<int>(t_.nodes.size()) - 1;
      for (; next < children.size() && t_.nodes[children[next]].end <= end; ++next) t_.nodes[children[next]].parent = a;
      begin = end + 1;
    }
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
      if (!open_.empty() && open_.back().node >= 0) t_.nodes[open_.back().node].negative = true;
    }
    if (At(i_, U']')) {
      Copy(1);
      Member(Leaf(SyntaxNode::kLiteral, i_ - 1));
    }
    while (i_ < n_) {
      const std::size_t at = i_;
      const char32_t c = e_[i_];
      if (c == U'\\') {
        Escape();
        EscapeTail(at);
        Member(Leaf(EscapeKind(at) == SyntaxNode::kClassEscape ? SyntaxNode::kClassEscape : SyntaxNode::kCharEscape, at));
      } else if (c == U']') {
        return Copy(1);
      } else if (c == U'[') {
        const std::size_t posix = PosixClassLength();
        CopyTo(i_ + std::max<std::size_t>(1, posix));
        Member(Leaf(posix ? SyntaxNode::kPosixClass : SyntaxNode::kLiteral, at));
      } else {
        Copy(1);
        if ((flags_ & kXX) && (c == U' ' || c == U'\t')) continue;
        Member(Leaf(SyntaxNode::kLiteral, at));
      }
    }
  }

  // A member of a class just read: "x-y" makes a range of the three members before.
  void Member(int node) {
    members_.push_back(node);
    if (members_.size() < 3) return;
    const int from = members_[members_.size() - 3], dash = members_[members_.size() - 2];
    const SyntaxNode& d = t_.nodes[dash];
    if (d.kind != SyntaxNode::kLiteral || d.end - d.begin != 1 || e_[d.begin] != U'-') return;
    // After a range, a class escape or a POSIX class, the dash is a character.
    for (int k : {from, node}) {
      const SyntaxNode::Kind kind = t_.nodes[k].kind;
      if (kind == SyntaxNode::kClassRange || kind == SyntaxNode::kPosixClass || kind == SyntaxNode::kClassEscape) return;
    }
    SyntaxNode range;
    range.kind = SyntaxNode::kClassRange;
    range.begin = t_.nodes[from].begin;
    range.end = t_.nodes[node].end;
    range.parent = t_.nodes[node].parent;
    t_.nodes.push_back(std::move(range));
    const int r = static_cast<int>(t_.nodes.size()) - 1;
    for (int k : {from, dash, node}) t_.nodes[k].parent = r;
    members_.resize(members_.size() - 3);
    members_.push_back(r);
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
    const std::size_t at = i_;
    if (StartsWith(i_, U"(?#")) {
      CopyThrough(U')', i_ + 3);
      return void(Leaf(SyntaxNode::kComment, at));
    }
    if (StartsWith(i_, U"(*")) {
      if (i_ + 2 < n_ && e_[i_ + 2] >= U'a' && e_[i_ + 2] <= U'z') {  // (*pla: and the like
        Open();
        Copy(2);
        const std::size_t colon = std::min(e_.find(U':', i_), n_);
        const std::u32string_view name = e_.substr(i_, colon - i_);
        const bool behind = name.find(U"behind") != name.npos || name == U"plb" || name == U"nlb";
        const bool ahead = name.find(U"ahead") != name.npos || name == U"pla" || name == U"nla";
        OpenNode(behind ? SyntaxNode::kLookBehind
                 : ahead ? SyntaxNode::kLookAhead
                 : name == U"atomic" ? SyntaxNode::kAtomic
                                      : SyntaxNode::kNonCapturing,
                 at, colon + 1);
        t_.nodes[open_.back().node].negative = name.starts_with(U"n") && name != U"napla" && name != U"naplb";
        return;
      }
      CopyThrough(U')', i_ + 2);  // a verb, whose name may hold anything but ")"
      return void(Leaf(SyntaxNode::kVerb, at));
    }
    if (!StartsWith(i_, U"(?")) {
      Open();
      Copy(1);
      return OpenNode(SyntaxNode::kGroup, at, at + 1);
    }
    const std::size_t k = i_ + 2;
    if (At(k, U'(')) {  // a condition: the group and the parenthesis around the condition
      Open();
      Open();
      Copy(3);
      OpenNode(SyntaxNode::kCondition, at, at + 2);
      OpenNode(SyntaxNode::kConditionTest, at + 2, at + 3);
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
      return OpenNode(SyntaxNode::kCallout, at, i_);
    }
    std::u32string name;
    std::size_t nameEnd = 0;
    auto declare = [&](std::size_t from, char32_t close) {
      Declare(from, close);
      const std::size_t end = e_.find(close, from);
      nameEnd = end == std::u32string_view::npos ? n_ : end + 1;
      if (end != std::u32string_view::npos) name = e_.substr(from, end - from);
    };
    if (At(k, U'<') && !At(k + 1, U'=') && !At(k + 1, U'!') && !At(k + 1, U'*')) declare(k + 1, U'>');
    else if (At(k, U'\'')) declare(k + 1, U'\'');
    else if (At(k, U'P') && At(k + 1, U'<')) declare(k + 2, U'>');
    std::size_t j = k;
    while (j < n_ && std::u32string_view(U"imnsxJU^-").find(e_[j]) != std::u32string_view::npos) ++j;
    if (!nameEnd && (At(j, U')') || At(j, U':'))) {  // options, for the rest of the group or for a group of their own
      if (e_[j] == U':') Open();
      flags_ = WithOptions(e_.substr(k, j - k));
      CopyTo(j + 1);
      if (e_[j] == U':') return OpenNode(j > k ? SyntaxNode::kOptions : SyntaxNode::kNonCapturing, at, j + 1);
      return void(Leaf(SyntaxNode::kOptions, at));
    }
    Open();
    Copy(2);
    const std::size_t close = std::min(e_.find(U')', k), n_);
    if (nameEnd) {
      OpenNode(SyntaxNode::kGroup, at, nameEnd);
      t_.nodes[open_.back().node].name = name;
    } else if (At(k, U':') || At(k, U'|')) {
      OpenNode(SyntaxNode::kNonCapturing, at, k + 1);
      if (e_[k] == U'|') open_.back().resetFrom = open_.back().resetMost = groups_;
    } else if (At(k, U'=') || At(k, U'!') || At(k, U'*')) {  // (?* is the non-atomic one
      OpenNode(SyntaxNode::kLookAhead, at, k + 1);
      t_.nodes[open_.back().node].negative = e_[k] == U'!';
    } else if (At(k, U'<') && (At(k + 1, U'=') || At(k + 1, U'!') || At(k + 1, U'*'))) {
      OpenNode(SyntaxNode::kLookBehind, at, k + 2);
      t_.nodes[open_.back().node].negative = e_[k + 1] == U'!';
    } else if (At(k, U'>')) {
      OpenNode(SyntaxNode::kAtomic, at, k + 1);
    } else if (At(k, U'P') && At(k + 1, U'=')) {
      OpenNode(SyntaxNode::kBackReference, at, close);
    } else if (At(k, U'C') && std::all_of(e_.begin() + k + 1, e_.begin() + close, IsDigit)) {
      OpenNode(SyntaxNode::kCallout, at, close);  // (?C) (?C1)
    } else {
      // (?R) (?1) (?-1) (?&name) (?P>name), and what the engine does not know, as "(?x(a)"
      OpenNode(SyntaxNode::kRecursion, at, close);
    }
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
  std::vector<Opened> open_;  // the groups and the class being read, innermost last
  std::map<int, std::vector<std::size_t>> bars_;  // where each "|" is, by the node it splits
  std::vector<int> members_;                       // of the class being read
  int groups_ = 0;
};

}  // namespace

std::vector<int> SyntaxChildren(const std::vector<SyntaxNode>& nodes, int parent) {
  std::vector<int> children;
  for (int k = 0; k < static_cast<int>(nodes.size()); ++k)
    if (nodes[k].parent == parent) children.push_back(k);
  // A quantifier begins where what it repeats begins: the outer one first.
  std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
    return nodes[a].begin != nodes[b].begin ? nodes[a].begin < nodes[b].begin : nodes[a].end > nodes[b].end;
  });
  return children;
}

// Conditions may name groups declared anywhere, so the names come from a first pass.
Translation TranslateExpression(std::u32string_view e, bool extended) {
  const std::vector<std::u32string> none;
  const std::vector<std::u32string> names = ExpressionRewriter(e, extended, none).Run().names;
  return ExpressionRewriter(e, extended, names).Run();
}

std::u32string WithLineStartRule(std::u32string_view p) {
  std::u32string out;
  out.reserve(p.size() + 32);
  bool inClass = false, quoted = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    auto copyNext = [&] {
      if (i + 1 < p.size()) out += p[++i];
    };
    if (quoted) {
      out += c;
      if (c == U'\\' && i + 1 < p.size() && p[i + 1] == U'E') {
        copyNext();
        quoted = false;
      }
      continue;
    }
    if (c == U'\\') {
      out += c;
      copyNext();
      const char32_t d = i < p.size() && p[i - 1] == U'\\' ? p[i] : 0;
      if (d == U'Q') quoted = true;
      if (d == U'c') copyNext();  // \c^ is a control character
      if ((d == U'p' || d == U'P') && i + 1 < p.size() && p[i + 1] == U'{') {  // \p{^Lu}
        const std::size_t end = std::min(p.find(U'}', i), p.size() - 1);
        out.append(p.substr(i + 1, end - i));
        i = end;
      }
      continue;
    }
    // Verbs' and callouts' names and texts, to their first )
    if (c == U'(' && (p.substr(i, 2) == U"(*" || p.substr(i, 3) == U"(?C")) {
      const std::size_t end = std::min(p.find(U')', i), p.size() - 1);
      out.append(p.substr(i, end + 1 - i));
      i = end;
      continue;
    }
    if (inClass) {
      out += c;
      if (c == U'[' && i + 1 < p.size() && p[i + 1] == U':') {  // [:alpha:]
        const std::size_t end = p.find(U":]", i + 2);
        if (end != std::u32string_view::npos) {
          out.append(p.substr(i + 1, end + 1 - i));
          i = end + 1;
        }
      } else if (c == U']') {
        inClass = false;
      }
      continue;
    }
    if (c == U'(' && p.substr(i, 3) == U"(?#") {  // a comment, to its first )
      const std::size_t end = std::min(p.find(U')', i), p.size() - 1);
      out.append(p.substr(i, end + 1 - i));
      i = end;
      continue;
    }
    if (c == U'[') {
      out += c;
      inClass = true;
      if (i + 1 < p.size() && p[i + 1] == U'^') copyNext();
      if (i + 1 < p.size() && p[i + 1] == U']') copyNext();  // a ] first in a class is itself
      continue;
    }
    if (c == U'^' && !(i >= 2 && p[i - 1] == U'?' && p[i - 2] == U'(')) {  // not (?^…)
      out += U"(?:^(?C254))";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace zk
