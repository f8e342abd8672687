// The search as the engine documents it, for tests and fuzz targets to hold the program's
// searches against. The expression goes to PCRE2 as RegexEngine::Compile gives it, but
// compiled without the start-up optimizations (they skip start positions where a verb
// such as (*COMMIT) would have ended the search) and never run as JIT code (its start
// positions after a CR differ from the interpreter's, and it has faults of its own).
// A plain global loop drives it: a search starts at the end of the previous match; after
// an empty one, a character further, two at a CR LF unless the expression names CR or LF
// itself; an empty text has no match. Inside one call the interpreter skips the LF of a
// CR LF after a failed try at the CR, under the same condition. The program's one rule
// over the engine's: no line starts between the CR and the LF of a CR LF, so that ^ does
// not hold there (WithLineStartRule).
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ExpressionRewriter.h"
#include "core/MatchOptions.h"
#include "core/RegexEngine.h"

namespace zk::reference {

inline constexpr std::uint64_t kUnset = ~std::uint64_t{0};

struct Matches {
  // False when an engine call ended otherwise than with a match or no match (a limit):
  // the answer is then unknown and the case tells nothing.
  bool decided = true;
  int groups = 0;                      // highest group number of the expression
  std::vector<std::uint64_t> offsets;  // per match, [start, end) of group 0 to `groups`
  std::size_t Count() const { return offsets.size() / (2 * static_cast<std::size_t>(groups + 1)); }
  std::uint64_t Start(std::size_t i, int g) const { return offsets[i * 2 * (groups + 1) + 2 * g]; }
  std::uint64_t End(std::size_t i, int g) const { return offsets[i * 2 * (groups + 1) + 2 * g + 1]; }
};

class Search {
 public:
  // The expression as program text, with the options a user sets.
  Search(const std::string& expression, const MatchOptions& options) : replaceAll_(options.replaceAll) {
    if (expression.empty()) return;  // as the engine: nothing to search with
    const auto decoded = SubjectText::FromProgramText(expression);
    const Translation t = TranslateExpression(std::u32string_view(decoded->data(), decoded->size()), options.extended);
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | PCRE2_DUPNAMES | PCRE2_NO_START_OPTIMIZE;
    if (options.ignoreCase) flags |= PCRE2_CASELESS;
    if (options.multiLine) flags |= PCRE2_MULTILINE;
    if (options.singleLine) flags |= PCRE2_DOTALL;
    if (options.extended) flags |= PCRE2_EXTENDED;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_ALT_BSUX);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(), flags, &error, &offset,
                          cc);
    if (code_) {
      // The same expression with the line start rule; it compiles where the plain one does.
      const std::u32string ruled = WithLineStartRule(t.pattern);
      pcre2_code_free(code_);
      code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ruled.data()), ruled.size(), flags, &error, &offset, cc);
    }
    pcre2_compile_context_free(cc);
    if (code_ && t.error) {  // the engine rejects what its translation found malformed
      pcre2_code_free(code_);
      code_ = nullptr;
    }
    if (!code_) return;
    std::uint32_t captures = 0, crOrLf = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
    pcre2_pattern_info(code_, PCRE2_INFO_HASCRORLF, &crOrLf);
    groups_ = static_cast<int>(captures);
    crOrLf_ = crOrLf != 0;
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    // Lower than the engine's own limits: without start-up optimizations this interpreter
    // backtracks where the engine skips, and a call that reaches them leaves the case
    // undecided rather than taking seconds.
    pcre2_set_match_limit(context_, 1'000'000);
    pcre2_set_depth_limit(context_, 10'000);
    pcre2_set_callout(context_, &LineStart, nullptr);
  }
  ~Search() {
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  bool Compiled() const { return code_ != nullptr; }
  int Groups() const { return groups_; }

  // Every match over s[0, n), in the engine's form of a text (SubjectText::data()).
  // Past `deadline` the answer is undecided.
  Matches FindAll(const char32_t* s, std::size_t n,
                  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) const {
    Matches found;
    found.groups = groups_;
    if (!code_ || n == 0) return found;
    // Checked here, not by the engine: with its own check, \b and \B in a look-behind take
    // the point where that check began (the start less the look-behind's length) for the
    // start of the text.
    if (std::any_of(s, s + n, [](char32_t c) { return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF); })) {
      found.decided = false;
      return found;
    }
    const std::size_t pairs = static_cast<std::size_t>(groups_) + 1;
    std::size_t start = 0;
    while (start <= n) {
      const int rc =
          pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s), n, start, PCRE2_NO_UTF_CHECK, data_, context_);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc <= 0 || std::chrono::steady_clock::now() > deadline) {
        found.decided = false;
        break;
      }
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
      for (std::size_t k = 0; k < 2 * pairs; ++k)
        found.offsets.push_back(k < 2 * static_cast<std::size_t>(rc) && ov[k] != PCRE2_UNSET ? ov[k] : kUnset);
      const std::size_t begin = ov[0], end = ov[1];
      std::size_t next = end;
      if (end <= begin) {
        next = end + 1;
        if (!crOrLf_ && end + 1 < n && s[end] == U'\r' && s[end + 1] == U'\n') next = end + 2;
      }
      start = std::max(next, start + 1);
    }
    return found;
  }
  Matches FindAll(const SubjectText& text) const { return FindAll(text.data(), text.size()); }

  // The text with its matches replaced (only the first unless the options replace all),
  // as program text. The replacement knows "$&", "$$" and "$1" to "$9" not followed by a
  // digit; any other "$" stands for itself.
  std::string Replace(const SubjectText& text, const Matches& found, std::string_view replacement) const {
    std::string out;
    std::uint64_t copied = 0;
    const std::size_t count = replaceAll_ ? found.Count() : std::min<std::size_t>(found.Count(), 1);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t begin = found.Start(i, 0), end = found.End(i, 0);
      if (begin > copied) text.AppendProgramText(copied, begin, out);
      for (std::size_t r = 0; r < replacement.size(); ++r) {
        const char c = replacement[r];
        const char d = r + 1 < replacement.size() ? replacement[r + 1] : '\0';
        const bool lastDigit = r + 2 >= replacement.size() || replacement[r + 2] < '0' || replacement[r + 2] > '9';
        int group = -1;
        if (c == '$' && d == '&') group = 0;
        if (c == '$' && d >= '1' && d <= '9' && lastDigit && d - '0' <= found.groups) group = d - '0';
        if (group >= 0) {
          const std::uint64_t gb = found.Start(i, group), ge = found.End(i, group);
          if (gb != kUnset && ge > gb) text.AppendProgramText(gb, ge, out);
          ++r;
        } else if (c == '$' && d == '$') {
          out += '$';
          ++r;
        } else {
          out += c;
        }
      }
      copied = std::max(copied, end);
    }
    text.AppendProgramText(copied, text.size(), out);
    return out;
  }

 private:
  static int LineStart(pcre2_callout_block* block, void*) {
    if (block->callout_string || block->callout_number != kLineStartCallout) return 0;
    const std::size_t at = block->current_position;
    return at > 0 && at < block->subject_length && block->subject[at - 1] == U'\r' && block->subject[at] == U'\n';
  }

  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  int groups_ = 0;
  bool crOrLf_ = false;
  bool replaceAll_ = true;
};

}  // namespace zk::reference
