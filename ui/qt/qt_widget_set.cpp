// The application services on Qt: message processing, the main loop, the clock, the title,
// the instance guard and the keeping of exceptions away from Qt's event dispatch.
#include "ui/qt/qt_widget_set.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/application.h"
#include "ui/component.h"
#include "ui/qt/appearance.h"
#include "ui/qt/deferred_termination.h"
#include "ui/qt/single_instance.h"
#include "ui/qt/sleep_inhibitor.h"

namespace ui::qt {

QtWidgetSet::QtWidgetSet(std::function<QDBusConnection()> loginBus)
    : instance_(std::make_unique<SingleInstance>([this] { BringForward(); })),
      inhibitor_(std::make_unique<SleepInhibitor>(std::move(loginBus))),
      termination_(std::make_unique<DeferredTermination>()) {
  // The program ends its main loop itself; closing a window never ends an event loop.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtWidgetSet::~QtWidgetSet() = default;

void QtWidgetSet::SetTitle(const std::string& title) {
  // The application's name, not its display name: Qt would add a display name to every
  // window's caption.
  QCoreApplication::setApplicationName(ToQString(title));
}

void QtWidgetSet::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  RethrowPending();
}

void QtWidgetSet::WaitForMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  RethrowPending();
}

// Each pass processes what has arrived, waiting when nothing has; the request is looked at
// only between passes, when control is back here. A nested loop (an open message box) is
// never ended by it.
void QtWidgetSet::RunMainLoop(Application& app) {
  while (!app.Terminated()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    RethrowPending();
  }
}

std::uint64_t QtWidgetSet::MonotonicMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

bool QtWidgetSet::BringRunningInstanceForward(const std::string& title) {
  return instance_->KnockOrClaim(title);
}

void QtWidgetSet::RegisterInstance(const std::string& title) {
  instance_->KnockOrClaim(title);
}

void QtWidgetSet::BringForward() {
  if (QWidget* main = MainWindow(); main != nullptr && main->isMinimized())
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr)
    target = MainWindow();
  if (target == nullptr || !target->isVisible())
    return;
  target->raise();
  target->activateWindow();
}

// The signals first: one that comes while the login manager is being asked waits as well.
void QtWidgetSet::BeginCriticalWork(const std::string& who, const std::string& why) {
  termination_->Hold();
  inhibitor_->Hold(who, why);
}

bool QtWidgetSet::EndCriticalWork() {
  inhibitor_->Release();
  return termination_->Release();
}

QWidget* QtWidgetSet::Widget(const TControl& control) const {
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second.data();
}

void QtWidgetSet::Register(const TControl& control, QWidget* widget) {
  widgets_[&control] = widget;
}

void QtWidgetSet::Unregister(const TControl& control) {
  widgets_.erase(&control);
}

void QtWidgetSet::Keep(std::exception_ptr e) {
  pending_ = std::move(e);
  for (QMessageBox* box : openBoxes_)
    box->done(0);
}

void QtWidgetSet::RethrowPending() {
  if (pending_)
    std::rethrow_exception(std::exchange(pending_, nullptr));
}

}  // namespace ui::qt
