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
      else supplementaryTwo.push_back({cp, static_cast<uint16_t>((lead << 8) | trail), 0});
    }
  }
  std::sort(supplementaryTwo.begin(), supplementaryTwo.end(),
            [](const SupplementaryTwoByte& a, const SupplementaryTwoByte& b) { return a.c < b.c; });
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

  // Private-use characters this iconv cannot encode, each with the four-byte code of
  // the standard character that took its two-byte code here (A6D9 decodes to U+FE10,
  // so U+E78D, A6D9 in GB18030-2005, takes FE10's 84318236). The first eighteen codes
  // are the ones this iconv leaves undecoded, paired as GB18030-2022 pairs them; the
  // last six are the codes of U+20087 and the like, which this iconv decodes but
  // encodes as their two-byte codes (FE51 and the like). Only holes are filled: an
  // iconv that already has a pair keeps it.
  static constexpr struct {
    char32_t c;
    unsigned char bytes[4];
  } kOwn[] = {
      {0xE78D, {0x84, 0x31, 0x82, 0x36}}, {0xE78E, {0x84, 0x31, 0x82, 0x38}}, {0xE78F, {0x84, 0x31, 0x82, 0x37}},
      {0xE790, {0x84, 0x31, 0x82, 0x39}}, {0xE791, {0x84, 0x31, 0x83, 0x30}}, {0xE792, {0x84, 0x31, 0x83, 0x31}},
      {0xE793, {0x84, 0x31, 0x83, 0x32}}, {0xE794, {0x84, 0x31, 0x83, 0x33}}, {0xE795, {0x84, 0x31, 0x83, 0x34}},
      {0xE796, {0x84, 0x31, 0x83, 0x35}}, {0xE81E, {0x82, 0x35, 0x90, 0x37}}, {0xE826, {0x82, 0x35, 0x90, 0x38}},
      {0xE82B, {0x82, 0x35, 0x90, 0x39}}, {0xE82C, {0x82, 0x35, 0x91, 0x30}}, {0xE832, {0x82, 0x35, 0x91, 0x31}},
      {0xE843, {0x82, 0x35, 0x91, 0x32}}, {0xE854, {0x82, 0x35, 0x91, 0x33}}, {0xE864, {0x82, 0x35, 0x91, 0x34}},
      {0xE816, {0x95, 0x32, 0x90, 0x31}}, {0xE817, {0x95, 0x32, 0x90, 0x33}}, {0xE818, {0x95, 0x32, 0x97, 0x30}},
      {0xE831, {0x95, 0x36, 0xB9, 0x37}}, {0xE83B, {0x96, 0x30, 0xBA, 0x35}}, {0xE855, {0x96, 0x35, 0xB6, 0x30}},
  };
  for (const auto& own : kOwn) {
    if (fromBmp[own.c] != 0) continue;
    const unsigned char* b = own.bytes;
    if (b[0] < 0x90) {
      const int idx = FourByteIndex(b[0], b[1], b[2], b[3]);
      if (four[idx] != 0) continue;
      four[idx] = own.c;
      fromBmp[own.c] = 0x2000000u | static_cast<uint32_t>(idx);
    } else {
      const uint32_t idx = static_cast<uint32_t>(FourByteIndex(b[0] - 0x0F, b[1], b[2], b[3]));
      auto alias = std::find_if(supplementaryTwo.begin(), supplementaryTwo.end(),
                                [&](const SupplementaryTwoByte& s) { return s.c == 0x10000 + idx; });
      if (alias == supplementaryTwo.end() || alias->fourByte) continue;
      alias->fourByte = own.c;
      fromBmp[own.c] = 0x3000000u | idx;
    }
  }
}

const Tables::SupplementaryTwoByte* Tables::FindSupplementaryTwoByte(char32_t c) const {
  auto it = std::lower_bound(supplementaryTwo.begin(), supplementaryTwo.end(), c,
                             [](const SupplementaryTwoByte& a, char32_t c) { return a.c < c; });
  return it != supplementaryTwo.end() && it->c == c ? &*it : nullptr;
}

const Tables& Get() {
  static const auto* tables = new Tables;  // lives for the process; never torn down mid-use
  return *tables;
}

size_t EncodeTo(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (IsByteEscape(c)) {
    out[0] = static_cast<char>(c - kEscapeBase);
    return 1;
  }
  const Tables& t = Get();
  uint32_t code = 0;
  if (c < 0x10000) {
    code = t.fromBmp[c];
  } else if (c <= 0x10FFFF) {
    if (const Tables::SupplementaryTwoByte* two = t.FindSupplementaryTwoByte(c)) code = 0x1000000u | two->code;
    else code = 0x3000000u | (c - 0x10000);
  }
  const uint32_t kind = code >> 24;
  uint32_t idx = code & 0xFFFFFF;
  if (kind == 1) {
    out[0] = static_cast<char>(idx >> 8);
    out[1] = static_cast<char>(idx & 0xFF);
    return 2;
  }
  if (kind == 2 || kind == 3) {
    const unsigned base = kind == 2 ? 0x81 : 0x90;
    out[3] = static_cast<char>(0x30 + idx % 10);
    idx /= 10;
    out[2] = static_cast<char>(0x81 + idx % 126);
    idx /= 126;
    out[1] = static_cast<char>(0x30 + idx % 10);
    out[0] = static_cast<char>(base + idx / 10);
    return 4;
  }
  // A code point GB18030 cannot hold (a stray surrogate): there is no byte to give back.
  out[0] = '?';
  return 1;
}

void AppendEncoded(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeTo(c, bytes));
}

// A byte below 0x30 is never part of another character's code, so the walk starts after the last one.
std::size_t DecidedPrefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = n;
  while (i > 0 && p[i - 1] >= 0x30) --i;
  const Tables& t = Get();
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
    } else if (i + 4 <= n) {
      i = DecodeNonAscii(t, p, n, i, [](char32_t) {});
    } else {
      break;
    }
  }
  return i;
}

}  // namespace zk::gb18030
