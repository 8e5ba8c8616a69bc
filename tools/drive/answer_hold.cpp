/*
 * Holds a drive's answer on two marker files. HoldAnswer makes DIR/held, then polls for
 * DIR/release every 20 ms until a steady-clock deadline, and returns either way.
 */
#include "tools/drive/answer_hold.h"

#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include "tools/drive/served_bus.h"

namespace drive_server {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void HoldAnswer(const std::string& dir, std::chrono::milliseconds limit) {
  const std::string held = dir + "/held";
  const std::string release = dir + "/release";
  // If held cannot be made, the case would wait for a hold it never sees, so the answer goes at
  // once.
  if (std::FILE* f = std::fopen(held.c_str(), "w")) {
    std::fclose(f);
  } else {
    Say(held + ": cannot be made; the answer is not held");
    return;
  }
  // With a limit of 5000 ms, the answer goes at most about 20 ms after 5 s past the making of
  // held.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!Exists(release)) {
    if (std::chrono::steady_clock::now() >= until) {
      Say("the held answer was not released within " + std::to_string(limit.count()) +
          " ms; it goes now");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace drive_server
