#include "ui/qt/deferred_termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QSocketNotifier>

namespace ui::qt {

namespace {

constexpr std::array<int, kEndingSignalCount> kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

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
std::atomic<int> handlerWriteEnd{-1};

extern "C" void CaughtEndingSignal(int signal) {
  NoteEndingSignal(signal);
}

}  // namespace

// Async-signal-safe: one write, errno kept. A full pipe loses nothing that counts, since one
// byte in it already says that a signal came.
void NoteEndingSignal(int signal) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written =
      ::write(handlerWriteEnd.load(std::memory_order_relaxed), &byte, 1);
  errno = savedErrno;
}

DeferredTermination::DeferredTermination() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    signals_[i].signal = kEndingSignals[i];
}

DeferredTermination::~DeferredTermination() {
  if (held_)
    Release();
}

void DeferredTermination::Hold() {
  if (held_)
    return;
  const SelfPipe& pipe = Pipe();
  // Without a pipe no request could be told from the handler: the signals keep ending the
  // program at once.
  if (pipe.read < 0)
    return;
  held_ = true;
  // A byte already in the pipe was written by a handler that ran on another thread while the
  // last release gave the dispositions back, after that release had drained the pipe: its
  // signal came during that hold and was never answered, so it is a request of this one.
  requested_ = false;
  Drain();
  handlerWriteEnd.store(pipe.write, std::memory_order_relaxed);
  notifier_ = std::make_unique<QSocketNotifier>(pipe.read, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Drain(); });

  struct sigaction note {};
  note.sa_handler = &CaughtEndingSignal;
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

bool DeferredTermination::Release() {
  if (!held_)
    return false;
  for (Caught& s : signals_) {
    if (s.caught)
      ::sigaction(s.signal, &s.previous, nullptr);
    s.caught = false;
  }
  // Whatever came before the dispositions went back is in the pipe now.
  Drain();
  notifier_.reset();
  held_ = false;
  return requested_;
}

void DeferredTermination::Drain() {
  unsigned char bytes[16];
  ssize_t n = 0;
  while ((n = ::read(Pipe().read, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0)
      requested_ = true;
  }
}

}  // namespace ui::qt
