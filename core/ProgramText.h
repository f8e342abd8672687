// Program text: std::string holding GB18030 bytes. Conversions to and from the
// Unicode forms used at the edges (UTF-8 literals and paths, UTF-16 for the
// toolkit, UTF-32 for the regex engine) are lossless: a byte that is not part of
// a valid GB18030 sequence becomes the code point 0xDC00 + byte and comes back
// as that same byte.
#pragma once

#include <string>
#include <string_view>

namespace zk {

constexpr char32_t kEscapeBase = 0xDC00;

constexpr bool IsByteEscape(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

std::string ToProgramText(std::string_view utf8);
std::string ToUtf8(std::string_view programText);

std::u32string DecodeProgramText(std::string_view programText);
// Appends to out; faster when the caller reuses out.
void DecodeProgramText(std::string_view programText, std::u32string& out);
std::string EncodeProgramText(std::u32string_view codePoints);
void EncodeProgramText(std::u32string_view codePoints, std::string& out);

// One code point as UTF-8; an escape becomes the generalised three-byte form that
// ToProgramText reads back as its byte.
void AppendUtf8(char32_t c, std::string& out);

std::u16string ToUtf16(std::string_view programText);
std::string FromUtf16(std::u16string_view utf16);
// The same with every LF, U+2028 and U+2029 written as CR LF: the lines of a text box.
std::string FromUtf16Lines(std::u16string_view utf16);

// A UTF-8 literal from the source as program text ("提取结果" -> GB18030 bytes).
inline std::string PT(std::string_view utf8) { return ToProgramText(utf8); }

}  // namespace zk
