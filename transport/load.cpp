// Loading and releasing the ASPI manager library.
#include <cstdint>
#include <string>

#include "transport/transport.h"

namespace transport {
namespace {

constexpr const char* kManagerStem = "wnaspi32";
// The Windows 95/98/Me and NT 4 families keep the manager in the system directory.
constexpr std::uint32_t kSystemDirectoryMajor = 4;

}  // namespace

std::string AspiLibraryPath(const os::Services& services) {
  const std::string file = services.LibraryFileName(kManagerStem);
  // The manager comes from a directory we know: never from the current directory, which
  // whoever starts the program can point anywhere.
  const bool fromSystem = services.OsVersion().major == kSystemDirectoryMajor;
  return services.JoinPath(fromSystem ? services.SystemDirectory() : services.ProgramDirectory(),
                           file);
}

bool LoadAspi(Transport& t) {
  t.AspiModule = t.os->LoadLibrary(AspiLibraryPath(*t.os));
  if (t.AspiModule == nullptr) {
    return false;
  }

  const os::EntryPoint info = t.os->BindEntryPoint(t.AspiModule, aspi::kGetSupportInfoName);
  const os::EntryPoint send = t.os->BindEntryPoint(t.AspiModule, aspi::kSendCommandName);
  if (info == nullptr || send == nullptr) {
    return false;
  }
  t.GetASPI32SupportInfo = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info);
  t.SendASPI32Command = reinterpret_cast<aspi::SendASPI32CommandFn>(send);

  const std::uint32_t support = t.GetASPI32SupportInfo();
  const auto adapterCount = static_cast<std::uint8_t>(support & 0xFFu);
  const auto status = static_cast<std::uint8_t>((support >> 8) & 0xFFu);
  if (adapterCount == 0 || status != aspi::SS_COMP) {
    return false;
  }
  if (!InquireHostAdapters(t, adapterCount)) {
    return false;
  }
  return DiscoverDevices(t, adapterCount);
}

Transport::~Transport() {
  ReleaseAspi(*this);
}

void ReleaseAspi(Transport& t) {
  if (t.AspiModule == nullptr) {
    return;
  }
  t.os->ReleaseLibrary(t.AspiModule);
  t.AspiModule = nullptr;
  // The entry points pointed into the library that is gone.
  t.GetASPI32SupportInfo = nullptr;
  t.SendASPI32Command = nullptr;
}

}  // namespace transport
