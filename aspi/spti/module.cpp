// The manager as a loadable library, wnaspi32.dll: the two entry points, and the one that names
// the drives another program holds (aspi/abi.h), over one manager on the system's devices,
// built when the library is first called.
#include <cstdint>

#include "aspi/abi.h"
#include "aspi/core/module_entry.h"
#include "aspi/spti/manager.h"

namespace {

struct Runtime {
  aspi::spti::Manager manager{aspi::spti::WindowsDeviceIo()};
};

aspi::spti::Manager& ModuleManager() {
  return aspi::core::ModuleRuntime<Runtime>().manager;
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
