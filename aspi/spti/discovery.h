// The CD-ROM devices that the system names, opened once each: \\.\CdRom0 to \\.\CdRom31, the
// device paths of the CD-ROM device interface, and \\.\X: for each drive letter of a CD-ROM
// drive, so that a drive numbered higher, known only by its interface or only by its letter
// is found too. Wine is the case of the last: its mount manager's CdRomN reach no device, and
// only a letter linked to the system's device node carries commands. A device reached by two
// names is kept once, by its address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "aspi/core/numbering.h"
#include "aspi/spti/device_io.h"

namespace aspi::spti {

inline constexpr unsigned kCdromNumbers = 32;

// One open device and what it said of itself.
struct ProbedDevice {
  std::wstring path;
  DeviceHandle handle = nullptr;
  core::DeviceAddress address;  // port, path, target id, lun
  std::uint32_t alignmentMask = 0;
};

// Told of a device that exists but could not be used, with the system's error number.
using ProbeFailure = std::function<void(const std::wstring& path, std::uint32_t error)>;

// \\.\CdRomN.
std::wstring CdromPath(unsigned number);
// \\.\X:.
std::wstring LetterPath(wchar_t letter);

// Every device that opens and tells its address, once each, in the order found; the caller
// closes their handles. A name that no device answers to is passed over without a word; so is
// a name whose device answers that it has no SCSI address (Wine's CdRomN, a virtual drive),
// unless no device is found at all, when it is told too.
std::vector<ProbedDevice> ProbeDevices(DeviceIo& io, const ProbeFailure& failed);

// The address of the device behind a name that would not open for use, read through a handle
// that asks for no access; none where even that is refused or the device tells no address.
// A drive that another program keeps to itself refuses each of its names alike, and this is
// how they are known to be one drive.
std::optional<core::DeviceAddress> AddressBehind(DeviceIo& io, const std::wstring& path);

}  // namespace aspi::spti
