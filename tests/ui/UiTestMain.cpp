#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // A desktop-sized screen: the offscreen platform's own is 800 x 800, smaller than the window.
  // One file per process: tests run in parallel.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("zk-ui-tests-screen-" + std::to_string(getpid()) + ".json");
  if (platform.isEmpty() || platform == "offscreen") {
    std::ofstream(config) << R"({"screens":[{"name":"zk","x":0,"y":0,"width":1920,"height":1080}]})";
    platform = "offscreen:configfile=" + QByteArray::fromStdString(config.string());
  }
  qputenv("QT_QPA_PLATFORM", platform);
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove(config, ignored);
  return result;
}
