// The whole update with every request completed on the simulator's own worker thread, as a
// real manager completes it: the program's wait on the status byte, the data and sense bytes
// the worker writes, and the abort of a request that never ends. The thread-sanitizer build
// runs these.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/entry.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "fuzz/endings.h"
#include "os/fake.h"
#include "tests/reliability/paced_widget_set.h"
#include "tools/test_image.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"

namespace reliability {
namespace {

using aspi::sim::CommandKind;
using update::Message;

struct ThreadedRun {
  explicit ThreadedRun(char letter)
      : tag(std::string(1, letter) + "U07"),
        image(tools::MakeTestImageState(slots, tools::TestImageOptions{.tag = tag})) {
    aspi::sim::Bus bus;
    bus.AddAdapter();
    for (std::uint8_t target = 0; target < 3; ++target) {
      aspi::sim::DriveConfig d;
      d.identity = {"VYK", "CD-RW CRX4", std::string(1, letter) + "U05"};
      d.modelLetter = static_cast<std::uint8_t>(letter);
      d.regionAreaOffset = tools::kRegionAreaOffset;
      bus.Attach(0, target, std::make_unique<aspi::sim::Drive>(d));
    }
    manager = std::make_unique<aspi::sim::Manager>(std::move(bus), aspi::sim::Completion::Worker);
    ws.SetRecordCalls(false);
    ws.SetAnswerProvider([](const ui::MessageBoxRequest& r) {
      return ui::headless::ScriptedAnswer{
          r.buttons == ui::MessageButtons::kYesNo ? ui::ModalResult::kYes : ui::ModalResult::kOk};
    });
    ClickUpdateAt(1'000);
  }

  // Each busy wait counts on the widget clock, so start-up takes longer than with requests
  // that complete at once: the user clicks once the window is there.
  void ClickUpdateAt(std::uint64_t ms) {
    ws.At(ms, [this, ms] {
      auto* button = dynamic_cast<ui::TButton*>(ws.FindControl("bbFlash"));
      if (button != nullptr && button->CanReceiveInput())
        button->UserClick();
      else
        ClickUpdateAt(ms + 1'000);
    });
  }

  int Run() {
    aspi::sim::InProcessLibrary library(*manager);
    os.Register(os.programDirectory + "\\wnaspi32.dll",
                {{aspi::kGetSupportInfoName,
                  reinterpret_cast<os::EntryPoint>(library.entryPoints().getSupportInfo)},
                 {aspi::kSendCommandName,
                  reinterpret_cast<os::EntryPoint>(library.entryPoints().sendCommand)}});
    PacedWidgetSet paced(ws);
    return app::BrisoltMain(paced, os, image);
  }

  std::vector<Message> Messages() const {
    std::vector<Message> shown;
    for (const auto& m : ws.Messages())
      shown.push_back(fuzz::MessageOf(m.request).value());
    return shown;
  }
  const aspi::sim::DriveState& DriveState(std::uint8_t target) const {
    return manager->bus().As<aspi::sim::Drive>(0, target).state();
  }

  std::string tag;
  tools::TestSlots slots;
  image::ImageState image;
  ui::headless::HeadlessWidgetSet ws;
  os::FakeServices os;
  std::unique_ptr<aspi::sim::Manager> manager;
};

TEST(ThreadedUpdate, ThreeDrivesAreUpdatedThroughTheWorker) {
  ThreadedRun run('D');
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Messages(), (std::vector<Message>{Message::kRightsPrompt, Message::kCompleted}));
  for (std::uint8_t target = 0; target < 3; ++target) {
    EXPECT_EQ(run.DriveState(target).revision, "DU07") << int(target);
    EXPECT_FALSE(run.DriveState(target).bricked);
  }
  EXPECT_EQ(run.os.releases(), 1u);
}

TEST(ThreadedUpdate, ALostCommitIsAbortedAndNothingFollows) {
  ThreadedRun run('G');
  auto lost = aspi::sim::NeverComplete(CommandKind::CommitFlash, 1);
  lost.target = 1;
  run.manager->AddFault(lost);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Messages(),
            (std::vector<Message>{Message::kRightsPrompt, Message::kFlashMayError}));
  EXPECT_EQ(run.manager->HeldCount(), 0u);
  const auto trace = run.manager->TraceEntries();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().kind, CommandKind::CommitFlash);
  EXPECT_EQ(trace.back().status, aspi::SS_ABORTED);
  EXPECT_EQ(run.DriveState(2).revision, "GU07");  // the pass before it
  EXPECT_EQ(run.DriveState(1).revision, "GU05");
  EXPECT_EQ(run.DriveState(0).revision, "GU05");
  EXPECT_EQ(run.os.releases(), 1u);
}

}  // namespace
}  // namespace reliability
