// The main window's construction, its handlers, the timers and the shell operations.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace app {
namespace {

using testing::ProgramFixture;

TEST(MainWindowTest, ConstructionShowsTheTagUpperCasedAndEnablesUpdate) {
  ProgramFixture f("du07");
  // The caption is expected exactly like this, with its leading space.
  EXPECT_EQ(f.form.Caption(), " Dorvane v2.6-2M");
  // The fixture's tag "du07" shows upper-cased in the update field, and the model letter 'D' and
  // revision 7 come from the same tag.
  EXPECT_EQ(f.form.eUpdate.Text(), "DU07");
  EXPECT_TRUE(f.form.bbFlash.Enabled());
  EXPECT_EQ(f.program.image.ImageModelLetter, 'D');
  EXPECT_EQ(f.program.image.ImageRevision, 7);
  EXPECT_EQ(f.program.Form1, &f.form);
  // Nothing offers a drive yet: the buttons stay hidden behind their text.
  EXPECT_FALSE(f.form.pCtrl.Visible());
  EXPECT_FALSE(f.form.Showing());

  // An empty tag leaves Update disabled.
  ProgramFixture empty("");
  EXPECT_FALSE(empty.form.bbFlash.Enabled());
}

TEST(MainWindowTest, TheButtonPanelCoversTheNoDeviceText) {
  ProgramFixture f;
  // pCtrl's rectangle must enclose Panel1's on all four sides. pCtrl must also come later in
  // Children(), which puts it on top, so a visible button panel hides the no-device text.
  const ui::Rect p = f.form.pCtrl.Bounds(), t = f.form.Panel1.Bounds();
  EXPECT_LE(p.left, t.left);
  EXPECT_LE(p.top, t.top);
  EXPECT_GE(p.left + p.width, t.left + t.width);
  EXPECT_GE(p.top + p.height, t.top + t.height);
  const auto& stack = f.form.Children();
  auto at = [&](const ui::TControl& c) { return std::find(stack.begin(), stack.end(), &c); };
  EXPECT_GT(at(f.form.pCtrl), at(f.form.Panel1));  // stacked above it
  EXPECT_EQ(f.form.Panel1.Caption(), "Can't recognize device!");
}

TEST(MainWindowTest, TheWatchdogAsksToEndOnItsTwentySecondTickAndNotBefore) {
  ProgramFixture f;
  bool endedEarly = true;
  // This is read one millisecond before the 22'000 end, so the request to end may come only on the
  // last tick.
  f.ws.At(21'999, [&] { endedEarly = f.application.Terminated(); });
  f.application.Run();
  EXPECT_FALSE(endedEarly);
  EXPECT_EQ(f.ws.Now(), 22'000u);
  EXPECT_EQ(f.form.Timer2.Tag(), 21);
  EXPECT_FALSE(f.form.Timer2.Enabled());
  EXPECT_EQ(f.os.releases(), 0u);  // the watchdog only asks; it releases nothing
}

TEST(ShellTest, WaitTicksCountsTimerOneTicksWhileProcessingMessages) {
  ProgramFixture f;
  // Timer1 has run since the form was created: the first wait ends on its period grid.
  f.ws.Advance(400);
  WaitTicks(f.program, 10);
  EXPECT_EQ(f.ws.Now(), 10'000u);
  EXPECT_EQ(f.form.Timer1.Tag(), 10);
  EXPECT_FALSE(f.form.Timer1.Enabled());
  EXPECT_EQ(f.form.Timer2.Tag(), 10);  // every other timer ticked meanwhile

  // Later waits restart the timer and last full periods.
  f.ws.Advance(300);
  WaitTicks(f.program, 10);
  EXPECT_EQ(f.ws.Now(), 20'300u);

  const int passes = f.ws.MessageProcessingPasses();
  WaitTicks(f.program, 1);
  // At least one more pass shows that WaitTicks processes messages while it waits.
  EXPECT_GE(f.ws.MessageProcessingPasses(), passes + 1);
  EXPECT_EQ(f.ws.Now(), 21'300u);
}

TEST(ShellTest, QuitApplicationReleasesTheLibraryAtMostOnce) {
  ProgramFixture f;
  f.os.Register(f.os.programDirectory + "\\wnaspi32.dll", {});
  f.program.transport.AspiModule = f.os.LoadLibrary(f.os.programDirectory + "\\wnaspi32.dll");

  // The first call releases the library and clears AspiModule, so the second finds nothing to
  // release. strayReleases staying zero shows that no handle was released that was never loaded.
  QuitApplication(f.program);
  QuitApplication(f.program);
  EXPECT_TRUE(f.application.Terminated());
  EXPECT_EQ(f.os.releases(), 1u);
  EXPECT_EQ(f.os.strayReleases(), 0u);
  EXPECT_EQ(f.program.transport.AspiModule, nullptr);
}

TEST(ShellTest, ExitAndClosingTheWindowQuit) {
  for (bool byExit : {true, false}) {
    ProgramFixture f;
    // A shown form with its button panel visible is the state a user has when a drive is offered.
    f.form.Show();
    f.form.pCtrl.SetVisible(true);
    if (byExit) {
      f.form.btnExit.UserClick();
    } else {
      f.form.UserClose();
    }
    EXPECT_TRUE(f.application.Terminated()) << byExit;
  }
}

TEST(ShellTest, TheHiddenUnlockEnablesUpdateAndComesBackEvery256Clicks) {
  ProgramFixture f;
  f.form.Show();
  f.form.bbFlash.SetEnabled(false);
  auto click = [&](int n) {
    for (int i = 0; i < n; ++i)
      f.form.eUpdate.UserClick();
  };
  click(kUnlockClickCount - 1);
  EXPECT_FALSE(f.form.bbFlash.Enabled());
  click(1);
  EXPECT_TRUE(f.form.bbFlash.Enabled());

  f.form.bbFlash.SetEnabled(false);
  // The second round needs 256 clicks and leaves UnlockClicks back at kUnlockClickCount, so the
  // count comes round every 256 clicks.
  click(255);
  EXPECT_FALSE(f.form.bbFlash.Enabled());
  click(1);
  EXPECT_TRUE(f.form.bbFlash.Enabled());
  EXPECT_EQ(f.program.UnlockClicks, kUnlockClickCount);
}

TEST(ShellTest, TheUsersDriveChoiceSelectsTheDeviceAndTheProgramsDoesNot) {
  ProgramFixture f;
  for (const char* item : {"first", "second", "third"})
    f.form.cbDrv.AddItem(item);
  f.form.Show();
  // A change made by the program must not fire the selection handler. Only UserSelect, a user's
  // action, moves SelectedDevice, here from 0 to 2.
  f.form.cbDrv.SetItemIndex(1);
  EXPECT_EQ(f.program.startup.SelectedDevice, 0);
  f.form.cbDrv.UserSelect(2);
  EXPECT_EQ(f.program.startup.SelectedDevice, 2);
}

TEST(ShellTest, SetSystemMenuIconTouchesOnlyTheSystemMenu) {
  ProgramFixture f;
  // Only kSystemMenu is added or removed, and kMinimize stays as it was both times.
  SetSystemMenuIcon(f.program, false);
  EXPECT_EQ(f.form.GetBorderIcons(), ui::BorderIcons{ui::BorderIcon::kMinimize});
  SetSystemMenuIcon(f.program, true);
  EXPECT_EQ(f.form.GetBorderIcons(),
            (ui::BorderIcons{ui::BorderIcon::kSystemMenu, ui::BorderIcon::kMinimize}));
}

}  // namespace
}  // namespace app
