// What every manager reads from and writes into one execute request: the direction its flags
// ask for, its command block, the sense area it may fill, and the final status, written last.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "aspi/abi.h"

namespace aspi::core {

enum class Direction : std::uint8_t { None, In, Out };

// A request that names both directions is refused before it runs, so In wins only there.
constexpr Direction DirectionOf(std::uint8_t flags) {
  if ((flags & SRB_DIR_IN) != 0) {
    return Direction::In;
  }
  return (flags & SRB_DIR_OUT) != 0 ? Direction::Out : Direction::None;
}

// The command block as long as the request says, never past its field.
inline std::span<const std::uint8_t> CdbOf(const SRB_ExecSCSICmd& request) {
  return {request.CDBByte, std::min<std::size_t>(request.SRB_CDBLen, kCdbBytes)};
}

// The part of the sense area the host asked for, never past the record's.
inline std::span<std::uint8_t> SenseAreaOf(SRB_ExecSCSICmd& request) {
  return {request.SenseArea, std::min<std::size_t>(request.SRB_SenseLen, kSenseBytes)};
}
inline std::span<const std::uint8_t> SenseAreaOf(const SRB_ExecSCSICmd& request) {
  return {request.SenseArea, std::min<std::size_t>(request.SRB_SenseLen, kSenseBytes)};
}

// The request is the host's again once its status leaves SS_PENDING, and the host reads the
// status from its own thread with acquire: the status goes last, with release ordering.
inline void PublishStatus(SRB_ExecSCSICmd& request, std::uint8_t status) {
  std::atomic_ref<std::uint8_t>(request.SRB_Status).store(status, std::memory_order_release);
}

}  // namespace aspi::core
