#include "aspi/spti/discovery.h"

#include <algorithm>
#include <array>
#include <utility>

#include "aspi/spti/ioctl.h"

namespace aspi::spti {
namespace {

// The answers of a name that no device has now.
constexpr std::array<std::uint32_t, 2> kNoSuchName = {kErrorFileNotFound, kErrorPathNotFound};

// The answers of a device that has no SCSI address to tell: nothing can be passed through it.
constexpr std::array<std::uint32_t, 2> kNoAddress = {kErrorNotSupported, kErrorInvalidFunction};

template <std::size_t N>
bool OneOf(const std::array<std::uint32_t, N>& errors, std::uint32_t error) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

constexpr unsigned kLetters = 26;

// The device's address; the error when it does not read.
std::uint32_t ReadAddress(DeviceIo& io, DeviceHandle handle, core::DeviceAddress& out) {
  ScsiAddressRecord address{};
  address.Length = sizeof(address);
  std::uint32_t returned = 0;
  if (const std::uint32_t error =
          io.Control(handle, kGetAddress, nullptr, 0, &address, sizeof(address), returned);
      error != 0) {
    return error;
  }
  out = {address.PortNumber, address.PathId, address.TargetId, address.Lun};
  return 0;
}

// The device's address and its adapter's alignment; the error when the address does not read.
// An adapter that does not tell its capabilities is taken to need no alignment.
std::uint32_t Describe(DeviceIo& io, ProbedDevice& device) {
  if (const std::uint32_t error = ReadAddress(io, device.handle, device.address); error != 0) {
    return error;
  }
  std::uint32_t returned = 0;
  CapabilitiesRecord capabilities{};
  capabilities.Length = sizeof(capabilities);
  if (io.Control(device.handle, kGetCapabilities, nullptr, 0, &capabilities, sizeof(capabilities),
                 returned) == 0) {
    device.alignmentMask = capabilities.AlignmentMask;
  }
  return 0;
}

}  // namespace

std::wstring CdromPath(unsigned number) {
  return L"\\\\.\\CdRom" + std::to_wstring(number);
}

std::wstring LetterPath(wchar_t letter) {
  return std::wstring(L"\\\\.\\") + letter + L':';
}

std::vector<ProbedDevice> ProbeDevices(DeviceIo& io, const ProbeFailure& failed) {
  std::vector<std::wstring> names;
  for (unsigned number = 0; number < kCdromNumbers; ++number) {
    names.push_back(CdromPath(number));
  }
  for (std::wstring& path : io.CdromInterfaces()) {
    names.push_back(std::move(path));
  }
  const std::uint32_t letters = io.LogicalDrives();
  for (unsigned i = 0; i < kLetters; ++i) {
    const auto letter = static_cast<wchar_t>(L'A' + i);
    if ((letters >> i & 1u) != 0 && io.DriveType(letter) == kDriveCdrom) {
      names.push_back(LetterPath(letter));
    }
  }

  std::vector<ProbedDevice> devices;
  std::vector<std::pair<std::wstring, std::uint32_t>> withoutAddress;
  for (const std::wstring& path : names) {
    const Opened opened = io.Open(path);
    if (opened.handle == nullptr) {
      if (!OneOf(kNoSuchName, opened.error)) {
        failed(path, opened.error);
      }
      continue;
    }
    ProbedDevice device{.path = path, .handle = opened.handle, .address = {}, .alignmentMask = 0};
    const std::uint32_t error = Describe(io, device);
    const bool known = std::any_of(devices.begin(), devices.end(), [&](const ProbedDevice& d) {
      return d.address == device.address;
    });
    if (error != 0 || known) {
      io.Close(device.handle);
      if (OneOf(kNoAddress, error)) {
        withoutAddress.emplace_back(path, error);
      } else if (error != 0) {
        failed(path, error);
      }
      continue;
    }
    devices.push_back(device);
  }
  // Told only when they may be why there is no drive: beside a drive reached by another name
  // they are that drive's other names, or drives that no command could reach.
  if (devices.empty()) {
    for (const auto& [path, error] : withoutAddress) {
      failed(path, error);
    }
  }
  return devices;
}

std::optional<core::DeviceAddress> AddressBehind(DeviceIo& io, const std::wstring& path) {
  const Opened opened = io.OpenForQuery(path);
  if (opened.handle == nullptr) {
    return std::nullopt;
  }
  core::DeviceAddress address;
  const std::uint32_t error = ReadAddress(io, opened.handle, address);
  io.Close(opened.handle);
  return error == 0 ? std::optional(address) : std::nullopt;
}

}  // namespace aspi::spti
