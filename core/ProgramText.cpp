#include "core/ProgramText.h"

#include "core/Gb18030.h"
#include "core/Gb18030Bulk.h"
#include "core/HugePages.h"

#include <algorithm>
#include <cstdint>

namespace zk {
namespace {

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
  gb18030::DecodeEach(text, [&dst](char32_t c) { *dst++ = c; });
  out.resize(dst - out.data());
}

std::u32string DecodeProgramText(std::string_view text) {
  std::u32string out;
  DecodeProgramText(text, out);
  return out;
}

// Through a buffer on the stack, in steps: ASCII sixteen characters at a time, the
// common two-byte codes straight from the table, the rest one by one.
void EncodeProgramText(std::u32string_view cps, std::string& out) {
  const gb18030::Tables& t = gb18030::Get();
  constexpr size_t kChunk = 8192;  // characters per step; each takes at most four bytes
  char buffer[kChunk * 4 + 64];  // the kernel stores up to 64 bytes past what it gives
  const size_t had = out.capacity();
  out.reserve(out.size() + cps.size() * 2);  // most characters take one or two bytes
  if (out.capacity() != had) AdviseHugePages(out.data() + out.size(), out.capacity() - out.size());
  const char32_t* c = cps.data();
  const char32_t* const end = c + cps.size();
  size_t stretch = 16;
  while (c < end) {
    const char32_t* const stop = c + std::min<size_t>(kChunk, static_cast<size_t>(end - c));
    char* d = buffer;
    while (c < stop) {
      const char32_t* const before = c;
      gb18030::EncodeCommon(c, stop, d);
      // What the kernel leaves: the rest of its block, the last few characters, or
      // a growing stretch while it takes nothing.
      stretch = c > before ? 16 : std::min<size_t>(2 * stretch, kChunk);
      const char32_t* const slow = c + std::min<size_t>(stretch, static_cast<size_t>(stop - c));
      while (c < slow) {
        const char32_t x = *c++;
        if (x < 0x80) {
          *d++ = static_cast<char>(x);
          continue;
        }
        if (x < 0x10000) {
          const uint32_t code = t.fromBmp[x];
          if ((code >> 24) == 1) {
            d[0] = static_cast<char>(code >> 8);
            d[1] = static_cast<char>(code);
            d += 2;
            continue;
          }
        }
        d += gb18030::EncodeTo(x, d);
      }
    }
    out.append(buffer, static_cast<size_t>(d - buffer));
  }
}

std::string EncodeProgramText(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size() * 2);
  EncodeProgramText(cps, out);
  return out;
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
  gb18030::DecodeEach(programText, [&dst](char32_t c) {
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

namespace {

// Code points a few thousand at a time into the bulk encoder; a lone surrogate
// stays itself (an escape gives its byte back).
template <bool kLines>
std::string FromUtf16Into(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2 + 16);  // most characters take one or two bytes
  AdviseHugePages(out.data(), out.capacity());
  constexpr size_t kChunk = 4096;
  char32_t chunk[kChunk + 2];
  size_t k = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (kLines && (c == U'\n' || c == 0x2028 || c == 0x2029)) {
      chunk[k++] = U'\r';
      c = U'\n';
    }
    chunk[k++] = c;
    if (k >= kChunk) {
      EncodeProgramText(std::u32string_view(chunk, k), out);
      k = 0;
    }
  }
  EncodeProgramText(std::u32string_view(chunk, k), out);
  return out;
}

}  // namespace

std::string FromUtf16(std::u16string_view s) { return FromUtf16Into<false>(s); }

std::string FromUtf16Lines(std::u16string_view s) { return FromUtf16Into<true>(s); }

}  // namespace zk
