// Commands per second through the manager against a raw SG_IO loop on the same node, for the
// drive checks of scripts/qemu-drive-test and the served drive of scripts/kernel-drive-test.
// Printed, not checked.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "transport/transport.h"

namespace drive_benchmark {

// The longest transfer a command of the table may ask for.
inline constexpr std::uint32_t kMaxLength = 32 * 1024;

// One command as both sides send it, and how many of it make one round.
struct Command {
  const char* name;
  std::array<std::uint8_t, 12> cdb;
  std::uint8_t cdbLength;
  bool dataOut;
  std::uint32_t length;
  int perRound;
};

// For each command of the table, on the first CD-ROM's generic node: manager and raw loop
// run in interleaved rounds of the same fixed command count after a warm-up, the one that
// goes first alternating; each round gives one ratio (manager rate over raw rate), and one
// line per command prints their median and range. The raw loop opens the node itself beside
// the manager's own.
void Run(transport::Transport& t, std::span<const Command> commands);

}  // namespace drive_benchmark
