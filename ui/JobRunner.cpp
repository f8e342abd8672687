#include "ui/JobRunner.h"

#include <QElapsedTimer>
#include <QTimer>

#include "ui/Toolkit.h"

namespace zk {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {
  connect(this, &JobRunner::busyChanged, this, [this](bool busy) { HoldBusyCursor(this, busy); });
}

JobRunner::~JobRunner() {
  for (auto& [id, worker] : workers_) worker.control->stop = true;
  for (auto& [id, worker] : workers_) worker.thread.join();
  if (!workers_.empty()) HoldBusyCursor(this, false);
}

void JobRunner::Start(std::chrono::milliseconds budget, Job job) {
  for (auto& [id, worker] : workers_) worker.control->stop = true;
  const bool wasBusy = busy();
  const std::uint64_t id = ++current_;
  auto control = std::make_shared<RunControl>();
  control->budget = budget;
  Deliver deliver = [this, id](std::function<void()> work) { Post({id, std::move(work)}); };
  Worker& worker = workers_[id];
  worker.control = control;
  worker.thread = std::thread([this, id, control, job = std::move(job), deliver = std::move(deliver)] {
    job(*control, deliver);
    Post({id, {}});
  });
  if (!wasBusy) emit busyChanged(true);
  emit changed();
}

void JobRunner::Post(Delivery delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  deliveries_.push_back(std::move(delivery));
  if (drainPending_) return;
  drainPending_ = true;
  QMetaObject::invokeMethod(this, &JobRunner::Drain, Qt::QueuedConnection);
}

// Deliveries posted one event each would all be taken in one go when a fast job sent
// many before the window got to them; a slice at a time, the window works in between.
void JobRunner::Drain() {
  constexpr qint64 kSliceNs = 4'000'000;
  QElapsedTimer slice;
  slice.start();
  while (slice.nsecsElapsed() < kSliceNs) {
    Delivery d;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (deliveries_.empty()) {
        drainPending_ = false;
        return;
      }
      d = std::move(deliveries_.front());
      deliveries_.pop_front();
    }
    if (!d.work) Ended(d.id);
    else if (d.id == current_) d.work();
  }
  // A timer of no time comes after the input, paint and timer events waiting now.
  QTimer::singleShot(0, this, &JobRunner::Drain);
}

void JobRunner::RequestStop() {
  const auto it = workers_.find(current_);
  if (it != workers_.end()) it->second.control->stop = true;
}

bool JobRunner::handingOver() const {
  return !workers_.empty() && workers_.begin()->first != current_;
}

void JobRunner::Ended(std::uint64_t id) {
  const auto it = workers_.find(id);
  if (it == workers_.end()) return;
  it->second.thread.join();
  workers_.erase(it);
  if (workers_.empty()) emit busyChanged(false);
  emit changed();
}

}  // namespace zk
