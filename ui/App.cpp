#include "ui/App.h"

#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Toolkit.h"

namespace zk {

App::App(const std::filesystem::path& runDirectory) : runDirectory_(runDirectory) {
  settings_.SetEventPump([] { ProcessPendingEvents(); });
  settings_.SetAlertHandler([this](const std::string& message, int flags, const std::string& title) {
    GetDialogs().MessageBox(message, title, flags, window_.get());
  });
  // The result is not looked at: without its file the store keeps the settings in memory.
  settings_.Init(runDirectory_ / "Zelk·正则星盘.ini", FileStorage);
  window_ = std::make_unique<MainWindow>();
  window_->Created();
  window_->show();
}

App::~App() {
  window_.reset();
  settings_.Close();
}

QWidget* App::mainWindow() const { return window_.get(); }

}  // namespace zk
