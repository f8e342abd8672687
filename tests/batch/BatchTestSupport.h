// Helpers shared by the batch tests: a private folder, fixture files written byte for byte.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ProgramText.h"

namespace zk::test {

namespace fs = std::filesystem;

// The output folders a run makes beside its first input.
inline const fs::path kExtracted(std::u8string(u8"批量提取结果"));
inline const fs::path kReplaced(std::u8string(u8"批量替换结果"));

// A UTF-8 literal as program text (GB18030 bytes).
inline std::string T(std::string_view utf8) { return PT(utf8); }

// UTF-16 bytes of a UTF-8 literal.
inline std::string Utf16(std::u16string_view units, bool bigEndian) {
  std::string out;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

inline std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline fs::path Put(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string Repeat(std::string_view piece, int times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// An expression and a text that keep one engine call busy for about a minute: every start in
// the closing run of letters scans to its end. The matches before it come first, enough that
// the file's output (a temporary until it is complete) is begun before that call.
inline constexpr char kRunaway[] = "(?=[a-z ])[a-z ]*[^a-z ]";
inline std::string RunawayText() { return Repeat("ab!", 60000) + Repeat("abc def ", 40000); }

// The names in a folder, sorted; none when it is missing.
inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Looks for a state another thread or process brings about; false when it has not come
// within `most`.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zk-batch-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / fs::path(std::u8string(name.begin(), name.end())); }
  fs::path Put(std::string_view name, std::string_view bytes) const {
    fs::create_directories((*this / name).parent_path());
    return test::Put(*this / name, bytes);
  }
  fs::path Folder(std::string_view name) const {
    fs::create_directories(*this / name);
    return *this / name;
  }

 private:
  fs::path path_;
};

}  // namespace zk::test
