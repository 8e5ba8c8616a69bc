// The thread that carries out a manager's queued requests one at a time, in the order they
// came, and the fixed queue in front of it: queueing allocates nothing.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "aspi/abi.h"

namespace aspi::core {

class Worker {
 public:
  static constexpr std::size_t kCapacity = 32;
  using Action = std::function<void(SRB_ExecSCSICmd&)>;

  // Starts the thread; it calls run for each request it takes from the queue.
  explicit Worker(Action run);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // False when the queue is full or the worker stops.
  bool Push(SRB_ExecSCSICmd& request);
  // Takes a request out of the queue; false when it is not there (running, ended, unknown).
  bool Remove(const SRB_ExecSCSICmd* request);
  // Lets the request that runs now finish, ends the thread, and hands every request still
  // queued to left. Later calls do nothing.
  void Stop(const Action& left);

 private:
  void Loop();
  SRB_ExecSCSICmd*& At(std::size_t position) { return queue_[(head_ + position) % kCapacity]; }

  const Action run_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::array<SRB_ExecSCSICmd*, kCapacity> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace aspi::core
