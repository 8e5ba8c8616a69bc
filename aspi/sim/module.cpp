// The simulated manager as a loadable library: the two entry points with C linkage over one
// manager that lives as long as the library is loaded. Three environment variables, the
// simulator's own, set it up when the library is first called:
//   BRISOLT_SIM_CONFIG  the bus description file (README.md); without it, one default drive
//   BRISOLT_SIM_TRACE   a file that gets one line per request, appended
//   BRISOLT_SIM_STATE   a directory that keeps each drive's flash and revision between runs
// The library completes requests on a worker thread and takes every command's time for real.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "aspi/abi.h"
#include "aspi/core/module_entry.h"
#include "aspi/sim/config.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/manager.h"
#include "aspi/sim/state.h"

namespace {

using namespace aspi::sim;

void Complain(const std::string& message) {
  std::fprintf(stderr, "simulated ASPI manager: %s\n", message.c_str());
}

BusConfig ConfiguredBus() {
  const char* path = std::getenv("BRISOLT_SIM_CONFIG");
  if (path == nullptr || *path == '\0') {
    return DefaultBusConfig();
  }
  ConfigResult result = LoadConfigFile(path);
  if (!result.ok) {
    Complain(result.error + "; no adapters are reported");
    return {};
  }
  return std::move(result.config);
}

class Runtime {
 public:
  Runtime() : config_(ConfiguredBus()), manager_(BuildBus(config_), Completion::Worker) {
    manager_.SetRealTime(true);
    manager_.SetHeld(HeldDevicesOf(config_));
    for (const Fault& fault : config_.faults) {
      manager_.AddFault(fault);
    }
    if (const char* trace = std::getenv("BRISOLT_SIM_TRACE"); trace != nullptr && *trace) {
      trace_.reset(std::fopen(trace, "a"));
      if (trace_ == nullptr) {
        Complain(std::string(trace) + ": cannot be opened for the trace");
      } else {
        manager_.SetTraceSink([this](const TraceEntry& entry) {
          std::fprintf(trace_.get(), "%s\n", FormatTraceLine(entry).c_str());
          std::fflush(trace_.get());
        });
      }
    }
    if (const char* state = std::getenv("BRISOLT_SIM_STATE"); state != nullptr && *state) {
      store_ = std::make_unique<StateStore>(state);
      if (const std::string problem = store_->DirectoryProblem(); !problem.empty()) {
        Complain("state directory " + problem + "; drive state is not kept between runs");
      }
      KeepState();
    }
  }

  Manager& manager() { return manager_; }

 private:
  void KeepState() {
    for (const PlacedDrive& placed : config_.drives) {
      auto* drive = dynamic_cast<Drive*>(manager_.bus().DeviceAt(placed.adapter, placed.target));
      if (drive == nullptr) {
        continue;
      }
      std::string error;
      if (!store_->Load(placed.adapter, placed.target, *drive, error)) {
        Complain(error + "; the drive starts from its configured content");
      }
      drive->SetOnProgrammed([this, a = placed.adapter, t = placed.target](const Drive& d) {
        std::string problem;
        if (!store_->Save(a, t, d, problem)) {
          Complain(problem);
        }
      });
    }
  }

  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  BusConfig config_;
  std::unique_ptr<std::FILE, CloseFile> trace_;
  std::unique_ptr<StateStore> store_;
  // Last, so that it goes first: its worker ends the requests it still has, and writes their
  // trace lines, before the trace file and the store go.
  Manager manager_;
};

Manager& ModuleManager() {
  return aspi::core::ModuleRuntime<Runtime>().manager();
}

}  // namespace

BRISOLT_ASPI_EXPORT std::uint32_t BRISOLT_ASPI_CALL GetASPI32SupportInfo() {
  return ModuleManager().SupportInfo();
}

BRISOLT_ASPI_EXPORT std::uint32_t BRISOLT_ASPI_CALL SendASPI32Command(void* request) {
  return ModuleManager().Send(request);
}

BRISOLT_ASPI_EXPORT std::uint32_t BRISOLT_ASPI_CALL BrisoltHeldDevices(char* text,
                                                                       std::uint32_t size) {
  return ModuleManager().Held().Copy(text, size);
}
