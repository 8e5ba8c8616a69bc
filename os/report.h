// Naming a failure that the program's window cannot explain (its texts are fixed): one line
// on standard error and in the system's log, so that a program started from a menu, whose
// standard error nobody reads, still leaves a trace. The program reaches it through
// os::Services::ReportFailure, the managers we ship call it directly; tests take the lines
// at those seams.
#pragma once

#include <string_view>

namespace os {

void ReportFailure(std::string_view line);

}  // namespace os
