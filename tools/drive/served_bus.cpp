/*
 * Assembles the simulated bus the server runs from its environment: a config file or the default,
 * an optional state store, a programming hold, the configured faults and an optional trace file.
 * Say writes each message with the program's name in front. WatchProgramming hooks every drive so
 * that a programming reset saves its state and then calls the caller's callback.
 */
#include "tools/drive/served_bus.h"

#include <cstdlib>
#include <utility>

#include "aspi/sim/drive.h"
#include "aspi/sim/trace.h"
#include "tools/drive/answer_hold.h"

namespace drive_server {
namespace {

// NameProgram keeps the pointer it is given, not a copy, so that string must outlive every later
// Say.
const char* programName = "brisolt-drive";

// Loads each drive's kept flash and revision; false when they cannot be kept.
bool LoadState(const aspi::sim::BusConfig& config, aspi::sim::Bus& bus,
               const aspi::sim::StateStore& store) {
  // A bad directory drops the whole store through the caller, while a drive that fails to load
  // only warns and keeps its configured content.
  if (const std::string problem = store.DirectoryProblem(); !problem.empty()) {
    Say("state directory " + problem + "; drive state is not kept between runs");
    return false;
  }
  for (const aspi::sim::PlacedDrive& placed : config.drives) {
    // Devices that are not drives are skipped.
    auto* drive = dynamic_cast<aspi::sim::Drive*>(bus.DeviceAt(placed.adapter, placed.target));
    std::string error;
    if (drive != nullptr && !store.Load(placed.adapter, placed.target, *drive, error)) {
      Say(error + "; the drive starts from its configured content");
    }
  }
  return true;
}

}  // namespace

void NameProgram(const char* name) {
  programName = name;
}

void Say(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

std::unique_ptr<ServedBus> ServedBusFromEnvironment() {
  auto served = std::make_unique<ServedBus>();
  const char* path = std::getenv("BRISOLT_SIM_CONFIG");
  // An unset or empty variable selects the default configuration.
  if (path == nullptr || *path == '\0') {
    served->config = aspi::sim::DefaultBusConfig();
  } else {
    aspi::sim::ConfigResult result = aspi::sim::LoadConfigFile(path);
    if (!result.ok) {
      Say(result.error);
      return nullptr;
    }
    served->config = std::move(result.config);
  }
  served->bus = aspi::sim::BuildBus(served->config);
  if (const char* state = std::getenv("BRISOLT_SIM_STATE"); state != nullptr && *state) {
    served->store = std::make_unique<aspi::sim::StateStore>(state);
    // Once the store is reset, no state is saved later, since the WatchProgramming hook then sees
    // a null store.
    if (!LoadState(served->config, served->bus, *served->store)) {
      served->store.reset();
    }
  }
  if (const char* hold = std::getenv("BRISOLT_DRIVE_HOLD"); hold != nullptr && *hold) {
    served->shared.holdProgrammed = [dir = std::string(hold)] {
      HoldAnswer(dir, std::chrono::minutes(2));
    };
  }
  for (const aspi::sim::Fault& fault : served->config.faults) {
    served->shared.faults.Add(fault);
  }
  if (const char* trace = std::getenv("BRISOLT_SIM_TRACE"); trace != nullptr && *trace) {
    // A trace file that cannot be opened fails the whole setup, unlike a bad state directory.
    // Lines are appended.
    served->traceFile.reset(std::fopen(trace, "a"));
    if (served->traceFile == nullptr) {
      Say(std::string(trace) + ": cannot be opened for the trace");
      return nullptr;
    }
    // The lambda holds the file's raw pointer, which stays valid only while ServedBus owns
    // traceFile. Each line is flushed as it is written.
    served->shared.trace = [file = served->traceFile.get()](const aspi::sim::TraceEntry& entry) {
      std::fprintf(file, "%s\n", aspi::sim::FormatTraceLine(entry).c_str());
      std::fflush(file);
    };
  }
  return served;
}

void WatchProgramming(ServedBus& served, std::function<void(DriveAddress)> afterReset) {
  for (const aspi::sim::PlacedDrive& placed : served.config.drives) {
    auto* drive =
        dynamic_cast<aspi::sim::Drive*>(served.bus.DeviceAt(placed.adapter, placed.target));
    if (drive == nullptr) {
      continue;
    }
    const DriveAddress address{placed.adapter, placed.target};
    drive->SetOnProgrammed(
        [store = served.store.get(), afterReset, address](const aspi::sim::Drive& d) {
          std::string problem;
          if (store != nullptr && !store->Save(address.adapter, address.target, d, problem)) {
            Say(problem);
          }
          if (afterReset) {
            afterReset(address);
          }
        });
  }
}

}  // namespace drive_server
