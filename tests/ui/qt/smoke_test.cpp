// The whole program on the real window against the loadable simulated manager, from start to
// exit, as a user runs it: the demonstration's two starts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/entry.h"
#include "program_rig.h"

namespace {

using qt_testing::BoxAnswerer;
using qt_testing::OpenBox;
using qt_testing::SeenBox;
using qt_testing::WhenReady;

struct ProgramRun {
  int exitCode = -1;
  std::vector<SeenBox> boxes;
  // The drive list's first item when Update was clicked, and as each later box opened.
  QString driveItemAtClick;
  std::vector<QString> driveItem;
  bool clickedUpdate = false;
  // The boxes seen when `duringUpdate` ran.
  std::size_t boxesDuringUpdate = 0;
};

// Starts the program, answers the boxes in order and clicks Update once it can be clicked.
// `duringUpdate` runs from the first message processing of the Update run.
ProgramRun RunProgram(std::vector<QMessageBox::StandardButton> answers,
                      std::function<void()> duringUpdate = {}) {
  qt_testing::QtApp();
  qt_testing::SimulatorServices services;
  ui::qt::QtWidgetSet ws;
  ProgramRun run;
  auto find = [&ws](const char* name) -> QWidget* {
    return ws.MainWindow() != nullptr ? ws.MainWindow()->findChild<QWidget*>(name) : nullptr;
  };
  BoxAnswerer user(std::move(answers));
  user.onBox = [&](QMessageBox&) {
    auto* list = qobject_cast<QComboBox*>(find("cbDrv"));
    run.driveItem.push_back(list != nullptr ? list->itemText(0) : QString());
  };
  WhenReady click(
      [&] {
        QWidget* update = find("bbFlash");
        return update != nullptr && update->isVisible() && update->isEnabled() &&
               OpenBox() == nullptr;
      },
      [&] {
        run.driveItemAtClick = qobject_cast<QComboBox*>(find("cbDrv"))->itemText(0);
        if (duringUpdate) {
          QTimer::singleShot(0, [&] {
            run.boxesDuringUpdate = user.seen().size();
            duringUpdate();
          });
        }
        QTest::mouseClick(find("bbFlash"), Qt::LeftButton);
      });

  run.exitCode = app::BrisoltMain(ws, services, image::EmbeddedImage());
  run.boxes = user.seen();
  run.clickedUpdate = click.done();
  return run;
}

void ExpectBox(const SeenBox& box, const char* text, QMessageBox::StandardButtons buttons) {
  EXPECT_EQ(box.title, QStringLiteral("Dorvane"));
  EXPECT_EQ(box.text, QString::fromLatin1(text));
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.buttons, buttons);
}

constexpr const char* kRights =
    "User is required to have Administrator rights in order to execute the firmware flash "
    "utility successfully.";

TEST(SmokeTest, UpdateRunsToTheSuccessMessageAndTheNextStartFindsTheNewRevision) {
  qt_testing::QtApp();  // first: it clears the simulator's variables of the shell
  QTemporaryDir state;
  ::setenv("BRISOLT_SIM_STATE", state.path().toLocal8Bit().constData(), 1);

  const ProgramRun first = RunProgram({QMessageBox::Yes, QMessageBox::Ok});
  {
    SCOPED_TRACE("first start");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.clickedUpdate);
    ASSERT_EQ(first.boxes.size(), 2u);
    ExpectBox(first.boxes[0], kRights, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(first.driveItemAtClick.contains(QStringLiteral("DU05")));
    ExpectBox(first.boxes[1],
              "The device update has completed successfully.\nPlease re-boot your computer.",
              QMessageBox::Ok);
    EXPECT_TRUE(first.driveItem[1].contains(QStringLiteral("DU07")));
  }

  const ProgramRun second = RunProgram({QMessageBox::Yes, QMessageBox::No});
  ::unsetenv("BRISOLT_SIM_STATE");
  SCOPED_TRACE("second start");
  EXPECT_EQ(second.exitCode, 0);
  ASSERT_EQ(second.boxes.size(), 2u);
  ExpectBox(second.boxes[0], kRights, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(second.driveItemAtClick.contains(QStringLiteral("DU07")));
  ExpectBox(second.boxes[1], "The FW is the same as previous one. Do you want to continue?",
            QMessageBox::Yes | QMessageBox::No);
}

// The session asks the program to end while the update runs: the update goes on to its
// success message, and the program ends after it.
TEST(SmokeTest, ASignalToEndDuringTheUpdateWaitsForItsEnd) {
  qt_testing::QtApp();
  const ProgramRun run =
      RunProgram({QMessageBox::Yes, QMessageBox::Ok}, [] { std::raise(SIGTERM); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.boxesDuringUpdate, 1u);  // the rights question only: the run had begun
  ASSERT_EQ(run.boxes.size(), 2u);
  ExpectBox(run.boxes[1],
            "The device update has completed successfully.\nPlease re-boot your computer.",
            QMessageBox::Ok);
  EXPECT_TRUE(run.driveItem[1].contains(QStringLiteral("DU07")));
}

}  // namespace
