// The bus a drive server serves, set up as the simulated manager sets up its own, from the
// same environment:
//   BRISOLT_SIM_CONFIG  the bus description (aspi/sim/README.md); without it, one default drive
//   BRISOLT_SIM_TRACE   a file that gets one line per command the drives answered, appended
//   BRISOLT_SIM_STATE   a directory that keeps each drive's flash and revision between runs
//   BRISOLT_DRIVE_HOLD  a directory: each answer to a command that programmed the flash is
//                       held until the case releases it (answer_hold.h)
// Shared by the user-backstore server and the USB one, so a drive is the same behind either.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "aspi/sim/bus.h"
#include "aspi/sim/config.h"
#include "aspi/sim/state.h"
#include "tools/drive/configfs.h"
#include "tools/drive/server.h"

namespace drive_server {

// Prints "<program>: <message>" on stderr; the program is named once, at the start.
void NameProgram(const char* name);
void Say(const std::string& message);

struct ServedBus {
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  aspi::sim::BusConfig config;
  aspi::sim::Bus bus;
  std::unique_ptr<aspi::sim::StateStore> store;
  Shared shared;
  std::unique_ptr<std::FILE, CloseFile> traceFile;
};

// Null, with the reason said, when the description or the trace file cannot be used. A state
// directory that cannot be used is said and left out.
std::unique_ptr<ServedBus> ServedBusFromEnvironment();

// After each programming reset of a drive: its state kept, and `afterReset` told, if given.
void WatchProgramming(ServedBus& served, std::function<void(DriveAddress)> afterReset);

}  // namespace drive_server
