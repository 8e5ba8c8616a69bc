/*
 * Builds standard INQUIRY data and runs a scripted device's commands: a supplied responder answers
 * every command, and without one only INQUIRY gets data, built from the device type and identity,
 * while any other command completes with no data.
 */
#include "aspi/sim/scripted_device.h"

#include <algorithm>
#include <utility>

#include "aspi/sim/kind.h"

namespace aspi::sim {
namespace {

constexpr std::uint8_t kRemovable = 0x80;
constexpr std::uint8_t kResponseFormat = 0x02;
// Counts the bytes after byte 4, so 36 - 5 = 31.
constexpr std::uint8_t kAdditionalLength = 36 - 5;

void PutText(std::array<std::uint8_t, 36>& data, std::size_t offset, std::size_t width,
             const std::string& text) {
  for (std::size_t i = 0; i < width; ++i) {
    // Longer text is cut at the width and shorter text is padded with blanks: "AB" in a width of 4
    // becomes "AB  ".
    data[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
  }
}

}  // namespace

std::array<std::uint8_t, 36> InquiryData(std::uint8_t type, const Identity& identity) {
  std::array<std::uint8_t, 36> data{};
  data[0] = type;
  data[1] = type == DTYPE_CDROM ? kRemovable : 0;
  data[3] = kResponseFormat;
  data[4] = kAdditionalLength;
  PutText(data, 8, 8, identity.vendor);
  PutText(data, 16, 16, identity.product);
  PutText(data, 32, 4, identity.revision);
  return data;
}

ScriptedDevice::ScriptedDevice(std::uint8_t type, Responder responder, Identity identity)
    : type_(type), responder_(std::move(responder)), identity_(std::move(identity)) {}

Outcome ScriptedDevice::Execute(const Exchange& exchange) {
  if (responder_.onCommand) {
    return responder_.onCommand(exchange);
  }
  if (exchange.cdb(0) == kOpInquiry) {
    // CDB byte 4, the allocation length, goes to Reply together with the 36 bytes.
    return exchange.Reply(InquiryData(type_, identity_), exchange.cdb(4));
  }
  return Exchange::Ok();
}

}  // namespace aspi::sim
