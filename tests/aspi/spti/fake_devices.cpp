/*
 * Implements DeviceIo as a scripted system: a table of fake devices behind one mutex answers
 * listing, drive letters and drive types, opens, device-control calls and named claims. Open hands
 * out heap Handle objects that record the device's index, the path used, the device's generation
 * and whether the open was query-only. Control checks that a handle is still live and of the
 * current generation, then answers the address, capabilities, property-query or pass-through
 * request. The pass-through records each command, calls the device's answer function with the lock
 * released, and writes data, status and sense back into the caller's record. Claims and other
 * accounts' objects use integer handles kept in their own sets, which Close checks before device
 * handles.
 */
#include "tests/aspi/spti/fake_devices.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "aspi/spti/discovery.h"
#include "aspi/spti/ioctl.h"

namespace spti_testing {

using namespace aspi::spti;

// Any handle the caller never closed is freed here.
FakeDevices::~FakeDevices() {
  for (Handle* handle : handles_) {
    delete handle;
  }
}

std::vector<InterfaceDevice> FakeDevices::CdromInterfaces() {
  std::lock_guard lock(mutex_);
  std::vector<InterfaceDevice> listed;
  for (const FakeDevice& device : devices_) {
    if (device.present && device.interfaceListed) {
      // The interface path is the last of a device's names.
      listed.push_back({device.names.back(), device.instance});
    }
  }
  return listed;
}

std::uint32_t FakeDevices::LogicalDrives() {
  std::lock_guard lock(mutex_);
  std::uint32_t letters = 0;
  for (const FakeDevice& device : devices_) {
    if (device.present && device.letter != 0) {
      // One bit per letter from A: D sets 1u << 3, which is 8.
      letters |= 1u << (device.letter - L'A');
    }
  }
  return letters;
}

std::uint32_t FakeDevices::DriveType(wchar_t letter) {
  std::lock_guard lock(mutex_);
  for (const FakeDevice& device : devices_) {
    if (device.present && device.letter == letter) {
      return device.driveType;
    }
  }
  return 1;  // no such root directory
}

Opened FakeDevices::Open(const std::wstring& path) {
  return OpenHandle(path, false);
}

Opened FakeDevices::OpenForQuery(const std::wstring& path) {
  return OpenHandle(path, true);
}

// A device matches by any of its names or by its letter's \\.\X: path, and the first present match
// wins. A configured error is returned in place of a handle: queryError for query-only opens,
// openError otherwise. With no match the answer is file-not-found.
Opened FakeDevices::OpenHandle(const std::wstring& path, bool queryOnly) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const FakeDevice& device = devices_[i];
    const bool named =
        std::find(device.names.begin(), device.names.end(), path) != device.names.end() ||
        (device.letter != 0 && path == LetterPath(device.letter));
    if (!device.present || !named) {
      continue;
    }
    if (const std::uint32_t error = queryOnly ? device.queryError : device.openError; error != 0) {
      return {nullptr, error};
    }
    Handle* handle = new Handle{i, path, generations_[i], queryOnly};
    handles_.insert(handle);
    return {handle, 0};
  }
  return {nullptr, kErrorFileNotFound};
}

