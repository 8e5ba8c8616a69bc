#include "aspi/spti/discovery.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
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

// The device's address, its adapter's alignment and its identification; the error when the
// address does not read. An adapter that does not tell its capabilities is taken to need no
// alignment.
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
  device.identification = ReadIdentification(io, device.handle);
  return 0;
}

// Room for the description: the fixed part and the texts the class driver appends.
constexpr std::size_t kDescriptionRoom = 512;
// The longest identification text taken; the drive's own fields are 8 and 16 characters.
constexpr std::size_t kLongestText = 64;

// The text at `offset` of the description's first `length` bytes, blanks trimmed: empty for
// offset 0 (none), none where it does not start and end within them.
std::optional<std::string> DescriptionText(const std::uint8_t* description, std::size_t length,
                                           std::uint32_t offset) {
  if (offset == 0) {
    return std::string();
  }
  if (offset < offsetof(DeviceDescriptorRecord, RawDeviceProperties) || offset >= length) {
    return std::nullopt;
  }
  const std::uint8_t* begin = description + offset;
  const std::uint8_t* end = std::find(begin, description + length, 0);
  if (end == description + length || static_cast<std::size_t>(end - begin) > kLongestText) {
    return std::nullopt;
  }
  std::string text(begin, end);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsAsciiLower(wchar_t c) {
  return c >= L'a' && c <= L'z';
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
  // The device instance path that comes with a name of the device interface.
  std::vector<std::wstring> instances(names.size());
  for (InterfaceDevice& device : io.CdromInterfaces()) {
    names.push_back(std::move(device.path));
    instances.push_back(std::move(device.instance));
  }
  const std::uint32_t letters = io.LogicalDrives();
  for (unsigned i = 0; i < kLetters; ++i) {
    const auto letter = static_cast<wchar_t>(L'A' + i);
    if ((letters >> i & 1u) != 0 && io.DriveType(letter) == kDriveCdrom) {
      names.push_back(LetterPath(letter));
      instances.emplace_back();
    }
  }

  std::vector<ProbedDevice> devices;
  std::vector<std::pair<std::wstring, std::uint32_t>> withoutAddress;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::wstring& path = names[i];
    const Opened opened = io.Open(path);
    if (opened.handle == nullptr) {
      if (!OneOf(kNoSuchName, opened.error)) {
        failed(path, opened.error);
      }
      continue;
    }
    ProbedDevice device{.path = path, .handle = opened.handle, .instance = instances[i]};
    if (const std::uint32_t error = Describe(io, device); error != 0) {
      io.Close(device.handle);
      if (OneOf(kNoAddress, error)) {
        withoutAddress.emplace_back(path, error);
      } else {
        failed(path, error);
      }
      continue;
    }
    // Two names with one address at one time are one device: the first name is kept, and the
    // interface's name, found later, tells the device instance that the first did not.
    const auto known = std::find_if(devices.begin(), devices.end(), [&](const ProbedDevice& d) {
      return d.address == device.address;
    });
    if (known != devices.end()) {
      io.Close(device.handle);
      if (known->instance.empty()) {
        known->instance = device.instance;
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

std::optional<Identification> ReadIdentification(DeviceIo& io, DeviceHandle handle) {
  PropertyQueryRecord query{};  // the device's description, the standard query
  alignas(8) std::array<std::uint8_t, kDescriptionRoom> description{};
  std::uint32_t returned = 0;
  if (io.Control(handle, kQueryProperty, &query, sizeof(query), description.data(),
                 static_cast<std::uint32_t>(description.size()), returned) != 0) {
    return std::nullopt;
  }
  // The driver's length is outside input: never past the buffer, and enough for both offsets.
  const std::size_t length = std::min<std::size_t>(returned, description.size());
  if (length < offsetof(DeviceDescriptorRecord, ProductRevisionOffset)) {
    return std::nullopt;
  }
  DeviceDescriptorRecord fixed{};
  std::memcpy(&fixed, description.data(), std::min(length, sizeof(fixed)));
  std::optional<std::string> vendor =
      DescriptionText(description.data(), length, fixed.VendorIdOffset);
  std::optional<std::string> product =
      DescriptionText(description.data(), length, fixed.ProductIdOffset);
  if (!vendor || !product || (vendor->empty() && product->empty())) {
    return std::nullopt;
  }
  return Identification{std::move(*vendor), std::move(*product)};
}

std::wstring InstancePort(const std::wstring& instance) {
  // <enumerator>\<device id>\<instance part>, none of them empty.
  const std::size_t first = instance.find(L'\\');
  const std::size_t last = instance.rfind(L'\\');
  if (first == std::wstring::npos || first == 0 || last == first || last == first + 1 ||
      last + 1 == instance.size() || instance.find(L'\\', first + 1) != last) {
    return {};
  }
  std::wstring port = instance.substr(0, first + 1) + instance.substr(last + 1);
  for (wchar_t& c : port) {
    if (IsAsciiLower(c)) {
      c = static_cast<wchar_t>(c - L'a' + L'A');
    }
  }
  return port;
}

}  // namespace aspi::spti
