// The kernel keeps every manager's time-outs (aspi/core/timeouts.h).
#pragma once

#include "aspi/core/timeouts.h"

namespace aspi::sg {

using core::kCommandTimeoutMs;
using core::kFlashTimeoutMs;
using core::ProgramsFlash;
using core::TimeoutFor;

}  // namespace aspi::sg
