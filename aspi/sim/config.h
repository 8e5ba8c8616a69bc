// The simulated bus described in a small text file (see README.md beside this file). Every
// byte of the file is untrusted: a line that does not parse is refused with its line number
// and the reason, and nothing of the file is used then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aspi/core/held_devices.h"
#include "aspi/sim/bus.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/fault.h"

namespace aspi::sim {

inline constexpr std::size_t kMaxAdapters = 16;

struct PlacedDrive {
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
  DriveConfig drive;
};

struct BusConfig {
  // Byte 3 of HA_Unique of each adapter; the bus has as many adapters as this holds.
  std::vector<std::uint8_t> adapterTargets;
  std::vector<PlacedDrive> drives;
  std::vector<Fault> faults;
};

struct ConfigResult {
  bool ok = false;
  BusConfig config;
  // "<file>:<line>: <problem>" when not ok.
  std::string error;
};

ConfigResult ParseConfig(std::string_view text, std::string_view fileName);
// Reads and parses a file; a missing, unreadable or oversized file is an error too.
ConfigResult LoadConfigFile(const std::string& path);

// What the library serves without a file: one of the maker's drives of family D, revision
// DU05, 2 MiB of flash, no medium, whose block 7 lets the embedded image through.
BusConfig DefaultBusConfig();

// The bus of the drives that no other program holds.
Bus BuildBus(const BusConfig& config);
// The drives that another program holds (`held=yes`), named as a manager names them.
core::HeldDevices HeldDevicesOf(const BusConfig& config);

}  // namespace aspi::sim
