// Files read and written a part at a time, so that a run over a large file holds a few
// megabytes of it, never the whole: the same decisions and the same text as ReadText,
// EncodeText and CorrectLineBreaks over the whole file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "batch/TextEncoding.h"

namespace zk {

// Whether the detector takes the bytes (the first megabyte is enough) for Big5.
bool DetectorSaysBig5(std::string_view bytes);

class TextReader {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  using CharacterSink = std::function<void(std::u32string_view)>;
  using TextSink = std::function<void(std::string_view)>;

  explicit TextReader(std::size_t chunkBytes = kChunkBytes);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens the file and decides how to read it as ReadText does; where the decision needs
  // the whole file (no mark, or a decoding that may fail), the file is read through once.
  // False when it cannot be read.
  // With `provisional`, a file that Auto finds no mark in is taken for UTF-8 without that
  // read, until a Read finds it is not (see GaveUp): for callers that can start again.
  bool Open(const std::filesystem::path& path, int requested, const std::function<void()>& pump = {},
            bool provisional = false);
  // The last Read gave up: the text was not the UTF-8 it was taken for. What it handed on
  // is void; after Redecide (false: unreadable) the text can be read again.
  bool GaveUp() const { return gaveUp_; }
  bool Redecide();
  // Once *stop is true, Open and Read give up at the next chunk (false), so that a stopped
  // run does not read a large file to its end.
  void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
  TextEncoding Used() const { return used_; }
  bool Marked() const { return offset_ > 0; }
  std::uint64_t Size() const { return size_; }

  // The text from its start, as often as asked, in parts cut between characters: as
  // characters where the program decodes the encoding itself or through iconv, else as
  // program text. False when a read failed.
  bool Read(const CharacterSink& characters, const TextSink& text);
  // The same, with what the program decodes itself written straight into the place the
  // sink gives room in (see PieceSearch::FeedInPlace).
  using Writer = std::function<std::size_t(char32_t* room)>;
  using RoomSink = std::function<void(std::size_t most, const Writer& write)>;
  bool Read(const CharacterSink& characters, const TextSink& text, const RoomSink& inPlace);

 private:
  enum class Method { kRaw, kUtf8, kUtf16Le, kUtf16Be, kIconv };
  // Reads [offset_, size_) in chunks; take gets the bytes carried over plus the new
  // ones and returns how many it used. False on a read error or when take refuses (npos).
  bool Walk(const std::function<std::size_t(std::string_view chunk, bool last)>& take);
  bool Decide(int used);
  bool MetaCharset(std::optional<TextEncoding>& named);
  bool ReadProvisionally(const CharacterSink& characters, const RoomSink& inPlace);
  bool Decode(Method method, const CharacterSink* sink, const RoomSink* inPlace = nullptr);
  bool DecodeIconv(const char* charset, bool roundTrip, const CharacterSink* sink);
  // Whether the text decodes whole in `encoding`, choosing the method.
  bool Settle(int encoding);

  std::size_t chunk_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;  // the mark's length
  TextEncoding used_ = Gbk;
  bool provisional_ = false, gaveUp_ = false;
  Method method_ = Method::kRaw;
  std::function<void()> pump_;
  const std::atomic<bool>* stop_ = nullptr;
};

// EncodeText over a text that comes in parts (cut anywhere): the encoded bytes go to out
// as they are made; at the first character the encoding cannot hold nothing more goes.
class TextWriter {
 public:
  using ByteSink = std::function<void(std::string_view)>;
  TextWriter(int encoding, bool mark, ByteSink out);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Put(std::string_view programText);
  void Finish();
  bool InEncoding() const { return !unfit_; }
  const UnfitCharacter& Unfit() const { return where_; }

 private:
  void Encode(std::string_view decided);
  // Lines are counted as the characters pass, for the one that does not fit.
  bool Fits(char32_t c, bool fits) {
    if (cr_ && c != U'\n') ++line_;
    if (!fits) return false;
    if (c == U'\n') ++line_;
    cr_ = c == U'\r';
    return true;
  }
  void Refuse(char32_t c);

  int encoding_;
  std::string_view mark_;
  ByteSink out_;
  std::string held_;  // an unfinished character at the end of what came
  std::string bytes_;
  std::u32string characters_;
  void* converter_ = nullptr;
  bool started_ = false, unfit_ = false, cr_ = false;
  long line_ = 1;
  UnfitCharacter where_;
};

// CorrectLineBreaks over a text that comes in parts: what could still become a CR LF or
// a marker with what follows waits for it.
class LineBreakStream {
 public:
  void Put(std::string_view text, std::string& out);
  void Finish(std::string& out);

 private:
  std::string held_;
};

}  // namespace zk
