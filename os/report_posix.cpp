// Standard error and syslog with the user facility; the systemd journal takes syslog where
// it runs, and where no log daemon listens the line is only on standard error.
#include <syslog.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "os/report.h"

namespace os {

void ReportFailure(std::string_view line) {
  // No identity of our own: the log names the process by its program name, whichever copy
  // of this function (the program's or a loaded manager's) opens the log first.
  static const bool opened = [] {
    ::openlog(nullptr, LOG_PID, LOG_USER);
    return true;
  }();
  static_cast<void>(opened);
  const int length = static_cast<int>(std::min<std::size_t>(line.size(), INT_MAX));
  std::fprintf(stderr, "%.*s\n", length, line.data());
  ::syslog(LOG_ERR, "%.*s", length, line.data());
}

}  // namespace os
