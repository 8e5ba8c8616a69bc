// What the core asks of a manager's bus: whether the manager is ready, which adapters and
// targets exist, what an adapter says of itself in its inquiry, and each device's peripheral
// type. The answers must not change while requests can arrive: the core checks requests
// against them on the caller's thread while the worker runs others.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace aspi::core {

// One 16-byte text field of the adapter inquiry (HA_ManagerId, HA_Identifier).
using TextField = std::array<std::uint8_t, 16>;

// The text cut to the field's width, the rest of the field filled with pad.
constexpr TextField Text(std::string_view text, std::uint8_t pad) {
  TextField field{};
  field.fill(pad);
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
  return field;
}

// Status of the support-information word when a manager for real drives finds no adapter.
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;

struct AdapterInfo {
  // An adapter that fails its inquiry (SS_ERR) is still on the bus and can be scanned.
  bool answers = true;
  TextField identifier{};        // HA_Identifier
  std::uint8_t targetCount = 8;  // HA_Unique byte 3; hosts read 0 as 8
};

class BusView {
 public:
  virtual ~BusView() = default;
  // The status byte of the support-information word: SS_COMP when the manager is ready.
  virtual std::uint8_t ManagerStatus() const = 0;
  virtual std::size_t AdapterCount() const = 0;
  // Asked only for an adapter below AdapterCount().
  virtual AdapterInfo Adapter(std::uint8_t adapter) const = 0;
  // The device at lun 0 of a target of an existing adapter; none where the target is empty.
  virtual std::optional<std::uint8_t> DeviceType(std::uint8_t adapter,
                                                 std::uint8_t target) const = 0;
};

}  // namespace aspi::core
