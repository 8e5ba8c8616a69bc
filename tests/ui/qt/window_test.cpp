// The main window as the Qt widget set shows it: read from the real widgets, not from the
// components.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "app/main.h"
#include "os/fake.h"
#include "program_rig.h"

namespace {

using qt_testing::BoxAnswerer;
using qt_testing::QtProgram;
using qt_testing::SimulatorServices;

// The family that a Verdana of the form table is shown in on this machine.
QString ExpectedVerdana() {
  // The family the form's Verdana is expected to resolve to: Verdana if installed, else Veranda,
  // else the general system font.
  if (QFontDatabase::hasFamily(QStringLiteral("Verdana")))
    return QStringLiteral("Verdana");
  if (QFontDatabase::hasFamily(QStringLiteral("Veranda")))
    return QStringLiteral("Veranda");
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Visible text of the kinds the table gives text for (QAbstractButton covers QPushButton); any
// other widget gives an empty string.
QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w))
    return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w))
    return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w))
    return edit->text();
  return {};
}

// The next control that Tab reaches from `w`.
QWidget* NextTabStop(QWidget* w) {
  // Walks the focus chain until it comes round to w; the first visible, enabled widget taking Tab
  // focus wins, and w itself comes back when none does.
  for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isVisible() && next->isEnabled())
      return next;
  }
  return w;
}

// services is declared first because rig is built from it.
class WindowTest : public ::testing::Test {
 protected:
  SimulatorServices services;
  QtProgram rig{services};
};

// Minimum, maximum and current size are all 297 by 152, so the window cannot be resized, and its
// frame is centred on its screen.
TEST_F(WindowTest, GeometryTextsFontsAndStatesFollowTheFormTable) {
  BoxAnswerer user({QMessageBox::Yes});  // the rights question
  app::TForm1& form = rig.Start();
  ASSERT_EQ(user.seen().size(), 1u);

  QWidget* window = rig.Widget(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral(" Dorvane v2.6-2M"));
  EXPECT_EQ(window->size(), QSize(297, 152));
  EXPECT_EQ(window->minimumSize(), QSize(297, 152));
  EXPECT_EQ(window->maximumSize(), QSize(297, 152));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->frameGeometry().center(), window->screen()->geometry().center());

  struct Row {
    const ui::TControl& control;
    const char* kind;
    const ui::TControl& parent;
    QRect place;
    const char* text;  // null: not a text of the table
    int pixelSize;
    bool bold;
    bool enabled;
  };
  // place is in parent coordinates: bbFlash and btnExit sit in pCtrl, so their x of 8 and 168 are
  // form x 16 and 176; text is null for the combo and bar.
  const Row rows[] = {
      {form.cbDrv, "QComboBox", form, {8, 8, 281, 21}, nullptr, 11, false, true},
      {form.pCtrl, "QLabel", form, {8, 64, 280, 49}, "", 11, false, true},
      {form.bbFlash, "QPushButton", form.pCtrl, {8, 8, 105, 30}, "Update", 13, true, true},
      {form.Panel1, "QLabel", form, {56, 72, 185, 41}, "Can't recognize device!", 11, false, true},
      {form.eUpdate, "QLineEdit", form, {120, 40, 169, 21}, "DU07", 11, true, true},
      {form.Label2, "QLabel", form, {8, 44, 103, 16}, "Update F/W to ", 13, false, true},
      {form.ProgressBar1, "QProgressBar", form, {8, 128, 280, 18}, nullptr, 11, false, true},
      {form.btnExit, "QPushButton", form.pCtrl, {168, 8, 100, 30}, "Exit", 13, true, true},
  };
  const QString family = ExpectedVerdana();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control.Name());
    QWidget* w = rig.Widget(row.control);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(row.kind));
    EXPECT_EQ(w->objectName().toStdString(), row.control.Name());
    EXPECT_EQ(w->parentWidget(), rig.Widget(row.parent));
    EXPECT_EQ(w->geometry(), row.place);
    if (row.text != nullptr) {
      EXPECT_EQ(TextOf(w), QString::fromLatin1(row.text));
    }
    // QFontInfo gives the family actually resolved, not the one asked for.
    EXPECT_EQ(QFontInfo(w->font()).family(), family);
    EXPECT_EQ(w->font().pixelSize(), row.pixelSize);
    EXPECT_EQ(w->font().bold(), row.bold);
    EXPECT_EQ(w->isEnabled(), row.enabled);
  }

  // The drive was found, so the buttons are shown over the text that stands in for them.
  EXPECT_TRUE(rig.Widget(form.pCtrl)->isVisible());
  auto* drives = qobject_cast<QComboBox*>(rig.Widget(form.cbDrv));
  EXPECT_FALSE(drives->isEditable());
  ASSERT_EQ(drives->count(), 1);
  EXPECT_TRUE(drives->itemText(0).contains(QStringLiteral("DU05")));
  EXPECT_TRUE(qobject_cast<QLineEdit*>(rig.Widget(form.eUpdate))->isReadOnly());
  auto* bar = qobject_cast<QProgressBar*>(rig.Widget(form.ProgressBar1));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);

  // Tab goes drive list, Update, Exit and round again; the version field is no tab stop.
  QWidget* list = rig.Widget(form.cbDrv);
  // Tab goes drive list, Update, Exit and back to the list; eUpdate never takes Tab focus.
  EXPECT_EQ(NextTabStop(list), rig.Widget(form.bbFlash));
  EXPECT_EQ(NextTabStop(rig.Widget(form.bbFlash)), rig.Widget(form.btnExit));
  EXPECT_EQ(NextTabStop(rig.Widget(form.btnExit)), list);
  EXPECT_FALSE(rig.Widget(form.eUpdate)->focusPolicy() & Qt::TabFocus);
}