std::uint32_t FakeDevices::Control(DeviceHandle device, std::uint32_t code, void* in,
                                   std::uint32_t inLength, void* out, std::uint32_t outLength,
                                   std::uint32_t& returned) {
  std::unique_lock lock(mutex_);
  auto* handle = static_cast<Handle*>(device);
  // The pointer is looked up in the live set before it is used, so a closed handle or a claim
  // handle gets an invalid-handle error.
  if (handles_.count(handle) == 0) {
    return kErrorInvalidHandle;
  }
  FakeDevice& fake = devices_[handle->device];
  // An answer with vanish advances the device's generation, so handles opened before it fail here
  // even after the device is present again.
  if (!fake.present || handle->generation != generations_[handle->device]) {
    return kErrorDeviceNotConnected;
  }
  returned = 0;
  // A device without an address refuses every code, the pass-through included.
  if (fake.noAddress) {
    return kErrorNotSupported;
  }
  if (code == kGetAddress) {
    if (outLength < sizeof(ScsiAddressRecord)) {
      return kErrorInvalidParameter;
    }
    const ScsiAddressRecord address{sizeof(ScsiAddressRecord), fake.port, fake.pathId, fake.target,
                                    fake.lun};
    std::memcpy(out, &address, sizeof(address));
    returned = sizeof(address);
    return 0;
  }
  if (code == kGetCapabilities) {
    if (outLength < sizeof(CapabilitiesRecord)) {
      return kErrorInvalidParameter;
    }
    CapabilitiesRecord capabilities{};
    capabilities.Length = sizeof(capabilities);
    capabilities.MaximumTransferLength = 64 * 1024;
    capabilities.AlignmentMask = fake.alignmentMask;
    std::memcpy(out, &capabilities, sizeof(capabilities));
    returned = sizeof(capabilities);
    return 0;
  }
  if (code == kQueryProperty) {
    if (!fake.describes) {
      return kErrorNotSupported;
    }
    // Only property 0 with query type 0 is answered, the standard device-descriptor query of the
    // Windows storage API.
    if (in == nullptr || inLength < sizeof(PropertyQueryRecord) ||
        static_cast<const PropertyQueryRecord*>(in)->PropertyId != 0 ||
        static_cast<const PropertyQueryRecord*>(in)->QueryType != 0) {
      return kErrorInvalidParameter;
    }
    std::vector<std::uint8_t> description = fake.description;
    if (description.empty()) {
      // The fixed part, then the vendor and product texts, each ending in a zero byte.
      DeviceDescriptorRecord fixed{};
      fixed.Version = sizeof(fixed);
      fixed.VendorIdOffset = sizeof(fixed);
      // With vendor "VYK", the product text starts at sizeof(fixed) + 4, just after "VYK" and its
      // zero byte.
      fixed.ProductIdOffset = static_cast<std::uint32_t>(sizeof(fixed) + fake.vendor.size() + 1);
      description.resize(sizeof(fixed));
      std::memcpy(description.data(), &fixed, sizeof(fixed));
      for (const std::string& text : {fake.vendor, fake.product}) {
        description.insert(description.end(), text.begin(), text.end());
        description.push_back(0);
      }
      const auto size = static_cast<std::uint32_t>(description.size());
      // Size is written last, once both texts are appended, so it covers the whole description.
      std::memcpy(description.data() + offsetof(DeviceDescriptorRecord, Size), &size, 4);
    }
    // At most outLength bytes are copied, but the full size is reported, so a caller can see that
    // its buffer was too short.
    std::copy_n(description.begin(), std::min<std::size_t>(description.size(), outLength),
                static_cast<std::uint8_t*>(out));
    returned = static_cast<std::uint32_t>(description.size());
    return 0;
  }
  // The pass-through must use one buffer for both input and output.
  if (code != kPassThroughDirect || in != out || inLength < sizeof(PassThroughDirectRecord)) {
    return kErrorInvalidParameter;
  }
  if (handle->queryOnly) {
    return kErrorAccessDenied;  // the pass-through asks for reading and writing
  }
  auto& record = *static_cast<PassThroughDirectRecord*>(in);
  auto* bytes = static_cast<std::uint8_t*>(in);
  // What a driver refuses: a record of another size, a sense area outside the buffer, a
  // command block too long, a data buffer the adapter cannot take.
  const auto address = reinterpret_cast<std::uintptr_t>(record.DataBuffer);
  // The sum is widened to std::size_t, so a large offset plus a length cannot wrap below inLength.
  if (record.Length != sizeof(PassThroughDirectRecord) ||
      std::size_t{record.SenseInfoOffset} + record.SenseInfoLength > inLength ||
      record.SenseInfoOffset < sizeof(PassThroughDirectRecord) || record.CdbLength > 16 ||
      (address & fake.alignmentMask) != 0 ||
      (record.DataTransferLength != 0 && record.DataBuffer == nullptr)) {
    return kErrorInvalidParameter;
  }
  SeenCommand seen;
  seen.path = handle->path;
  seen.thread = std::this_thread::get_id();
  seen.cdb.assign(record.Cdb, record.Cdb + record.CdbLength);
  seen.dataIn = record.DataIn;
  seen.length = record.DataTransferLength;
  seen.timeoutSeconds = record.TimeOutValue;
  seen.noBuffer = record.DataBuffer == nullptr;
  auto* data = static_cast<std::uint8_t*>(record.DataBuffer);
  if (record.DataIn == kDataOut && data != nullptr) {
    seen.dataOut.assign(data, data + record.DataTransferLength);
  }
  // The command is recorded before it is answered, so failed and vanishing commands are counted
  // too.
  commands_.push_back(seen);
  // The answer function is copied and called without the lock, so it can call back into this
  // object or block without a deadlock; afterwards the device is looked up again through devices_.
  const auto respond = fake.answer;
  lock.unlock();
  const Answer answer = respond(seen);
  lock.lock();

  // The device is taken away before the error is checked, so one answer can both fail and remove
  // the device.
  if (answer.vanish) {
    devices_[handle->device].present = false;
    ++generations_[handle->device];
  }
  if (answer.error != 0) {
    return answer.error;
  }
  // By default the whole requested length counts as moved; for data-in it is the bytes actually
  // copied, so an 8-byte request answered with 3 bytes reports 3.
  std::uint32_t moved = record.DataTransferLength;
  if (record.DataIn == kDataIn && data != nullptr) {
    const std::size_t count =
        std::min<std::size_t>(answer.dataIn.size(), record.DataTransferLength);
    std::copy_n(answer.dataIn.begin(), count, data);
    moved = static_cast<std::uint32_t>(count);
  }
  record.ScsiStatus = answer.scsiStatus;
  // A scripted moved value takes precedence, even one larger than what was asked.
  record.DataTransferLength = answer.moved.value_or(moved);
  const std::size_t senseCount = std::min<std::size_t>(answer.sense.size(), record.SenseInfoLength);
  std::copy_n(answer.sense.begin(), senseCount, bytes + record.SenseInfoOffset);
  record.SenseInfoLength = answer.senseLength.value_or(static_cast<std::uint8_t>(senseCount));
  // The whole record is reported as returned.
  returned = inLength;
  return 0;
}

