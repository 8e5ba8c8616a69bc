// One ASPI manager's answers to the two entry points, over any bus and executor: the
// support-information word, the adapter inquiry and the device-type scan (answered within
// the call), the checks that refuse an execute request, where an accepted request runs, its
// status written last, and abort.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "aspi/abi.h"
#include "aspi/core/accepted.h"
#include "aspi/core/bus_view.h"
#include "aspi/core/executor.h"
#include "aspi/core/worker.h"

namespace aspi::core {

// Where accepted requests run.
enum class Completion : std::uint8_t {
  Worker,        // a worker thread completes each request; the call returns SS_PENDING
  BeforeReturn,  // the request is complete when the call returns SS_PENDING
  // When nothing is queued or running, the caller's thread completes the request before the
  // call returns SS_PENDING (no hand-off); otherwise, and for the commands that stayOnWorker
  // names, the worker does. The executor never keeps a request (kHeld).
  CallerWhenIdle,
};

// How a refused execute request learns its answer.
enum class Refusal : std::uint8_t {
  Returned,  // in the return value only; SRB_Status stays as the host left it
  Written,   // in the return value and in SRB_Status
};

struct Settings {
  TextField managerId{};          // HA_ManagerId
  std::uint32_t maxTransfer = 0;  // HA_Unique bytes 4..7; longer transfers are refused; 0: none
  Completion completion = Completion::Worker;
  Refusal refusal = Refusal::Written;
  // Runs first on the worker thread: what the platform needs of a thread that waits on
  // devices (which signals it takes, for one).
  void (*workerStart)() = nullptr;
  // With CallerWhenIdle: the commands, by their command block, that always run on the worker
  // (the ones that may take minutes, so that the host's bounded wait and abort work for them).
  bool (*stayOnWorker)(std::span<const std::uint8_t> cdb) = nullptr;
};

class ManagerCore {
 public:
  // The bus and the executor must outlive the core, or its Stop.
  ManagerCore(const BusView& bus, Executor& executor, const Settings& settings);
  ~ManagerCore();
  ManagerCore(const ManagerCore&) = delete;
  ManagerCore& operator=(const ManagerCore&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const;
  std::uint32_t Send(void* request);

  // Lets the request that runs now finish and stops the worker; requests still queued end
  // with SS_ABORTED, and later ones are refused with SS_ERR. A manager calls it before it
  // takes down what its executor uses.
  void Stop();
  // Called on the stopping thread once Stop has begun: from then on no queued request starts.
  // For tests that must act only once the stop is under way; set it before Stop.
  void OnStopBegun(std::function<void()> begun) { stopBegun_ = std::move(begun); }

 private:
  std::uint32_t InquireAdapter(SRB_HAInquiry& request) const;
  std::uint32_t DeviceType(SRB_GDEVBlock& request) const;
  std::uint32_t Submit(SRB_ExecSCSICmd& request);
  std::uint32_t Start(Accepted& accepted);
  bool RunsHere(const Accepted& accepted);
  std::uint32_t Abort(SRB_Abort& request);
  std::uint32_t Refuse(SRB_ExecSCSICmd& host, const SRB_ExecSCSICmd& checked, std::uint8_t status);
  void Run(Accepted& accepted);
  void RunHere(Accepted& here);
  void End(Accepted& accepted, std::uint8_t status);
  void Publish(Accepted& accepted, std::uint8_t status);
  std::uint8_t AdapterCount() const;

  const BusView& bus_;
  Executor& executor_;
  const Settings settings_;
  AcceptedRequests accepted_;
  std::optional<Worker> worker_;  // none when requests complete before the call returns
  std::function<void()> stopBegun_;
};

}  // namespace aspi::core
