#include "ui/qt/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace ui::qt {

namespace {

constexpr int kLockWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;

// Only the same user's instance counts: a socket of anyone else's is not ours to obey.
bool PeerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t length = sizeof peer;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
         peer.uid == ::getuid();
}

bool Knock(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectWaitMs))
    return false;
  const bool ours = PeerIsThisUser(socket);
  socket.abort();
  return ours;
}

}  // namespace

QString TemporaryBaseFor(uid_t user) {
  return user == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
}

QString RuntimeDirectory() {
  // The session's own: Qt checks that it is this user's and closed to others.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // None is set (root from a shell, a service): one of ours under the temporary directory,
  // used only when it is a real directory of this user's that nobody else may enter; a path
  // someone else made first, or left open, is not.
  const uid_t user = ::getuid();
  const QByteArray path =
      (TemporaryBaseFor(user) + QStringLiteral("/brisolt-runtime-") + QString::number(user))
          .toLocal8Bit();
  ::mkdir(path.constData(), 0700);
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != user || (status.st_mode & 077) != 0) {
    return {};
  }
  return QString::fromLocal8Bit(path);
}

void SettleRuntimeDirectory() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    return;
  const QString directory = RuntimeDirectory();
  if (!directory.isEmpty())
    qputenv("XDG_RUNTIME_DIR", directory.toLocal8Bit());
}

QString InstanceSocketPath(const std::string& title) {
  std::string name;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    name += std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '_';
  }
  name += '-';
  name += std::to_string(::getuid());
  const QString directory = RuntimeDirectory();
  if (directory.isEmpty())
    return {};
  return directory + QLatin1Char('/') + QString::fromLatin1(name.c_str());
}

SingleInstance::SingleInstance(std::function<void()> comeForward)
    : comeForward_(std::move(comeForward)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* knock = server_.nextPendingConnection()) {
      knock->abort();
      delete knock;
      comeForward_();
    }
  });
}

bool SingleInstance::KnockOrClaim(const std::string& title) {
  if (Claimed())
    return false;
  const QString path = InstanceSocketPath(title);
  // No private directory to hold the socket: this start runs without the guard rather than
  // listen where another user could answer for it.
  if (path.isEmpty())
    return false;
  // Held from the knock until this process listens, so that no other start can fall between
  // the two. Without the lock (a directory we cannot write) the guard still works, only the
  // race is open.
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.tryLock(kLockWaitMs);
  if (Knock(path))
    return true;
  // Nobody answers: a socket file left by an instance that died, or none at all.
  QLocalServer::removeServer(path);
  server_.listen(path);
  return false;
}

}  // namespace ui::qt
