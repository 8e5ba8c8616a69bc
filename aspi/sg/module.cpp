// The manager as a loadable library, libwnaspi32.so: the two entry points with C linkage over
// one manager, built when the library is first called and stopped when it is unloaded.
#include <cstdint>

#include "aspi/abi.h"
#include "aspi/core/module_entry.h"
#include "aspi/sg/manager.h"

namespace {

aspi::sg::Manager& ModuleManager() {
  return aspi::core::ModuleRuntime<aspi::sg::Manager>();
}

}  // namespace

BRISOLT_ASPI_EXPORT std::uint32_t GetASPI32SupportInfo() {
  return ModuleManager().SupportInfo();
}

BRISOLT_ASPI_EXPORT std::uint32_t SendASPI32Command(void* request) {
  return ModuleManager().Send(request);
}

BRISOLT_ASPI_EXPORT std::uint32_t BrisoltHeldDevices(char* text, std::uint32_t size) {
  return ModuleManager().Held().Copy(text, size);
}
