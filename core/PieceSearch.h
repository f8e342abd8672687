// A search or replacement over a text that comes in pieces, so that a large file is
// never held whole in the engine's form (four bytes a character). Each piece is
// decoded, searched, and its matches or replaced text handed on before the next one
// comes; the results are those of RegexEngine::SearchAll or Replace over the whole text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/RegexEngine.h"

namespace zk {

struct ReplacementPart;

// One match, readable while the callback that is given it runs.
class PieceMatch {
 public:
  static constexpr std::uint64_t kUnset = ~std::uint64_t{0};

  int Index() const { return index_; }  // from 1, in the order found
  int GroupCount() const { return groupCount_; }
  // Character offsets [Start, End) in the whole text; kUnset when group g took no part.
  std::uint64_t Start(int g) const { return offsets_[2 * g]; }
  std::uint64_t End(int g) const { return offsets_[2 * g + 1]; }
  // Appends the text of group g (0: the whole match) as program text.
  void AppendText(int g, std::string& out) const;
  // The same as UTF-8, a byte that is no character as it is.
  void AppendUtf8(int g, std::string& out) const;

 private:
  friend class PieceSearch;
  const SubjectText* text_ = nullptr;
  std::uint64_t base_ = 0;  // offset of text_'s first character in the whole text
  const std::uint64_t* offsets_ = nullptr;
  int index_ = 0;
  int groupCount_ = 0;
};

// Over the expression the engine has compiled, with the engine's event pump, stop flag
// and time budget (which count for the whole text). Feed the text, then Finish.
class PieceSearch {
 public:
  static constexpr std::size_t kPieceCharacters = std::size_t{4} << 20;
  // An unfinished match longer than this ends the search (kMatchTooLong): what was found
  // before it stands, and a replacement copies the rest unchanged.
  static constexpr std::size_t kLongestHeld = std::size_t{64} << 20;

  using MatchSink = std::function<void(const PieceMatch&)>;
  using TextSink = std::function<void(std::string_view)>;

  // Extraction: every match goes to onMatch.
  PieceSearch(RegexEngine& engine, MatchSink onMatch, std::size_t pieceCharacters = kPieceCharacters);
  // Replacement by the replacement text: the replaced text goes to out, piece by piece.
  PieceSearch(RegexEngine& engine, const std::string& replacement, TextSink out,
              std::size_t pieceCharacters = kPieceCharacters);
  ~PieceSearch();
  PieceSearch(const PieceSearch&) = delete;
  // While replacing, each replaced match goes to onMatch too, before its replacement
  // is written (so that a caller can mark what was replaced without a second search).
  void ObserveMatches(MatchSink onMatch) { onMatch_ = std::move(onMatch); }
  PieceSearch& operator=(const PieceSearch&) = delete;

  // The text as program text, cut anywhere; or as characters (a byte escape
  // U+DC80 + byte stands for that byte). One text uses one of the two.
  void Feed(std::string_view programText);
  void FeedCharacters(std::u32string_view characters);
  // Characters that a decoder writes in place: `write` gets room for `most` of them and
  // says how many it wrote there.
  void FeedInPlace(std::size_t most, const std::function<std::size_t(char32_t* room)>& write);
  // The end of the text. The engine's SearchStatus() and ReplaceCount() then tell how
  // the search ended and how many matches there were.
  void Finish();

  // Below kLongestHeld, for callers that hold less.
  void SetLongestHeld(std::size_t characters) { longestHeld_ = std::min(characters, kLongestHeld); }

  int Count() const { return count_; }
  const EngineStatus& Status() const { return status_; }

 private:
  PieceSearch(RegexEngine& engine, std::size_t pieceCharacters);
  void Search(bool last);
  void Deliver(const std::size_t* ov);
  void Emit(std::uint64_t from, std::uint64_t to);
  void Forget(bool last);

  RegexEngine& engine_;
  std::size_t piece_;
  std::size_t longestHeld_ = kLongestHeld;
  EngineStatus status_;
  std::unique_ptr<class SearchDriver> driver_;
  MatchSink onMatch_;
  TextSink out_;
  bool replacing_ = false;
  std::vector<ReplacementPart> parts_;
  std::string outText_;

  SubjectText text_;         // the characters from base_ on
  std::uint64_t base_ = 0;
  std::uint64_t fed_ = 0;    // characters fed so far
  std::string heldBytes_;    // an unfinished character at the end of what was fed
  std::uint64_t start_ = 0;  // where the next search starts
  std::uint64_t searchAgainAt_ = 0;  // an unfinished match waits for the text to reach here
  // The last match was empty and ended at emptyEnd_, where the text had ended so far:
  // where the next search starts depends on what comes.
  bool afterEmpty_ = false;
  std::uint64_t emptyEnd_ = 0, emptyFrom_ = 0;
  std::uint64_t copied_ = 0;  // the replaced text is out up to here
  bool done_ = false;         // nothing more to search: the rest is only copied
  bool whole_ = false;        // keep the rest and search it whole at the end
  bool finished_ = false;
  int count_ = 0;
  std::vector<std::uint64_t> offsets_;
};

}  // namespace zk
