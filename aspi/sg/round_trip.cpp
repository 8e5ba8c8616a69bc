#include "aspi/sg/round_trip.h"

#include <cerrno>

namespace aspi::sg {
namespace {

// An interrupted submission submitted nothing, so it is made again; any other failure
// means the kernel did not take the command.
int Submit(Passthrough& kernel, int fd, const CommandIo& io) {
  int error = 0;
  do {
    error = kernel.Submit(fd, io);
  } while (error == EINTR);
  return error;
}

// Waits until the result is there and takes it. An interrupted wait or read is made again; a
// read that finds nothing yet goes back to waiting.
int Collect(Passthrough& kernel, int fd, IoOutcome& outcome) {
  for (;;) {
    int error = kernel.Wait(fd);
    if (error == EINTR) {
      continue;
    }
    if (error != 0) {
      return error;
    }
    do {
      error = kernel.Collect(fd, outcome);
    } while (error == EINTR);
    if (error != EAGAIN) {
      return error;
    }
  }
}

}  // namespace

IoOutcome RoundTrip(Passthrough& kernel, int fd, const CommandIo& io) {
  IoOutcome outcome;
  outcome.error = Submit(kernel, fd, io);
  if (outcome.error != 0) {
    return outcome;
  }
  outcome.error = Collect(kernel, fd, outcome);
  outcome.lost = outcome.error != 0;
  return outcome;
}

}  // namespace aspi::sg
