#include "core/ProgramText.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <bit>
#include <cerrno>
#include <cstring>

namespace zk {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-32LE is taken as char32_t");

// One converter per direction, reused: opening one costs more than converting a short text.
// GB18030 in tables built once from iconv, so that converting is a table
// look-up per character. A code counts as valid only when it also encodes back
// to the same bytes: this iconv maps a few four-byte codes onto the code points
// of two-byte ones, and those stay escapes.
constexpr int kFourByteBmpCodes = 39420;  // 81308130 .. 8431A439

int FourByteIndex(unsigned b1, unsigned b2, unsigned b3, unsigned b4) {
  return ((static_cast<int>(b1) - 0x81) * 10 + (static_cast<int>(b2) - 0x30)) * 1260 +
         (static_cast<int>(b3) - 0x81) * 10 + (static_cast<int>(b4) - 0x30);
}

struct Gb18030Tables {
  char32_t two[126][191] = {};           // [lead - 0x81][trail - 0x40]; 0 = not a code
  char32_t four[kFourByteBmpCodes] = {};  // BMP four-byte codes by index; 0 = not a code
  // Encoding of each BMP code point: 0 none, 0x1000000 | bytes for two-byte codes,
  // 0x2000000 | index for four-byte codes.
  uint32_t fromBmp[0x10000] = {};
  std::vector<std::pair<char32_t, uint16_t>> supplementaryTwo;  // sorted; two-byte codes beyond the BMP

  Gb18030Tables() {
    iconv_t dec = iconv_open("UTF-32LE", "GB18030");
    iconv_t enc = iconv_open("GB18030", "UTF-32LE");
    auto decode = [&](const unsigned char* in, size_t n) -> char32_t {
      char32_t cp = 0;
      char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
      char* op = reinterpret_cast<char*>(&cp);
      size_t il = n, ol = 4;
      iconv(dec, nullptr, nullptr, nullptr, nullptr);
      if (iconv(dec, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 0) return 0;
      return cp;
    };
    auto encodesTo = [&](char32_t cp, const unsigned char* bytes, size_t n) {
      unsigned char out[8];
      char* ip = reinterpret_cast<char*>(&cp);
      char* op = reinterpret_cast<char*>(out);
      size_t il = 4, ol = sizeof out;
      iconv(enc, nullptr, nullptr, nullptr, nullptr);
      return iconv(enc, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && sizeof out - ol == n &&
             std::memcmp(out, bytes, n) == 0;
    };
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        const char32_t cp = decode(in, 2);
        if (cp == 0 || !encodesTo(cp, in, 2)) continue;
        two[lead - 0x81][trail - 0x40] = cp;
        if (cp < 0x10000) fromBmp[cp] = 0x1000000u | (lead << 8) | trail;
        else supplementaryTwo.emplace_back(cp, static_cast<uint16_t>((lead << 8) | trail));
      }
    }
    std::sort(supplementaryTwo.begin(), supplementaryTwo.end());
    for (int i = 0; i < kFourByteBmpCodes; ++i) {
      const unsigned char in[4] = {static_cast<unsigned char>(0x81 + i / 12600),
                                   static_cast<unsigned char>(0x30 + i / 1260 % 10),
                                   static_cast<unsigned char>(0x81 + i / 10 % 126),
                                   static_cast<unsigned char>(0x30 + i % 10)};
      const char32_t cp = decode(in, 4);
      if (cp == 0 || cp >= 0x10000 || !encodesTo(cp, in, 4)) continue;
      four[i] = cp;
      fromBmp[cp] = 0x2000000u | static_cast<uint32_t>(i);
    }
    iconv_close(dec);
    iconv_close(enc);
  }

