// Where a started program keeps its files: beside itself when it may write there, else in
// the user's configuration folder.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "ui/DataDirectory.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectory, WritableProgramFolderKeepsEverythingBesideTheProgram) {
  QTemporaryDir temp;
  const fs::path program = temp.path().toStdString();
  const fs::path config = program / "config" / "zkpattern";
  EXPECT_EQ(DataDirectory(program, config), program);
  EXPECT_FALSE(fs::exists(config)) << "a portable copy leaves the configuration folder alone";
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
    EXPECT_EQ(DataDirectory(c.program, config), config) << c.what;
    EXPECT_TRUE(fs::is_directory(config)) << c.what << ": created with its parents";
  }
}

}  // namespace
}  // namespace zk
