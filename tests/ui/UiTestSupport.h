#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "tests/TimingGoals.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk::test {

// The window's search budget in tests. Its own two seconds would cut a large search short
// under valgrind on a busy machine, and the test would see part of the result; a test of
// the budget sets the window's own.
inline constexpr std::chrono::minutes kTestSearchBudget{10};

// A started program on a temporary run directory.
struct Started {
  QTemporaryDir dir;
  std::unique_ptr<App> app = [this] {
    auto started = std::make_unique<App>(dir.path().toStdString());
    Runs().searchBudget = kTestSearchBudget;
    return started;
  }();
  QWidget* window() const { return app->mainWindow(); }
  MainWindow* main() const { return static_cast<MainWindow*>(app->mainWindow()); }
  template <class T>
  T* at(const char* name) const {
    return Control<T>(window(), name);
  }
};

// How long a wait for a state may take before the test gives up on it: under valgrind on a
// machine shared with other work the window runs a hundred times slower than alone.
inline qint64 StateDeadlineMs() { return TimingAsserted() ? 60'000 : 300'000; }

// Lets the window work until `done` holds; false when it never did.
template <class Done>
bool WaitUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > StateDeadlineMs()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(200);
  }
  return true;
}

// Waits until the runs that a press or an edit started are complete: the window shows
// the busy cursor from the press or edit until the last row and caption are in place.
// A run that never ends fails the test here, not in a later check of half its result.
inline bool WaitForRuns() {
  const bool ended = WaitUntil([] { return QApplication::overrideCursor() == nullptr; });
  if (!ended) ADD_FAILURE() << "the runs were still going after " << StateDeadlineMs() / 1000 << " s";
  return ended;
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
