// A console run's hold on the signals that end the program: a signal that comes while a drive
// is written neither ends the process nor is lost, and the dispositions come back afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include "ui/console/signal_hold.h"

namespace {

void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(SignalHold, ASignalDuringTheHoldIsNotedAndTheProcessGoesOn) {
  ui::console::SignalHold hold;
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
    ui::console::SignalHold hold;
    hold.Hold();
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_FALSE(hold.Release());
  }
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
