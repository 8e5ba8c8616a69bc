#include "qt_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

namespace qt_testing {

namespace {
constexpr int kPollMs = 10;
}  // namespace

// The directory is removed when the test program ends. A death test's child is the program
// started again, which ends by a signal before any destructor runs: it takes the directory of
// the process that started it, named in the environment it inherits, instead of making one
// that nothing would remove.
constexpr char kInheritedRuntimeDirectory[] = "BRISOLT_QT_TEST_RUNTIME_DIR";

QString RuntimeDirectory() {
  static const QString path = [] {
    if (qEnvironmentVariableIsSet(kInheritedRuntimeDirectory))
      return qEnvironmentVariable(kInheritedRuntimeDirectory);
    static QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/brisolt-qt-test-XXXXXX"));
    ::setenv(kInheritedRuntimeDirectory, directory.path().toLocal8Bit().constData(), 1);
    return directory.path();
  }();
  return path;
}

namespace {

std::unique_ptr<QApplication>& TheApp() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// The application goes before the test program returns from main: Qt cannot be taken down
// from the exit handlers.
class QtEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { TheApp().reset(); }
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& QtApp() {
  if (!TheApp()) {
    // Real windows never open in a test, whatever display the shell has. The simulated
    // manager runs with its default drive and keeps nothing unless a test says so.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", RuntimeDirectory().toLocal8Bit().constData(), 1);
    ::unsetenv("BRISOLT_SIM_CONFIG");
    ::unsetenv("BRISOLT_SIM_STATE");
    ::unsetenv("BRISOLT_SIM_TRACE");
    // An update asks the login manager for nothing on the machine's own system bus; a test
    // that wants one gives the widget set a private bus.
    const QString noBus =
        QStringLiteral("unix:path=") + RuntimeDirectory() + QStringLiteral("/no-system-bus");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus.toLocal8Bit().constData(), 1);
    static int argc = 1;
    static char name[] = "qt_test";
    static char* argv[] = {name, nullptr};
    TheApp() = std::make_unique<QApplication>(argc, argv);
  }
  return *TheApp();
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
  }
  return true;
}

QMessageBox* OpenBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box != nullptr && box->isVisible() ? box : nullptr;
}

BoxAnswerer::BoxAnswerer(std::vector<QMessageBox::StandardButton> answers)
    : answers_(std::move(answers)) {
  QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
  poll_.start(kPollMs);
}

void BoxAnswerer::Poll() {
  QMessageBox* box = OpenBox();
  if (box == nullptr)
    return;
  seen_.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
  if (onBox)
    onBox(*box);
  if (answers_.empty()) {
    if (box->escapeButton() != nullptr) {
      box->escapeButton()->click();
    } else {
      box->reject();
    }
    return;
  }
  const QMessageBox::StandardButton answer = answers_.front();
  answers_.erase(answers_.begin());
  if (QAbstractButton* button = box->button(answer)) {
    button->click();
  } else {
    box->reject();
  }
}

WhenReady::WhenReady(std::function<bool()> ready, std::function<void()> action)
    : ready_(std::move(ready)), action_(std::move(action)) {
  QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
    if (done_ || !ready_())
      return;
    done_ = true;
    poll_.stop();
    QTimer::singleShot(0, action_);
  });
  poll_.start(kPollMs);
}

}  // namespace qt_testing
