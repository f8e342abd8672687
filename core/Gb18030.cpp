#include "core/Gb18030.h"

#include <iconv.h>

#include <algorithm>
#include <bit>

namespace zk::gb18030 {

static_assert(std::endian::native == std::endian::little, "UTF-32LE is taken as char32_t");

Tables::Tables() {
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

bool Tables::SupplementaryIsTwoByte(char32_t cp) const {
  auto it = std::lower_bound(supplementaryTwo.begin(), supplementaryTwo.end(), std::make_pair(cp, uint16_t{0}));
  return it != supplementaryTwo.end() && it->first == cp;
}

const Tables& Get() {
  static const auto* tables = new Tables;  // lives for the process; never torn down mid-use
  return *tables;
}

void AppendEncoded(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (IsByteEscape(c)) {
    out.push_back(static_cast<char>(c - kEscapeBase));
    return;
  }
  const Tables& t = Get();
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

}  // namespace zk::gb18030
