/*
 * Runs every registered flush and then the Qt event queue, at most once per 10 ms unless forced.
 * WaitWithEvents sleeps in 10 ms steps with forced processing between them.
 */
#include "ui/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <vector>

namespace zk {

namespace {

std::vector<std::function<void()>>& Flushes() {
  static std::vector<std::function<void()>> flushes;
  return flushes;
}

}  // namespace

void AddPumpFlush(std::function<void()> flush) { Flushes().push_back(std::move(flush)); }

void ProcessPendingEvents(bool force) {
  static QElapsedTimer since;
  // On the first call the timer is not yet valid, so that call always processes.
  if (!force && since.isValid() && since.elapsed() < 10) return;
  for (const auto& flush : Flushes()) flush();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since.start();
}

void WaitWithEvents(int milliseconds, const bool& flag) {
  // The flag is checked before each step, so a wait can end up to one step late.
  for (int elapsed = 0; elapsed < milliseconds && !flag; elapsed += 10) {
    QThread::msleep(10);
    ProcessPendingEvents(true);
  }
}

}  // namespace zk
