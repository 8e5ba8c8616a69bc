// A run that never returns would hang the whole test program without saying which run it
// was. The guard watches from its own thread: a run that takes longer than its allowance of
// real time is named on standard error and the program is ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace reliability {

class RunGuard {
 public:
  explicit RunGuard(std::chrono::seconds allowance = std::chrono::seconds(60));
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  // A new run begins: its allowance starts now.
  void Arm(std::string what);
  void Disarm();

 private:
  void Watch();

  const std::chrono::seconds allowance_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string what_;
  bool armed_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread watcher_;
};

}  // namespace reliability
