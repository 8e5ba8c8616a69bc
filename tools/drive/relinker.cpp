/*
 * Carries out LUN relink requests one at a time, in arrival order, on a worker thread of its own.
 * Request only queues an address and wakes the worker, and mutex_ guards pending_ and stopping_.
 */
#include "tools/drive/relinker.h"

#include <cstdio>
#include <string>

namespace drive_server {

// thread_ is declared last, so the other members exist before Run starts.
Relinker::Relinker(const TargetConfig& target) : target_(target), thread_([this] { Run(); }) {}

Relinker::~Relinker() {
  Stop();
}

void Relinker::Request(DriveAddress address) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(address);
  }
  wake_.notify_one();
}

void Relinker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Relinker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Returns only once the queue is empty, so Stop drains every earlier request first.
    if (pending_.empty()) {
      return;
    }
    const DriveAddress address = pending_.front();
    pending_.pop_front();
    // The lock is released while the LUN is unlinked and relinked, so Request never waits on that
    // work.
    lock.unlock();
    target_.UnlinkLun(address);
    std::string error;
    if (!target_.LinkLun(address, error)) {
      std::fprintf(stderr, "brisolt-drive: the LUN of %u:%u did not come back: %s\n",
                   address.adapter, address.target, error.c_str());
    } else {
      std::fprintf(stderr, "brisolt-drive: %u:%u removed and probed again\n", address.adapter,
                   address.target);
    }
    lock.lock();
  }
}

}  // namespace drive_server
