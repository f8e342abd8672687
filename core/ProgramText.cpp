#include "core/ProgramText.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace zk {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-32LE is taken as char32_t");

// One converter per direction, reused: opening one costs more than converting a short text.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t Gb18030ToUtf32() {
  thread_local Converter c("UTF-32LE", "GB18030");
  return c.get();
}
iconv_t Utf32ToGb18030() {
  thread_local Converter c("GB18030", "UTF-32LE");
  return c.get();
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

// Four-byte codes that this iconv decodes to the same code points as FE51,
// FE52, FE53, FE6C, FE76 and FE91. They cannot come back as themselves, so they
// are kept as escapes.
constexpr unsigned char kAliasCodes[6][4] = {
    {0x95, 0x32, 0x90, 0x31}, {0x95, 0x32, 0x90, 0x33}, {0x95, 0x32, 0x97, 0x30},
    {0x95, 0x36, 0xB9, 0x37}, {0x96, 0x30, 0xBA, 0x35}, {0x96, 0x35, 0xB6, 0x30}};

bool IsAliasAt(const unsigned char* p, size_t left) {
  if (left < 4 || (p[0] != 0x95 && p[0] != 0x96)) return false;
  for (const auto& code : kAliasCodes)
    if (std::memcmp(p, code, 4) == 0) return true;
  return false;
}

// Converts in[0, il) and returns how many bytes at the end were left as an
// incomplete character (only when !atEnd; at the end they become escapes).
size_t ConvertRun(iconv_t cd, const char* in, size_t il, char32_t*& dst, bool atEnd) {
  char* ip = const_cast<char*>(in);
  while (il > 0) {
    char* op = reinterpret_cast<char*>(dst);
    size_t ol = il * 4;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    dst = reinterpret_cast<char32_t*>(op);
    if (r != static_cast<size_t>(-1) || il == 0) break;
    if (errno == EINVAL && !atEnd) return il;
    // Not GB18030 (or cut off at the end of the text): keep the byte as an escape.
    *dst++ = kEscapeBase + static_cast<unsigned char>(*ip);
    ++ip;
    --il;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return 0;
}

}  // namespace

void DecodeProgramText(std::string_view text, std::u32string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char32_t* dst = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  iconv_t cd = Gb18030ToUtf32();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t pos = 0;
  size_t scan = 0;
  while (pos < n) {
    size_t next = scan;
    while (next < n && !IsAliasAt(p + next, n - next)) ++next;
    if (next >= n) {
      ConvertRun(cd, text.data() + pos, n - pos, dst, true);
      break;
    }
    size_t cut = ConvertRun(cd, text.data() + pos, next - pos, dst, false);
    if (cut > 0) {
      // The candidate is the tail of another character, not a code of its own.
      pos = next - cut;
      scan = next + 1;
      continue;
    }
    for (int k = 0; k < 4; ++k) *dst++ = p[next + k] < 0x80 ? p[next + k] : kEscapeBase + p[next + k];
    pos = scan = next + 4;
  }
  out.resize(dst - out.data());
}

std::u32string DecodeProgramText(std::string_view text) {
  std::u32string out;
  DecodeProgramText(text, out);
  return out;
}

void EncodeProgramText(std::u32string_view cps, std::string& out) {
  iconv_t cd = Utf32ToGb18030();
  size_t i = 0;
  const size_t n = cps.size();
  while (i < n) {
    size_t j = i;
    while (j < n && cps[j] < 0x80) ++j;
    for (size_t k = i; k < j; ++k) out.push_back(static_cast<char>(cps[k]));
    i = j;
    if (i >= n) break;
    if (IsByteEscape(cps[i])) {
      out.push_back(static_cast<char>(cps[i] - kEscapeBase));
      ++i;
      continue;
    }
    j = i;
    while (j < n && cps[j] >= 0x80 && !IsByteEscape(cps[j])) ++j;
    char* ip = const_cast<char*>(reinterpret_cast<const char*>(cps.data() + i));
    size_t il = (j - i) * 4;
    const size_t base = out.size();
    out.resize(base + (j - i) * 4);
    char* op = out.data() + base;
    size_t ol = (j - i) * 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (il > 0) {
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && il > 0) {
        // A code point GB18030 cannot hold (a stray surrogate): there is no byte to give back.
        *op++ = '?';
        --ol;
        ip += 4;
        il -= 4;
      }
    }
    out.resize(op - out.data());
    i = j;
  }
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
  std::u32string cps = DecodeProgramText(programText);
  std::u16string out;
  out.reserve(cps.size());
  for (char32_t c : cps) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::u32string cps;
  cps.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    cps.push_back(c);
  }
  return EncodeProgramText(cps);
}

}  // namespace zk
