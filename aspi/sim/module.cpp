// The simulated manager as a loadable library: the two entry points with C linkage over one
// manager that lives as long as the library is loaded.
#include <cstdint>
#include <memory>

#include "aspi/abi.h"
#include "aspi/sim/manager.h"
#include "aspi/sim/scripted_device.h"

#if defined(_WIN32)
#define BRISOLT_ASPI_EXPORT extern "C" __declspec(dllexport)
#else
#define BRISOLT_ASPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

aspi::sim::Bus DefaultBus() {
  aspi::sim::Bus bus;
  const std::uint8_t adapter = bus.AddAdapter();
  bus.Attach(adapter, 0, std::make_unique<aspi::sim::ScriptedDevice>(aspi::DTYPE_CDROM));
  return bus;
}

aspi::sim::Manager& ModuleManager() {
  static aspi::sim::Manager manager(DefaultBus(), aspi::sim::Completion::Worker);
  return manager;
}

}  // namespace

BRISOLT_ASPI_EXPORT std::uint32_t BRISOLT_ASPI_CALL GetASPI32SupportInfo() {
  return ModuleManager().SupportInfo();
}

BRISOLT_ASPI_EXPORT std::uint32_t BRISOLT_ASPI_CALL SendASPI32Command(void* request) {
  return ModuleManager().Send(request);
}
