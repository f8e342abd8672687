// The adapter over the regex engine (PCRE2, 32-bit code units, UTF + UCP + JIT).
// Program text (GB18030 bytes) goes in and comes out; the engine matches over
// characters, so "." takes a whole Chinese character. Bytes that are not
// GB18030 are characters of their own and come back unchanged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

struct MatchOptions;

// A text in the engine's form, decoded once and searched by any number of
// expressions. Byte escapes (U+DC80 + byte) are kept as characters of their own.
class SubjectText {
 public:
  SubjectText() = default;
  ~SubjectText();
  SubjectText(const SubjectText&) = delete;
  SubjectText& operator=(const SubjectText&) = delete;

  static std::shared_ptr<SubjectText> FromProgramText(std::string_view programText);
  // The same in pieces of a few megabytes with pump() between them, so that a large
  // text does not hold the window up; the text must outlive the call.
  static std::shared_ptr<SubjectText> FromProgramText(std::string_view programText,
                                                      const std::function<void()>& pump);
  // For decoders that produce characters: Reserve room for at least `characters`,
  // Put each one (a byte escape U+DC80 + byte stands for that byte), nothing else.
  void Reserve(std::size_t characters);
  void Put(char32_t c) {
    if (size_ == capacity_) Grow(size_ + 1);
    if (c >= 0xD800) c = Special(c);
    data_[size_++] = c;
  }

  // Program text appended to the characters (for a text that comes in pieces, each cut
  // where a character ends); the first `count` characters dropped.
  void Append(std::string_view programText) { Decode(programText); }
  // Characters appended as Put takes them, at the speed of a copy where none needs a look.
  void Append(std::u32string_view characters);
  // For decoders that write in place: Room for `count` more characters after the last,
  // then Added(n) once n were written there (taken as Put takes them).
  char32_t* Room(std::size_t count) {
    Reserve(size_ + count);
    return data_ + size_;
  }
  void Added(std::size_t count);
  void EraseFront(std::size_t count);

  std::size_t size() const { return size_; }
  const char32_t* data() const { return data_; }
  // Characters [from, to) as program text, escapes back to their bytes.
  void AppendProgramText(std::size_t from, std::size_t to, std::string& out) const;
  std::string ProgramText() const;
  // Characters [from, to) as UTF-8, escapes back to their bytes (as Utf8KeepingBytes).
  void AppendUtf8(std::size_t from, std::size_t to, std::string& out) const;

 private:
  void Decode(std::string_view programText);
  void Grow(std::size_t atLeast);
  char32_t Special(char32_t c);
  char32_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // Positions of genuine characters in the engine's escape range (practically never any).
  std::vector<std::uint32_t> genuineHigh_;
};

// How the last Compile, or the last SearchAll or Replace, ended.
enum class EngineOutcome {
  kOk,           // compiled; or searched to the end of the text
  kSyntaxError,  // the expression does not compile
  kMatchLimit,   // one engine call hit the match or depth limit: the search stopped there
  kTimeBudget,   // the search as a whole ran out of its time budget
  kOutOfMemory,
  kStopped,      // the stop flag was found set
  kMatchTooLong, // a match (or its unfinished start) grew longer than a search in pieces keeps
};

struct EngineStatus {
  EngineOutcome outcome = EngineOutcome::kOk;
  std::string message;  // program text: the engine's own words for a syntax error
  // 1-based character position: in the expression as the user wrote it for a syntax
  // error, in the text where the failed search began otherwise; 0 when none.
  long position = 0;
  int code = 0;  // PCRE2's error code for a syntax error (CompileErrorText has our words for it)
  bool ok() const { return outcome == EngineOutcome::kOk; }
};

// A growable array that takes large blocks straight from the system, in huge pages
// where it offers them: faulting in 4 kB pages one by one would cost more than a search.
class OffsetArray {
 public:
  OffsetArray() = default;
  ~OffsetArray();
  OffsetArray(const OffsetArray&) = delete;
  OffsetArray& operator=(const OffsetArray&) = delete;
  void push_back(std::uint32_t v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  std::uint32_t operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }

 private:
  void Grow();
  std::uint32_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The matches of one SearchAll, kept as character offsets into the searched text
// (which the list holds), so a million matches cost a few bytes each. Matches are
// numbered from 1, groups from 1 with 0 for the whole match. Safe to keep after
// the engine has moved on: SearchAll gives every search a new list.
class MatchList {
 public:
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

  int Count() const { return count_; }
  int GroupCount() const { return groupCount_; }  // highest group number of the expression

