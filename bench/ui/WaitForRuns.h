// The window's runs work on their own threads and hand their results back through its
// events: a benchmark lets the window work until the busy cursor is gone.
#pragma once

#include <QApplication>
#include <QThread>

namespace zk::bench {

inline void WaitForRuns() {
  QCoreApplication::processEvents();
  while (QApplication::overrideCursor()) {
    QCoreApplication::processEvents();
    QThread::usleep(100);
  }
}

}  // namespace zk::bench
