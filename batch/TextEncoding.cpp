#include "batch/TextEncoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "batch/Utf8Walk.h"
#include "core/FileAccess.h"
#include "core/Gb18030.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace {

constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);
constexpr std::string_view kUtf16LeMark("\xFF\xFE", 2);
constexpr std::string_view kUtf16BeMark("\xFE\xFF", 2);

// Decoding a large file lets the window work every this many bytes.
constexpr std::size_t kPumpBytes = 4u << 20;

std::string_view MarkOf(int encoding) {
  switch (encoding) {
    case Utf8: return kUtf8Mark;
    case Utf16Le: return kUtf16LeMark;
    case Utf16Be: return kUtf16BeMark;
    default: return {};
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Opening a converter loads tables, which costs more than converting a small file.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (Entry& e : entries_) iconv_close(e.cd);
  }
  iconv_t Get(const char* from, const char* to) {
    for (Entry& e : entries_)
      if (e.from == from && e.to == to) return e.cd;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    entries_.push_back({from, to, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string from, to;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

class PumpEvery {
 public:
  explicit PumpEvery(const std::function<void()>& pump) : pump_(pump) {}
  void At(std::size_t position) {
    if (position >= next_) {
      next_ = position + kPumpBytes;
      if (pump_) pump_();
    }
  }

 private:
  const std::function<void()>& pump_;
  std::size_t next_ = kPumpBytes;
};

// What a UTF-8 decoding met, for the detection walk.
struct Utf8Seen {
  bool high = false;  // a byte of 0x80 or above
};

// Strict UTF-8 straight into the engine's form. False on anything iconv refuses and on a
// character that program text could not hold; the caller then asks iconv.
bool DecodeUtf8(std::string_view in, SubjectText& out, const std::function<void()>& pump, Utf8Seen& seen) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  bool high = false;
  std::size_t i = 0;
  while (i < n) {
    if (i > 0 && pump) pump();
    const std::size_t chunkEnd = std::min(n, i + kPumpBytes);
    while (i < chunkEnd) {
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
        for (int k = 0; k < 8; ++k) out.Put(p[i + k]);
        i += 8;
      }
      if (i >= n) break;
      const unsigned b = p[i];
      if (b < 0x80) {
        out.Put(b);
        ++i;
        continue;
      }
      high = true;
      char32_t c;
      if (b >= 0xE0 && b <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        i += 3;
        if (c >= 0x4E00 && c <= 0x9FA5) {  // the common Chinese characters: all have codes
          out.Put(c);
          continue;
        }
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
      } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
        c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
      } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
                 (p[i + 3] & 0xC0) == 0x80) {
        c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF) return false;
        i += 4;
      } else {
        return false;
      }
      out.Put(c);
    }
  }
  seen.high = high;
  return true;
}

bool DecodeUtf16(std::string_view in, bool bigEndian, SubjectText& out, const std::function<void()>& pump) {
  if (in.size() % 2 != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  PumpEvery pumper(pump);
  auto unit = [&](std::size_t at) -> char32_t {
    return bigEndian ? (p[at] << 8) | p[at + 1] : p[at] | (p[at + 1] << 8);
  };
  for (std::size_t i = 0; i < n;) {
    char32_t c = unit(i);
    i += 2;
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c >= 0xDC00 || i >= n) return false;
      const char32_t low = unit(i);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    out.Put(c);
    pumper.At(i);
  }
  return true;
}


// Program text to UTF-8 or UTF-16 through the shared GB18030 tables. False at a byte the
// tables do not read as a character: iconv may still know it, so the caller asks iconv.
bool EncodeUnicode(std::string_view text, int encoding, std::string& out) {
  bool ok = true;
  if (encoding == Utf8) {
    gb18030::DecodeEach(text, [&](char32_t c) {
      if (IsByteEscape(c)) ok = false;
      AppendUtf8(c, out);
    });
    return ok;
  }
  const bool big = encoding == Utf16Be;
  auto unit = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out.push_back(big ? hi : lo);
    out.push_back(big ? lo : hi);
  };
  gb18030::DecodeEach(text, [&](char32_t c) {
    if (IsByteEscape(c)) ok = false;
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  });
  return ok;
}

