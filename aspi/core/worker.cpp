#include "aspi/core/worker.h"

#include <utility>

namespace aspi::core {

Worker::Worker(Action run, void (*start)())
    : run_(std::move(run)), start_(start), thread_([this] {
        if (start_ != nullptr) {
          start_();
        }
        Loop();
      }) {}

Worker::~Worker() {
  Stop({});
}

bool Worker::Push(Accepted& request) {
  {
    std::lock_guard lock(mutex_);
    // A stopping worker would never take it: it is refused rather than left pending.
    if (stopping_ || queued_ == kCapacity) {
      return false;
    }
    At(queued_) = &request;
    ++queued_;
  }
  wake_.notify_one();
  return true;
}

// Borrowed without the lock, for it is asked on every command: the worker claims running_
// the same way, and the queue is looked at again once the claim is made, so that a request
// queued meanwhile goes first. The end of a borrowed run keeps the lock (Resume).
bool Worker::Borrow() {
  if (queued_ != 0 || stopping_) {
    return false;
  }
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) {
    return false;
  }
  if (queued_ != 0 || stopping_) {
    Resume();
    return false;
  }
  return true;
}

// Only a request queued behind the borrowed run, or a Stop, waits for its end: a wake-up on
// every command would cost the idle thread two context switches per command. The end is
// given under the lock, under which the worker and a Stop look at running_: neither misses
// it, and a Stop that it ends cannot destroy the worker before this call is out.
void Worker::Resume() {
  std::lock_guard lock(mutex_);
  running_ = false;
  if (queued_ != 0 || stopping_) {
    wake_.notify_all();
  }
}

Accepted* Worker::Remove(const SRB_ExecSCSICmd* host) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < queued_; ++i) {
    Accepted* found = At(i);
    if (found->host != host) {
      continue;
    }
    for (std::size_t j = i; j + 1 < queued_; ++j) {
      At(j) = At(j + 1);
    }
    --queued_;
    return found;
  }
  return nullptr;
}

void Worker::Stop(const Action& left, const std::function<void()>& begun) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    stopping_ = true;
  }
  if (begun) {
    begun();
  }
  wake_.notify_all();
  thread_.join();
  {
    // A request that a caller runs on its own thread finishes first.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !running_; });
  }
  // The thread has ended: the queue is this thread's alone now.
  for (; queued_ != 0; --queued_, head_ = (head_ + 1) % kCapacity) {
    if (left) {
      left(*queue_[head_]);
    }
  }
}

void Worker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (queued_ != 0 && !running_); });
    if (stopping_) {
      return;
    }
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) {
      continue;  // a caller borrowed it meanwhile; its Resume wakes this thread again
    }
    Accepted& request = *queue_[head_];
    head_ = (head_ + 1) % kCapacity;
    --queued_;
    lock.unlock();
    run_(request);
    lock.lock();
    running_ = false;
  }
}

}  // namespace aspi::core
