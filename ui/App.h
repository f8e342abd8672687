// Start-up and shutdown of the program.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

#include "settings/ConfigStore.h"
#include "ui/RunState.h"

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
  ConfigStore& settings() { return settings_; }
  RunState& runState() { return runState_; }
  const std::filesystem::path& runDirectory() const { return runDirectory_; }

 private:
  std::filesystem::path runDirectory_;
  RunState runState_;
  RunStateScope runStateScope_{runState_};
  ConfigStore settings_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace zk