// The file read as text for the meta search: up to the first zero byte, or the first
// end-of-file byte 0x1A that does not end a double-byte character.
std::string_view MetaSearchText(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0 || b == 0x1A) break;
    if (b >= 0x81 && b <= 0xFE && i + 1 < bytes.size() && bytes[i + 1] != 0) {
      i += 2;
    } else {
      ++i;
    }
  }
  return bytes.substr(0, i);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Case-insensitive byte search; needle is lower case.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  const char first = needle[0];
  const bool letter = first >= 'a' && first <= 'z';
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (!letter) {
      const void* hit = std::memchr(hay.data() + i, first, hay.size() - needle.size() + 1 - i);
      if (!hit) return std::string_view::npos;
      i = static_cast<const char*>(hit) - hay.data();
    } else if (LowerAscii(hay[i]) != first) {
      continue;
    }
    std::size_t k = 1;
    while (k < needle.size() && LowerAscii(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

struct Decision {
  int used;
  std::size_t offset;
};

// Which encoding a read uses and where its text begins. Without the walk, a file that
// shows no sign of its encoding stays Auto.
Decision Decide(std::string_view bytes, int requested, bool walk = true) {
  Decision d{requested, 0};
  switch (requested) {
    case Utf16Le:
      if (StartsWith(bytes, kUtf16LeMark)) d.offset = 2;
      break;
    case Utf16Be:
      if (StartsWith(bytes, kUtf16BeMark)) d.offset = 2;
      break;
    case Utf8:
      if (StartsWith(bytes, kUtf8Mark)) d.offset = 3;
      break;
    case Auto:
      if (StartsWith(bytes, kUtf8Mark)) {
        d = {Utf8, 3};
      } else if (StartsWith(bytes, kUtf16LeMark)) {
        d = {Utf16Le, 2};
      } else if (StartsWith(bytes, kUtf16BeMark)) {
        d = {Utf16Be, 2};
      } else if (auto meta = FindNoCase(bytes, "<meta", 0) == std::string_view::npos
                                 ? std::nullopt
                                 : DetectMetaCharset(MetaSearchText(bytes))) {
        d.used = *meta;
      } else if (walk && LooksLikeUtf8(bytes)) {
        d.used = Utf8;
      }
      break;
    default: break;
  }
  if (d.offset > bytes.size()) d.offset = bytes.size();
  return d;
}

bool Converts(int used) { return used >= Utf8 && used <= Big5Hkscs; }

bool IsUnicode(int encoding) { return encoding == Utf8 || encoding == Utf16Le || encoding == Utf16Be; }

}  // namespace

const char* CharsetName(int encoding) {
  switch (encoding) {
    case Utf8: return "UTF-8";
    case Utf16Le: return "UTF-16LE";
    case Utf16Be: return "UTF-16BE";
    case Big5: return "BIG5";
    case Big5Hkscs: return "BIG5-HKSCS";
    default: return nullptr;
  }
}

namespace {

// On failure, *failedAt (when given) gets the input offset of the sequence it stopped at.
std::string Iconv(std::string_view bytes, const char* fromCharset, const char* toCharset,
                  std::size_t* failedAt = nullptr);

bool IsGb18030(const char* charset) { return strcasecmp(charset, "GB18030") == 0; }

}  // namespace

// The GB18030 side goes through the program's own tables, which hold codes this iconv
// lacks: a text converts the same way here as it does into and out of program text.
std::string ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset) {
  if (bytes.empty() || !fromCharset || !toCharset) return {};
  const bool fromGb = IsGb18030(fromCharset), toGb = IsGb18030(toCharset);
  if (toGb && !fromGb) {
    const std::string wide = Iconv(bytes, fromCharset, "UTF-32LE");
    if (wide.empty()) return {};
    std::u32string characters(wide.size() / 4, U'\0');
    std::memcpy(characters.data(), wide.data(), characters.size() * 4);
    return EncodeProgramText(characters);
  }
  if (fromGb && !toGb) {
    const std::u32string characters = DecodeProgramText(bytes);
    // A byte that is no GB18030 character has no place in another charset.
    if (std::any_of(characters.begin(), characters.end(), [](char32_t c) { return IsByteEscape(c); })) return {};
    return Iconv(std::string_view(reinterpret_cast<const char*>(characters.data()), characters.size() * 4),
                 "UTF-32LE", toCharset);
  }
  return Iconv(bytes, fromCharset, toCharset);
}

