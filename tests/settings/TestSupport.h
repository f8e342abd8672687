// Helpers shared by the settings tests: a private temporary folder, fixture files, bytes on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <stdlib.h>

#include "core/ProgramText.h"

namespace zk::test {

namespace fs = std::filesystem;

// UTF-8 source text (with \r\n written out) as program text.
inline std::string T(std::string_view utf8) { return PT(utf8); }

inline std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path Fixture(const std::string& name) { return fs::path(ZK_SETTINGS_DATA) / name; }

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zk-settings-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // A copy of a fixture file in the folder, or a file holding the given bytes.
  fs::path Copy(const std::string& fixture, const std::string& as = "settings.ini") const {
    fs::copy_file(Fixture(fixture), path_ / as, fs::copy_options::overwrite_existing);
    return path_ / as;
  }
  fs::path Make(const std::string& bytes, const std::string& as = "settings.ini") const {
    WriteBytes(path_ / as, bytes);
    return path_ / as;
  }

 private:
  fs::path path_;
};

}  // namespace zk::test
