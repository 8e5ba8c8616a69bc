// The executable's start before any window: the two arguments it answers, and a start
// without a usable display, which ends by exit with one line, never by Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

#include "qt_rig.h"

namespace {

struct Start {
  const char* name;
  QStringList arguments;
  const char* display;  // null: DISPLAY unset
  int exitCode;
  std::string out;  // what standard output starts with
  std::string err;  // what the one line of standard error starts with; empty: nothing
};

QProcessEnvironment Environment(const char* display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    env.remove(QString::fromLatin1(name));
  }
  if (display != nullptr) {
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  }
  return env;
}

TEST(StartTest, AnswersItsArgumentsAndEndsWithOneLineWithoutADisplay) {
  qt_testing::QtApp();
  const std::string version = std::string("brisolt ") + BRISOLT_EXPECTED_VERSION + " (firmware " +
                              BRISOLT_EXPECTED_TAG + ")\n";
  const Start starts[] = {
      {"no display", {}, nullptr, 1, "", "brisolt: no display to show its window on"},
      {"unreachable display",
       {},
       ":99x",
       1,
       "",
       "brisolt: no window can be opened on the display \":99x\""},
      {"ignored argument",
       {QStringLiteral("--verbose")},
       nullptr,
       1,
       "",
       "brisolt: no display to show its window on"},
      {"help", {QStringLiteral("--help")}, nullptr, 0, "Usage: brisolt [--help | --version]\n", ""},
      {"version after another",
       {QStringLiteral("-x"), QStringLiteral("--version")},
       ":99x",
       0,
       version,
       ""},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    QProcess p;
    p.setProcessEnvironment(Environment(s.display));
    p.start(QStringLiteral(BRISOLT_EXECUTABLE), s.arguments);
    ASSERT_TRUE(p.waitForFinished(10000));
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p.exitCode(), s.exitCode) << err;
    EXPECT_EQ(out.substr(0, s.out.size()), s.out) << out;
    if (s.err.empty()) {
      EXPECT_EQ(err, "");
      continue;
    }
    // Qt may say why the display failed first; ours is the last line, and there is one.
    ASSERT_FALSE(err.empty());
    const std::size_t last = err.rfind('\n', err.size() - 2);
    const std::string line = err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(line.substr(0, s.err.size()), s.err) << err;
    EXPECT_NE(line.find("start it from a desktop session"), std::string::npos) << err;
    EXPECT_EQ(line.back(), '\n');
    if (s.display == nullptr) {
      EXPECT_EQ(err, line);
    }
  }
}

// The console's options need no display, and are settled before anything loads: a usage
// error, an update with nobody to answer its questions, and a listing without a manager beside
// the program each end with their status and one line on standard error.
TEST(StartTest, TheConsoleRunsWithoutADisplay) {
  qt_testing::QtApp();
  struct ConsoleStart {
    const char* name;
    QStringList arguments;
    int exitCode;
    std::string err;  // what standard error holds, from its start
  };
  const ConsoleStart starts[] = {
      {"usage",
       {QStringLiteral("--list"), QStringLiteral("--update")},
       2,
       "brisolt: give one of --list and --update (see brisolt --help)\n"},
      {"no terminal", {QStringLiteral("--update")}, 2, "brisolt: --update asks before it writes"},
      {"no manager", {QStringLiteral("--list")}, 1, ""},
  };
  for (const ConsoleStart& s : starts) {
    SCOPED_TRACE(s.name);
    QProcess p;
    p.setProcessEnvironment(Environment(nullptr));
    p.start(QStringLiteral(BRISOLT_EXECUTABLE), s.arguments);
    ASSERT_TRUE(p.waitForFinished(10000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p.exitCode(), s.exitCode) << err;
    EXPECT_EQ(err.substr(0, s.err.size()), s.err) << err;
    EXPECT_EQ(err.find("display"), std::string::npos) << err;
  }
}

}  // namespace
