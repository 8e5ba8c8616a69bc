// The program from start to exit: single instance, the ways out, the exit code.
#include <gtest/gtest.h>

#include "app/entry.h"
#include "app_fixture.h"
#include "ui/controls.h"

namespace app {
namespace {

using testing::BlankImage;
using ui::headless::HeadlessWidgetSet;
using ui::headless::InstanceRegistry;

// A registry that already holds a minimized "VYK Brisolt" window stands for a first instance that
// is still running, so the second start has to restore it before it activates it.
TEST(EntryTest, ASecondStartBringsTheFirstForwardAndCreatesNothing) {
  InstanceRegistry registry;
  registry.Add("VYK Brisolt").minimized = true;
  HeadlessWidgetSet ws(&registry);
  os::FakeServices os;
  BlankImage image("DU07");

  EXPECT_EQ(BrisoltMain(ws, os, image.state), 0);
  // Zero controls, zero timers and no library loads show that BrisoltMain returned before it built
  // any of the window.
  EXPECT_EQ(ws.ControlsCreated(), 0);
  EXPECT_EQ(ws.TimersCreated(), 0);
  EXPECT_EQ(os.loads(), 0u);
  EXPECT_EQ(registry.Find("VYK Brisolt")->restores, 1);
  EXPECT_EQ(registry.Find("VYK Brisolt")->activations, 1);
}

TEST(EntryTest, EveryWayOutReturnsZero) {
  struct Case {
    const char* name;
    std::function<void(HeadlessWidgetSet&)> script;
    std::uint64_t endsAt;
    std::vector<std::string> shownExceptions;
  };
  // endsAt is the headless clock reading when BrisoltMain returns. Left alone, the run ends at
  // 22'000, the watchdog's end that the shell tests also check, while a close or a thrown
  // framework exception ends it at once.
  const Case cases[] = {
      {"left alone", [](HeadlessWidgetSet&) {}, 22'000, {}},
      {"window closed",
       [](HeadlessWidgetSet& ws) {
         ws.At(3'000, [&] { ws.Find<ui::TForm>("Form1").UserClose(); });
       },
       3'000,
       {}},
      {"framework exception",
       [](HeadlessWidgetSet& ws) {
         // An index past the combo box's items raises the framework exception, which is shown and
         // then ends the run with 0.
         ws.At(2'000, [&] { ws.Find<ui::TComboBox>("cbDrv").SetItem(4, "no such item"); });
       },
       2'000,
       {"List index out of bounds (4)"}},
  };
  for (const Case& c : cases) {
    InstanceRegistry registry;
    HeadlessWidgetSet ws(&registry);
    os::FakeServices os;
    BlankImage image("DU07");
    ws.Answer(ui::ModalResult::kOk);  // no manager library: the ASPI failure message
    c.script(ws);
    bool registered = false;
    // This is read during the run, not after BrisoltMain returns, so it proves the window was
    // registered while the program was live.
    ws.At(1, [&] { registered = registry.Find("VYK Brisolt") != nullptr; });
    EXPECT_EQ(BrisoltMain(ws, os, image.state), 0) << c.name;
    EXPECT_EQ(ws.Now(), c.endsAt) << c.name;
    EXPECT_EQ(ws.Title(), "VYK Brisolt");
    EXPECT_EQ(ws.Exceptions(), c.shownExceptions) << c.name;
    EXPECT_TRUE(registered) << c.name;  // a second start would have found it
  }
}

// The single queued answer goes to the ASPI failure message, so the box at 1'000 finds no answer
// and the headless set throws ScriptError, which BrisoltMain must let through rather than count as
// a way out.
TEST(EntryTest, AScriptThatRunsOutIsNotSwallowed) {
  HeadlessWidgetSet ws;
  os::FakeServices os;
  BlankImage image("DU07");
  ws.Answer(ui::ModalResult::kOk);
  ws.At(1'000, [&] { ws.ShowMessageBox({"unexpected", std::nullopt}); });
  EXPECT_THROW(BrisoltMain(ws, os, image.state), ui::headless::ScriptError);
}

}  // namespace
}  // namespace app
