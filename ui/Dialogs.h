// Every message box, file or folder dialog and every hand-over to the desktop
// goes through here, so that tests can stand in for the user.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageBoxStyle.h"

class QWidget;

namespace zk {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual int MessageBox(const std::string& text, const std::string& title, int styleBits, QWidget* owner) = 0;
  virtual std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::string& filter,
                                                       const std::filesystem::path& startFolder, QWidget* owner) = 0;
  virtual std::filesystem::path ChooseFolder(const std::string& title, const std::filesystem::path& startFolder) = 0;
  virtual void OpenWithShell(const std::string& pathOrAddress) = 0;
  virtual void OpenFolderInFileManager(const std::filesystem::path& folder) = 0;
};

// The dialogs in use (the Qt ones unless a test installed others).
Dialogs& GetDialogs();
// Installs `dialogs` and returns the previous ones.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs);

class QtDialogs : public Dialogs {
 public:
  int MessageBox(const std::string& text, const std::string& title, int styleBits, QWidget* owner) override;
  std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::string& filter,
                                               const std::filesystem::path& startFolder, QWidget* owner) override;
  std::filesystem::path ChooseFolder(const std::string& title, const std::filesystem::path& startFolder) override;
  void OpenWithShell(const std::string& pathOrAddress) override;
  void OpenFolderInFileManager(const std::filesystem::path& folder) override;
};

}  // namespace zk
