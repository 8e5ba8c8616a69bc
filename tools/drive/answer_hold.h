// A hold on a drive's answer, for the kernel suite's cases that act while a command is in flight
// (the program stopped, the drive unplugged): the drive takes the command, says so in a file,
// and answers only once a second file appears. A timing window of the drive's programming time
// would close on its own in a guest that the host starves.
//
//   DIR/held     made when a command has been taken and its answer is held
//   DIR/release  made by the case: the answer goes
#pragma once

#include <chrono>
#include <string>

namespace drive_server {

// Makes DIR/held, then returns once DIR/release exists, or after `limit` (said on standard error
// as the server's problem): a case that never lets go must not keep the drive from ending.
void HoldAnswer(const std::string& dir, std::chrono::milliseconds limit);

}  // namespace drive_server