namespace {

std::string Iconv(std::string_view bytes, const char* fromCharset, const char* toCharset, std::size_t* failedAt) {
  thread_local ConverterCache cache;
  iconv_t cd = cache.Get(fromCharset, toCharset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  std::size_t done = 0;
  for (bool flushing = false;;) {
    char* to = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t rc =
        flushing ? iconv(cd, nullptr, nullptr, &to, &outLeft) : iconv(cd, &in, &inLeft, &to, &outLeft);
    done = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // a stateful target may still owe its closing bytes
      continue;
    }
    if (errno != E2BIG) {  // a byte sequence or character it cannot take: nothing
      if (failedAt) *failedAt = static_cast<std::size_t>(in - bytes.data());
      return {};
    }
    out.resize(out.size() * 2);
  }
  out.resize(done);
  return out;
}

}  // namespace

bool LooksLikeUtf8(std::string_view bytes) {
  bool high = false;
  return WalkUtf8<false>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, high) ==
             bytes.size() &&
         high;
}

std::optional<TextEncoding> DetectMetaCharset(std::string_view text) {
  std::string_view region = text;
  const std::size_t head = FindNoCase(text, "<head>", 0);
  if (head != std::string_view::npos) {
    const std::size_t inside = head + 6;
    const std::size_t end = FindNoCase(text, "</head>", inside);
    if (end != std::string_view::npos && end > inside) region = text.substr(inside, end - inside);
  }
  struct List {
    TextEncoding encoding;
    const char* name;
  };
  // Big5-HKSCS before Big5: the bare Big5 form also occurs inside the Big5-HKSCS one.
  static constexpr List kLists[] = {{Utf8, "utf-8"}, {Big5Hkscs, "big5-hkscs"}, {Big5, "big5"}};
  std::size_t at = 0;
  for (;;) {
    const std::size_t meta = FindNoCase(region, "<meta", at);
    if (meta == std::string_view::npos) return std::nullopt;
    const std::size_t close = region.find('>', meta + 5);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = region.substr(meta + 5, close - meta - 5);
    if (tag.empty()) return std::nullopt;
    for (const List& list : kLists) {
      for (const char* quote : {"", "\"", "'"}) {
        const std::string alternative = std::string("charset=") + quote + list.name + quote;
        if (FindNoCase(tag, alternative, 0) != std::string_view::npos) return list.encoding;
      }
    }
    at = close + 1;
  }
}

namespace {

// Big5 text is taken only when it comes back to the same bytes: a few Big5 codes share
// their character with another code, and a file must not change where nothing was replaced.
std::string DecodeLegacy(std::string_view bytes, int encoding) {
  std::string text = ConvertCharset(bytes, CharsetName(encoding), "GB18030");
  if (!text.empty() && ConvertCharset(text, "GB18030", CharsetName(encoding)) != bytes) text.clear();
  return text;
}

std::string Decode(std::string_view bytes, int encoding) {
  if (encoding == Big5 || encoding == Big5Hkscs) return DecodeLegacy(bytes, encoding);
  return ConvertCharset(bytes, CharsetName(encoding), "GB18030");
}

}  // namespace

// Whether every byte beyond ASCII pairs up as Big5 (or Big5-HKSCS) writes its characters,
// and there is one: most GBK text fails within its first lines (a second byte of 0x80 to
// 0xA0, a four-byte code), and so never costs the detector's slow look.
static bool Big5Shaped(std::string_view bytes) {
  bool any = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) continue;
    if (lead == 0x80 || lead == 0xFF) return false;
    if (i + 1 == bytes.size()) break;  // cut here: what follows is checked by decoding
    const unsigned char trail = static_cast<unsigned char>(bytes[++i]);
    if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) return false;
    any = true;
  }
  return any;
}

bool DetectorSaysBig5(std::string_view bytes) {
  // The detector settles long before this (it reads about 4 MB a second); the whole
  // file is checked by decoding anyway.
  constexpr std::size_t kLooked = 256u << 10;
  if (!Big5Shaped(bytes.substr(0, kLooked))) return false;
  uchardet_t detector = uchardet_new();
  if (!detector) return false;
  uchardet_handle_data(detector, bytes.data(), std::min(bytes.size(), kLooked));
  uchardet_data_end(detector);
  const char* name = uchardet_get_charset(detector);
  const bool big5 = name && strcasecmp(name, "BIG5") == 0;
  uchardet_delete(detector);
  return big5;
}

