// Reading and writing files in every encoding, and listing a folder through a filter:
// conversions are whole or nothing, a file read in an encoding is written back to the same
// bytes, and a listing never leaves its folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/FolderListing.h"
#include "batch/TextEncoding.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 4096;

class TempFolder {
 public:
  TempFolder() {
    std::string name = (fs::temp_directory_path() / "zk-fuzz-XXXXXX").string();
    if (mkdtemp(name.data())) path_ = name;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void Put(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HasHighByte(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

void CheckConversions(const std::string& bytes) {
  // iconv's UTF-8 and the detection walk agree on what is UTF-8.
  if (HasHighByte(bytes)) ZK_FUZZ_CHECK(zk::LooksLikeUtf8(bytes) == !zk::ConvertCharset(bytes, "UTF-8", "GB18030").empty());
  // Whole or nothing: a broken end spoils the whole conversion.
  for (const char* charset : {"UTF-8", "BIG5", "BIG5-HKSCS"})
    ZK_FUZZ_CHECK(zk::ConvertCharset(bytes + "\xFF", charset, "GB18030").empty());
  if (bytes.size() % 2 == 0)
    for (const char* charset : {"UTF-16LE", "UTF-16BE"})
      ZK_FUZZ_CHECK(zk::ConvertCharset(bytes + "x", charset, "GB18030").empty());
}

void CheckReadAndWriteBack(const fs::path& file, const std::string& bytes) {
  for (int requested = -1; requested <= zk::Big5Hkscs; ++requested) {
    const zk::ReadResult r = zk::ReadText(file, requested);
    const zk::ReadSubjectResult s = zk::ReadSubject(file, requested);
    ZK_FUZZ_CHECK(r.readable && s.readable);
    ZK_FUZZ_CHECK(r.used == s.used && r.marked == s.marked);
    ZK_FUZZ_CHECK(s.subject->ProgramText() == r.text);
    ZK_FUZZ_CHECK(r.used != zk::Auto);
    // Every byte back: what was read in an encoding goes out in it unchanged.
    const zk::EncodedText back = zk::EncodeText(r.text, r.used, r.marked);
    ZK_FUZZ_CHECK(back.inEncoding);
    ZK_FUZZ_CHECK(back.bytes == bytes);
  }
}

// Program text stored in an encoding either fits whole, and reads back the same, or names
// the first character that does not fit.
void CheckEncodings(const fs::path& file, const std::string& text) {
  for (int encoding = zk::Utf8; encoding <= zk::Big5Hkscs; ++encoding) {
    const zk::EncodedText e = zk::EncodeText(text, encoding, true);
    const std::optional<zk::UnfitCharacter> unfit = zk::FirstUnfitCharacter(text, encoding);
    ZK_FUZZ_CHECK(e.inEncoding == !unfit.has_value());
    if (unfit) {
      ZK_FUZZ_CHECK(unfit->line >= 1 && e.unfit.character == unfit->character && e.unfit.line == unfit->line);
      continue;
    }
    if (text.empty() || (encoding != zk::Utf8 && encoding != zk::Utf16Le && encoding != zk::Utf16Be)) continue;
    Put(file, e.bytes);
    const zk::ReadResult r = zk::ReadText(file, encoding);
    ZK_FUZZ_CHECK(r.used == encoding && r.marked && r.text == text);
  }
}

// A few names from the input, a filter from the input: whatever is listed lies directly
// inside the folder and is one of its files.
void CheckListing(const std::uint8_t* data, std::size_t size) {
  zk::fuzz::InputReader in(data, size);
  TempFolder folder;
  if (folder.path().empty()) return;
  std::set<std::string> created;
  for (int k = 0; k < 4; ++k) {
    std::string name = in.Text(12);
    for (char& c : name)
      if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") continue;
    if (k == 3) {  // a folder and a link that leads out are never listed as files inside
      std::error_code ec;
      fs::create_directory(folder.path() / name, ec);
      fs::create_directory_symlink("..", folder.path() / (name + "-up"), ec);
      continue;
    }
    Put(folder.path() / name, "x");
    created.insert(name);
  }
  const std::string filter = in.Text(24);
  const fs::path root = fs::canonical(folder.path());
  for (const auto& listed : {zk::ListFolderFiles(folder.path(), filter), zk::ListFolderFilesByComponent(folder.path(), filter)}) {
    for (const fs::path& p : listed) {
      ZK_FUZZ_CHECK(p.parent_path() == folder.path());
      ZK_FUZZ_CHECK(created.count(p.filename().string()) == 1);
      std::error_code ec;
      ZK_FUZZ_CHECK(fs::canonical(p, ec).parent_path() == root);
    }
  }
  const std::string pattern = zk::WildcardToPattern(filter);
  zk::RegexEngine engine;
  engine.Compile(pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) size = kMaxInput;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckConversions(bytes);

  TempFolder folder;
  if (folder.path().empty()) return 0;
  const fs::path file = folder.path() / "in.txt";
  Put(file, bytes);
  CheckReadAndWriteBack(file, bytes);
  CheckEncodings(folder.path() / "out.txt", bytes);  // the input taken as program text

  CheckListing(data, size);
  return 0;
}
