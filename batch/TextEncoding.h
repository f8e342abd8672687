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

// Well-formed one- to three-byte UTF-8 with at least one byte of 0x80 or above.
bool LooksLikeUtf8(std::string_view bytes);

// The charset an HTML meta tag names (Utf8, Big5 or Big5Hkscs), if any.
std::optional<TextEncoding> DetectMetaCharset(std::string_view programText);

// What reading a file gave.
struct ReadResult {
  bool readable = false;  // false: the file could not be opened or read; text is empty
  TextEncoding used = Gbk;
  std::string text;  // program text (zero bytes kept)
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
};
ReadSubjectResult ReadSubject(const std::filesystem::path& path, int requested,
                              const std::function<void()>& pump = {});

// What writing a file did.
struct WriteResult {
  bool written = false;
  // False when the text could not be stored in the encoding and its own bytes were
  // written instead (the file's encoding changed).
  bool inEncoding = true;
};
WriteResult WriteText(const std::filesystem::path& path, std::string_view text, int encoding);
bool WriteTextFile(const std::filesystem::path& path, const std::string& text, int encoding);

// The bytes WriteText puts in the file: the text in the encoding with its byte-order mark,
// or, when the encoding cannot hold it, the text's own bytes (inEncoding false).
struct EncodedText {
  std::string bytes;
  bool inEncoding = true;
};
EncodedText EncodeText(std::string_view text, int encoding);

}  // namespace zk
