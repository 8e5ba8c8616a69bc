/*
 * Fills a signal set with every signal, takes out the six synchronous fault signals, and blocks
 * the rest in the calling thread only.
 */
#include "aspi/sg/signals.h"

#include <pthread.h>

#include <array>
#include <csignal>

namespace aspi::sg {
namespace {

constexpr std::array<int, 6> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

}  // namespace

void BlockCatchableSignals() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (const int fault : kFaultSignals) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace aspi::sg
