// One command through the generic driver's asynchronous interface: submitted once, then
// waited for and collected however often a signal interrupts the wait. A command is never
// submitted a second time: a restarted SG_IO call would send it again while the first still
// runs. Only the few commands that a drive may get twice without harm take that one call,
// which saves a system call on each (device discovery sends little else).
#pragma once

#include "aspi/sg/passthrough.h"

namespace aspi::sg {

// Submits the command on the node and returns its result; the outcome's error is set when it
// could not be submitted, or, with lost, when its result could not be collected.
IoOutcome RoundTrip(Passthrough& kernel, int fd, const CommandIo& io);

// A command that neither changes the drive nor reports or clears a pending unit attention,
// so that the drive getting it a second time changes nothing it would answer.
bool MaySendTwice(std::span<const std::uint8_t> cdb);

}  // namespace aspi::sg
