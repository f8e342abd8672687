// Start-up and shutdown of the program.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

namespace zk {

class MainWindow;

class App {
 public:
  // Creates the program-wide objects and loads and shows the main window.
  explicit App(const std::filesystem::path& runDirectory);
  // The exit routine: releases the program-wide objects.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  QWidget* mainWindow() const;
  const std::filesystem::path& runDirectory() const { return runDirectory_; }

 private:
  std::filesystem::path runDirectory_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace zk
