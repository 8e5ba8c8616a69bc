// Holding off shutdown and sleep on Linux: a lock of the login manager, asked for over the
// system bus. While the lock is held the system neither shuts down nor sleeps, and neither an
// idle timeout nor a closed lid sends it to sleep. The lock is the file descriptor that comes
// with the login manager's answer; closing it releases the lock.
#pragma once

#include <functional>
#include <string>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace ui::qt {

class SleepInhibitor {
 public:
  // The connection on which the login manager is asked; the system bus unless a test gives
  // another.
  using BusConnector = std::function<QDBusConnection()>;
  explicit SleepInhibitor(BusConnector bus = {});
  ~SleepInhibitor() = default;
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  // Asks for the lock. Without a bus, without a login manager, or when it says no or does not
  // answer in time, nothing is held and nothing is said: the work goes on without the lock.
  void Hold(const std::string& who, const std::string& why);
  void Release() { lock_ = QDBusUnixFileDescriptor(); }
  bool Held() const { return lock_.isValid(); }

 private:
  BusConnector bus_;
  QDBusUnixFileDescriptor lock_;
};

}  // namespace ui::qt
