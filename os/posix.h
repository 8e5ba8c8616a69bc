// The POSIX services with the link through which they find the running program's own file
// given, for tests: NativeServices() reads /proc/self/exe; a link that is missing or names no
// directory stands for a system where the program's directory cannot be known.
#pragma once

#include <memory>
#include <string>

#include "os/os.h"

namespace os {

std::unique_ptr<Services> PosixServicesFindingProgramThrough(std::string selfLink);

}  // namespace os
