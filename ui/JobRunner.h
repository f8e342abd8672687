// Runs the window's jobs of one kind on worker threads. The newest job is the current
// one: starting a job tells the older ones to stop, and what they still send is dropped.
// The window's thread only starts jobs and takes their results, in the order sent.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "session/RunControl.h"

namespace zk {

class JobRunner : public QObject {
  Q_OBJECT
 public:
  // Runs a piece of work on the window's thread, later, if its job is still current then.
  using Deliver = std::function<void(std::function<void()>)>;
  using Job = std::function<void(RunControl& control, const Deliver& deliver)>;

  explicit JobRunner(QObject* parent = nullptr);
  // Stops every job and waits for its thread.
  ~JobRunner() override;
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void Start(std::chrono::milliseconds budget, Job job);
  // Asks the current job to stop; it stays current, so what it sends still arrives.
  void RequestStop();
  // From the start of a job until its thread has ended and everything it sent is in.
  bool busy() const { return !workers_.empty(); }
  // An older job is still winding down after a newer one took over.
  bool handingOver() const;

 signals:
  void busyChanged(bool busy);
  // A job started or a thread ended.
  void changed();

 private:
  struct Worker {
    std::shared_ptr<RunControl> control;
    std::thread thread;
  };
  struct Delivery {
    std::uint64_t id;
    std::function<void()> work;  // empty: the job's thread has ended
  };
  void Post(Delivery delivery);
  void Drain();
  void Ended(std::uint64_t id);
  std::map<std::uint64_t, Worker> workers_;
  std::uint64_t current_ = 0;
  std::mutex mutex_;  // over the two below, which the workers reach too
  std::deque<Delivery> deliveries_;
  bool drainPending_ = false;
};

}  // namespace zk