  bool SupplementaryIsTwoByte(char32_t cp) const {
    auto it = std::lower_bound(supplementaryTwo.begin(), supplementaryTwo.end(), std::make_pair(cp, uint16_t{0}));
    return it != supplementaryTwo.end() && it->first == cp;
  }
};

const Gb18030Tables& Tables() {
  static const auto* tables = new Gb18030Tables;  // lives for the process; never torn down mid-use
  return *tables;
}

// Calls emit(codePoint) for each character of text; bytes that start no valid
// code come out one by one as escapes.
template <class Emit>
void DecodeEach(std::string_view text, Emit&& emit) {
  const Gb18030Tables& t = Tables();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      emit(static_cast<char32_t>(b));
      ++i;
      continue;
    }
    if (b != 0x80 && b != 0xFF && i + 1 < n) {
      const unsigned b2 = p[i + 1];
      if (b2 >= 0x40 && b2 <= 0xFE && b2 != 0x7F) {
        if (char32_t cp = t.two[b - 0x81][b2 - 0x40]) {
          emit(cp);
          i += 2;
          continue;
        }
      } else if (b2 >= 0x30 && b2 <= 0x39 && i + 3 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 &&
                 p[i + 3] <= 0x39) {
        char32_t cp = 0;
        if (b < 0x90) {
          const int idx = FourByteIndex(b, b2, p[i + 2], p[i + 3]);
          if (idx < kFourByteBmpCodes) cp = t.four[idx];
        } else {
          const int idx = FourByteIndex(b - 0x0F, b2, p[i + 2], p[i + 3]);  // 0x90 counts from 0x81
          const char32_t c = 0x10000 + static_cast<char32_t>(idx);
          if (c <= 0x10FFFF && t.SupplementaryIsTwoByte(c)) {
            // An alias of a two-byte code: all four bytes stay as they are.
            emit(kEscapeBase + b);
            emit(static_cast<char32_t>(b2));
            emit(kEscapeBase + p[i + 2]);
            emit(static_cast<char32_t>(p[i + 3]));
            i += 4;
            continue;
          }
          if (c <= 0x10FFFF) cp = c;
        }
        if (cp) {
          emit(cp);
          i += 4;
          continue;
        }
      }
    }
    emit(kEscapeBase + b);
    ++i;
  }
}

void AppendGb18030(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (IsByteEscape(c)) {
    out.push_back(static_cast<char>(c - kEscapeBase));
    return;
  }
  const Gb18030Tables& t = Tables();
  uint32_t code = 0;
  if (c < 0x10000) {
    code = t.fromBmp[c];
  } else if (c <= 0x10FFFF) {
    auto it = std::lower_bound(t.supplementaryTwo.begin(), t.supplementaryTwo.end(), std::make_pair(c, uint16_t{0}));
    if (it != t.supplementaryTwo.end() && it->first == c) code = 0x1000000u | it->second;
    else code = 0x3000000u | (c - 0x10000);
  }
  const uint32_t kind = code >> 24;
  uint32_t idx = code & 0xFFFFFF;
  if (kind == 1) {
    out.push_back(static_cast<char>(idx >> 8));
    out.push_back(static_cast<char>(idx & 0xFF));
  } else if (kind == 2 || kind == 3) {
    const unsigned base = kind == 2 ? 0x81 : 0x90;
    char b[4];
    b[3] = static_cast<char>(0x30 + idx % 10);
    idx /= 10;
    b[2] = static_cast<char>(0x81 + idx % 126);
    idx /= 126;
    b[1] = static_cast<char>(0x30 + idx % 10);
    b[0] = static_cast<char>(base + idx / 10);
    out.append(b, 4);
  } else {
    // A code point GB18030 cannot hold (a stray surrogate): there is no byte to give back.
    out.push_back('?');
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Escapes (lone surrogates) are written in the generalised form so that
    // ToProgramText recognises them.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8; a byte that starts no valid sequence becomes an escape. The
// generalised three-byte form of an escape is taken back as that escape.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = 0;
    size_t len = 0;
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
      c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
      c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      len = 3;
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF && !IsByteEscape(c))) len = 0;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      len = 4;
      if (c < 0x10000 || c > 0x10FFFF) len = 0;
    }
    if (len == 0) {
      out.push_back(kEscapeBase + b);
      ++i;
    } else {
      out.push_back(c);
      i += len;
    }
  }
  return out;
}

}  // namespace

void DecodeProgramText(std::string_view text, std::u32string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char32_t* dst = out.data() + start;
  DecodeEach(text, [&dst](char32_t c) { *dst++ = c; });
  out.resize(dst - out.data());
}

std::u32string DecodeProgramText(std::string_view text) {
  std::u32string out;
  DecodeProgramText(text, out);
  return out;
}

void EncodeProgramText(std::u32string_view cps, std::string& out) {
  out.reserve(out.size() + cps.size() * 2);
  for (char32_t c : cps) AppendGb18030(c, out);
}

std::string EncodeProgramText(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size() * 2);
  EncodeProgramText(cps, out);
  return out;
}

std::string ToProgramText(std::string_view utf8) { return EncodeProgramText(DecodeUtf8(utf8)); }

std::string ToUtf8(std::string_view programText) {
  std::u32string cps = DecodeProgramText(programText);
  std::string out;
  out.reserve(cps.size() * 3 / 2 + 8);
  for (char32_t c : cps) AppendUtf8(c, out);
  return out;
}

std::u16string ToUtf16(std::string_view programText) {
  std::u16string out(programText.size(), u'\0');
  char16_t* dst = out.data();
  DecodeEach(programText, [&dst](char32_t c) {
    if (c < 0x10000) {
      *dst++ = static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  });
  out.resize(dst - out.data());
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendGb18030(c, out);
  }
  return out;
}

}  // namespace zk
