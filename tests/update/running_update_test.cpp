// What the user can still do while an update runs, and what it must not change: the drive of
// the pass, a second run, the manager library; and the watchdog's tick during a long update.
#include <gtest/gtest.h>

#include "tests/update/scenario.h"

namespace scenario {
namespace {

// The drive list stays usable during the run; choosing another drive in it must not send
// the rest of the pass there. Nor may the hidden unlock start a second run inside the first.
TEST(RunningUpdateTest, KeepsItsDriveAndCannotStartTwice) {
  Scenario s;
  s.Drive(0, 0, VykDrive('D', "DU05")).Drive(0, 1, VykDrive('D', "DU05"));
  s.Answer(ModalResult::kYes).ClickUpdateAt(1'000).Answer(ModalResult::kOk);
  // During the first pass's upload (drive 0:1): the user picks drive 0:0 and unlocks.
  s.At(1'010, [&] { s.ws.Find<ui::TComboBox>("cbDrv").UserSelect(0); });
  s.At(1'020, [&] {
    for (int i = 0; i < 5; ++i)
      s.ws.Find<ui::TEdit>("eUpdate").UserClick();
  });
  s.At(1'030, [&] { s.ws.Find<ui::TButton>("bbFlash").UserClick(); });

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, kCompleted}));
  const std::size_t chunks = s.Sent(CommandKind::WriteBufferChunk).size();
  EXPECT_EQ(s.Sent(CommandKind::WriteBufferChunk, 0).size(), chunks / 2);
  EXPECT_EQ(s.Sent(CommandKind::CommitFlash).size(), 2u);
  EXPECT_FALSE(s.Control("bbFlash").enabled);
  for (int t : {0, 1}) {
    EXPECT_EQ(s.DriveAt(0, t).state().revision, "DU07");
    EXPECT_FALSE(s.DriveAt(0, t).state().bricked);
  }
}

// Closing the window from the keyboard during the run only asks the program to end; the
// library stays loaded until the sequence is over.
TEST(RunningUpdateTest, ClosingTheWindowDoesNotPullTheLibraryFromUnderTheUpdate) {
  Scenario s(tools::TestImageOptions{.tag = "UU07"});
  s.Drive(0, 0, VykDrive('U', "UU05"));
  Scenario* p = &s;
  bool loadedAfterClose = false;
  s.At(1'010, [p] { p->ws.Find<ui::TForm>("Form1").UserClose(); });
  s.At(1'020, [p, &loadedAfterClose] { loadedAfterClose = p->os.releases() == 0; });
  s.Answer(ModalResult::kYes).ClickUpdateAt(1'000).Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(loadedAfterClose);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, kCompleted}));
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, "UU07");
  EXPECT_EQ(s.os.releases(), 1u);
  EXPECT_EQ(s.os.strayReleases(), 0u);
}

TEST(RunningUpdateTest, AFamilyWithoutParametersSendsNoDataAtAll) {
  Scenario s(tools::TestImageOptions{.tag = "QU07"});
  s.Drive(0, 0, VykDrive('Q', "QU05"));
  s.Answer(ModalResult::kYes).Answer(ModalResult::kOk).ClickUpdateAt().Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes,
                                              {Message::kUnsupportedModel, ModalResult::kOk},
                                              {Message::kUnsupportedModel, ModalResult::kOk}}));
  for (CommandKind k :
       {CommandKind::ReadBufferChunk, CommandKind::WriteBufferChunk, CommandKind::CommitFlash}) {
    EXPECT_TRUE(s.Sent(k).empty());
  }
}

// The watchdog asks to end about 22 seconds after the window was created; an update that is
// running then goes on to its end, and the program ends after it.
TEST(RunningUpdateTest, TheWatchdogWaitsForARunningUpdate) {
  Scenario s(tools::TestImageOptions{.tag = "HU07"});
  DriveConfig drive = VykDrive('H', "HU05");
  drive.programmingMs = 30'000;
  s.Drive(0, 0, drive).Answer(ModalResult::kYes).ClickUpdateAt(15'000).Answer(ModalResult::kOk);

  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.Messages(), (std::vector<Shown>{kPromptYes, kCompleted}));
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, "HU07");
  EXPECT_GT(s.ws.Messages().back().atMs, 45'000u);
}

}  // namespace
}  // namespace scenario
