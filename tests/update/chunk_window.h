// Opens the allocation count (counted_allocation.h) for the upload loop alone: from the return
// of the first chunk's command to the submission of the last one, with the simulator's own
// work left out. The entry points the program gets have no context, so the real ones and the
// chunk counts are kept here.
#pragma once

#include <cstdint>

#include "aspi/abi.h"
#include "aspi/sim/inprocess.h"
#include "tests/update/counted_allocation.h"

namespace chunk_window {

inline aspi::sim::EntryPoints real;
inline std::uint32_t chunksSeen = 0;
inline std::uint32_t chunksExpected = 0;

inline bool IsWriteBufferChunk(void* request) {
  const auto* header = static_cast<const aspi::SRB_Header*>(request);
  if (header->SRB_Cmd != aspi::SC_EXEC_SCSI_CMD)
    return false;
  const auto* exec = static_cast<const aspi::SRB_ExecSCSICmd*>(request);
  return exec->CDBByte[0] == 0xF3 && exec->CDBByte[2] == 0x82;
}

inline std::uint32_t CountingSend(void* request) {
  using counted_allocation::counting;
  const bool chunk = IsWriteBufferChunk(request);
  if (chunk && ++chunksSeen == chunksExpected)
    counting = false;  // the last one
  const bool wasCounting = counting.exchange(false);
  const std::uint32_t status = real.sendCommand(request);
  counting = wasCounting || (chunk && chunksSeen == 1);
  return status;
}

inline std::uint32_t PassSupportInfo() {
  return real.getSupportInfo();
}

// The entry points to give the program in place of the simulator's.
inline aspi::sim::EntryPoints Arm(const aspi::sim::EntryPoints& entries, std::uint32_t chunks) {
  real = entries;
  chunksSeen = 0;
  chunksExpected = chunks;
  counted_allocation::calls = 0;
  return aspi::sim::EntryPoints{&PassSupportInfo, &CountingSend};
}

}  // namespace chunk_window
