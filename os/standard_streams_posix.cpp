#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "os/standard_streams.h"

namespace os {

void PrepareStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // open() takes the lowest free number: this one, as the ones below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd)
      ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace os
