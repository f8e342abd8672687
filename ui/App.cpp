#include "ui/App.h"
namespace zk {
App::App(const std::filesystem::path&) : window_(std::make_unique<QWidget>()) { window_->show(); }
App::~App() = default;
QWidget* App::mainWindow() const { return window_.get(); }
}  // namespace zk
