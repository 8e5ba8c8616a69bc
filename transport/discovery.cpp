// Host adapter inquiry and the device-type scan. Both requests complete within the call: the
// returned value is their status.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "transport/transport.h"

namespace transport {
namespace {

// Discovery requests are built in a zeroed block larger than any record, so that a manager
// which writes past the published record stays inside our memory.
constexpr std::size_t kDiscoveryBlockSize = 256;
using DiscoveryBlock = std::array<std::uint8_t, kDiscoveryBlockSize>;

// Sends one discovery record through a fresh zeroed block and reads the answer back into it.
template <typename Record>
std::uint32_t SendDiscovery(Transport& t, Record& record) {
  alignas(8) DiscoveryBlock block{};
  std::memcpy(block.data(), &record, sizeof(Record));
  const std::uint32_t status = t.SendASPI32Command(block.data());
  std::memcpy(&record, block.data(), sizeof(Record));
  return status;
}

// Byte 3 of HA_Unique: the number of target ids the adapter serves; 0 means the usual 8.
constexpr std::size_t kTargetCountByte = 3;
constexpr std::uint8_t kDefaultTargets = 8;

}  // namespace

bool InquireHostAdapters(Transport& t, std::uint8_t adapterCount) {
  bool answered = false;
  for (unsigned adapter = 0; adapter < adapterCount; ++adapter) {
    aspi::SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
    inquiry.SRB_HaId = static_cast<std::uint8_t>(adapter);
    if (SendDiscovery(t, inquiry) == aspi::SS_COMP) {
      const std::uint8_t targets = inquiry.HA_Unique[kTargetCountByte];
      t.MaxTargets = targets == 0 ? kDefaultTargets : targets;
      answered = true;
    }
  }
  return answered;
}

bool DiscoverDevices(Transport& t, std::uint8_t adapterCount) {
  bool answered = false;
  unsigned leftOut = 0;
  for (unsigned adapter = 0; adapter < adapterCount; ++adapter) {
    for (unsigned target = 0; target < t.MaxTargets; ++target) {
      aspi::SRB_GDEVBlock scan{};
      scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
      scan.SRB_HaId = static_cast<std::uint8_t>(adapter);
      scan.SRB_Target = static_cast<std::uint8_t>(target);
      if (SendDiscovery(t, scan) != aspi::SS_COMP) {
        continue;
      }
      answered = true;
      if (scan.SRB_DeviceType != aspi::DTYPE_CDROM) {
        continue;
      }
      // The table holds eight devices; a ninth CD-class device is left out, and said so.
      if (t.DeviceCount < kMaxDevices) {
        t.DeviceTable[t.DeviceCount] = adapter << 8 | target;
        ++t.DeviceCount;
      } else {
        ++leftOut;
      }
    }
  }
  if (leftOut != 0) {
    t.os->ReportFailure("brisolt: " + std::to_string(leftOut) +
                        " more CD-class devices are not offered: the drive list holds " +
                        std::to_string(kMaxDevices));
  }
  return answered;
}

}  // namespace transport
