// The CD-ROM devices that the system names, opened once each: \\.\CdRom0 to \\.\CdRom31, the
// device paths of the CD-ROM device interface, and \\.\X: for each drive letter of a CD-ROM
// drive, so that a drive numbered higher, known only by its interface or only by its letter
// is found too. Wine is the case of the last: its mount manager's CdRomN reach no device, and
// only a letter linked to the system's device node carries commands. A device reached by two
// names is kept once, by its address.
//
// What is read of each device is what the system already knows: its address, its adapter's
// alignment, its identification as the class driver read it when the drive came, and, for a
// device the CD-ROM device interface lists, its device instance path. None of it sends the
// drive a command.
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

// The drive's vendor and product identification, blanks trimmed. Its revision is not part of
// it: that changes with the firmware we install.
struct Identification {
  std::string vendor;
  std::string product;
  friend bool operator==(const Identification&, const Identification&) = default;
};

// One open device and what it said of itself.
struct ProbedDevice {
  std::wstring path;
  DeviceHandle handle = nullptr;
  core::DeviceAddress address = {};  // port, path, target id, lun
  std::uint32_t alignmentMask = 0;
  std::wstring instance = {};  // its device instance path; empty where the system gave none
  std::optional<Identification> identification = {};  // none where the system gave none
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

// The identification the class driver keeps for an open device; none where it does not answer
// or its answer does not hold together (every text must lie within what it returned).
std::optional<Identification> ReadIdentification(DeviceIo& io, DeviceHandle handle);

// The port a device instance path stands for: its enumerator and its instance part, without the
// device id between them. The device id names the model and the firmware revision, so it changes
// with the update; the instance part is what the bus driver makes of where the drive sits (its
// controller channel and position on ATA and SCSI, its hub port on USB) or, for a USB drive that
// has one, of its serial number, and it stays while the drive resets and comes back where it
// was. Upper case; empty where the path is not of that form.
std::wstring InstancePort(const std::wstring& instance);

}  // namespace aspi::spti
