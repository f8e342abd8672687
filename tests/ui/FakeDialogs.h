// Dialogs that stand in for the user: answers are given in advance, and every
// message, file request and hand-over to the desktop is recorded.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ProgramText.h"
#include "ui/Dialogs.h"

namespace zk::test {

struct FakeDialogs : Dialogs {
  struct Message {
    std::string text, title;  // UTF-8
    int style;
  };
  std::vector<Message> messages;
  std::vector<int> answers;  // taken from the front; Yes or OK once used up
  std::vector<std::filesystem::path> files;
  std::filesystem::path folder;
  std::string openTitle, openFilter;
  std::vector<std::string> shellOpened;  // UTF-8
  std::vector<std::filesystem::path> foldersShown;

  int MessageBox(const std::string& text, const std::string& title, int styleBits, QWidget*) override {
    messages.push_back({ToUtf8(text), ToUtf8(title), styleBits});
    if (answers.empty()) return (styleBits & 0xF) == kMbYesNo ? kIdYes : kIdOk;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<std::filesystem::path> OpenFiles(const std::string& title, const std::string& filter,
                                               const std::filesystem::path&, QWidget*) override {
    openTitle = ToUtf8(title);
    openFilter = ToUtf8(filter);
    return files;
  }
  std::filesystem::path ChooseFolder(const std::string&, const std::filesystem::path&) override { return folder; }
  void OpenWithShell(const std::string& pathOrAddress) override { shellOpened.push_back(ToUtf8(pathOrAddress)); }
  void OpenFolderInFileManager(const std::filesystem::path& f) override { foldersShown.push_back(f); }
};

// Installs fake dialogs for the lifetime of the object.
struct WithFakeDialogs {
  WithFakeDialogs() {
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    previous = SetDialogs(std::move(fake));
  }
  ~WithFakeDialogs() { SetDialogs(std::move(previous)); }
  WithFakeDialogs(const WithFakeDialogs&) = delete;
  WithFakeDialogs& operator=(const WithFakeDialogs&) = delete;
  FakeDialogs* dialogs = nullptr;
  std::unique_ptr<Dialogs> previous;
};

}  // namespace zk::test
