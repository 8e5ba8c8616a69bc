// One FunctionFS function of the gadget, as its files show it: ep0, where the descriptors and
// strings go and the host's control requests and the function's enable, disable and bind
// events come from, and the two bulk endpoints the command loop moves wrappers and data over.
// The host's Get Max LUN and bulk-only reset are answered here; every other request to the
// function is stalled. A port reset, a bulk-only reset and an unbind each count as a reset of
// the function, and cut short the transfer of the command in hand.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "tools/drive/command_loop.h"

struct usb_ctrlrequest;

namespace drive_server {

class FfsFunction final : public BulkPipe {
 public:
  FfsFunction() = default;
  ~FfsFunction() override;
  FfsFunction(const FfsFunction&) = delete;
  FfsFunction& operator=(const FfsFunction&) = delete;

  // Mounts the function instance's file system on `directory` (which must exist), writes its
  // descriptors and strings, and opens its endpoints. False with a reason on failure.
  bool Open(const std::string& instance, const std::string& directory, std::string& error);

  // Answers ep0 until Stop().
  void RunControl();
  // The thread that runs the command loop: a reset interrupts its transfer in flight.
  void SetDataThread(pthread_t thread);
  // Ends the run: the waits return; the caller interrupts the two threads' transfers.
  void Stop();

  std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override;
  bool Send(std::span<const std::uint8_t> bytes) override;
  std::uint32_t PacketSize() const override;
  void Halt() override;
  std::uint64_t Resets() const override { return resets_.load(); }
  void AwaitReset(std::uint64_t seen) override;
  bool Stopping() const override { return stopping_.load(); }

 private:
  void Reset();
  void AnswerSetup(const usb_ctrlrequest& setup);

  int ep0_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string mounted_;
  std::atomic<std::uint64_t> resets_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> haveDataThread_{false};
  pthread_t dataThread_{};
};

}  // namespace drive_server