  // Character offsets [Start, End) in the searched text; kUnset when the group took
  // no part in the match (or i, g are out of range).
  std::uint32_t Start(int i, int g) const;
  std::uint32_t End(int i, int g) const;
  // Appends the text of group g (0: the whole match) of match i as program text.
  void AppendText(int i, int g, std::string& out) const;
  std::string Text(int i, int g) const;

 private:
  friend class RegexEngine;
  std::shared_ptr<const SubjectText> subject_;
  OffsetArray offsets_;  // 2 * (groupCount_ + 1) per match
  int count_ = 0;
  int groupCount_ = 0;
};

// The time budget the window gives one search or replacement (see SetTimeBudget).
inline constexpr std::chrono::milliseconds kWindowSearchBudget{2000};

// One expression at a time: Compile, then SearchAll (the match list) or Replace.
// Searching starts at the end of the previous match, one character further after
// an empty match, and an empty text has no match. A malformed expression finds
// nothing, and a search that hits a limit keeps what it found so far; callers that
// want to tell the user ask CompileStatus() and SearchStatus().
class RegexEngine {
 public:
  RegexEngine();
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  void Release();
  void Compile(const std::string& expression, bool ignoreCase = true, bool multiLine = true,
               bool replaceAll = true, bool singleLine = false, bool extended = false);
  void Compile(const std::string& expression, const MatchOptions& options);
  // False after a malformed or empty expression; searches then find nothing.
  bool IsCompiled() const;

  int SearchAll(const std::string& text);
  // Searches a text that is already in the engine's form; the match list keeps it.
  int SearchAll(const std::shared_ptr<const SubjectText>& subject);
  // Replacement syntax: $1..$999, ${name} (or ${number}), $$, $&, $` (text before the
  // match), $' (after it), $+ (highest group that captured), $_ (the whole text); any
  // other "$" is literal. Every match, or only the first when compiled with !replaceAll.
  std::string Replace(const std::string& text, const std::string& replacement);
  std::string Replace(const SubjectText& subject, const std::string& replacement);
  // As Replace, and the replaced matches become the match list (Matches()), so that a
  // caller can show what was replaced without searching again.
  std::string ReplaceKeepingMatches(const std::shared_ptr<const SubjectText>& subject, const std::string& replacement);

  // How many matches the last Replace replaced.
  int ReplaceCount() const { return replaceCount_; }
  int MatchCount() const;
  std::string MatchText(int i) const;  // 1 <= i <= MatchCount()
  std::string GroupText(int i, int g) const;
  int GroupCount() const;
  // The name of each group of the compiled expression (program text), by number; empty
  // for a group without a name and for 0. Ready after Compile, before any search.
  std::vector<std::string> GroupNames() const;
  // The match list of the last SearchAll, for callers that keep many matches.
  std::shared_ptr<const MatchList> Matches() const { return matches_; }
  // Called every few thousand matches while SearchAll collects them, so that a
  // window stays live through a search with a million matches.
  void SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // A search or replacement stops (kStopped) when *flag is true after the pump ran.
  void SetStopFlag(const bool* flag) { stopFlag_ = flag; }
  // A flag another thread sets: read inside engine calls too, so that even one long call
  // over a large text ends within milliseconds (kStopped), without a pump.
  void SetStopFlag(const std::atomic<bool>* flag) { sharedStop_ = flag; }
  // The longest time one SearchAll or Replace may spend in the engine (time spent in
  // the event pump does not count); zero: no limit.
  void SetTimeBudget(std::chrono::milliseconds budget) { budget_ = budget; }

  const EngineStatus& CompileStatus() const { return compileStatus_; }
  // Of the last SearchAll or Replace. What was found before a failure is kept.
  const EngineStatus& SearchStatus() const { return searchStatus_; }

 private:
  int FindAll(const std::shared_ptr<const SubjectText>& subject);
  // False when nothing was replaced (out is then incomplete).
  bool ReplaceAll(const SubjectText& subject, const std::string& replacement, std::string& out,
                  MatchList* record = nullptr);

  struct Impl;
  friend class SearchDriver;
  friend class PieceSearch;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<const MatchList> matches_;
  std::function<void()> pump_;
  const bool* stopFlag_ = nullptr;
  const std::atomic<bool>* sharedStop_ = nullptr;
  std::chrono::milliseconds budget_{0};
  int replaceCount_ = 0;
  EngineStatus compileStatus_;
  EngineStatus searchStatus_;
};

}  // namespace zk
