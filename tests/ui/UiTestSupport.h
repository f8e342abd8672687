#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk::test {

// A started program on a temporary run directory.
struct Started {
  QTemporaryDir dir;
  std::unique_ptr<App> app = std::make_unique<App>(dir.path().toStdString());
  QWidget* window() const { return app->mainWindow(); }
  MainWindow* main() const { return static_cast<MainWindow*>(app->mainWindow()); }
  template <class T>
  T* at(const char* name) const {
    return Control<T>(window(), name);
  }
};

// Lets the window work until `done` holds (at most a minute); false when it never did.
template <class Done>
bool WaitUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(200);
  }
  return true;
}

// Waits until the runs that a press or an edit started are complete: the window shows
// the busy cursor from the press or edit until the last row and caption are in place.
inline bool WaitForRuns() {
  return WaitUntil([] { return QApplication::overrideCursor() == nullptr; });
}

// Lets the runs that edits queued (自动执行) take place, and waits for them.
inline void Settle() {
  QCoreApplication::processEvents();
  WaitForRuns();
}

// A file's bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

inline std::vector<std::vector<std::string>> Cells(const ListModel* m) {
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < m->rows(); ++r) {
    out.emplace_back();
    for (int c = 0; c < m->columns(); ++c) out.back().push_back(ToUtf8(m->cell(r, c)));
  }
  return out;
}

inline std::vector<std::string> Titles(const ListModel* m) {
  std::vector<std::string> out;
  for (int c = 0; c < m->columns(); ++c) out.push_back(ToUtf8(m->title(c)));
  return out;
}

}  // namespace zk::test
