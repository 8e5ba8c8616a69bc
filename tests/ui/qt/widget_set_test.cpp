// The framework's rules on Qt: events only from the user, the bar's range, timers only from
// event processing, where a terminate request ends the loop, the two box styles, and
// exceptions kept away from Qt's dispatch.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "qt_rig.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/message_styles.h"
#include "ui/qt/qt_widget_set.h"
#include "ui/timer.h"

namespace ui {
namespace {

using qt_testing::OpenBox;
using qt_testing::PumpUntil;
using qt_testing::QtApp;

// One of each control the tests drive, on a 200 by 100 client area; the combo's OnChange appends
// the ItemIndex it sees, so a test can tell a change made from code (nothing appended) from one
// the user makes.
struct SampleForm : TForm {
  explicit SampleForm(Application& app) : TForm(app) {
    SetClientSize(200, 100);
    combo.SetName("combo");
    combo.SetBounds({4, 4, 120, 21});
    combo.SetStyle(ComboStyle::kDropDownList);
    for (const char* item : {"a", "b", "c"})
      combo.AddItem(item);
    combo.OnChange = [this](TComponent&) { changes.push_back(combo.ItemIndex()); };
    button.SetName("button");
    button.SetBounds({4, 30, 80, 24});
    bar.SetName("bar");
    bar.SetBounds({4, 60, 150, 18});
    // The timer starts disabled, so every tick a test counts comes from its own SetEnabled(true).
    timer.SetEnabled(false);
    timer.OnTimer = [this](TComponent&) { ++ticks; };
  }
  TComboBox combo{*this, this};
  TButton button{*this, this};
  TProgressBar bar{*this, this};
  TTimer timer{*this};
  std::vector<int> changes;
  int ticks = 0;
};

// Members are built in declaration order (the Qt application, context, the widget set, the
// Application over it, then the form) and torn down in reverse, so the widget set and Application
// are gone before context drops its pending timers.
class QtWidgetSetTest : public ::testing::Test {
 protected:
  template <class W>
  W* Real(const TControl& control) {
    // The real widget the set made for a control, or null when it is not a W.
    return qobject_cast<W*>(ws.Widget(control));
  }
  // Ends a loop that a broken widget set would never end, so the test fails instead.
  void Guard(int ms = 5000) {
    // The timer belongs to context, so it dies with the fixture rather than firing in a later
    // test; when it fires it asks the loop to end and rejects any open box, which ends a modal
    // wait too.
    QTimer::singleShot(ms, &context, [this] {
      guardFired = true;
      app.Terminate();
      if (QMessageBox* box = OpenBox())
        box->reject();
    });
  }

  // First: the application exists before any widget or timer, as in the program.
  QApplication& qtApp = QtApp();
  QObject context;  // the timers a test starts end with it
  qt::QtWidgetSet ws;
  Application app{ws};
  // Made in the fixture, so every test starts with the form built but not yet shown.
  SampleForm& form = app.CreateForm<SampleForm>();
  bool guardFired = false;
};

// SetItemIndex(1) and SetItem(1, "b2") from code reach the real combo but append nothing to
// changes; only the key press, moving 1 to 2, reports 2.
TEST_F(QtWidgetSetTest, TheDriveListChangesOnlyOnTheUsersChoice) {
  form.Show();
  QComboBox* combo = Real<QComboBox>(form.combo);
  form.combo.SetItemIndex(1);
  form.combo.SetItem(1, "b2");
  app.ProcessMessages();
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("b2"));
  EXPECT_TRUE(form.changes.empty());

