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
