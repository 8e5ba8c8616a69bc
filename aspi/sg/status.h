// How one command's result becomes an ASPI completion: the system call's error first, then
// the host adapter's status, then the driver's (its sense flag aside), then the device's status
// byte, then whether a data-out moved all its bytes. The category says what happened; the
// sense bytes are copied separately, in fixed format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace aspi::sg {

// What the kernel reported for one command; hostStatus, driverStatus and scsiStatus are the
// fields of the same names in the kernel's header, sense the bytes it wrote.
struct PassthroughResult {
  int error = 0;  // errno of the call that failed, 0 when the command was carried out
  std::uint8_t scsiStatus = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::span<const std::uint8_t> sense = {};
  bool shortDataOut = false;  // the device took only part of the data sent to it
};

enum class Category : std::uint8_t {
  Good,
  CheckCondition,  // the device refused, with sense bytes
  DeviceStatus,    // another status byte (busy, reservation conflict, ...), or no sense
  HostError,       // the adapter or its driver failed the command
  TimedOut,
  SystemError,  // the system call itself failed (device gone, being recovered, no memory)
};

// The fields that the manager writes into the request.
struct Completion {
  Category category = Category::Good;
  std::uint8_t status = 0;    // SRB_Status
  std::uint8_t haStat = 0;    // SRB_HaStat
  std::uint8_t targStat = 0;  // SRB_TargStat
  bool withSense = false;     // the sense bytes go to SenseArea
};

Completion MapResult(const PassthroughResult& result);

// How many bytes of a transfer of length bytes moved, from the residual the kernel reports:
// a negative residual counts as none, one past the length as all of it.
std::size_t TransferredBytes(std::size_t length, std::int32_t resid);

// Copies sense bytes into a request's sense area in fixed format (descriptor-format sense is
// rewritten), no more than the area holds. Returns the number of bytes written.
std::size_t CopySense(std::span<const std::uint8_t> sense, std::span<std::uint8_t> area);

}  // namespace aspi::sg
