#include "ui/qt/sleep_inhibitor.h"

#include <QDBusMessage>
#include <QVariant>

namespace ui::qt {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
// Everything that would stop the machine under a running update.
constexpr const char* kWhat = "shutdown:sleep:idle:handle-lid-switch";
// Refused outright while held, not merely delayed.
constexpr const char* kMode = "block";
// The window does not process messages meanwhile: a login manager that does not answer
// within this time is taken for absent.
constexpr int kAnswerWaitMs = 3000;

}  // namespace

SleepInhibitor::SleepInhibitor(BusConnector bus) : bus_(std::move(bus)) {}

void SleepInhibitor::Hold(const std::string& who, const std::string& why) {
  Release();
  const QDBusConnection bus = bus_ ? bus_() : QDBusConnection::systemBus();
  if (!bus.isConnected())
    return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                     QLatin1String(kInterface), QStringLiteral("Inhibit"));
  call << QLatin1String(kWhat) << QString::fromStdString(who) << QString::fromStdString(why)
       << QLatin1String(kMode);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return;
  lock_ = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
}

}  // namespace ui::qt
