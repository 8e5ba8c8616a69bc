// The kernel's SCSI generic devices as sysfs lists them: one directory per node under
// class/scsi_generic, named "sg" and a number, whose "device" link ends in the device's
// host:channel:target:lun and holds its peripheral device type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aspi/core/numbering.h"

namespace aspi::sg {

// Where a device sits in the kernel's SCSI numbering.
using ScsiAddress = core::DeviceAddress;

struct GenericNode {
  std::uint32_t number = 0;  // N of sgN
  ScsiAddress address;
  std::uint8_t type = 0;  // peripheral device type
  friend bool operator==(const GenericNode&, const GenericNode&) = default;
};

// "sg" followed by decimal digits only, small enough for 32 bits; anything else is no node.
std::optional<std::uint32_t> ParseNodeName(std::string_view name);
// "H:C:T:L", four decimal numbers.
std::optional<ScsiAddress> ParseAddress(std::string_view text);

// <sysfsRoot>/class/scsi_generic, which exists while the kernel's sg driver is loaded.
std::filesystem::path GenericClassDirectory(const std::filesystem::path& sysfsRoot);

// Every node under <sysfsRoot>/class/scsi_generic whose name, address and type read cleanly,
// in ascending node number. Entries that vanish or read badly while we look are left out.
std::vector<GenericNode> EnumerateGenericNodes(const std::filesystem::path& sysfsRoot);

// The node that the device at this address has now, if any.
std::optional<GenericNode> FindGenericNode(const std::filesystem::path& sysfsRoot,
                                           const ScsiAddress& address);

// The vendor and model of the node's device as the kernel read them when it probed the device,
// and its unit serial number where it has one (VPD page 80h as the kernel read it, or the USB
// device's), joined by tabs; empty when vendor or model cannot be read. A drive's revision
// changes with its firmware; these do not.
std::string DeviceIdentity(const std::filesystem::path& sysfsRoot, std::uint32_t node);

// The physical port the node's device hangs from: the path of its SCSI host's parent device
// (the ATA port of a SATA or IDE drive, the USB interface of a USB drive, the controller
// otherwise). It stays the same while a drive resets, is probed again or is unplugged and
// plugged back into the same port; another drive has another. Empty when it cannot be read.
std::string DevicePort(const std::filesystem::path& sysfsRoot, std::uint32_t node);

// The node's device as INQUIRY names it, from what the kernel read at its probe: vendor (8),
// product (16) and revision (4), each padded with blanks; empty when sysfs lacks one of them.
std::string InquiryText(const std::filesystem::path& sysfsRoot, std::uint32_t node);

}  // namespace aspi::sg
