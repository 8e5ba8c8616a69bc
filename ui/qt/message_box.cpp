// The two styles of modal box, and the standard display of an exception. While a box is open
// its own event loop processes every message, timers included.
#include <array>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/qt/appearance.h"
#include "ui/qt/qt_widget_set.h"

namespace ui::qt {

namespace {

struct ButtonSet {
  MessageButtons buttons;
  QMessageBox::StandardButtons shown;
  QMessageBox::StandardButton byDefault;
  // Escape and the close box answer with this button.
  QMessageBox::StandardButton onEscape;
};

const std::array<ButtonSet, 2> kButtonSets{{
    {MessageButtons::kOk, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
    {MessageButtons::kYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
}};

const std::array<std::pair<MessageIcon, QMessageBox::Icon>, 5> kIcons{{
    {MessageIcon::kNone, QMessageBox::NoIcon},
    {MessageIcon::kInformation, QMessageBox::Information},
    {MessageIcon::kWarning, QMessageBox::Warning},
    {MessageIcon::kError, QMessageBox::Critical},
    {MessageIcon::kQuestion, QMessageBox::Question},
}};

const std::array<std::pair<QMessageBox::StandardButton, ModalResult>, 3> kResults{{
    {QMessageBox::Ok, ModalResult::kOk},
    {QMessageBox::Yes, ModalResult::kYes},
    {QMessageBox::No, ModalResult::kNo},
}};

const ButtonSet& SetFor(MessageButtons buttons) {
  for (const ButtonSet& set : kButtonSets) {
    if (set.buttons == buttons)
      return set;
  }
  return kButtonSets.front();
}

QMessageBox::Icon IconFor(MessageIcon icon) {
  for (const auto& [ours, theirs] : kIcons) {
    if (ours == icon)
      return theirs;
  }
  return QMessageBox::NoIcon;
}

ModalResult ResultFor(QMessageBox::StandardButton button) {
  for (const auto& [theirs, ours] : kResults) {
    if (theirs == button)
      return ours;
  }
  return ModalResult::kNone;
}

// A box stacks above the main window while that is on screen; before it is shown (during
// start-up) a box stands on its own.
QWidget* OwnerFor(QWidget* mainWindow) {
  if (mainWindow != nullptr && mainWindow->isVisible() && !mainWindow->isMinimized())
    return mainWindow;
  return nullptr;
}

}  // namespace

ModalResult QtWidgetSet::ShowMessageBox(const MessageBoxRequest& request) {
  const ButtonSet& set = SetFor(request.buttons);
  QMessageBox box(OwnerFor(MainWindow()));
  // Without a caption of its own a box takes the platform's default title: the application's
  // name.
  box.setWindowTitle(request.caption ? ToQString(*request.caption)
                                     : QCoreApplication::applicationName());
  box.setIcon(IconFor(request.icon));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(request.text));
  box.setStandardButtons(set.shown);
  box.setDefaultButton(set.byDefault);
  box.setEscapeButton(set.onEscape);

  openBoxes_.push_back(&box);
  box.exec();
  openBoxes_.pop_back();
  RethrowPending();

  const ModalResult result = ResultFor(box.standardButton(box.clickedButton()));
  return result != ModalResult::kNone ? result : ResultFor(set.onEscape);
}

void QtWidgetSet::ShowException(const std::exception& e) {
  QMessageBox box(OwnerFor(MainWindow()));
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setIcon(QMessageBox::Critical);
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromLocal8Bit(e.what()));
  box.setStandardButtons(QMessageBox::Ok);
  openBoxes_.push_back(&box);
  box.exec();
  openBoxes_.pop_back();
  pending_ = nullptr;  // the program is ending; nothing more is shown
}

}  // namespace ui::qt
