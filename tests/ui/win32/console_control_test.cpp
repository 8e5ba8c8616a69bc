// The console's control events during a run that writes a drive: outside the hold each is left
// to the system at once; during it Ctrl-C and Ctrl-Break are noted and answered at once, and
// the console's close, the logoff and the shutdown wait for the drive to be done. No result
// depends on how long anything takes: the waits are on events, and threads are joined.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/win32/console_control.h"

namespace {

using ui::win32::AnswerConsoleControl;
using ui::win32::ConsoleControl;
using ui::win32::ConsoleHold;

// An event of the test's own, closed with it.
struct Event {
  explicit Event(bool manualReset, bool set = false)
      : handle(::CreateEventW(nullptr, manualReset, set, nullptr)) {}
  ~Event() { ::CloseHandle(handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool IsSet() const { return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }
  HANDLE handle;
};

// What the handler said, and an event set once it has said something.
struct Notices {
  void Say(std::string_view text) {
    {
      std::lock_guard lock(mutex);
      said.emplace_back(text);
    }
    ::SetEvent(saidOne.handle);
  }
  ui::win32::ConsoleSay Sink() {
    return [this](std::string_view text) { Say(text); };
  }
  std::mutex mutex;
  std::vector<std::string> said;
  Event saidOne{true};
};

struct NamedEvent {
  DWORD event;
  const char* name;
};
constexpr NamedEvent kInterrupts[] = {{CTRL_C_EVENT, "Ctrl-C"}, {CTRL_BREAK_EVENT, "Ctrl-Break"}};
constexpr NamedEvent kEndings[] = {
    {CTRL_CLOSE_EVENT, "close"}, {CTRL_LOGOFF_EVENT, "logoff"}, {CTRL_SHUTDOWN_EVENT, "shutdown"}};

TEST(ConsoleControl, OutsideAHoldEveryEventIsLeftToTheSystemAtOnce) {
  Notices notices;
  ConsoleHold hold;
  // Never set: a handler that waited here would never return.
  const Event driveDone(true);
  for (const NamedEvent& e : kInterrupts) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(AnswerConsoleControl(e.event, hold, driveDone.handle, notices.Sink()), FALSE);
  }
  for (const NamedEvent& e : kEndings) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(AnswerConsoleControl(e.event, hold, driveDone.handle, notices.Sink()), FALSE);
  }
  EXPECT_TRUE(notices.said.empty());
  EXPECT_FALSE(hold.askedToEnd.load());
}

TEST(ConsoleControl, CtrlCAndCtrlBreakDuringAHoldAreNotedAndAnsweredAtOnce) {
  for (const NamedEvent& e : kInterrupts) {
    SCOPED_TRACE(e.name);
    Notices notices;
    ConsoleHold hold;
    hold.holding.store(true);
    const Event driveDone(true);  // never set
    EXPECT_EQ(AnswerConsoleControl(e.event, hold, driveDone.handle, notices.Sink()), TRUE);
    EXPECT_TRUE(hold.askedToEnd.load());
    ASSERT_EQ(notices.said.size(), 1u);
    EXPECT_NE(notices.said[0].find("ends once that drive is done"), std::string::npos);
  }
}

// The drive's "done" is an auto-reset event here: a wait on it takes the signal, which stays
// set when nobody waits. So the signal gone after the handler has returned shows that the
// handler waited for it, however the threads ran.
TEST(ConsoleControl, TheConsolesCloseLogoffAndShutdownDuringAHoldWaitForTheDrive) {
  for (const NamedEvent& e : kEndings) {
    SCOPED_TRACE(e.name);
    Notices notices;
    ConsoleHold hold;
    hold.holding.store(true);
    const Event driveDone(false);
    BOOL answer = FALSE;
    std::thread handler(
        [&] { answer = AnswerConsoleControl(e.event, hold, driveDone.handle, notices.Sink()); });
    // The notice comes before the wait. (No assertion may leave here with the thread running.)
    EXPECT_EQ(::WaitForSingleObject(notices.saidOne.handle, INFINITE), WAIT_OBJECT_0);
    {
      std::lock_guard lock(notices.mutex);
      EXPECT_EQ(notices.said.size(), 1u);
      const std::string said = notices.said.empty() ? "" : notices.said[0];
      EXPECT_NE(said.find("a few seconds"), std::string::npos) << said;
      EXPECT_NE(said.find("Waiting for the drive"), std::string::npos) << said;
    }
    EXPECT_TRUE(hold.askedToEnd.load());
    ::SetEvent(driveDone.handle);
    handler.join();
    EXPECT_EQ(answer, TRUE);
    EXPECT_FALSE(driveDone.IsSet()) << "the handler returned without waiting for the drive";
  }
}

// The run's side: the event is set exactly outside the hold, a close during the hold returns
// once the hold is released, and the run learns that an end was asked for, while the hold
// goes on (to start no further drive) and at its release.
TEST(ConsoleControl, TheHoldsReleaseLetsAWaitingCloseReturn) {
  Notices notices;
  ConsoleControl control(notices.Sink());
  EXPECT_EQ(::WaitForSingleObject(control.DriveDone(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(control.Answer(CTRL_CLOSE_EVENT), FALSE);

  control.Hold();
  EXPECT_EQ(::WaitForSingleObject(control.DriveDone(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(control.EndRequested());
  BOOL answer = FALSE;
  std::thread handler([&] { answer = control.Answer(CTRL_CLOSE_EVENT); });
  EXPECT_EQ(::WaitForSingleObject(notices.saidOne.handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(control.EndRequested());
  EXPECT_TRUE(control.Release());
  EXPECT_FALSE(control.EndRequested());
  handler.join();
  EXPECT_EQ(answer, TRUE);
  EXPECT_EQ(::WaitForSingleObject(control.DriveDone(), 0), WAIT_OBJECT_0);

  // A new hold starts with no end asked for; Ctrl-C asks for one.
  control.Hold();
  EXPECT_FALSE(control.EndRequested());
  EXPECT_EQ(control.Answer(CTRL_C_EVENT), TRUE);
  EXPECT_TRUE(control.EndRequested());
  EXPECT_TRUE(control.Release());
  EXPECT_EQ(control.Answer(CTRL_C_EVENT), FALSE);
}

}  // namespace
