// The hold on the signals that end the program: a signal that comes while a drive is written
// neither ends the process nor is lost, and the dispositions come back afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <string>

#include "os/signal_hold.h"

namespace {

void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(SignalHold, ASignalDuringTheHoldIsNotedAndTheProcessGoesOn) {
  os::SignalHold hold;
  EXPECT_FALSE(hold.Release());  // nothing held

  hold.Hold();
  EXPECT_FALSE(hold.Requested());
  // Without the hold this would end the test program.
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  // Seen while the hold lasts, for the run to start no further drive.
  EXPECT_TRUE(hold.Requested());
  EXPECT_TRUE(hold.Release());
  EXPECT_FALSE(hold.Requested());
  EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);

  hold.Hold();
  EXPECT_FALSE(hold.Release());  // a new hold starts with nothing noted
}

TEST(SignalHold, ASignalThatWasIgnoredStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignore, &before);
  {
    os::SignalHold hold;
    hold.Hold();
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_FALSE(hold.Release());
  }
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

// A handler that ran on another thread just as the hold was released notes its signal after
// the release has looked: that signal came during the work and was never answered, so the
// next hold reports it, once.
TEST(SignalHold, ASignalNotedAfterTheReleaseIsReportedByTheNextHold) {
  os::SignalHold hold;
  hold.Hold();
  EXPECT_FALSE(hold.Release());
  os::NoteHeldSignal(SIGTERM);  // the late handler
  hold.Hold();
  EXPECT_TRUE(hold.Requested());
  EXPECT_TRUE(hold.Release());
  hold.Hold();
  EXPECT_FALSE(hold.Release());
}

// The console says why the signal did not end the program; the window's hold says nothing.
TEST(SignalHold, EachSignalHeldOffWritesTheNoticeItWasGiven) {
  for (const char* notice : {"held off\n", static_cast<const char*>(nullptr)}) {
    os::SignalHold hold(notice);
    hold.Hold();
    testing::internal::CaptureStderr();
    ASSERT_EQ(raise(SIGQUIT), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hold.Release());
    EXPECT_EQ(said, notice == nullptr ? "" : "held off\nheld off\n");
  }
}

// An event loop watches the descriptor: readable once a signal came, quiet again once drained.
TEST(SignalHold, TheWakeDescriptorIsReadableOnlyWhileASignalIsUnanswered) {
  os::SignalHold hold;
  EXPECT_EQ(hold.WakeDescriptor(), -1);
  hold.Hold();
  ASSERT_GE(hold.WakeDescriptor(), 0);
  const auto readable = [&] {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(hold.WakeDescriptor(), &set);
    timeval none{};
    return select(hold.WakeDescriptor() + 1, &set, nullptr, nullptr, &none) == 1;
  };
  EXPECT_FALSE(readable());
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_TRUE(readable());
  hold.Drain();
  EXPECT_FALSE(readable());
  EXPECT_TRUE(hold.Release());
  EXPECT_EQ(hold.WakeDescriptor(), -1);
}

}  // namespace

// A process out of descriptors when it first holds gets no pipe: the hold must hold all the
// same, since a drive is being written, and tell of the signal when it lets go. Run in a fresh
// process of its own, where the pipe has not been made yet.
TEST(SignalHoldDeathTest, WithoutAPipeTheHoldStillHolds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Every descriptor number in use up to the limit: the pipe cannot be made.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (dup(STDERR_FILENO) >= 0) {
        }
        os::SignalHold hold;
        hold.Hold();
        if (!hold.Held() || hold.WakeDescriptor() != -1)
          _exit(2);
        raise(SIGTERM);
        if (!hold.Requested())
          _exit(3);
        _exit(hold.Release() && HandlerOf(SIGTERM) == SIG_DFL ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}
