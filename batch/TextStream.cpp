/*
 * Reads a file in fixed-size chunks, decides what encoding it is in and delivers it as characters
 * or as program-text bytes, and writes program text back out in a chosen encoding.
 * TextReader::Open looks for a byte-order mark and then calls Decide, unless the reader may stay
 * provisional. Decide picks a Method (its own UTF-8 or UTF-16 decoding, iconv, or raw bytes) using
 * one or more passes of Walk, and Read makes the final pass with that Method. Walk is the only
 * read loop: every pass rereads the file from offset_ and carries at most 64 unused bytes into the
 * next chunk. TextWriter and LineBreakStream take text in pieces and hold back an unfinished tail
 * until more text arrives or Finish is called.
 */
#include "batch/TextStream.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "batch/Utf8Walk.h"
#include "core/FileAccess.h"
#include "core/Gb18030.h"
#include "core/LineBreaks.h"
#include "core/ProgramText.h"

namespace zk {

namespace {

// When take returns this, Walk ends the pass and returns false.
constexpr std::size_t kNone = kNotUtf8;
// Only the first megabyte after any mark, counting each byte once, goes to DetectorSaysBig5.
constexpr std::size_t kDetectorBytes = std::size_t{1} << 20;  // what the detector is shown
// Walk calls the pump after every 4 MiB read.
constexpr std::size_t kPumpBytes = std::size_t{4} << 20;

bool IsUnicode(int encoding) { return encoding == Utf8 || encoding == Utf16Le || encoding == Utf16Be; }
// Utf8 through Big5Hkscs are converted; Auto and Gbk text is program text already, so its bytes
// pass through unchanged.
bool Converts(int encoding) { return encoding >= Utf8 && encoding <= Big5Hkscs; }

// Empty for any encoding that is not UTF-8 or UTF-16, so a comparison against it or a write of it
// does nothing.
std::string_view MarkOf(int encoding) {
  switch (encoding) {
    case Utf8: return {"\xEF\xBB\xBF", 3};
    case Utf16Le: return {"\xFF\xFE", 2};
    case Utf16Be: return {"\xFE\xFF", 2};
    default: return {};
  }
}

// Where a chunk may be cut so that no UTF-8 sequence is cut: before a lead byte whose
// sequence does not end in the chunk.
std::size_t Utf8Cut(const unsigned char* p, std::size_t n) {
  // Scans back over at most three continuation bytes to the lead byte. For a chunk ending E4 B8,
  // k=2 finds lead E4, which needs 3 bytes, so the cut falls before E4 and those two bytes are
  // carried over.
  for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
    const unsigned b = p[n - k];
    if ((b & 0xC0) == 0x80) continue;
    if (b >= 0xC0) {
      const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (need > k) return n - k;
    }
    break;
  }
  return n;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Looks case-insensitively for "<meta" at each '<'; once fewer than five bytes remain after a '<',
// no later '<' can match either.
bool HasMetaTag(std::string_view s) {
  constexpr std::string_view kTag = "<meta";
  for (std::size_t i = 0; (i = s.find('<', i)) != std::string_view::npos; ++i) {
    if (s.size() - i < kTag.size()) return false;
    std::size_t k = 1;
    while (k < kTag.size() && LowerAscii(s[i + k]) == kTag[k]) ++k;
    if (k == kTag.size()) return true;
  }
  return false;
}

// Owns one iconv descriptor; ok() is false when iconv_open failed, and then the destructor does
// not close it.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The bytes in the converter's charset into out (which has room for all of them); false at
// a sequence it refuses, or an unfinished one at the end when `last`. *used gets how much
// was converted.
bool Convert(iconv_t cd, std::string_view in, bool last, std::string& out, std::size_t* used) {
  // Resets the shift state so that each call starts fresh, whatever the previous chunk left.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in.data());
  std::size_t fromLeft = in.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  const std::size_t rc = iconv(cd, &from, &fromLeft, &to, &toLeft);
  if (used) *used = static_cast<std::size_t>(from - in.data());
  // EINVAL means the input ended partway through a sequence. When not `last` this still counts as
  // success, and *used stops before the sequence, so Walk carries those bytes into the next chunk.
  const bool unfinished = rc == static_cast<std::size_t>(-1) && errno == EINVAL;
  // out is trimmed to the bytes written, on failure too.
  out.resize(out.size() - toLeft);
  if (rc == static_cast<std::size_t>(-1) && !unfinished) return false;
  return !(unfinished && last);
}

}  // namespace

// At least 4, so a chunk can hold a whole UTF-8 sequence or a UTF-16 surrogate pair.
TextReader::TextReader(std::size_t chunkBytes) : chunk_(std::max<std::size_t>(chunkBytes, 4)) {}

TextReader::~TextReader() {
  if (fd_ >= 0) close(fd_);
}

bool TextReader::Walk(const std::function<std::size_t(std::string_view, bool)>& take) {
  // One buffer for the whole walk: what a chunk leaves (part of a character) moves to its front.
  constexpr std::size_t kCarried = 64;
  std::unique_ptr<char[]> buffer(new char[chunk_ + kCarried]);
  std::size_t kept = 0, pumped = 0;
  // Each pass starts at offset_, which is past a mark that Open stripped.
  std::uint64_t at = offset_;
  for (;;) {
    // The stop flag is checked once per chunk, so a pass ends at most one chunk after it is set.
    if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
    std::size_t got = 0;
    // Keeps reading after short reads; only a zero-byte read means end of file.
    while (got < chunk_) {
      const ssize_t n = pread(fd_, buffer.get() + kept + got, chunk_ - got, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      at += static_cast<std::uint64_t>(n);
    }
    // A short chunk is the last one. When the file size is an exact multiple of the chunk size,
    // one more round reads nothing and hands over only the carried bytes, marked last.
    const bool last = got < chunk_;
    if (pump_ && (pumped += got) >= kPumpBytes) {  // the window's turn every few megabytes
      pumped = 0;
      pump_();
    }
    const std::size_t size = kept + got;
    const std::size_t used = take(std::string_view(buffer.get(), size), last);
    // More than 64 unused bytes means take failed to make progress, not that it held back a
    // partial character.
    if (used == kNone || size - used > kCarried) return false;
    // The last call must use every byte; bytes left over are an unfinished sequence at end of
    // file.
    if (last) return used == size;
    kept = size - used;
    std::memmove(buffer.get(), buffer.get() + used, kept);
  }
}

namespace {

// UTF-8 from p[0, n) to characters, in place where given room: false when it is not UTF-8.
bool DecodeUtf8Into(const unsigned char* p, std::size_t n, bool& high, const TextReader::CharacterSink& characters,
                    const TextReader::RoomSink* inPlace, std::vector<char32_t>& room) {
  bool ok = true;
  if (inPlace) {
    (*inPlace)(n + 16, [&](char32_t* to) {
      const std::size_t count = WalkUtf8<true>(p, n, to, high);
      ok = count != kNone;
      return ok ? count : 0;
    });
    return ok;
  }
  if (room.size() < n + 16) room.resize(n + 64);  // the ASCII run writes 16 at a time
  const std::size_t count = WalkUtf8<true>(p, n, room.data(), high);
  if (count == kNone) return false;
  if (count > 0) characters(std::u32string_view(room.data(), count));
  return true;
}

}  // namespace

// With no sink the pass only checks that the file decodes.
bool TextReader::Decode(Method method, const CharacterSink* sink, const RoomSink* inPlace) {
  std::u32string out;
  std::vector<char32_t> room;
  return Walk([&](std::string_view chunk, bool last) -> std::size_t {
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    std::size_t n = chunk.size();
    out.clear();
    if (method == Method::kUtf8) {
      // A chunk that is not last is cut before a split sequence; a split sequence in the last
      // chunk makes WalkUtf8 fail.
      if (!last) n = Utf8Cut(p, n);
      bool high = false;
      if (sink) return DecodeUtf8Into(p, n, high, *sink, inPlace, room) ? n : kNone;
      if (WalkUtf8<false>(p, n, nullptr, high) == kNone) return kNone;
    } else {
      const bool big = method == Method::kUtf16Be;
      auto unit = [&](std::size_t at) -> char32_t { return big ? (p[at] << 8) | p[at + 1] : p[at] | (p[at + 1] << 8); };
      // An odd byte count at end of file cannot be UTF-16; in earlier chunks the odd byte is
      // carried over.
      if (last && n % 2 != 0) return kNone;
      n &= ~std::size_t{1};
      // A high surrogate ending a chunk that is not last is held back so that it meets its low
      // half.
      if (!last && n >= 2 && unit(n - 2) >= 0xD800 && unit(n - 2) < 0xDC00) n -= 2;
      out.reserve(n / 2);
      for (std::size_t i = 0; i < n;) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDFFF) {
          // A lone low surrogate, or a high one with nothing after it, rejects the file.
          if (c >= 0xDC00 || i >= n) return kNone;
          const char32_t low = unit(i);
          if (low < 0xDC00 || low > 0xDFFF) return kNone;
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
        out.push_back(c);
      }
    }
    if (sink && !out.empty()) (*sink)(out);
    return n;
  });
}

// Big5 is taken only when it comes back to the same bytes (see ReadText).
bool TextReader::DecodeIconv(const char* charset, bool roundTrip, const CharacterSink* sink) {
  // Both directions are opened before any reading, so a charset iconv lacks fails at once.
  Converter in("UTF-32LE", charset);
  Converter back(charset, "UTF-32LE");
  if (!in.ok() || (roundTrip && !back.ok())) return false;
  std::string wide, again;
  std::u32string out;
  return Walk([&](std::string_view chunk, bool last) -> std::size_t {
    // Room for one four-byte UTF-32 character per input byte, plus slack.
    wide.assign(chunk.size() * 4 + 16, '\0');
    std::size_t used = 0;
    if (!Convert(in.get(), chunk, last, wide, &used)) return kNone;
    if (roundTrip && !wide.empty()) {
      again.assign(wide.size() + 16, '\0');
      // The bytes encoded back must equal the consumed bytes exactly, or the whole charset is
      // rejected.
      if (!Convert(back.get(), wide, true, again, nullptr) || again != chunk.substr(0, used)) return kNone;
    }
    if (sink && !wide.empty()) {
      out.resize(wide.size() / 4);
      std::memcpy(out.data(), wide.data(), out.size() * 4);
      (*sink)(out);
    }
    // Bytes iconv left unconverted, such as a split double-byte character, come back in the next
    // chunk.
    return used;
  });
}

// MetaCharsetOfFile over the file in chunks: one read finds where the meta search's text
// ends and where its head is, a second looks at the tags.
bool TextReader::MetaCharset(std::optional<TextEncoding>& named) {
  constexpr std::string_view kHead = "<head>", kHeadEnd = "</head>", kMeta = "<meta";
  // Offsets count bytes from offset_; textEnd stops at the byte that ends the text.
  std::uint64_t textEnd = 0, head = 0, headEnd = 0;
  bool ended = false, trail = false, headFound = false, headEndFound = false;
  std::string window;  // the last bytes, lower case, for a name across two chunks
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  auto endsWith = [](const std::string& w, std::string_view tail) {
    return w.size() >= tail.size() && std::string_view(w).substr(w.size() - tail.size()) == tail;
  };
  // The window keeps at least `most` of the latest lower-case bytes and is trimmed only when it
  // passes twice that.
  auto keep = [&](char c, std::size_t most) {
    window.push_back(lower(c));
    if (window.size() > 2 * most) window.erase(0, window.size() - most);
  };
  if (!Walk([&](std::string_view chunk, bool) {
        for (std::size_t i = 0; i < chunk.size() && !ended; ++i, ++textEnd) {
          const auto b = static_cast<unsigned char>(chunk[i]);
          // Up to the first zero byte, or end-of-file byte that no double-byte character holds.
          if (trail) {
            trail = false;
            if (b == 0) ended = true;
          } else if (b == 0 || b == 0x1A) {
            ended = true;
          } else {
            // A byte from 0x81 to 0xFE starts a double-byte character, so the next byte is its
            // trail. A trail of 0x1A does not end the text, but a trail of zero does.
            trail = b >= 0x81 && b <= 0xFE;
          }
          if (ended) break;
          keep(chunk[i], 8);
          if (!headFound && endsWith(window, kHead)) {
            headFound = true;
            // Offset of the '<' of the first "<head>".
            head = textEnd + 1 - kHead.size();
          } else if (headFound && !headEndFound && textEnd + 1 >= head + kHead.size() + kHeadEnd.size() &&
                     endsWith(window, kHeadEnd)) {
            headEndFound = true;
            headEnd = textEnd + 1 - kHeadEnd.size();
          }
        }
        return chunk.size();
      }))
    return false;
  std::uint64_t from = 0, to = textEnd;
  // The search is limited to the head only when both tags were found and the head is not empty;
  // otherwise it covers all of the text.
  if (headFound && headEndFound && headEnd > head + kHead.size()) {
    from = head + kHead.size();
    to = headEnd;
  }
  struct List {
    TextEncoding encoding;
    std::string_view name;
  };
  // The order decides ties. While "charset=big5-hkscs" is being read, the window also ends with
  // "charset=big5", so both flags get set and the earlier entry, Big5Hkscs, wins.
  static constexpr List kLists[] = {{Utf8, "utf-8"}, {Big5Hkscs, "big5-hkscs"}, {Big5, "big5"}};
  bool inTag = false, done = false;
  std::uint64_t at = 0, tagStart = 0;
  bool seen[3] = {};
  window.clear();
  if (!Walk([&](std::string_view chunk, bool) {
        for (std::size_t i = 0; i < chunk.size() && !done; ++i, ++at) {
          if (at < from) continue;
          if (at >= to) {
            done = true;
            break;
          }
          if (!inTag) {
            keep(chunk[i], 8);
            // The whole "<meta" must lie at or after `from`.
            if (at + 1 >= from + kMeta.size() && endsWith(window, kMeta)) {
              inTag = true;
              tagStart = at + 1;
              window.clear();
              // Flags count only within one tag.
              std::fill(std::begin(seen), std::end(seen), false);
            }
            continue;
          }
          if (chunk[i] == '>') {
            // An empty "<meta>" ends the search without naming anything.
            done = at == tagStart;  // an empty tag ends the search
            // A tag that names none of the three charsets leaves the search running for the next
            // tag.
            for (std::size_t k = 0; k < 3 && !done; ++k) {
              if (seen[k]) {
                named = kLists[k].encoding;
                done = true;
              }
            }
            inTag = false;
            window.clear();
            continue;
          }
          // 24 bytes hold the longest form, "charset='big5-hkscs'" (20 bytes).
          keep(chunk[i], 24);
          for (std::size_t k = 0; k < 3; ++k) {
            for (std::string_view quote : {"", "\"", "'"}) {
              const std::string alternative = "charset=" + std::string(quote) + std::string(kLists[k].name) +
                                              std::string(quote);
              if (endsWith(window, alternative)) seen[k] = true;
            }
          }
        }
        return chunk.size();
      }))
    return false;
  // True even when nothing is named; false only when a pass fails.
  return true;
}

// Checks that the whole file decodes in the encoding, without delivering anything, and records the
// Method that worked.
bool TextReader::Settle(int encoding) {
  const char* charset = CharsetName(encoding);
  if (IsUnicode(encoding)) {
    const Method own = encoding == Utf8 ? Method::kUtf8 : encoding == Utf16Le ? Method::kUtf16Le : Method::kUtf16Be;
    if (Decode(own, nullptr)) {
      method_ = own;
      return true;
    }
  }
  // Big5 and Big5-HKSCS must also round-trip the bytes; other charsets only need to decode.
  if (!DecodeIconv(charset, encoding == Big5 || encoding == Big5Hkscs, nullptr)) return false;
  method_ = Method::kIconv;
  return true;
}

bool TextReader::Open(const std::filesystem::path& path, int requested, const std::function<void()>& pump,
                      bool provisional) {
  struct stat st;
  // Only regular files are read. The opened descriptor is checked again below, because the path
  // could change between the two checks.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return false;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  pump_ = pump;
  size_ = static_cast<std::uint64_t>(st.st_size);
  char head[3] = {};
  // A file shorter than three bytes gives a shorter start, which no longer mark can match.
  const ssize_t got = pread(fd_, head, sizeof head, 0);
  if (got < 0) return false;
  const std::string_view start(head, static_cast<std::size_t>(got));
  auto marked = [&](int e) { return start.substr(0, MarkOf(e).size()) == MarkOf(e); };

  int used = requested;
  offset_ = 0;
  switch (requested) {
    case Utf8:
    case Utf16Le:
    case Utf16Be:
      // A requested Unicode encoding strips only its own mark. A different mark stays in the text
      // and goes through decoding.
      if (marked(requested)) offset_ = MarkOf(requested).size();
      break;
    case Auto:
      // In order: EF BB BF for UTF-8, FF FE for UTF-16LE, FE FF for UTF-16BE.
      for (int e : {Utf8, Utf16Le, Utf16Be}) {
        if (marked(e)) {
          used = e;
          offset_ = MarkOf(e).size();
          break;
        }
      }
      break;
    // Any other requested encoding keeps its leading bytes as text.
    default: break;
  }
  // Assumes UTF-8 without any pass over the file; ReadProvisionally finds out later whether that
  // holds.
  if (used == Auto && provisional) {
    provisional_ = true;
    used_ = Utf8;
    method_ = Method::kUtf8;
    return true;
  }
  return Decide(used);
}

// Clears both flags so that Decide(Auto) makes the full decision that provisional reading skipped.
bool TextReader::Redecide() {
  gaveUp_ = provisional_ = false;
  return Decide(Auto);
}

bool TextReader::Decide(int used) {
  if (used == Auto) {
    // The meta tag, the UTF-8 walk and the detector's look, in one read of the file.
    bool meta = false, utf8 = true, high = false;
    std::string first;
    std::size_t carried = 0;
    std::string edge;  // the end of the chunk before, for a tag across two chunks
    const bool read = Walk([&](std::string_view chunk, bool last) -> std::size_t {
      if (!meta) {
        // The last four bytes of the previous chunk plus the first four of this one catch a
        // "<meta" split across the boundary, for example "<me" | "ta".
        edge.append(chunk.substr(0, 4));
        meta = HasMetaTag(edge) || HasMetaTag(chunk);
        edge.assign(chunk.substr(chunk.size() - std::min<std::size_t>(chunk.size(), 4)));
      }
      // The bytes carried over from the chunk before are already in.
      const std::string_view fresh = chunk.substr(carried);
      if (first.size() < kDetectorBytes) first.append(fresh.substr(0, kDetectorBytes - first.size()));
      std::size_t n = chunk.size();
      if (utf8) {
        const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
        if (!last) n = Utf8Cut(p, n);
        utf8 = WalkUtf8<false>(p, n, nullptr, high) != kNone;
        // Once the text is not UTF-8, whole chunks are consumed, so nothing is carried.
        if (!utf8) n = chunk.size();
      }
      carried = chunk.size() - n;
      return n;
    });
    if (!read) return false;
    if (meta) {
      std::optional<TextEncoding> named;
      if (!MetaCharset(named)) return false;
      if (named) used = *named;
    }
    if (used == Auto) {
      if (utf8) {
        // Valid UTF-8 with no byte of 0x80 or above is plain 7-bit text and is read raw as Gbk.
        used_ = high ? Utf8 : Gbk;
        method_ = high ? Method::kUtf8 : Method::kRaw;
        return true;
      }
      if (DetectorSaysBig5(first)) {
        // Frees the sample before the Settle passes.
        first = std::string();
        for (TextEncoding e : {Big5, Big5Hkscs}) {
          if (Settle(e)) {
            used_ = e;
            return true;
          }
        }
      }
    }
  }
  // The encoding must convert, there must be bytes after the mark, and the file must decode; an
  // empty file or one holding only a mark reads raw.
  if (Converts(used) && size_ > offset_ && Settle(used)) {
    used_ = static_cast<TextEncoding>(used);
    return true;
  }
  // Read as it is, mark and all.
  offset_ = 0;
  used_ = Gbk;
  method_ = Method::kRaw;
  return true;
}

// UTF-8 until the text shows otherwise (a sequence that is not, a meta tag), whereupon
// the read gives up and the caller starts again after Redecide.
bool TextReader::ReadProvisionally(const CharacterSink& characters, const RoomSink& inPlace) {
  // Characters are delivered while checking, so a give-up can come after some output.
  bool high = false, surprised = false;
  std::string edge;
  std::vector<char32_t> room;
  const bool read = Walk([&](std::string_view chunk, bool last) -> std::size_t {
    edge.append(chunk.substr(0, 4));
    // Any meta tag makes the UTF-8 guess uncertain, even if the text is valid UTF-8.
    if (HasMetaTag(edge) || HasMetaTag(chunk)) {
      surprised = true;
      return kNone;
    }
    edge.assign(chunk.substr(chunk.size() - std::min<std::size_t>(chunk.size(), 4)));
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t n = last ? chunk.size() : Utf8Cut(p, chunk.size());
    if (!DecodeUtf8Into(p, n, high, characters, inPlace ? &inPlace : nullptr, room)) {
      surprised = true;
      return kNone;
    }
    return n;
  });
  if (!read) {
    // gaveUp_ is set only when the text contradicted UTF-8, not when a read failed or a stop was
    // requested.
    gaveUp_ = surprised;
    return false;
  }
  provisional_ = false;
  used_ = high ? Utf8 : Gbk;
  method_ = high ? Method::kUtf8 : Method::kRaw;  // 7-bit text reads the same either way
  return true;
}

// Without a RoomSink, decoded characters go through the CharacterSink.
bool TextReader::Read(const CharacterSink& characters, const TextSink& text) { return Read(characters, text, {}); }

bool TextReader::Read(const CharacterSink& characters, const TextSink& text, const RoomSink& inPlace) {
  if (provisional_) return ReadProvisionally(characters, inPlace);
  switch (method_) {
    case Method::kRaw:
      // Raw bytes go unchanged to the text sink.
      return Walk([&](std::string_view chunk, bool) {
        if (!chunk.empty()) text(chunk);
        return chunk.size();
      });
    // No round trip here; Settle already checked it when the charset was chosen.
    case Method::kIconv: return DecodeIconv(CharsetName(used_), false, &characters);
    default: return Decode(method_, &characters, inPlace ? &inPlace : nullptr);
  }
}

// Auto and Gbk get no mark and no converter. MarkOf gives Big5 no mark. If iconv_open fails,
// converter_ stays null and the first character encoded is refused.
TextWriter::TextWriter(int encoding, bool mark, ByteSink out) : encoding_(encoding), out_(std::move(out)) {
  if (!Converts(encoding)) return;
  if (mark) mark_ = MarkOf(encoding);
  if (!IsUnicode(encoding)) {
    iconv_t cd = iconv_open(CharsetName(encoding), "UTF-32LE");
    if (cd != reinterpret_cast<iconv_t>(-1)) converter_ = cd;
  }
}

TextWriter::~TextWriter() {
  if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

// After a refusal nothing more is written.
void TextWriter::Put(std::string_view text) {
  if (unfit_ || text.empty()) return;
  if (!Converts(encoding_)) {
    out_(text);
    return;
  }
  std::string joined;
  if (!held_.empty()) {
    joined = held_;
    joined.append(text);
    text = joined;
  }
  // Text after the cut is an unfinished GB18030 sequence; it waits for the next Put or for Finish.
  const std::size_t cut = gb18030::DecidedPrefix(text);
  Encode(text.substr(0, cut));
  held_.assign(text.substr(cut));
}

void TextWriter::Finish() {
  // The held tail is encoded even if it is still unfinished.
  if (!held_.empty() && !unfit_) Encode(held_);
  held_.clear();
}

// Stops all later writing and records the character together with the current line_.
void TextWriter::Refuse(char32_t c) {
  unfit_ = true;
  where_ = UnfitCharacter{c, line_};
}

void TextWriter::Encode(std::string_view text) {
  if (text.empty() || unfit_) return;
  bytes_.clear();
  // The mark is written once, in front of the first non-empty piece.
  if (!started_) bytes_.assign(mark_);
  started_ = true;
  if (IsUnicode(encoding_)) {
    const bool utf8 = encoding_ == Utf8, big = encoding_ == Utf16Be;
    auto unit = [&](char32_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes_.push_back(big ? hi : lo);
      bytes_.push_back(big ? lo : hi);
    };
    bytes_.reserve(bytes_.size() + text.size() * 2);
    gb18030::DecodeEach(text, [&](char32_t c) {
      if (unfit_) return;
      // Because of the short-circuit, Fits sees only characters up to CR, characters while cr_ is
      // set, and byte escapes. Its second argument says whether the encoding holds the character;
      // a byte escape never fits UTF-8 or UTF-16.
      if ((c <= U'\r' || cr_ || IsByteEscape(c)) && !Fits(c, !IsByteEscape(c))) {
        Refuse(c);
        return;
      }
      if (utf8) {
        if (c < 0x80) {
          bytes_.push_back(static_cast<char>(c));
        } else {
          AppendUtf8(c, bytes_);
        }
      } else if (c < 0x10000) {
        unit(c);
      } else {
        // U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    });
  } else {
    characters_.clear();
    // The piece goes to iconv as UTF-32 in a single call.
    DecodeProgramText(text, characters_);
    const std::string_view wide(reinterpret_cast<const char*>(characters_.data()), characters_.size() * 4);
    std::string converted(wide.size() + 16, '\0');
    std::size_t used = 0;
    const bool ok = converter_ && Convert(static_cast<iconv_t>(converter_), wide, true, converted, &used);
    // On failure, used/4 is the number of characters converted before the one iconv refused.
    const std::size_t fitting = ok ? characters_.size() : used / 4;
    for (std::size_t i = 0; i < fitting; ++i) Fits(characters_[i], true);
    if (!ok) {
      // 0 when iconv failed without stopping at a character.
      const char32_t c = fitting < characters_.size() ? characters_[fitting] : 0;
      Fits(c, false);
      Refuse(c);
    }
    bytes_.append(converted);
  }
  // A refusal drops the whole piece, while pieces already written stay written.
  if (!unfit_) out_(bytes_);
}

// Holds back a trailing CR, which may be the start of CR LF, or a trailing start of the marker, so
// that CorrectLineBreaks sees each one whole.
void LineBreakStream::Put(std::string_view text, std::string& out) {
  static constexpr std::string_view kMarker = "[#rn#]";
  std::string s = held_;
  s.append(text);
  std::size_t keep = s.size();
  if (!s.empty() && s.back() == '\r') {
    keep = s.size() - 1;
  } else {
    // Tries the longest partial marker first. For "ab[#r", the three bytes "[#r" are held.
    for (std::size_t len = std::min(kMarker.size() - 1, s.size()); len > 0; --len) {
      if (std::string_view(s).substr(s.size() - len) == kMarker.substr(0, len)) {
        keep = s.size() - len;
        break;
      }
    }
  }
  held_.assign(s, keep, std::string::npos);
  s.resize(keep);
  out += CorrectLineBreaks(s);
}

// Whatever is held, even a lone CR or a partial marker, is corrected and written as it is.
void LineBreakStream::Finish(std::string& out) {
  out += CorrectLineBreaks(held_);
  held_.clear();
}

}  // namespace zk
