#include "aspi/spti/discovery.h"

#include <algorithm>
#include <array>

#include "aspi/spti/ioctl.h"

namespace aspi::spti {
namespace {

// The answers of a name that no device has now.
constexpr std::array<std::uint32_t, 2> kNoSuchName = {kErrorFileNotFound, kErrorPathNotFound};

bool NoSuchName(std::uint32_t error) {
  return std::find(kNoSuchName.begin(), kNoSuchName.end(), error) != kNoSuchName.end();
}

// The device's address and its adapter's alignment; false with the error when the address
// does not read. An adapter that does not tell its capabilities is taken to need no
// alignment.
std::uint32_t Describe(DeviceIo& io, ProbedDevice& device) {
  ScsiAddressRecord address{};
  address.Length = sizeof(address);
  std::uint32_t returned = 0;
  if (const std::uint32_t error =
          io.Control(device.handle, kGetAddress, nullptr, 0, &address, sizeof(address), returned);
      error != 0) {
    return error;
  }
  device.address = {address.PortNumber, address.PathId, address.TargetId, address.Lun};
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

std::vector<ProbedDevice> ProbeDevices(DeviceIo& io, const ProbeFailure& failed) {
  std::vector<std::wstring> names;
  for (unsigned number = 0; number < kCdromNumbers; ++number) {
    names.push_back(CdromPath(number));
  }
  for (std::wstring& path : io.CdromInterfaces()) {
    names.push_back(std::move(path));
  }

  std::vector<ProbedDevice> devices;
  for (const std::wstring& path : names) {
    const Opened opened = io.Open(path);
    if (opened.handle == nullptr) {
      if (!NoSuchName(opened.error)) {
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
      if (error != 0) {
        failed(path, error);
      }
      continue;
    }
    devices.push_back(device);
  }
  return devices;
}

}  // namespace aspi::spti
