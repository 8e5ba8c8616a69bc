// An ASPI manager whose drives answer from the fuzz input. Discovery reports one adapter with
// the given number of CD-class devices at targets 0, 1, …; every execute request then takes
// its outcome from the input, in the order the requests are sent:
//
//   one mode byte, then by its low two bits
//     0  good: SS_COMP, then the data-in bytes
//     1  check condition: SS_ERR, target status 02h, 18 sense bytes, data-in bytes if bit 2
//     2  another final status: the status byte, the adapter status byte, data-in bytes if
//        bit 2
//     3  an answer in the return value alone: the value byte, SRB_Status left as the host
//        set it
//   data-in bytes: as many as the request transfers, or what is left of the input.
// A status or value byte of 00h (pending) leaves the request pending for good when bit 3 of
// the mode byte is set, and reads as SS_ERR otherwise: a request that never ends costs the
// program ten minutes of its clock, and most inputs should spend their time elsewhere.
//
// A request that finds the input used up fails like a drive that stopped answering (SS_ERR,
// selection time-out, no sense, no data).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "aspi/abi.h"
#include "fuzz/byte_reader.h"

namespace fuzz {

inline constexpr std::uint8_t kMaxPlaybackDevices = 8;

// One execute request as the program sent it and as it ended.
struct PlayedRequest {
  std::uint8_t target = 0;
  std::array<std::uint8_t, 12> cdb{};
  std::uint32_t length = 0;
  std::uint8_t status = 0;  // final as the host saw it; SS_PENDING for a request never ended
  // INQUIRY data bytes 33..35 as played, when the request was an INQUIRY that succeeded.
  std::array<std::uint8_t, 3> revision{};
  std::size_t messagesBefore = 0;  // boxes shown before it went out
  bool afterAbort = false;         // sent after the host had given up a request
  bool afterRelease = false;       // sent after the host had released the library
};

class PlaybackManager {
 public:
  // Becomes the manager behind playback::EntryPoints() until destroyed.
  PlaybackManager(ByteReader& input, std::uint8_t devices);
  ~PlaybackManager();
  PlaybackManager(const PlaybackManager&) = delete;
  PlaybackManager& operator=(const PlaybackManager&) = delete;

  // Observers the harness sets: the number of boxes shown so far, and whether the program
  // still holds the library.
  std::function<std::size_t()> messagesShown;
  std::function<bool()> libraryLoaded;

  static aspi::GetASPI32SupportInfoFn SupportInfoEntry();
  static aspi::SendASPI32CommandFn SendEntry();

  const std::vector<PlayedRequest>& requests() const { return requests_; }
  std::size_t aborts() const { return aborts_; }

 private:
  static std::uint32_t BRISOLT_ASPI_CALL SupportInfo();
  static std::uint32_t BRISOLT_ASPI_CALL Send(void* request);
  std::uint32_t Execute(aspi::SRB_ExecSCSICmd& request);
  std::uint32_t Abort(aspi::SRB_Abort& request);
  void PlayData(aspi::SRB_ExecSCSICmd& request);

  ByteReader& input_;
  std::uint8_t devices_;
  std::vector<PlayedRequest> requests_;
  aspi::SRB_ExecSCSICmd* held_ = nullptr;
  std::size_t aborts_ = 0;
};

}  // namespace fuzz
