// What a manager does with an execute request that the core accepted. The core calls Perform
// for one request at a time, on its worker or on the caller's thread as the manager chose,
// with its own copy of the host's record taken when the request was checked (accepted.h);
// it copies the results back and writes SRB_Status itself.
#pragma once

#include <cstdint>

#include "aspi/abi.h"

namespace aspi::core {

// Perform's answer for a request that stays pending until the host aborts it.
inline constexpr std::uint8_t kHeld = SS_PENDING;

class Executor {
 public:
  virtual ~Executor() = default;
  // Carries out the request and writes its results (data, SRB_HaStat, SRB_TargStat, sense),
  // never SRB_Status; returns the final status, or kHeld to keep the request (never for a
  // request on the caller's thread: it runs from a copy that ends with the call).
  virtual std::uint8_t Perform(SRB_ExecSCSICmd& request) = 0;
  // Gives back a request that Perform kept (the same record, known by its address); false
  // when it keeps no such request. Called while the request may be running: it must not
  // read the record.
  virtual bool Withdraw(SRB_ExecSCSICmd& request) {
    static_cast<void>(request);
    return false;
  }
  // Whether a request that the caller's thread could complete goes to the worker all the
  // same, because it may wait long before it ends. Asked only while no request runs.
  virtual bool KeepsOnWorker(const SRB_ExecSCSICmd& request) const {
    static_cast<void>(request);
    return false;
  }
  // Told of every request that ends without being performed (refused, aborted, or still
  // queued when the manager stops), with its final status, before that is published. The
  // record is the copy that was checked.
  virtual void Ended(const SRB_ExecSCSICmd& request, std::uint8_t status) {
    static_cast<void>(request);
    static_cast<void>(status);
  }
};

}  // namespace aspi::core