// A name another account made first either refuses with access denied (carrying its state) or, for
// NotOurs, opens a new handle kept in othersOpen_ with the owner. A name this system already
// claims answers Held without a handle; otherwise the claim is made under a new handle.
ClaimAnswer FakeDevices::Claim(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  const std::wstring object = L"Global\\" + name;
  // Claim handles are numbers of their own, never a device handle's address.
  const auto newHandle = [this] {
    // The counter is incremented before use, so the first handle is 1 and none is null.
    return reinterpret_cast<DeviceHandle>(static_cast<std::uintptr_t>(++claimsMade_));
  };
  if (const auto others = othersNames_.find(name); others != othersNames_.end()) {
    if (others->second.state != ClaimState::NotOurs) {
      return {.state = others->second.state, .object = object, .error = kErrorAccessDenied};
    }
    DeviceHandle handle = newHandle();
    othersOpen_.insert(handle);
    return {.state = ClaimState::NotOurs,
            .handle = handle,
            .object = object,
            .owner = others->second.owner};
  }
  for (const auto& [handle, claimed] : claims_) {
    if (claimed == name) {
      return {.state = ClaimState::Held, .object = object};
    }
  }
  DeviceHandle handle = newHandle();
  claims_[handle] = name;
  return {.state = ClaimState::Made, .handle = handle, .object = object};
}

// A later call for the same name replaces the earlier state and owner.
void FakeDevices::MadeByOther(const std::wstring& name, ClaimState state, std::wstring owner) {
  std::lock_guard lock(mutex_);
  othersNames_[name] = {state, std::move(owner)};
}

std::size_t FakeDevices::OthersObjectsOpen() const {
  std::lock_guard lock(mutex_);
  return othersOpen_.size();
}

std::vector<std::wstring> FakeDevices::Claims() const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> names;
  // Claim handles increase with each claim, and the map is ordered by handle, so names come out in
  // the order they were claimed.
  for (const auto& [handle, name] : claims_) {
    names.push_back(name);
  }
  return names;
}

void FakeDevices::Close(DeviceHandle device) {
  std::lock_guard lock(mutex_);
  // Claim and other-object handles are integers, not Handle pointers, so they are removed here
  // before the delete path; an unknown or already closed handle is ignored.
  if (claims_.erase(device) != 0 || othersOpen_.erase(device) != 0) {
    return;
  }
  auto* handle = static_cast<Handle*>(device);
  if (handles_.erase(handle) != 0) {
    delete handle;
  }
}

void FakeDevices::Report(const std::wstring& line) {
  std::lock_guard lock(mutex_);
  reports_.push_back(line);
}

// Unlike an answer's vanish, a change does not advance the generation, so handles opened earlier
// keep working once the device is present again.
void FakeDevices::Change(std::size_t device, const std::function<void(FakeDevice&)>& change) {
  std::lock_guard lock(mutex_);
  change(devices_[device]);
}

// Copies are returned so callers can read them without holding the lock.
std::vector<SeenCommand> FakeDevices::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::wstring> FakeDevices::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::size_t FakeDevices::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

}  // namespace spti_testing
