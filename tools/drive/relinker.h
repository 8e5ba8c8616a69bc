// Takes a drive's LUN away and gives it back, as the kernel does with a real drive that
// resets after programming and is probed anew: the drive comes back under a new generic node.
// Runs on its own thread, because removing the LUN waits for the command in flight (the very
// one that programmed the drive) to be answered by the drive's serving thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/drive/configfs.h"

namespace drive_server {

class Relinker {
 public:
  explicit Relinker(const TargetConfig& target);
  ~Relinker();
  Relinker(const Relinker&) = delete;
  Relinker& operator=(const Relinker&) = delete;

  // Asks for the drive's LUN to be removed and added again; returns at once.
  void Request(DriveAddress address);
  // Waits for the requests made so far, then ends the thread.
  void Stop();

 private:
  void Run();

  const TargetConfig& target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<DriveAddress> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace drive_server
