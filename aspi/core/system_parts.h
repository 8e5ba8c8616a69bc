// What a manager for real drives and its system tell each other (system_manager.h): a drive's
// port and identity, a claim's answer, one command and what sending it did, and the lines said
// once each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aspi/core/numbering.h"
#include "aspi/core/request.h"

namespace aspi::core {

// What a drive is known again by once it has gone: the physical port it hangs from, which stays
// while the drive resets, is probed again or is unplugged and plugged back into the same place,
// and what the drive says it is (vendor and product, with its serial number where there is one;
// never its revision, which changes with the firmware we install). Empty where the system did
// not tell it.
struct DriveIdentity {
  std::string port;
  std::string identity;
  bool Known() const { return !port.empty() && !identity.empty(); }
  friend bool operator==(const DriveIdentity&, const DriveIdentity&) = default;
};

// Whether the drive the system shows now is the one that went: both known, both the same.
// Nothing else is ever taken for a drive that went, however alike: a drive plugged in while ours
// was away that never passed this run's checks would get the flash's next step.
inline bool SameDrive(const DriveIdentity& was, const DriveIdentity& now) {
  return was.Known() && now == was;
}

// The lines a manager says, each key once: a device that cannot be used is named once however
// often it is looked at. While quiet (a device awaited that may yet come right), nothing is said
// and nothing counts as said.
template <typename Text>
class Reports {
 public:
  explicit Reports(std::function<void(const Text&)> sink) : sink_(std::move(sink)) {}
  void Say(const Text& key, const Text& line) {
    if (!quiet_ && said_.insert(key).second) {
      sink_(line);
    }
  }
  // A line said whenever it is asked for, for what happens once by itself.
  void SayNow(const Text& line) { sink_(line); }
  void Quiet(bool quiet) { quiet_ = quiet; }

 private:
  std::function<void(const Text&)> sink_;
  std::set<Text> said_;
  bool quiet_ = false;
};

// ASCII text in the system's own characters.
template <typename Text>
Text TextOf(std::string_view ascii) {
  return Text(ascii.begin(), ascii.end());
}

// A name that refused to open because another program keeps the device to itself, and the
// address of the device behind it where that could be read.
struct RefusedName {
  std::string name;
  std::optional<DeviceAddress> address;
};

// What the system lists now: the devices, and the names it found held by another program.
template <typename Listed>
struct Listing {
  std::vector<Listed> devices;
  std::vector<RefusedName> refused;
};

// A device opened for use, or the line that says why it was not.
template <typename Device, typename Text>
struct Opening {
  std::optional<Device> device = {};
  Text problem = {};
};

enum class ClaimState : std::uint8_t {
  Taken,    // the device is this program's
  Held,     // another program holds it (another updater, or one that keeps it to itself)
  Refused,  // no claim could be made
};

// What claiming a device came to. A device that another program holds is named to the program
// by `heldAs`, with what the system read of it.
template <typename Text>
struct Claimed {
  ClaimState state = ClaimState::Refused;
  Text problem = {};  // said once under the device's name, when not Taken
  std::string heldAs = {};
  std::string identification = {};
};

// One command as a system sends it. `data` is the request's buffer, with the caller's bytes in
// it: a data-in goes to the device so, and a byte the device does not send keeps the caller's
// fill (the caller's way to see a short read that no length reports).
struct SystemCommand {
  std::span<const std::uint8_t> cdb;
  Direction direction = Direction::None;
  std::span<std::uint8_t> data;
  std::uint32_t timeoutMs = 0;
};

// What sending one command did. `raw` is the system's own answer, for its status mapping.
template <typename Raw>
struct Sent {
  Raw raw = {};
  bool carried = false;   // the system carried the command out: `moved` counts
  std::size_t moved = 0;  // bytes that moved, as the system says (any value: it is clamped)
  bool gone = false;      // the device has gone, or its handle may still hold an answer
  std::span<const std::uint8_t> sense = {};  // the sense bytes the system wrote
};

}  // namespace aspi::core
