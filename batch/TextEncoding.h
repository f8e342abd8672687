// Reading files of any supported encoding into program text and writing program text
// back in a given encoding, over iconv.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

class SubjectText;

// Values 0 to 4 are the items of the batch encoding combo box; 5 and 6 come only from detection.
enum TextEncoding : int { Auto = 0, Gbk = 1, Utf8 = 2, Utf16Le = 3, Utf16Be = 4, Big5 = 5, Big5Hkscs = 6 };

// The iconv name of an encoding's charset ("UTF-8", "UTF-16LE", "BIG5" ...), nullptr for Auto and Gbk.
const char* CharsetName(int encoding);

// The bytes re-encoded from one charset to another, without a byte-order mark. The whole
// conversion or nothing: an empty result means it could not be converted. Converters are
// kept per thread and reused.
std::string ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset);

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) with at least
// one byte of 0x80 or above.
bool LooksLikeUtf8(std::string_view bytes);

// The charset an HTML meta tag names (Utf8, Big5 or Big5Hkscs), if any.
std::optional<TextEncoding> DetectMetaCharset(std::string_view programText);

// What reading a file gave.
struct ReadResult {
  bool readable = false;  // false: the file could not be opened or read; text is empty
  TextEncoding used = Gbk;
  std::string text;  // program text (zero bytes kept)
  bool marked = false;  // the file began with the byte-order mark of `used`
};
ReadResult ReadText(const std::filesystem::path& path, int requested);

// The file's content as program text; `used` gets the encoding used, and is left alone
// when the file cannot be read.
std::string ReadTextFile(const std::filesystem::path& path, int requested, int& used);

// The same reading, decoded once straight into the engine's form: subject->ProgramText()
// equals ReadText(path, requested).text. The pump runs between stages and every few
// megabytes of decoding.
struct ReadSubjectResult {
  bool readable = false;
  TextEncoding used = Gbk;
  std::shared_ptr<SubjectText> subject;  // never null; empty when unreadable
  std::size_t bytes = 0;                 // size of the file
  bool marked = false;
};
ReadSubjectResult ReadSubject(const std::filesystem::path& path, int requested,
                              const std::function<void()>& pump = {});

// The first character of a program text that an encoding cannot hold.
struct UnfitCharacter {
  char32_t character = 0;  // a byte that is no character comes as its escape (IsByteEscape)
  long line = 0;           // 1-based; CR LF, LF and a lone CR each end a line
};
std::optional<UnfitCharacter> FirstUnfitCharacter(std::string_view text, int encoding);

// The encoding's name for messages: "UTF-8", "Big5", "GB18030" (Auto and Gbk) ...
const char* EncodingDisplayName(int encoding);

// What writing a file did.
struct WriteResult {
  bool written = false;
  // False when the encoding cannot hold the text: nothing was written.
  bool inEncoding = true;
};
// The three-argument forms put the byte-order mark in front of UTF-8 and UTF-16 text; with
// `mark` the caller says whether (a file goes back out as it came in).
WriteResult WriteText(const std::filesystem::path& path, std::string_view text, int encoding);
WriteResult WriteText(const std::filesystem::path& path, std::string_view text, int encoding, bool mark);
bool WriteTextFile(const std::filesystem::path& path, const std::string& text, int encoding);

// The bytes WriteText puts in the file: the text in the encoding, or, when the encoding
// cannot hold it, the text's own bytes (inEncoding false, unfit says where).
struct EncodedText {
  std::string bytes;
  bool inEncoding = true;
  UnfitCharacter unfit;
};
EncodedText EncodeText(std::string_view text, int encoding);
EncodedText EncodeText(std::string_view text, int encoding, bool mark);

// The character set of the user's locale for files the program writes as text of its own
// (extraction outputs): Gbk (program text, GB18030) when it is GB18030, GBK or GB2312,
// otherwise Utf8.
TextEncoding LocaleTextEncoding();

// Program text as UTF-8 without a mark; a byte that is no character is written as it is.
std::string Utf8KeepingBytes(std::string_view programText);

}  // namespace zk
