// Critical work on Linux: the signals that end the program wait for its end and then end the
// program; outside it they end the process at once, as ever. The login manager's lock is held
// for exactly as long, and where there is no bus or no login manager the work goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QElapsedTimer>

#include "os/signal_hold.h"
#include "private_bus.h"
#include "qt_rig.h"
#include "ui/qt/qt_widget_set.h"
#include "ui/qt/sleep_inhibitor.h"

namespace {

using qt_testing::FakeLoginManager;
using qt_testing::InhibitRequest;
using qt_testing::PrivateBus;
using qt_testing::PumpUntil;
using qt_testing::QtApp;
using qt_testing::RuntimeDirectory;

constexpr std::array<int, 4> kEndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sighandler_t DispositionOf(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

TEST(CriticalWorkSignalTest, ASignalWaitsForTheEndAndIsReportedThere) {
  QtApp();
  ui::qt::QtWidgetSet ws;
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(::strsignal(signal));
    ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
    ASSERT_EQ(::raise(signal), 0);  // still here
    ws.ProcessMessages();
    ::raise(signal);  // a second one, not yet seen by the event loop
    EXPECT_TRUE(ws.EndCriticalWork());
    EXPECT_EQ(DispositionOf(signal), SIG_DFL);
  }
  // A hold without a signal reports none, also after holds that had one.
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  ws.ProcessMessages();
  EXPECT_FALSE(ws.EndCriticalWork());
}

// A handler that ran on another thread just as a hold was released writes its byte after the
// release has read the pipe: that signal came during the work and was never answered, so the
// next hold reports it.
TEST(CriticalWorkSignalTest, ASignalNotedAfterTheReleaseIsReportedByTheNextHold) {
  QtApp();
  ui::qt::QtWidgetSet ws;
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_FALSE(ws.EndCriticalWork());
  os::NoteHeldSignal(SIGTERM);  // the late handler
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  ws.ProcessMessages();
  EXPECT_TRUE(ws.EndCriticalWork());
  // Reported once: the hold after it has none.
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_FALSE(ws.EndCriticalWork());
}

// A program started with a signal ignored (nohup) keeps ignoring it, during the work too.
TEST(CriticalWorkSignalTest, AnIgnoredSignalStaysIgnored) {
  QtApp();
  ui::qt::QtWidgetSet ws;
  ::signal(SIGHUP, SIG_IGN);
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_EQ(DispositionOf(SIGHUP), SIG_IGN);
  ::raise(SIGHUP);
  EXPECT_FALSE(ws.EndCriticalWork());
  EXPECT_EQ(DispositionOf(SIGHUP), SIG_IGN);
  ::signal(SIGHUP, SIG_DFL);
}

// SIGQUIT's default action leaves a core file, which a test has no use for.
void NoCoreFile() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Outside critical work, before any and after one, each signal ends the process at once.
TEST(CriticalWorkSignalDeathTest, OutsideTheWorkASignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RuntimeDirectory();  // made here, where it is removed again: the children end by a signal
  for (int signal : kEndingSignals) {
    for (bool afterAHold : {false, true}) {
      EXPECT_EXIT(
          {
            NoCoreFile();
            QtApp();
            ui::qt::QtWidgetSet ws;
            if (afterAHold) {
              ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
              ws.EndCriticalWork();
            }
            ::raise(signal);
            std::_Exit(0);
          },
          ::testing::KilledBySignal(signal), "")
          << ::strsignal(signal) << (afterAHold ? " after a hold" : "");
    }
  }
}

TEST(CriticalWorkLockTest, TheLoginManagersLockIsHeldFromTheBeginToTheEnd) {
  QtApp();
  PrivateBus bus;
  ASSERT_TRUE(bus.Running()) << bus.Failure().toStdString();
  FakeLoginManager loginManager(bus);
  ui::qt::QtWidgetSet ws([&bus] { return bus.Connect(QStringLiteral("program")); });

  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_EQ(loginManager.Requests(),
            (std::vector<InhibitRequest>{{"shutdown:sleep:idle:handle-lid-switch", "Brisolt",
                                          "Updating drive firmware", "block"}}));
  EXPECT_FALSE(PumpUntil([&] { return loginManager.LastLockReleased(); }, 300));

  ws.EndCriticalWork();
  EXPECT_TRUE(PumpUntil([&] { return loginManager.LastLockReleased(); }));
}

// Without a login manager's lock the work goes on, silently and without waiting long.
TEST(CriticalWorkLockTest, WithoutALoginManagerTheWorkGoesOn) {
  QtApp();
  PrivateBus bus;
  ASSERT_TRUE(bus.Running()) << bus.Failure().toStdString();
  struct Case {
    const char* name;
    bool loginManager;
    bool refuses;
    QString address;
  };
  const Case cases[] = {
      {"no bus at all", false, false, QStringLiteral("unix:path=/nonexistent/brisolt-bus")},
      {"no login manager on the bus", false, false, bus.Address()},
      {"the login manager says no", true, true, bus.Address()},
  };
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeLoginManager> loginManager;
    if (c.loginManager)
      loginManager = std::make_unique<FakeLoginManager>(bus, c.refuses);
    const QString name = QStringLiteral("program-%1").arg(++connections);
    ui::qt::SleepInhibitor inhibitor(
        [&] { return QDBusConnection::connectToBus(c.address, name); });
    QElapsedTimer clock;
    clock.start();
    inhibitor.Hold("Brisolt", "Updating drive firmware");
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(inhibitor.Held());
    if (loginManager) {
      EXPECT_EQ(loginManager->Requests().size(), 1u);
    }
    inhibitor.Release();
  }
}

}  // namespace