namespace {

struct Detected {
  TextEncoding used;
  std::string text;
};

// Where no mark, no meta tag and no UTF-8 tell: Big5 when the detector says so and the
// whole file is Big5 (or Big5-HKSCS, which the detector does not tell apart); GBK otherwise.
std::optional<Detected> DetectBig5(std::string_view bytes) {
  if (!DetectorSaysBig5(bytes)) return std::nullopt;
  for (TextEncoding e : {Big5, Big5Hkscs}) {
    std::string text = DecodeLegacy(bytes, e);
    if (!text.empty()) return Detected{e, std::move(text)};
  }
  return std::nullopt;
}

// Line number of the character at `at`.
long LineOf(std::u32string_view characters, std::size_t at) {
  long line = 1;
  for (std::size_t i = 0; i < at && i < characters.size(); ++i) {
    if (characters[i] == U'\n' || (characters[i] == U'\r' && (i + 1 >= characters.size() || characters[i + 1] != U'\n')))
      ++line;
  }
  return line;
}

}  // namespace

ReadResult ReadText(const std::filesystem::path& path, int requested) {
  ReadResult r;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return r;
  r.readable = true;
  const Decision d = Decide(bytes, requested);
  if (d.used == Auto) {
    if (std::optional<Detected> big5 = DetectBig5(bytes)) {
      r.used = big5->used;
      r.text = std::move(big5->text);
      return r;
    }
  }
  const std::string_view rest = std::string_view(bytes).substr(d.offset);
  if (Converts(d.used) && !rest.empty()) {
    r.text = Decode(rest, d.used);
    if (!r.text.empty()) {
      r.used = static_cast<TextEncoding>(d.used);
      r.marked = d.offset > 0;
      return r;
    }
  }
  r.used = Gbk;
  r.text = std::move(bytes);
  return r;
}

std::string ReadTextFile(const std::filesystem::path& path, int requested, int& used) {
  ReadResult r = ReadText(path, requested);
  if (r.readable) used = r.used;
  return std::move(r.text);
}

ReadSubjectResult ReadSubject(const std::filesystem::path& path, int requested, const std::function<void()>& pump) {
  ReadSubjectResult r;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    r.subject = std::make_shared<SubjectText>();
    return r;
  }
  r.readable = true;
  r.bytes = bytes.size();
  if (pump) pump();
  Decision d = Decide(bytes, requested, false);
  if (d.used == Auto) {
    // The detection walk and the decoding in one pass: what decodes as strict UTF-8 passes
    // the walk, and 7-bit text is the same characters read either way.
    auto subject = std::make_shared<SubjectText>();
    subject->Reserve(bytes.size() + 1);
    Utf8Seen seen;
    if (DecodeUtf8(bytes, *subject, pump, seen)) {
      r.used = seen.high ? Utf8 : Gbk;
      r.subject = std::move(subject);
      return r;
    }
    if (LooksLikeUtf8(bytes)) {
      d.used = Utf8;
    } else if (std::optional<Detected> big5 = DetectBig5(bytes)) {
      r.used = big5->used;
      r.subject = SubjectText::FromProgramText(big5->text);
      return r;
    }
  }
  const std::string_view rest = std::string_view(bytes).substr(d.offset);
  if (Converts(d.used) && !rest.empty()) {
    r.marked = d.offset > 0;
    if (IsUnicode(d.used)) {
      auto subject = std::make_shared<SubjectText>();
      subject->Reserve((d.used == Utf8 ? rest.size() : rest.size() / 2) + 1);
      Utf8Seen seen;
      const bool decoded = d.used == Utf8 ? DecodeUtf8(rest, *subject, pump, seen)
                                          : DecodeUtf16(rest, d.used == Utf16Be, *subject, pump);
      if (decoded) {
        r.used = static_cast<TextEncoding>(d.used);
        r.subject = std::move(subject);
        return r;
      }
    }
    const std::string text = Decode(rest, d.used);
    if (!text.empty()) {
      r.used = static_cast<TextEncoding>(d.used);
      r.subject = SubjectText::FromProgramText(text);
      return r;
    }
    r.marked = false;
  }
  r.used = Gbk;
  r.subject = SubjectText::FromProgramText(bytes);
  return r;
}

