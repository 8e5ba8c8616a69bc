// One running program per user and application title. The running instance listens on a
// local socket in the user's private runtime directory; a later start connects there, and
// the running one comes forward.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <QLocalServer>
#include <QString>

namespace ui::qt {

// The user's private runtime directory: the session's, or where a session sets none, one of
// the program's own under TemporaryBaseFor(the user), made with mode 0700. Empty when no such
// directory can be had.
QString RuntimeDirectory();
// Where the program's own runtime directory is made: the temporary directory (TMPDIR), but
// /tmp for root whatever the environment says. A TMPDIR that another user may write would let
// that user put a directory of their own in the place of root's between its check and its
// use; in /tmp, whose sticky bit keeps others from renaming or removing what is root's, the
// directory that passed the check stays.
QString TemporaryBaseFor(uid_t user);
// Where the environment names no runtime directory, names ours there before Qt starts, so
// that neither the guard nor Qt's own start-up (which looks one up and warns on standard
// error when none is set) falls back to a shared one.
void SettleRuntimeDirectory();
// The socket's path: the title, folded to lower case as the platform compares titles, and
// the user's id, in the user's runtime directory; empty without one.
QString InstanceSocketPath(const std::string& title);

class SingleInstance {
 public:
  // `comeForward` runs, from event processing, each time a later start knocks.
  explicit SingleInstance(std::function<void()> comeForward);

  // Knocks at the running instance of the title and says whether there was one; when there
  // was none this process becomes it. Two starts at the same moment are serialised by a lock
  // file, so exactly one of them becomes the instance.
  bool KnockOrClaim(const std::string& title);
  bool Claimed() const { return server_.isListening(); }

 private:
  std::function<void()> comeForward_;
  QLocalServer server_;
};

}  // namespace ui::qt
