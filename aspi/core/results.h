// How one command's result becomes what the host reads, whatever carried the command to the
// device: the result (status, adapter and target status, whether sense goes back), what a
// reported residual says moved, a data-in's bytes that did not arrive, and sense bytes in the
// request's fixed-format area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <array>

#include "aspi/abi.h"
#include "aspi/core/request.h"
#include "scsi/sense.h"

namespace aspi::core {

// Host adapter status of the ASPI records (SRB_HaStat).
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;
inline constexpr std::uint8_t HASTAT_BUS_RESET = 0x0E;
inline constexpr std::uint8_t HASTAT_PARITY_ERROR = 0x0F;
inline constexpr std::uint8_t HASTAT_REQUEST_SENSE_FAILED = 0x10;
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;
using aspi::HASTAT_DO_DU;  // see aspi/abi.h
inline constexpr std::uint8_t HASTAT_PHASE_ERR = 0x14;

enum class Category : std::uint8_t {
  Good,
  CheckCondition,  // the device refused, with sense bytes
  DeviceStatus,    // another status byte (busy, reservation conflict, ...), or no sense
  HostError,       // the adapter or its driver failed the command
  TimedOut,
  SystemError,  // the system call itself failed (device gone, being recovered, no memory)
};

// The fields that a manager writes into the request.
struct CommandResult {
  Category category = Category::Good;
  std::uint8_t status = 0;    // SRB_Status
  std::uint8_t haStat = 0;    // SRB_HaStat
  std::uint8_t targStat = 0;  // SRB_TargStat
  bool withSense = false;     // the sense bytes go to SenseArea
};

// A command that failed before the device's status counts.
constexpr CommandResult Failed(Category category, std::uint8_t haStat, std::uint8_t targStat = 0) {
  return {category, SS_ERR, haStat, targStat, false};
}

// Whether a carried-out command's data moved in full, by what the system reported.
enum class Shortfall : std::uint8_t {
  None,     // every byte, or the system does not say
  DataIn,   // the device sent fewer bytes than the request's length
  DataOut,  // the device took fewer bytes than the request's length
};

// The shortfall of a carried-out transfer of `length` bytes of which `moved` moved.
Shortfall ShortfallOf(Direction direction, std::size_t length, std::size_t moved);

// A command that the device carried out and answered with a status byte: good (a short
// data-in flagged in SRB_HaStat, a data-out taken only in part a failure), check condition
// with or without sense, or another status.
CommandResult DeviceResult(std::uint8_t scsiStatus, bool senseReturned, Shortfall shortfall);

// How many bytes of a transfer of length bytes moved, from the residual a system reports: a
// negative residual counts as none, one past the length as all of it.
std::size_t TransferredBytes(std::size_t length, std::int32_t resid);

// What the device did not send is not left as older bytes that could pass for its answer.
void ZeroPastTransferred(std::span<std::uint8_t> data, std::size_t moved);

// Copies sense bytes into a request's sense area in fixed format (descriptor-format sense is
// rewritten), no more than the area holds. Returns the number of bytes written.
std::size_t CopySense(std::span<const std::uint8_t> sense, std::span<std::uint8_t> area);

// Writes the result's adapter and target status and, when it has any, the sense bytes into
// the request; returns the status for the core to publish.
std::uint8_t WriteResult(SRB_ExecSCSICmd& request, const CommandResult& result,
                         std::span<const std::uint8_t> sense);

}  // namespace aspi::core