std::optional<UnfitCharacter> FirstUnfitCharacter(std::string_view text, int encoding) {
  if (!Converts(encoding)) return std::nullopt;
  const std::u32string characters = DecodeProgramText(text);
  std::size_t at = characters.size();
  if (IsUnicode(encoding)) {
    at = std::find_if(characters.begin(), characters.end(), [](char32_t c) { return IsByteEscape(c); }) -
         characters.begin();
  } else {
    std::size_t failedAt = 0;
    const std::string_view wide(reinterpret_cast<const char*>(characters.data()), characters.size() * 4);
    if (!characters.empty() && Iconv(wide, "UTF-32LE", CharsetName(encoding), &failedAt).empty()) at = failedAt / 4;
  }
  if (at >= characters.size()) return std::nullopt;
  return UnfitCharacter{characters[at], LineOf(characters, at)};
}

const char* EncodingDisplayName(int encoding) {
  switch (encoding) {
    case Utf8: return "UTF-8";
    case Utf16Le: return "UTF-16LE";
    case Utf16Be: return "UTF-16BE";
    case Big5: return "Big5";
    case Big5Hkscs: return "Big5-HKSCS";
    default: return "GB18030";
  }
}

EncodedText EncodeText(std::string_view text, int encoding) { return EncodeText(text, encoding, true); }

EncodedText EncodeText(std::string_view text, int encoding, bool mark) {
  EncodedText r;
  if (text.empty()) return r;  // an empty file, without a mark
  if (!Converts(encoding)) {
    r.bytes.assign(text);
    return r;
  }
  const std::string_view markBytes = mark ? MarkOf(encoding) : std::string_view();
  if (IsUnicode(encoding)) {
    r.bytes.reserve(markBytes.size() + text.size() * 2);
    r.bytes.assign(markBytes);
    if (EncodeUnicode(text, encoding, r.bytes)) return r;
  }
  std::string converted = ConvertCharset(text, "GB18030", CharsetName(encoding));
  if (converted.empty()) {
    r.bytes.assign(text);
    r.inEncoding = false;
    if (std::optional<UnfitCharacter> unfit = FirstUnfitCharacter(text, encoding)) r.unfit = *unfit;
  } else {
    r.bytes.assign(markBytes);
    r.bytes += converted;
  }
  return r;
}

WriteResult WriteText(const std::filesystem::path& path, std::string_view text, int encoding) {
  return WriteText(path, text, encoding, true);
}

WriteResult WriteText(const std::filesystem::path& path, std::string_view text, int encoding, bool mark) {
  const EncodedText e = EncodeText(text, encoding, mark);
  WriteResult r;
  r.inEncoding = e.inEncoding;
  // Another encoding's bytes under the old name would pass for the file's own.
  r.written = e.inEncoding && ReplaceFileContents(path, e.bytes);
  return r;
}

bool WriteTextFile(const std::filesystem::path& path, const std::string& text, int encoding) {
  return WriteText(path, text, encoding).written;
}

namespace {

TextEncoding EncodingOfCodeset(std::string codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_') plain.push_back(LowerAscii(c));
  return plain == "gb18030" || plain == "gbk" || plain == "gb2312" || plain == "cp936" ? Gbk : Utf8;
}

}  // namespace

TextEncoding LocaleTextEncoding() {
  // The user's locale without setting it for the process; a locale that is not installed
  // still names its character set.
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    const TextEncoding e = EncodingOfCodeset(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return e;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string name = value;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return name.rfind("zh_CN", 0) == 0 ? Gbk : Utf8;  // zh_CN alone is GB2312
    name = name.substr(dot + 1);
    return EncodingOfCodeset(name.substr(0, name.find('@')));
  }
  return Utf8;
}

std::string Utf8KeepingBytes(std::string_view programText) {
  std::string out;
  out.reserve(programText.size() + programText.size() / 2);
  gb18030::DecodeEach(programText, [&](char32_t c) {
    if (IsByteEscape(c)) {
      out.push_back(static_cast<char>(c - kEscapeBase));
    } else {
      AppendUtf8(c, out);
    }
  });
  return out;
}

}  // namespace zk
