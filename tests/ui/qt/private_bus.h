// A message bus of the test's own (a dbus-daemon on a socket in a temporary directory) and a
// stand-in for the login manager on it, which answers each request for an inhibitor lock with
// the write end of a pipe and keeps the read end: the read end sees the end of the file once
// every copy of the lock has been closed, which is how the login manager learns that a lock
// was released.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace qt_testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool Running() const { return !address_.isEmpty(); }
  // Why it is not running.
  const QString& Failure() const { return failure_; }
  const QString& Address() const { return address_; }
  // A connection of its own, under a name that no other connection of the process has.
  QDBusConnection Connect(const QString& name) const;

 private:
  QTemporaryDir directory_;
  QProcess daemon_;
  QString address_;
  QString failure_;
};

struct InhibitRequest {
  std::string what;
  std::string who;
  std::string why;
  std::string mode;
  friend bool operator==(const InhibitRequest&, const InhibitRequest&) = default;
};

class FakeLoginManager final : public QDBusVirtualObject {
 public:
  // Takes the login manager's name on the bus; it answers from a thread of its own, so that a
  // caller that blocks on the test's thread still gets its answer.
  explicit FakeLoginManager(const PrivateBus& bus, bool refuse = false);
  ~FakeLoginManager() override;

  std::vector<InhibitRequest> Requests() const;
  // Whether every copy of the last lock handed out has been closed; none handed out: false.
  bool LastLockReleased() const;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QDBusConnection connection_;
  bool refuse_;
  QThread thread_;
  mutable std::mutex mutex_;
  std::vector<InhibitRequest> requests_;
  std::optional<int> lockReadEnd_;
};

}  // namespace qt_testing
