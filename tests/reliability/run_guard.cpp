/*
 * A watcher thread sleeps until Arm sets a deadline, then waits until that deadline. Arm, Disarm
 * and the destructor change state under the mutex and notify, so the watcher checks again. Setting
 * stopping_ before join ends its loop.
 */
#include "tests/reliability/run_guard.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace reliability {

RunGuard::RunGuard(std::chrono::seconds allowance)
    : allowance_(allowance), watcher_([this] { Watch(); }) {}

RunGuard::~RunGuard() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

void RunGuard::Arm(std::string what) {
  {
    std::lock_guard lock(mutex_);
    what_ = std::move(what);
    armed_ = true;
    deadline_ = std::chrono::steady_clock::now() + allowance_;
  }
  wake_.notify_all();
}

void RunGuard::Disarm() {
  {
    std::lock_guard lock(mutex_);
    armed_ = false;
  }
  wake_.notify_all();
}

void RunGuard::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    const auto deadline = deadline_;
    // Aborts only on a real timeout with no Disarm or stop since; a new Arm changes deadline_, so
    // a stale wait is ignored.
    if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ &&
        deadline_ == deadline && !stopping_) {
      std::fprintf(stderr, "a run did not end within %lld s of real time: %s\n",
                   static_cast<long long>(allowance_.count()), what_.c_str());
      std::abort();
    }
  }
}

}  // namespace reliability
