// Standard error, which a windowed program has only when it was started with one, and the
// debugger's output, which a system-wide debug viewer shows.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "os/report.h"

namespace os {

void ReportFailure(std::string_view line) {
  const int length = static_cast<int>(std::min<std::size_t>(line.size(), INT_MAX));
  std::fprintf(stderr, "%.*s\n", length, line.data());
  ::OutputDebugStringA((std::string(line) + "\n").c_str());
}

}  // namespace os
