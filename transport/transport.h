// The SCSI transport over an ASPI manager: loading the manager, discovering the CD-class
// devices, and running one command request at a time with its data buffer and sense copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "aspi/abi.h"
#include "os/os.h"
#include "ui/message_pump.h"

namespace transport {

inline constexpr std::size_t kDataBufferSize = 65536;
inline constexpr std::size_t kMaxDevices = 8;
inline constexpr std::uint8_t kSenseLength = 18;
inline constexpr std::uint8_t kCdbLength = 12;
// Longer than any manager's own time-out: past it a request counts as lost.
inline constexpr std::uint64_t kCommandTimeLimitMs = 10 * 60 * 1000;

// A device's place in DeviceTable: every command names the one it goes to.
using DeviceIndex = std::uint8_t;

// Everything the transport owns, one instance per running program. The request and the
// buffers are reused by every command; nothing is allocated per command.
//
// The transport is the one owner of the manager library: ReleaseAspi lets it go early (the
// program's quit does, once no command can follow), and whatever is still loaded when the
// transport ends is released then. No one else releases it.
struct Transport {
  Transport() = default;
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Bound once when the program is built.
  os::Services* os = nullptr;
  ui::MessagePump* pump = nullptr;

  os::LibraryHandle AspiModule = nullptr;
  aspi::GetASPI32SupportInfoFn GetASPI32SupportInfo = nullptr;
  aspi::SendASPI32CommandFn SendASPI32Command = nullptr;

  // The CD-class devices the manager found held by another program and did not offer, as it
  // names them; read at load from the managers that tell of them (aspi/abi.h).
  struct HeldDevice {
    std::string where;
    std::string identification;
  };
  std::vector<HeldDevice> Held;

  std::uint8_t MaxTargets = 0;
  // Adapter number in bits 8..15, target id in bits 0..7.
  std::array<std::uint32_t, kMaxDevices> DeviceTable{};
  std::uint8_t DeviceCount = 0;

  aspi::SRB_ExecSCSICmd CommandRequest{};
  // The staging buffer of every transfer: commands/ places what goes out here and takes what
  // came in from here. Nothing above commands/ reads or writes it.
  std::array<std::uint8_t, kDataBufferSize> DataBuffer{};
  std::array<std::uint8_t, kSenseLength> SenseCopy{};

  // Whether the last command was a data-in that succeeded with fewer bytes than it asked for,
  // as its manager flags it (SRB_HaStat, aspi/abi.h). Its answer is still good; what did not
  // come reads as zero, so nothing that must be every byte the drive holds is taken from it.
  bool ShortRead = false;

  // What every data-in's staging bytes are set to before the command goes out: a byte the
  // drive does not send reads as this. Zero, but for the second of two reads of bytes that go
  // back to a drive, which sets it to FFh to see what did not come (commands/).
  std::uint8_t DataInFill = 0x00;
  // The first of those two reads, kept to compare the second with.
  std::array<std::uint8_t, kDataBufferSize> FirstRead{};

  // Set when a request did not complete within kCommandTimeLimitMs. The manager may still
  // write into the request and DataBuffer, so no further command goes out in this run.
  bool Stalled = false;
};

// The path the manager library is loaded from on this system.
std::string AspiLibraryPath(const os::Services& services);

bool LoadAspi(Transport& t);
bool InquireHostAdapters(Transport& t, std::uint8_t adapterCount);
bool DiscoverDevices(Transport& t, std::uint8_t adapterCount);
// Releases the manager library if one is loaded; AspiModule goes back to null.
void ReleaseAspi(Transport& t);

// Clears the request and points it at DataBuffer; the caller fills in the block, direction and
// length.
void PrepareCommand(Transport& t);
// How a request ended, as its manager reported it.
enum class Ending : std::uint8_t {
  kGood,
  // Good, but a data-in that moved fewer bytes than it asked for (SRB_HaStat): what did not
  // come reads as the fill.
  kShort,
  // The drive ended it with a status of its own and its sense bytes: a check condition.
  kCheckCondition,
  // The manager no longer has the drive or its adapter.
  kGone,
  // Anything else: refused or failed by the manager, lost, or not sent at all (no manager, a
  // device outside the table, a run after a lost request).
  kTransportError,
};

// Good or short: the drive answered.
inline bool Answered(Ending ending) {
  return ending == Ending::kGood || ending == Ending::kShort;
}

// Addresses the prepared request to the device and sends it. A device outside the table gets
// nothing. SenseCopy holds the request's sense bytes afterwards; ShortRead says kShort.
Ending Execute(Transport& t, DeviceIndex device);
// The same, true when it ended with SS_COMP.
inline bool ExecuteCommand(Transport& t, DeviceIndex device) {
  return Answered(Execute(t, device));
}

// Copies count bytes from source + offset to destination and stores a zero after them; the
// destination must hold count + 1 bytes.
void CopyBytes(const std::uint8_t* source, std::int32_t offset, std::uint32_t count,
               std::uint8_t* destination);

}  // namespace transport
