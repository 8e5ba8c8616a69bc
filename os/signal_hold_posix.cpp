#include "os/signal_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace os {
namespace {

constexpr std::array<int, kHeldSignalCount> kHeldSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct SelfPipe {
  int read = -1;
  int write = -1;
};

// One pipe for the process, made on first use and never closed: a handler that runs late on
// another thread can never write into a descriptor that has since been reused.
const SelfPipe& Pipe() {
  static const SelfPipe pipe = [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
      return SelfPipe{};
    return SelfPipe{ends[0], ends[1]};
  }();
  return pipe;
}

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<int> handlerWriteEnd{-1};
// Set by the handler beside the pipe's byte, so that a hold without a pipe (the process out of
// descriptors) still holds: the pipe only wakes an event loop, the flag is what counts.
std::atomic<bool> handlerNoted{false};
std::atomic<const char*> handlerNotice{nullptr};

extern "C" void CaughtHeldSignal(int signal) {
  NoteHeldSignal(signal);
}

}  // namespace

// Async-signal-safe: at most two writes, errno kept. A full pipe loses nothing that counts,
// since one byte in it already says that a signal came.
void NoteHeldSignal(int signal) {
  const int savedErrno = errno;
  handlerNoted.store(true, std::memory_order_release);
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t written = 0;
  if (const int end = handlerWriteEnd.load(std::memory_order_relaxed); end >= 0)
    written = ::write(end, &byte, 1);
  if (const char* notice = handlerNotice.load(std::memory_order_relaxed); notice != nullptr)
    written = ::write(STDERR_FILENO, notice, std::strlen(notice));
  errno = savedErrno;
}

SignalHold::SignalHold(const char* notice) : notice_(notice) {
  for (std::size_t i = 0; i < kHeldSignals.size(); ++i)
    signals_[i].signal = kHeldSignals[i];
}

SignalHold::~SignalHold() {
  Release();
}

void SignalHold::Hold() {
  if (held_)
    return;
  // Without a pipe (none could be made) the hold still holds: a drive being written matters
  // more than an event loop woken at once, and Release still tells of the signal.
  const SelfPipe& pipe = Pipe();
  held_ = true;
  requested_ = false;
  Drain();
  handlerWriteEnd.store(pipe.write, std::memory_order_relaxed);
  handlerNotice.store(notice_, std::memory_order_relaxed);

  struct sigaction note {};
  note.sa_handler = &CaughtHeldSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (Caught& s : signals_) {
    s.caught = false;
    if (::sigaction(s.signal, nullptr, &s.previous) != 0)
      continue;
    if ((s.previous.sa_flags & SA_SIGINFO) == 0 && s.previous.sa_handler == SIG_IGN)
      continue;
    s.caught = ::sigaction(s.signal, &note, nullptr) == 0;
  }
}

bool SignalHold::Release() {
  if (!held_)
    return false;
  for (Caught& s : signals_) {
    if (s.caught)
      ::sigaction(s.signal, &s.previous, nullptr);
    s.caught = false;
  }
  // Whatever came before the dispositions went back is in the pipe now.
  Drain();
  held_ = false;
  return requested_;
}

bool SignalHold::Requested() const {
  if (!held_)
    return false;
  Drain();
  return requested_;
}

int SignalHold::WakeDescriptor() const {
  return held_ ? Pipe().read : -1;
}

void SignalHold::Drain() const {
  unsigned char bytes[16];
  ssize_t n = 0;
  const int end = Pipe().read;
  while (end >= 0 && ((n = ::read(end, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0)
      requested_ = true;
  }
  // After the pipe: a handler that wrote its byte has set the flag before it.
  if (handlerNoted.exchange(false, std::memory_order_acq_rel))
    requested_ = true;
}

}  // namespace os
