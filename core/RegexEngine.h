// The adapter over the regex engine (PCRE2, 32-bit code units, UTF + UCP + JIT).
// Program text (GB18030 bytes) goes in and comes out; the engine matches over
// characters, so "." takes a whole Chinese character. Bytes that are not
// GB18030 are characters of their own and come back unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk {

struct MatchOptions;
struct SubjectText;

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

// One expression at a time: Compile, then SearchAll (the match list) or Replace.
// Searching starts at the end of the previous match, one character further after
// an empty match, and an empty text has no match. Failures never surface: a
// malformed expression, or a search that exceeds the engine's match limit, finds
// nothing (more).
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
  // Replacement syntax: $1..$999, ${name} (or ${number}), $$, $&, $` (text before the
  // match), $' (after it), $+ (highest group that captured), $_ (the whole text); any
  // other "$" is literal. Every match, or only the first when compiled with !replaceAll.
  std::string Replace(const std::string& text, const std::string& replacement);

  int MatchCount() const;
  std::string MatchText(int i) const;  // 1 <= i <= MatchCount()
  std::string GroupText(int i, int g) const;
  int GroupCount() const;
  // The match list of the last SearchAll, for callers that keep many matches.
  std::shared_ptr<const MatchList> Matches() const { return matches_; }
  // Called every few thousand matches while SearchAll collects them, so that a
  // window stays live through a search with a million matches.
  void SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

 private:
  int FindAll(const std::string& text);
  std::string ReplaceAll(const std::string& text, const std::string& replacement);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<const MatchList> matches_;
  std::function<void()> pump_;
};

}  // namespace zk
