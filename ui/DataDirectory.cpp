#include "ui/DataDirectory.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

#include <system_error>

#include "ui/ExpressionLibrary.h"

namespace zk {

namespace {

// access() rather than a trial file: it leaves nothing behind and also sees a read-only mount.
bool CanWriteFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::filesystem::path DataDirectory(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& configFolder, bool portable) {
  std::error_code ec;
  const bool alreadyPortable = !programFolder.empty() &&
                               (std::filesystem::exists(programFolder / "Zelk·正则星盘.ini", ec) ||
                                std::filesystem::exists(CustomLibraryPath(programFolder), ec));
  // Without a configuration folder the program folder stays: nothing is written there then,
  // and the store keeps the settings in memory.
  if (((portable || alreadyPortable) && CanWriteFolder(programFolder)) || configFolder.empty()) return programFolder;
  // Should the folder not come into being, the same holds there.
  std::error_code ignored;
  std::filesystem::create_directories(configFolder, ignored);
  return configFolder;
}

std::filesystem::path DataDirectory(const std::filesystem::path& programFolder, bool portable) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return DataDirectory(programFolder, std::filesystem::path(QFile::encodeName(config).toStdString()), portable);
}

}  // namespace zk
