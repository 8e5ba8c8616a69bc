// One running program per user: the guard inside one process, and the executable started
// twice.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qt_rig.h"
#include "ui/application.h"
#include "ui/forms.h"
#include "ui/message_styles.h"
#include "ui/qt/qt_widget_set.h"
#include "ui/qt/single_instance.h"

namespace {

using qt_testing::OpenBox;
using qt_testing::PumpUntil;
using qt_testing::QtApp;

std::string UniqueTitle(const char* what) {
  return std::string("Brisolt ") + what + " " + std::to_string(::getpid());
}

struct Instance {
  ui::qt::QtWidgetSet ws;
  ui::Application app{ws};
};

TEST(InstanceTest, ASecondStartRestoresAndActivatesTheFirstWindow) {
  QtApp();
  const std::string title = UniqueTitle("window");
  Instance first;
  ASSERT_FALSE(first.ws.BringRunningInstanceForward(title));
  first.ws.RegisterInstance(title);
  ui::TForm& form = first.app.CreateForm<ui::TForm>();
  form.SetClientSize(100, 50);
  form.Show();
  QWidget* window = first.ws.MainWindow();
  window->showMinimized();
  QWidget elsewhere;  // another window has the focus
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &elsewhere; }));

  ui::qt::QtWidgetSet second;
  EXPECT_TRUE(second.BringRunningInstanceForward(title));
  EXPECT_TRUE(
      PumpUntil([&] { return !window->isMinimized() && QApplication::activeWindow() == window; }));
}

TEST(InstanceTest, ASecondStartActivatesTheMessageBoxTheFirstShows) {
  QtApp();
  const std::string title = UniqueTitle("box");
  Instance first;
  ASSERT_FALSE(first.ws.BringRunningInstanceForward(title));
  QWidget elsewhere;
  bool boxCameForward = false;
  QTimer::singleShot(20, &elsewhere, [&] {
    QMessageBox* box = OpenBox();
    ASSERT_NE(box, nullptr);
    elsewhere.show();
    elsewhere.activateWindow();
    PumpUntil([&] { return QApplication::activeWindow() == &elsewhere; });
    ui::qt::QtWidgetSet second;
    EXPECT_TRUE(second.BringRunningInstanceForward(title));
    boxCameForward = PumpUntil([&] { return QApplication::activeWindow() == box; });
    box->button(QMessageBox::Ok)->click();
  });
  first.app.MessageBox(ui::PlainBox("waiting"));
  EXPECT_TRUE(boxCameForward);
}

// An instance that died left its socket file behind: the next start is the instance.
TEST(InstanceTest, AStaleSocketFileIsReplaced) {
  QtApp();
  const std::string title = UniqueTitle("stale");
  const QByteArray path = ui::qt::InstanceSocketPath(title).toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

  Instance next;
  EXPECT_FALSE(next.ws.BringRunningInstanceForward(title));
  ui::qt::QtWidgetSet later;
  EXPECT_TRUE(later.BringRunningInstanceForward(title));
}

// Without a session's runtime directory (root from a shell) the guard keeps its socket in a
// directory of the program's own that only this user may enter, and Qt is never asked for
// the runtime directory it would warn about; a directory of that name that is open to others
// is not used.
TEST(InstanceTest, WithoutARuntimeDirectoryTheSocketGoesToAPrivateDirectoryOfOurOwn) {
  QtApp();
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray tmp = qgetenv("TMPDIR");
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", scratch.path().toLocal8Bit());
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });

  // Root's goes to /tmp whatever TMPDIR says (see the next test): one that was there before is
  // left closed again, one that the test made is removed.
  const QString expected = ui::qt::TemporaryBaseFor(::getuid()) +
                           QStringLiteral("/brisolt-runtime-") + QString::number(::getuid());
  const bool existed = QFileInfo::exists(expected);
  const auto closeAgain = qScopeGuard([&] {
    if (existed)
      QFile::setPermissions(expected, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else
      QDir(expected).removeRecursively();
  });
  EXPECT_EQ(ui::qt::RuntimeDirectory(), expected);
  EXPECT_EQ(
      QFileInfo(expected).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
      QFile::Permissions());
  const std::string title = UniqueTitle("private");
  Instance first;
  EXPECT_FALSE(first.ws.BringRunningInstanceForward(title));
  first.ws.RegisterInstance(title);
  EXPECT_TRUE(QFileInfo::exists(ui::qt::InstanceSocketPath(title)));
  EXPECT_TRUE(ui::qt::InstanceSocketPath(title).startsWith(expected + QLatin1Char('/')));
  ui::qt::QtWidgetSet second;
  EXPECT_TRUE(second.BringRunningInstanceForward(title));
  // Qt's own start-up is then pointed at the same directory, and takes it without a warning.
  ui::qt::SettleRuntimeDirectory();
  EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), expected.toLocal8Bit());
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), expected);
  qunsetenv("XDG_RUNTIME_DIR");

  ASSERT_TRUE(QFile::setPermissions(expected, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther));
  EXPECT_TRUE(ui::qt::RuntimeDirectory().isEmpty());
  EXPECT_TRUE(ui::qt::InstanceSocketPath(title).isEmpty());
  ui::qt::SettleRuntimeDirectory();
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));

  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  qputenv("XDG_RUNTIME_DIR", runtime);
  if (tmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", tmp);
}

// Root's directory is made under /tmp, never under a TMPDIR that another user may write;
// everyone else's under TMPDIR.
TEST(InstanceTest, RootsPrivateDirectoryIgnoresTmpdir) {
  QtApp();
  const QByteArray tmp = qgetenv("TMPDIR");
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  qputenv("TMPDIR", scratch.path().toLocal8Bit());
  EXPECT_EQ(ui::qt::TemporaryBaseFor(0), QStringLiteral("/tmp"));
  EXPECT_EQ(ui::qt::TemporaryBaseFor(1000), scratch.path());
  if (tmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", tmp);
}

// ---- the executable

class ExecutableTest : public ::testing::Test {
 protected:
  ExecutableTest() { QtApp(); }
  ~ExecutableTest() override {
    for (QProcess* p : {&a, &b}) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
  // The program as a user starts it; the environment (the offscreen platform and this
  // test's runtime directory) is inherited.
  static void Start(QProcess& p) { p.start(QStringLiteral(BRISOLT_EXECUTABLE), {}); }
  static bool Ended(const QProcess& p) { return p.state() == QProcess::NotRunning; }
  static bool EndedWithZero(const QProcess& p) {
    return Ended(p) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  QProcess a;
  QProcess b;
};

TEST_F(ExecutableTest, ASecondProcessExitsZeroWhileTheFirstRuns) {
  Start(a);
  const QString socket = ui::qt::InstanceSocketPath("VYK Brisolt");
  ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(socket) || Ended(a); }));
  ASSERT_FALSE(Ended(a)) << a.readAllStandardError().toStdString();

  Start(b);
  ASSERT_TRUE(b.waitForFinished(10000));
  EXPECT_TRUE(EndedWithZero(b)) << b.readAllStandardError().toStdString();
  EXPECT_FALSE(Ended(a));
}

TEST_F(ExecutableTest, TwoStartsAtTheSameMomentLeaveOneInstance) {
  Start(a);
  Start(b);
  ASSERT_TRUE(PumpUntil([&] { return Ended(a) || Ended(b); }, 15000));
  QProcess& ended = Ended(a) ? a : b;
  QProcess& running = Ended(a) ? b : a;
  EXPECT_TRUE(EndedWithZero(ended)) << ended.readAllStandardError().toStdString();
  EXPECT_FALSE(Ended(running));
}

}  // namespace
