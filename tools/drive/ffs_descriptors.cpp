#include "tools/drive/ffs_descriptors.h"

#include <array>

namespace drive_server {
namespace {

// The blob headers' magic numbers and flags, as FunctionFS reads them.
constexpr std::uint32_t kDescriptorsMagicV2 = 3;
constexpr std::uint32_t kStringsMagic = 2;
constexpr std::uint32_t kHasFullSpeed = 1;
constexpr std::uint32_t kHasHighSpeed = 2;
constexpr std::uint16_t kUsEnglish = 0x0409;

constexpr std::uint8_t kInterfaceDescriptor = 4;
constexpr std::uint8_t kEndpointDescriptor = 5;
constexpr std::uint8_t kBulk = 2;
constexpr std::uint8_t kIn = 0x80;

struct SpeedRow {
  std::uint16_t bulkPacket;
};
// Full speed, then high speed: the order the header's counts follow.
constexpr std::array<SpeedRow, 2> kSpeeds{{{64}, {512}}};
constexpr std::uint32_t kDescriptorsPerSpeed = 3;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

void SetLength(std::vector<std::uint8_t>& out) {
  const auto length = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
}

void PutEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint16_t packet) {
  out.insert(out.end(), {7, kEndpointDescriptor, address, kBulk});
  Put16(out, packet);
  out.push_back(0);  // bulk endpoints have no polling interval
}

}  // namespace

std::vector<std::uint8_t> FunctionDescriptors() {
  std::vector<std::uint8_t> out;
  Put32(out, kDescriptorsMagicV2);
  Put32(out, 0);  // the length, once known
  Put32(out, kHasFullSpeed | kHasHighSpeed);
  for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
    Put32(out, kDescriptorsPerSpeed);
  }
  for (const SpeedRow& speed : kSpeeds) {
    // Interface 0 of the function, two endpoints, its name in string 1.
    out.insert(out.end(), {9, kInterfaceDescriptor, 0, 0, 2, kMassStorageClass, kTransparentScsi,
                           kBulkOnly, 1});
    PutEndpoint(out, 1 | kIn, speed.bulkPacket);
    PutEndpoint(out, 2, speed.bulkPacket);
  }
  SetLength(out);
  return out;
}

std::vector<std::uint8_t> FunctionStrings(std::string_view name) {
  std::vector<std::uint8_t> out;
  Put32(out, kStringsMagic);
  Put32(out, 0);
  Put32(out, 1);  // strings per language
  Put32(out, 1);  // languages
  Put16(out, kUsEnglish);
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  SetLength(out);
  return out;
}

}  // namespace drive_server
