// Program text conversions: every byte string survives a trip through each Unicode form
// and through the engine's form, and every Unicode text survives a trip through program text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Gb18030Bulk.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    std::size_t len = 0;
    char32_t c = 0, min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC0 && b <= 0xDF) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || IsSurrogate(c)) return false;
    i += len;
  }
  return true;
}

bool IsValidUtf16(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) size = kMaxInput;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Any bytes as program text.
  const std::u32string chars = zk::DecodeProgramText(bytes);
  ZK_FUZZ_CHECK(chars.size() <= bytes.size());
  std::size_t supplementary = 0;
  for (char32_t c : chars) {
    ZK_FUZZ_CHECK(c <= 0x10FFFF && (!IsSurrogate(c) || zk::IsByteEscape(c)));
    if (c >= 0x10000) ++supplementary;
  }
  ZK_FUZZ_CHECK(zk::EncodeProgramText(chars) == bytes);
  std::u32string appended = U"x";
  zk::DecodeProgramText(bytes, appended);
  ZK_FUZZ_CHECK(appended.size() == chars.size() + 1 && appended.compare(1, std::u32string::npos, chars) == 0);
  std::string encoded = "x";
  zk::EncodeProgramText(chars, encoded);
  ZK_FUZZ_CHECK(encoded == "x" + bytes);

  // The engine's form, decoded and encoded by the bulk kernels of each width, agrees
  // with the per-character path: escapes move to the top of plane 16.
  for (bool wide : {false, true}) {
    zk::gb18030::UseWideVectors(wide);
    const auto subject = zk::SubjectText::FromProgramText(bytes);
    ZK_FUZZ_CHECK(subject->size() == chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const char32_t c = chars[i];
      ZK_FUZZ_CHECK(subject->data()[i] == (zk::IsByteEscape(c) ? c - zk::kEscapeBase + 0x10FF00 : c));
    }
    ZK_FUZZ_CHECK(subject->ProgramText() == bytes);
    ZK_FUZZ_CHECK(zk::EncodeProgramText(chars) == bytes);
  }

  const std::u16string utf16 = zk::ToUtf16(bytes);
  ZK_FUZZ_CHECK(utf16.size() == chars.size() + supplementary);
  ZK_FUZZ_CHECK(zk::FromUtf16(utf16) == bytes);
  ZK_FUZZ_CHECK(zk::ToProgramText(zk::ToUtf8(bytes)) == bytes);

  // Every four-byte code of the standard's ranges is one character.
  if (size >= 4) {
    const std::uint32_t code = static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    const bool inRange = (code >= 0x81308130u && code <= 0x8431A439u) || (code >= 0x90308130u && code <= 0xE3329A35u);
    const bool wellFormed =
        data[1] >= 0x30 && data[1] <= 0x39 && data[2] >= 0x81 && data[2] <= 0xFE && data[3] >= 0x30 && data[3] <= 0x39;
    if (inRange && wellFormed)
      ZK_FUZZ_CHECK(zk::DecodeProgramText(bytes.substr(0, 4)).size() == 1);
  }

  // The same bytes as UTF-8 from outside: a valid text comes back unchanged.
  if (IsValidUtf8(bytes)) ZK_FUZZ_CHECK(zk::ToUtf8(zk::ToProgramText(bytes)) == bytes);

  // As UTF-16 from the toolkit.
  std::u16string fromToolkit;
  for (std::size_t i = 0; i + 1 < size; i += 2) fromToolkit.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  if (IsValidUtf16(fromToolkit)) ZK_FUZZ_CHECK(zk::ToUtf16(zk::FromUtf16(fromToolkit)) == fromToolkit);

  // As code points from the engine: every character has a program text form.
  std::u32string codePoints;
  for (std::size_t i = 0; i + 2 < size; i += 3) {
    char32_t c = static_cast<char32_t>(data[i] | data[i + 1] << 8 | (data[i + 2] & 0x1F) << 16);
    if (c > 0x10FFFF) c &= 0xFFFF;  // half of all inputs in the first plane, where GB18030 is richest
    if (!IsSurrogate(c)) codePoints.push_back(c);
  }
  ZK_FUZZ_CHECK(zk::DecodeProgramText(zk::EncodeProgramText(codePoints)) == codePoints);
  return 0;
}
