/*
 * Diverts four termination signals to a handler that only sets a flag and writes a notice, and
 * puts each prior disposition back afterwards. Hold saves each signal's previous action before
 * replacing it; Release restores the ones it replaced and reports the flag. The flag lives at file
 * scope, so every SignalHold shares it.
 */
#include "ui/console/signal_hold.h"

#include <unistd.h>

#include <cstring>

namespace ui::console {
namespace {

constexpr std::array<int, kHeldSignalCount> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr char kNotice[] =
    "\nbrisolt: a drive's firmware is being written and cannot be stopped now; the program "
    "ends once that drive is done, and starts no other\n";

volatile sig_atomic_t requested = 0;

// Async-signal-safe: a flag and one write.
void Note(int) {
  requested = 1;
  const ssize_t written = ::write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
  static_cast<void>(written);
}

}  // namespace

SignalHold::~SignalHold() {
  Release();
}

void SignalHold::Hold() {
  if (held_)
    return;
  // Clears any signal noted during an earlier hold, so Requested counts only those since this
  // call.
  requested = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    Caught& c = signals_[i];
    c = {};
    c.signal = kSignals[i];
    // A signal already ignored, or whose action cannot be read, is left as it is and not restored
    // later.
    if (::sigaction(c.signal, nullptr, &c.previous) != 0 || c.previous.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = &Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    c.caught = ::sigaction(c.signal, &action, nullptr) == 0;
  }
  held_ = true;
}

bool SignalHold::Requested() const {
  return held_ && requested != 0;
}

bool SignalHold::Release() {
  if (!held_)
    return false;
  for (Caught& c : signals_) {
    if (c.caught)
      ::sigaction(c.signal, &c.previous, nullptr);
    c.caught = false;
  }
  held_ = false;
  return requested != 0;
}

}  // namespace ui::console
