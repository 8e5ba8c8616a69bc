// The thread that carries out a manager's queued requests one at a time, in the order they
// came, and the fixed queue in front of it: queueing allocates nothing.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "aspi/abi.h"
#include "aspi/core/accepted.h"

namespace aspi::core {

class Worker {
 public:
  static constexpr std::size_t kCapacity = 32;
  using Action = std::function<void(Accepted&)>;

  // Starts the thread; it calls start (when given) before anything else, then run for each
  // request it takes from the queue.
  Worker(Action run, void (*start)());
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // False when the queue is full or the worker stops.
  bool Push(Accepted& request);
  // When nothing is queued or running and the worker does not stop, marks the worker busy so
  // that the caller may run one request on its own thread, and returns true; the caller ends
  // that with Resume. Requests pushed meanwhile wait for it, so order is kept.
  bool Borrow();
  void Resume();
  // Takes the host's request out of the queue; null when it is not there (running, ended,
  // unknown).
  Accepted* Remove(const SRB_ExecSCSICmd* host);
  // Lets the request that runs now (here or on a caller's thread) finish, ends the thread, and
  // hands every request still queued to left. Later calls do nothing. begun, when given, is
  // called once the worker takes no further request, before the wait for the running one.
  void Stop(const Action& left, const std::function<void()>& begun = {});

 private:
  void Loop();
  Accepted*& At(std::size_t position) { return queue_[(head_ + position) % kCapacity]; }

  const Action run_;
  void (*const start_)();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::array<Accepted*, kCapacity> queue_{};
  std::size_t head_ = 0;
  // Changed under the lock; read without it by Borrow and Resume.
  std::atomic<std::size_t> queued_ = 0;
  std::atomic<bool> stopping_ = false;
  // A request runs, here or on the thread that borrowed the worker: claimed by a
  // compare-exchange from either side.
  std::atomic<bool> running_ = false;
  std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace aspi::core
