#include "aspi/sg/round_trip.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace aspi::sg {
namespace {

// INQUIRY and REPORT LUNS: a device answers them whatever unit attention is pending, and
// leaves it pending.
constexpr std::array<std::uint8_t, 2> kHarmlessTwice = {0x12, 0xA0};

// An interrupted submission submitted nothing, so it is made again; any other failure
// means the kernel did not take the command.
int Submit(Passthrough& kernel, int fd, const CommandIo& io) {
  int error = 0;
  do {
    error = kernel.Submit(fd, io);
  } while (error == EINTR);
  return error;
}

// Takes the result, waiting until it is there. The read comes first: on a node that blocks,
// it waits for the result itself, and one system call per command is saved. An interrupted
// wait or read is made again; a read that finds nothing yet goes to waiting.
int Collect(Passthrough& kernel, int fd, IoOutcome& outcome) {
  for (;;) {
    int error = 0;
    do {
      error = kernel.Collect(fd, outcome);
    } while (error == EINTR);
    if (error != EAGAIN) {
      return error;
    }
    do {
      error = kernel.Wait(fd);
    } while (error == EINTR);
    if (error != 0) {
      return error;
    }
  }
}

}  // namespace

bool MaySendTwice(std::span<const std::uint8_t> cdb) {
  return !cdb.empty() &&
         std::find(kHarmlessTwice.begin(), kHarmlessTwice.end(), cdb[0]) != kHarmlessTwice.end();
}

IoOutcome RoundTrip(Passthrough& kernel, int fd, const CommandIo& io) {
  IoOutcome outcome;
  if (MaySendTwice(io.cdb)) {
    // An interrupted call leaves its copy to the kernel, which drops the result; the one made
    // again sends another.
    do {
      outcome.error = kernel.Exchange(fd, io, outcome);
    } while (outcome.error == EINTR);
    return outcome;
  }
  outcome.error = Submit(kernel, fd, io);
  if (outcome.error != 0) {
    return outcome;
  }
  outcome.error = Collect(kernel, fd, outcome);
  outcome.lost = outcome.error != 0;
  return outcome;
}

}  // namespace aspi::sg