// The panel with the buttons paints its whole face: between the two buttons lies the middle
// of the text beneath, which must not show through.
TEST_F(WindowTest, TheButtonPanelHidesTheTextBeneathIt) {
  BoxAnswerer user({QMessageBox::Yes});
  app::TForm1& form = rig.Start();
  QWidget* window = rig.Widget(form);
  // pCtrl is at form (8,64), so the buttons cover form x 16 to 120 and 176 to 275, y 72 to 101; x
  // 124 to 163 and y 78 to 99 lie between them and inside Panel1 (x 56 to 240, y 72 to 112).
  const QRect gap(124, 78, 40, 22);  // form coordinates between the buttons, inside Panel1

  // Grabs the window afresh and counts the distinct pixel values in the gap; one means a uniform
  // face.
  auto colours = [&] {
    const QImage image = window->grab().toImage();
    QSet<QRgb> seen;
    for (int y = gap.top(); y <= gap.bottom(); ++y) {
      for (int x = gap.left(); x <= gap.right(); ++x)
        seen.insert(image.pixel(x, y));
    }
    return seen.size();
  };
  ASSERT_TRUE(rig.Widget(form.pCtrl)->isVisible());
  EXPECT_EQ(colours(), 1);
  // With pCtrl hidden Panel1's text shows in the gap, so more than one colour appears.
  form.pCtrl.SetVisible(false);
  EXPECT_GT(colours(), 1);  // the text is there when nothing covers it
}

// With no manager installed, start-up shows the plain box (application title, no icon, Ok) and
// leaves Panel1's text in place of pCtrl with an empty drive list.
TEST(WindowWithoutManagerTest, StartUpEndsWithThePlainFailureBoxAndTheTextInPlaceOfTheButtons) {
  os::FakeServices nothingInstalled;
  QtProgram rig(nothingInstalled);
  BoxAnswerer user({QMessageBox::Ok});
  app::TForm1& form = rig.Start();

  ASSERT_EQ(user.seen().size(), 1u);
  const qt_testing::SeenBox& box = user.seen()[0];
  EXPECT_EQ(box.title, QStringLiteral("VYK Brisolt"));
  EXPECT_EQ(box.text, QStringLiteral("Initialize ASPI fail or No device is attached!"));
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

  EXPECT_FALSE(rig.Widget(form.pCtrl)->isVisible());
  EXPECT_TRUE(rig.Widget(form.Panel1)->isVisible());
  EXPECT_EQ(qobject_cast<QComboBox*>(rig.Widget(form.cbDrv))->count(), 0);
}

TEST_F(WindowTest, WithoutTheSystemMenuTheWindowHasNoCloseBoxAndStaysOpen) {
  BoxAnswerer user({QMessageBox::Yes});
  app::TForm1& form = rig.Start();
  QWidget* window = rig.Widget(form);

  // Without the system menu the close and system menu hints go but minimise and stay-on-top
  // remain; a close then neither hides the window, ends the application nor releases AspiModule.
  app::SetSystemMenuIcon(*rig.program, false);
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  window->close();  // a close request from the keyboard or the window manager
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(rig.application->Terminated());
  EXPECT_NE(rig.program->transport.AspiModule, nullptr);

  // With the menu back, a close hides the window, terminates the application and resets AspiModule
  // to null.
  app::SetSystemMenuIcon(*rig.program, true);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(rig.application->Terminated());
  EXPECT_EQ(rig.program->transport.AspiModule, nullptr);
}

}  // namespace
