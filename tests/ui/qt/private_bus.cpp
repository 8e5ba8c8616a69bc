/*
 * Starts a dbus-daemon from a config written into a temporary directory and keeps the address it
 * prints, so that `Connect` can open named connections to it. The fake login manager connects to
 * that bus, takes the login manager's name and object path, and handles Inhibit calls that carry
 * four arguments. It records each such call under the mutex. A refusing manager then answers with
 * an access-denied error; otherwise it answers with the write end of a fresh pipe and keeps only
 * the newest read end, which `LastLockReleased` polls.
 */
#include "private_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QVariant>

namespace qt_testing {

namespace {

// Bounds each wait on the daemon: its start, its first output, and its end after the kill in the
// destructor.
constexpr int kStartWaitMs = 10000;

// Anyone on the bus may own any name and call anyone: the bus is the test's alone.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus() {
  const QString config = directory_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) {
    failure_ = file.errorString();
    return;
  }
  // %1 becomes the temporary directory, so the daemon's listening socket is made inside it.
  file.write(QString::fromLatin1(kConfig).arg(directory_.path()).toUtf8());
  file.close();
  daemon_.setProgram(QStringLiteral(BRISOLT_DBUS_DAEMON));
  daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  // --print-address=1 makes the daemon write its address to descriptor 1, its standard output,
  // which the read below takes.
  daemon_.start();
  // The daemon prints its address once it listens.
  if (daemon_.waitForStarted(kStartWaitMs) && daemon_.waitForReadyRead(kStartWaitMs))
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  // An empty address covers both a failed start and a daemon that printed nothing in time; Running
  // then reports false.
  if (address_.isEmpty())
    failure_ = daemon_.errorString() + QLatin1Char(' ') +
               QString::fromLocal8Bit(daemon_.readAllStandardError());
}

PrivateBus::~PrivateBus() {
  daemon_.kill();
  daemon_.waitForFinished(kStartWaitMs);
}

QDBusConnection PrivateBus::Connect(const QString& name) const {
  return QDBusConnection::connectToBus(address_, name);
}

FakeLoginManager::FakeLoginManager(const PrivateBus& bus, bool refuse)
    : connection_(bus.Connect(QStringLiteral("fake-login-manager"))), refuse_(refuse) {
  thread_.start();
  // Registration follows the move, so that the calls are handled on thread_ rather than on the
  // test's thread.
  moveToThread(&thread_);
  connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
  connection_.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLoginManager::~FakeLoginManager() {
  connection_.unregisterService(QStringLiteral("org.freedesktop.login1"));
  connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
  // The service and object are unregistered first, so that no call is routed to the object once
  // its thread has quit.
  thread_.quit();
  thread_.wait();
  QDBusConnection::disconnectFromBus(connection_.name());
  if (lockReadEnd_)
    ::close(*lockReadEnd_);
}

std::vector<InhibitRequest> FakeLoginManager::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeLoginManager::LastLockReleased() const {
  std::lock_guard lock(mutex_);
  if (!lockReadEnd_)
    return false;
  char byte = 0;
  // The read end is non-blocking: 0 bytes means end of file, because every write end is closed; -1
  // (nothing to read while a copy is still open) gives false.
  return ::read(*lockReadEnd_, &byte, 1) == 0;
}

bool FakeLoginManager::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
  if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
      message.member() != QStringLiteral("Inhibit") || message.arguments().size() != 4) {
    return false;
  }
  const QList<QVariant> args = message.arguments();
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({args[0].toString().toStdString(), args[1].toString().toStdString(),
                         args[2].toString().toStdString(), args[3].toString().toStdString()});
  }
  // A refused call is still counted in requests_ before the error goes out.
  if (refuse_) {
    connection.send(
        message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                 QStringLiteral("Permission denied")));
    return true;
  }
  int ends[2];
  // O_NONBLOCK keeps LastLockReleased from blocking while the lock is held.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return false;
  {
    std::lock_guard lock(mutex_);
    // A second lock replaces the first: only the last one handed out is watched.
    if (lockReadEnd_)
      ::close(*lockReadEnd_);
    lockReadEnd_ = ends[0];
  }
  // The answer carries a copy of the write end; ours goes at once.
  connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
  ::close(ends[1]);
  return true;
}

QString FakeLoginManager::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.freedesktop.login1.Manager\">"
      "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"s\" direction=\"in\"/><arg type=\"h\" direction=\"out\"/></method>"
      "</interface>");
}

}  // namespace qt_testing
