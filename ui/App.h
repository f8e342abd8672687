#pragma once
#include <QWidget>
#include <filesystem>
#include <memory>
namespace zk {
class App {
 public:
  explicit App(const std::filesystem::path& runDirectory);
  ~App();
  QWidget* mainWindow() const;
 private:
  std::unique_ptr<QWidget> window_;
};
}  // namespace zk
