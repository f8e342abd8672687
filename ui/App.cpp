#include "ui/App.h"

#include "ui/MainWindow.h"

namespace zk {

App::App(const std::filesystem::path& runDirectory) : runDirectory_(runDirectory) {
  window_ = std::make_unique<MainWindow>();
  window_->Created();
  window_->show();
}

App::~App() {
  window_.reset();
  MainWindowReady = false;
  extractionRunning = false;
  restartRequested = false;
}

QWidget* App::mainWindow() const { return window_.get(); }

}  // namespace zk
