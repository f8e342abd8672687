// Where a started program keeps its files: beside itself only for a portable copy (asked
// for, or whose files are already there), else in the user's configuration folder.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "ui/DataDirectory.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectory, BesideTheProgramOnlyWhenAskedOrAlreadyThere) {
  QTemporaryDir temp;
  const fs::path base = temp.path().toStdString();
  const struct {
    const char* file;  // already beside the program
    bool asked;
    bool portable;
  } cases[] = {{nullptr, false, false}, {nullptr, true, true}, {"Zelk·正则星盘.ini", false, true},
               {"自定义正则.txt", false, true}, {"other.txt", false, false}};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path program = base / std::to_string(++n);
    fs::create_directories(program);
    if (c.file) std::ofstream(program / c.file) << "x";
    const fs::path config = base / "config" / std::to_string(n) / "zkpattern";
    EXPECT_EQ(DataDirectory(program, config, c.asked), c.portable ? program : config) << n;
    EXPECT_EQ(fs::exists(config), !c.portable) << n << ": a portable copy leaves the configuration folder alone";
  }
}

// Root may write into any folder whatever its mode, so the unwritable program folder is one
// that lies below a plain file: nobody can create anything there.
TEST(DataDirectory, UnwritableProgramFolderGoesToTheConfigurationFolder) {
  QTemporaryDir temp;
  const fs::path base = temp.path().toStdString();
  std::ofstream(base / "file") << "x";
  const struct {
    fs::path program;
    const char* what;
  } cases[] = {
      {base / "file" / "bin", "below a file"}, {base / "missing", "missing"}, {base / "file", "a file"}, {{}, "unknown"}};
  for (const auto& c : cases) {
    const fs::path config = base / "home" / c.what / "zkpattern";
    EXPECT_EQ(DataDirectory(c.program, config, true), config) << c.what;
    EXPECT_TRUE(fs::is_directory(config)) << c.what << ": created with its parents";
  }
}

}  // namespace
}  // namespace zk
