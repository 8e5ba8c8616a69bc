// A drive on the simulated bus: one of the maker's drives with its firmware buffer and flash,
// another maker's CD drive, or a hard disk. All of its state sits in this object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "aspi/sim/device.h"
#include "aspi/sim/scripted_device.h"

namespace aspi::sim {

enum class DriveKind : std::uint8_t { Vyk, OtherCd, Disk };

// What a kind of drive is: a row of the profile table.
struct DriveProfile {
  DriveKind kind;
  const char* name;  // as the configuration file names it
  std::uint8_t deviceType;
  bool removable;     // has a tray and a medium that can be absent
  bool vendorUnique;  // answers the F3h family
};

// Null when no profile has this name.
const DriveProfile* FindProfile(std::string_view name);
const DriveProfile& ProfileOf(DriveKind kind);

inline constexpr std::uint32_t kMaxFlashSize = 16u << 20;

struct DriveConfig {
  DriveKind kind = DriveKind::Vyk;
  Identity identity{"VYK", "CD-RW DRIVE", "DU05"};
  // Byte 0 of the drive information: the model family, independent of the INQUIRY texts.
  std::uint8_t modelLetter = 'D';
  // Also the size of the firmware buffer. At most kMaxFlashSize.
  std::uint32_t flashSize = 0x200000;
  // Descriptor bytes 39..41 and 46..47.
  std::uint32_t regionAreaOffset = 0;
  std::uint16_t vendorBlockLength = 128;
  // Block 7: byte 7 and bytes 122..127.
  std::uint8_t regionCharacter = 'U';
  std::array<std::uint8_t, 6> regionPairs{0x44, 0xBB, 0x00, 0xFF, 0x00, 0xFF};
  std::uint8_t flashFill = 0xFF;
  std::uint8_t bufferFill = 0x00;
  bool mediumPresent = false;
  std::uint64_t latencyMs = 0;
  // How long commit and finish take before the drive resets.
  std::uint64_t programmingMs = 0;
  // Commands answered with a unit attention after each reset.
  std::uint32_t unitAttentionCommands = 1;
  // START STOP UNIT answers "becoming ready" this many times first.
  std::uint32_t becomingReadyTries = 0;
  // Another program holds the drive: the manager does not offer it and names it as held.
  bool heldElsewhere = false;
};

// Everything that changes while the drive runs.
struct DriveState {
  std::vector<std::uint8_t> flash;
  std::vector<std::uint8_t> buffer;
  // Which buffer bytes the host wrote since the last reset.
  std::vector<bool> written;
  std::vector<std::uint8_t> block7;
  std::string revision;
  bool mediumPresent = false;
  bool locked = false;
  bool bricked = false;
  std::uint32_t unitAttention = 0;
  std::uint32_t becomingReady = 0;
  std::uint32_t resets = 0;
  // The range the host wrote since the last reset, [uploadLow, uploadHigh).
  std::uint32_t uploadLow = 0;
  std::uint32_t uploadHigh = 0;
};

class Drive final : public Device {
 public:
  explicit Drive(const DriveConfig& config);

  std::uint8_t Type() const override;
  Outcome Execute(const Exchange& exchange) override;
  std::uint64_t LatencyMs(const Exchange&) const override { return config_.latencyMs; }
  std::uint32_t Resets() const override { return state_.resets; }

  const DriveConfig& config() const { return config_; }
  const DriveProfile& profile() const { return ProfileOf(config_.kind); }
  DriveState& state() { return state_; }
  const DriveState& state() const { return state_; }

  // Called after every programming reset, on the thread that ran the command.
  void SetOnProgrammed(std::function<void(const Drive&)> hook) { onProgrammed_ = std::move(hook); }

  // Programs [address, address + length) of the flash from the buffer and resets the drive.
  void Program(std::uint32_t address, std::uint32_t length);

 private:
  DriveConfig config_;
  DriveState state_;
  std::function<void(const Drive&)> onProgrammed_;
};

// The version tag an image names with "FWREV=" and four characters between 2000h and FFFFh;
// empty when the flash holds none.
std::string FlashRevision(const std::vector<std::uint8_t>& flash);

}  // namespace aspi::sim
