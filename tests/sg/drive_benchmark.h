// Commands per second through the manager against a raw SG_IO loop on the same node, for the
// drive checks of scripts/qemu-drive-test. Printed, not checked.
#pragma once

#include "transport/transport.h"

namespace drive_benchmark {

// Manager and raw loop run in interleaved rounds of the same fixed command count after a
// warm-up, the one that goes first alternating; each round gives one ratio (manager rate over
// raw rate), and one line per command prints their median and range.
void Run(transport::Transport& t);

}  // namespace drive_benchmark