  QTest::keyClick(combo, Qt::Key_Down);  // the user picks the next item
  EXPECT_EQ(form.changes, std::vector<int>{2});
  EXPECT_EQ(form.combo.ItemIndex(), 2);
}

TEST_F(QtWidgetSetTest, APositionBeyondTheMaximumShowsAFullBar) {
  form.Show();
  QProgressBar* bar = Real<QProgressBar>(form.bar);
  // A maximum of 60 with a position of 75 leaves the real bar at 60, full; the later 45 is shown
  // as it is.
  form.bar.SetMax(60);
  form.bar.SetPosition(75);
  EXPECT_EQ(bar->maximum(), 60);
  EXPECT_EQ(bar->value(), 60);
  form.bar.SetPosition(45);
  EXPECT_EQ(bar->value(), 45);
}

TEST_F(QtWidgetSetTest, TimersTickOnlyFromEventProcessing) {
  form.timer.SetInterval(10);
  form.timer.SetEnabled(true);
  // 60 ms covers several 10 ms intervals, yet with no event processing no tick is delivered.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(form.ticks, 0);
  app.ProcessMessages();
  EXPECT_GE(form.ticks, 1);

  // After disabling, 30 ms of sleep and one round of processing must add no tick.
  form.timer.SetEnabled(false);
  const int ticks = form.ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  app.ProcessMessages();
  EXPECT_EQ(form.ticks, ticks);
}

// Terminate before Run makes Run return at once, well inside the 5 s guard; Run still shows the
// main form, which the test never showed itself.
TEST_F(QtWidgetSetTest, ATerminateRequestBeforeTheLoopEndsItAsSoonAsItStarts) {
  Guard();
  app.Terminate();
  app.Run();
  EXPECT_FALSE(guardFired);
  EXPECT_TRUE(Real<QWidget>(form)->isVisible());
}

// The request comes while a box is open: the box goes on waiting for its answer, the handler
// that opened it runs to its end, and then the main loop ends.
TEST_F(QtWidgetSetTest, ATerminateRequestDuringAMessageBoxWaitsForTheHandlerToEnd) {
  // Timeline: the click opens the box with a 20 ms timer running, Terminate comes at 100 ms, and
  // at 300 ms the box must still be open to be answered Yes; only after the handler stores kYes
  // does Run end.
  std::optional<ModalResult> answer;
  bool boxStillOpenAfterRequest = false;
  form.timer.SetInterval(20);
  form.button.OnClick = [&](TComponent&) {
    form.timer.SetEnabled(true);
    QTimer::singleShot(100, &context, [&] { app.Terminate(); });
    QTimer::singleShot(300, &context, [&] {
      QMessageBox* box = OpenBox();
      boxStillOpenAfterRequest = box != nullptr;
      if (box != nullptr)
        box->button(QMessageBox::Yes)->click();
    });
    answer = app.MessageBox(InformationBox("Go on?", MessageButtons::kYesNo));
  };
  form.Show();
  // The click is sent from the loop, so the handler and its modal box run inside Run.
  QTimer::singleShot(0, &context, [&] { Real<QPushButton>(form.button)->click(); });
  Guard();
  app.Run();

  EXPECT_FALSE(guardFired);
  EXPECT_TRUE(boxStillOpenAfterRequest);
  EXPECT_EQ(answer, ModalResult::kYes);
  EXPECT_GE(form.ticks, 1);  // the timer went on ticking inside the box
}

TEST_F(QtWidgetSetTest, MessageBoxesShowTheirStyleAndAnswerNoWhenSentAway) {
  app.SetTitle("VYK Brisolt");
  struct Case {
    const char* name;
    MessageBoxRequest request;
    std::function<void(QMessageBox&)> user;
    const char* title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    ModalResult result;
  };
  // Escape and close both answer kNo on a Yes/No box; the information boxes show "Dorvane" though
  // the application title is set, while the plain box shows the application title and no icon.
  const Case cases[] = {
      {"notice", InformationBox("Done.\nPlease re-boot."),
       [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); }, "Dorvane",
       QMessageBox::Information, QMessageBox::Ok, ModalResult::kOk},
      {"question answered Yes", InformationBox("Continue?", MessageButtons::kYesNo),
       [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, "Dorvane",
       QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, ModalResult::kYes},
      {"question sent away with Escape", InformationBox("Continue?", MessageButtons::kYesNo),
       [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, "Dorvane",
       QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, ModalResult::kNo},
      {"question closed", InformationBox("Continue?", MessageButtons::kYesNo),
       [](QMessageBox& b) { b.close(); }, "Dorvane", QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No, ModalResult::kNo},
      {"error", PlainBox("Error 911!\nPlease contact your vendor!"),
       [](QMessageBox& b) { b.close(); }, "VYK Brisolt", QMessageBox::NoIcon, QMessageBox::Ok,
       ModalResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<qt_testing::SeenBox> seen;
    // Fires while MessageBox below waits; if no box is open yet it returns, seen stays empty and
    // the ASSERT fails the case.
    QTimer::singleShot(20, &context, [&] {
      QMessageBox* box = OpenBox();
      if (box == nullptr)
        return;
      seen =
          qt_testing::SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
      c.user(*box);
    });
    Guard(3000);
    EXPECT_EQ(app.MessageBox(c.request), c.result);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title, QString::fromLatin1(c.title));
    EXPECT_EQ(seen->text, QString::fromLatin1(c.request.text.c_str()));
    EXPECT_EQ(seen->icon, c.icon);
    EXPECT_EQ(seen->buttons, c.buttons);
    EXPECT_FALSE(guardFired);
  }
}

// A framework exception from a handler comes out where the program let messages through,
// never through Qt's own dispatch; an open box is closed on its way.
TEST_F(QtWidgetSetTest, AnExceptionFromAHandlerLeavesThroughTheProgramsOwnCalls) {
  // A click handler throws: the exception leaves Run itself, before the guard's 5 s.
  form.button.OnClick = [](TComponent&) { throw Exception("from a click"); };
  form.Show();
  QTimer::singleShot(0, &context, [&] { Real<QPushButton>(form.button)->click(); });
  Guard();
  EXPECT_THROW(app.Run(), Exception);
  EXPECT_FALSE(guardFired);

  // A tick 50 ms into a plain box with nobody to answer it throws; the exception leaves MessageBox
  // and the box is closed on the way.
  form.timer.SetInterval(50);
  form.timer.OnTimer = [](TComponent&) { throw Exception("from a tick"); };
  form.timer.SetEnabled(true);
  Guard();
  EXPECT_THROW(app.MessageBox(PlainBox("waiting")), Exception);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_FALSE(guardFired);
}

// ShowException uses the application's title, the exception's text, the Critical icon and a lone
// Ok.
TEST_F(QtWidgetSetTest, AnExceptionIsShownUnderTheApplicationsTitleWithTheErrorIcon) {
  app.SetTitle("VYK Brisolt");
  std::optional<qt_testing::SeenBox> seen;
  QTimer::singleShot(20, &context, [&] {
    if (QMessageBox* box = OpenBox()) {
      seen =
          qt_testing::SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
      box->button(QMessageBox::Ok)->click();
    }
  });
  Guard();
  app.ShowException(Exception("List index out of bounds (4)"));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->title, QStringLiteral("VYK Brisolt"));
  EXPECT_EQ(seen->text, QStringLiteral("List index out of bounds (4)"));
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
  EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_FALSE(guardFired);
}

}  // namespace
}  // namespace ui
