// Virtual and real time, the main loop, modal boxes and the instance registry of the headless
// set.
#include <gtest/gtest.h>

#include <chrono>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"
#include "ui/timer.h"

namespace ui::headless {
namespace {

struct TimerForm : TForm {
  explicit TimerForm(Application& app) : TForm(app) {
    timer.OnTimer = [this, &app](TComponent&) { ticks.push_back(app.NowMs()); };
  }
  TTimer timer{*this};
  std::vector<std::uint64_t> ticks;
};

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessWidgetSet ws;
  Application app{ws};
  TimerForm& form = app.CreateForm<TimerForm>();
};

TEST_F(HeadlessTest, TimersTickOnlyWhileMessagesAreProcessed) {
  ws.Advance(5000);  // time passes, nothing is processed
  EXPECT_TRUE(form.ticks.empty());
  app.ProcessMessages();  // the missed periods arrive as one tick
  ASSERT_EQ(form.ticks.size(), 1u);

  while (ws.Now() < 7000)
    app.ProcessMessages();
  EXPECT_EQ(form.ticks, (std::vector<std::uint64_t>{5001, 6000, 7000}));
}

TEST_F(HeadlessTest, EnablingARunningTimerKeepsItsPeriodAndRestartingBeginsANewOne) {
  while (ws.Now() < 700)
    app.ProcessMessages();
  form.timer.SetEnabled(true);
  while (ws.Now() < 1000)
    app.ProcessMessages();
  EXPECT_EQ(form.ticks, std::vector<std::uint64_t>{1000});

  form.timer.SetEnabled(false);
  while (ws.Now() < 1500)
    app.ProcessMessages();
  form.timer.SetEnabled(true);
  while (ws.Now() < 2600)
    app.ProcessMessages();
  EXPECT_EQ(form.ticks, (std::vector<std::uint64_t>{1000, 2500}));
}

TEST_F(HeadlessTest, ATerminateRequestEndsTheLoopOnlyWhenControlIsBackThere) {
  // Asked before the loop starts: the loop ends as soon as it has started.
  app.Terminate();
  app.Run();
  EXPECT_EQ(ws.Now(), 0u);
  EXPECT_TRUE(form.Showing());
}

TEST_F(HeadlessTest, AModalBoxOpenAtATerminateRequestStillWaitsForItsAnswer) {
  std::vector<std::string> events;
  form.timer.OnTimer = [&](TComponent&) {
    if (ws.Now() == 1000)
      app.Terminate();
  };
  ws.At(500, [&] {
    ModalResult r =
        app.MessageBox({"Continue?", "Dorvane", MessageIcon::kInformation, MessageButtons::kYesNo});
    events.push_back(r == ModalResult::kYes ? "yes" : "no");
    events.push_back(app.Terminated() ? "terminated" : "running");
  });
  ws.Answer(ModalResult::kYes, 3000);
  app.Run();

  EXPECT_EQ(events, (std::vector<std::string>{"yes", "terminated"}));
  ASSERT_EQ(ws.Messages().size(), 1u);
  EXPECT_EQ(ws.Messages()[0].atMs, 500u);
  EXPECT_EQ(ws.Messages()[0].request.caption, "Dorvane");
  EXPECT_EQ(ws.Now(), 3500u);  // the loop ended once the handler returned
}

TEST_F(HeadlessTest, UserActionsWaitWhileAModalBoxIsOpen) {
  std::vector<std::uint64_t> clicks;
  ws.At(100, [&] { app.MessageBox({"Wait", std::nullopt}); });
  ws.At(200, [&] { clicks.push_back(ws.Now()); });
  ws.At(2000, [&] { app.Terminate(); });
  ws.Answer(ModalResult::kOk, 1000);
  app.Run();
  EXPECT_EQ(clicks, std::vector<std::uint64_t>{1100});  // right after the box closed
}

TEST_F(HeadlessTest, AMissingScriptFailsLoudly) {
  EXPECT_THROW(app.MessageBox({"Anyone?", std::nullopt}), ScriptError);
  ws.Answer(ModalResult::kYes);
  EXPECT_THROW(app.MessageBox({"OK only", std::nullopt}), ScriptError);

  form.timer.SetEnabled(false);
  EXPECT_THROW(app.Run(), ScriptError);  // nothing could ever end the loop
}

TEST_F(HeadlessTest, AnAnswerProviderAnswersWhatTheScriptDoesNot) {
  std::vector<std::string> asked;
  ws.SetAnswerProvider([&](const MessageBoxRequest& r) {
    asked.push_back(r.text);
    return ScriptedAnswer{r.buttons == MessageButtons::kYesNo ? ModalResult::kNo : ModalResult::kOk,
                          250};
  });
  ws.Answer(ModalResult::kYes);
  EXPECT_EQ(
      app.MessageBox({"First?", "Dorvane", MessageIcon::kInformation, MessageButtons::kYesNo}),
      ModalResult::kYes);  // the script comes first
  EXPECT_EQ(
      app.MessageBox({"Second?", "Dorvane", MessageIcon::kInformation, MessageButtons::kYesNo}),
      ModalResult::kNo);
  EXPECT_EQ(app.MessageBox({"Done", std::nullopt}), ModalResult::kOk);
  EXPECT_EQ(asked, (std::vector<std::string>{"Second?", "Done"}));
  EXPECT_EQ(ws.Now(), 500u);  // the provider's think time passed

  ws.SetAnswerProvider([](const MessageBoxRequest&) { return ScriptedAnswer{ModalResult::kYes}; });
  EXPECT_THROW(app.MessageBox({"OK only", std::nullopt}), ScriptError);
}

TEST_F(HeadlessTest, ALoopThatNeverEndsHitsTheTimeLimit) {
  ws.SetTimeLimit(60'000);
  EXPECT_THROW(app.Run(), ScriptError);
  EXPECT_LE(ws.Now(), 60'001u);
}

// What the scenario tests read of critical work: each stretch with its times, the boxes shown
// within it, and a request to end that comes meanwhile.
TEST_F(HeadlessTest, RecordsCriticalWorkAndHoldsOffTheSessionsRequestToEnd) {
  ws.Advance(100);
  ws.Answer(ModalResult::kOk);
  app.MessageBox({"before", std::nullopt});
  app.BeginCriticalWork("who", "why");
  EXPECT_THROW(app.BeginCriticalWork("who", "again"), ScriptError);
  ws.Advance(50);
  ws.Answer(ModalResult::kOk);
  app.MessageBox({"within", std::nullopt});
  ws.SessionAsksToEnd();
  EXPECT_FALSE(app.Terminated());  // held off, and left to the program at the end
  EXPECT_TRUE(app.EndCriticalWork());
  EXPECT_FALSE(app.EndCriticalWork());

  app.BeginCriticalWork("who", "second");
  EXPECT_FALSE(app.EndCriticalWork());

  ASSERT_EQ(ws.CriticalWork().size(), 2u);
  const CriticalSpan& first = ws.CriticalWork()[0];
  EXPECT_EQ(first.why, "why");
  EXPECT_EQ(first.beganMs, 100u);
  EXPECT_EQ(first.endedMs, std::optional<std::uint64_t>(150));
  EXPECT_TRUE(first.endHeldOff);
  EXPECT_FALSE(ws.CriticalWork()[1].endHeldOff);
  ASSERT_EQ(ws.Messages().size(), 2u);
  EXPECT_FALSE(ws.Messages()[0].duringCriticalWork);
  EXPECT_TRUE(ws.Messages()[1].duringCriticalWork);
  // Outside it the request would end the process, which no script goes on from.
  EXPECT_THROW(ws.SessionAsksToEnd(), ScriptError);
}

// On the real clock only lower bounds hold: a loaded machine may wake a sleeper late.
class RealClockTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  static std::uint64_t MsSince(Clock::time_point t) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
  }

  const Clock::time_point made = Clock::now();  // before the set: its clock starts later
  HeadlessWidgetSet ws{nullptr, TimeSource::kReal};
  Application app{ws};
  TimerForm& form = app.CreateForm<TimerForm>();
};

TEST_F(RealClockTest, AWaitForMessagesSleepsUntilTheNextTickAndDeliversIt) {
  form.timer.SetInterval(20);
  const int passesBefore = ws.MessageProcessingPasses();
  while (form.ticks.size() < 3)
    app.WaitForMessages();
  EXPECT_GE(MsSince(made), 60u);
  ASSERT_EQ(form.ticks.size(), 3u);
  // One pass per tick: each wait slept until its tick was due, none polled.
  EXPECT_EQ(ws.MessageProcessingPasses() - passesBefore, 3);
  for (std::size_t i = 0; i < form.ticks.size(); ++i) {
    EXPECT_GE(form.ticks[i], 20 * (i + 1)) << "tick " << i;
    if (i > 0) {
      EXPECT_GT(form.ticks[i], form.ticks[i - 1]);
    }
  }
  EXPECT_GE(ws.Now(), 60u);
}

TEST_F(RealClockTest, ScriptedActionsRunInTheMainLoopOnceTheirTimeHasCome) {
  std::vector<std::uint64_t> ran;  // real milliseconds since the test began
  ws.At(80, [&] {
    ran.push_back(MsSince(made));
    app.Terminate();
  });
  ws.At(30, [&] { ran.push_back(MsSince(made)); });
  app.Run();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_GE(ran[0], 30u);
  EXPECT_GE(ran[1], 80u);
  EXPECT_TRUE(form.ticks.empty());  // its first tick was a second away
}

TEST_F(RealClockTest, ThinkTimeAndAdvanceTakeRealTimeWithTimersTickingMeanwhile) {
  form.timer.SetInterval(20);
  bool clicked = false;
  ws.At(0, [&] { clicked = true; });  // user input waits for the box to close
  ws.Answer(ModalResult::kOk, 70);
  EXPECT_EQ(app.MessageBox({"Think", std::nullopt}), ModalResult::kOk);
  EXPECT_GE(MsSince(made), 70u);
  EXPECT_FALSE(clicked);
  ASSERT_FALSE(form.ticks.empty());
  EXPECT_GE(form.ticks.front(), 20u);

  const std::uint64_t before = ws.Now();
  ws.Advance(40);
  EXPECT_GE(ws.Now(), before + 40);
  app.ProcessMessages();
  EXPECT_TRUE(clicked);
}

TEST_F(RealClockTest, AWaitThatNothingCouldEndFailsInsteadOfSleepingForever) {
  form.timer.SetEnabled(false);
  EXPECT_THROW(app.WaitForMessages(), ScriptError);
  EXPECT_THROW(app.Run(), ScriptError);
}

TEST(InstanceRegistryTest, ASecondStartFindsTheFirstByTitleAndRestoresIt) {
  InstanceRegistry registry;
  {
    HeadlessWidgetSet first(&registry);
    first.RegisterInstance("VYK Brisolt");
    registry.Find("VYK Brisolt")->minimized = true;

    HeadlessWidgetSet second(&registry);
    EXPECT_TRUE(second.BringRunningInstanceForward("vyk brisolt"));
    const InstanceRegistry::Instance* running = registry.Find("VYK Brisolt");
    EXPECT_FALSE(running->minimized);
    EXPECT_EQ(running->restores, 1);
    EXPECT_EQ(running->activations, 1);
    EXPECT_FALSE(second.BringRunningInstanceForward("Another title"));
  }
  EXPECT_EQ(registry.Find("VYK Brisolt"), nullptr);  // gone with its process
}

}  // namespace
}  // namespace ui::headless
