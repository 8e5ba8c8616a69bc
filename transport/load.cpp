// Loading and releasing the ASPI manager library. Every way the load can fail is named in one
// line through the platform's failure report; the window's text stays the same for all.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "transport/transport.h"

namespace transport {
namespace {

constexpr const char* kManagerStem = "wnaspi32";
// The Windows 95/98/Me and NT 4 families keep the manager in the system directory.
constexpr std::uint32_t kSystemDirectoryMajor = 4;

bool Fail(Transport& t, const std::string& line) {
  t.os->ReportFailure("brisolt: " + line);
  return false;
}

os::EntryPoint Bind(Transport& t, const std::string& path, const char* name) {
  const os::EntryPoint entry = t.os->BindEntryPoint(t.AspiModule, name);
  if (entry == nullptr) {
    Fail(t, "the ASPI manager " + path + " has no entry point " + name + ": " + t.os->LastError());
  }
  return entry;
}

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

// What a manager that tells of held devices says of them: its text is the manager's, read
// within the buffer and split at its tabs and line ends.
void ReadHeldDevices(Transport& t) {
  t.Held.clear();
  const auto held = reinterpret_cast<aspi::HeldDevicesFn>(
      t.os->BindEntryPoint(t.AspiModule, aspi::kHeldDevicesName));
  if (held == nullptr) {
    return;
  }
  std::array<char, 4096> text{};
  const std::uint32_t length = held(text.data(), static_cast<std::uint32_t>(text.size()));
  std::string_view rest(text.data(), std::min<std::size_t>(length, text.size()));
  while (!rest.empty() && t.Held.size() < kMaxDevices) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      break;  // a line cut off at the buffer's end
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::size_t tab = line.find('\t');
    t.Held.push_back({std::string(line.substr(0, tab)), tab == std::string_view::npos
                                                            ? std::string()
                                                            : std::string(line.substr(tab + 1))});
  }
}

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
  const std::string path = AspiLibraryPath(*t.os);
  t.AspiModule = t.os->LoadLibrary(path);
  if (t.AspiModule == nullptr) {
    return Fail(t, "the ASPI manager cannot be loaded from " + path + ": " + t.os->LastError());
  }

  const os::EntryPoint info = Bind(t, path, aspi::kGetSupportInfoName);
  const os::EntryPoint send = Bind(t, path, aspi::kSendCommandName);
  if (info == nullptr || send == nullptr) {
    return false;
  }
  t.GetASPI32SupportInfo = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info);
  t.SendASPI32Command = reinterpret_cast<aspi::SendASPI32CommandFn>(send);
  ReadHeldDevices(t);

  const std::uint32_t support = t.GetASPI32SupportInfo();
  const auto adapterCount = static_cast<std::uint8_t>(support & 0xFFu);
  const auto status = static_cast<std::uint8_t>((support >> 8) & 0xFFu);
  if (adapterCount == 0) {
    return Fail(t, "the ASPI manager " + path + " reports no host adapter");
  }
  if (status != aspi::SS_COMP) {
    return Fail(t, "the ASPI manager " + path + " is not ready (status " + Hex(status) + ")");
  }
  if (!InquireHostAdapters(t, adapterCount)) {
    return Fail(t, "no host adapter answered the ASPI manager's inquiry");
  }
  if (!DiscoverDevices(t, adapterCount)) {
    return Fail(t, "no device answered the ASPI manager's scan");
  }
  return true;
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
