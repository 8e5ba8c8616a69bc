// The clean updates that the fault matrix fails request by request: one drive of each model
// family group, both image modes of B, D, L, and two and three candidates among other drives.
#pragma once

#include <string_view>
#include <vector>

#include "tests/reliability/run_checks.h"

namespace reliability {

const std::vector<CleanRun>& CleanRuns();
const CleanRun& CleanRunNamed(std::string_view name);

}  // namespace reliability
