// Execute requests as the core accepted them. The host's record is copied once, before its
// checks, and from then on only the copy is read: a host that changes its record while the
// request is pending cannot send a command, a length or a device that the checks never saw.
// The host's record is touched again only to write the results and, last, the status.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "aspi/abi.h"

namespace aspi::core {

struct Accepted {
  SRB_ExecSCSICmd* host = nullptr;  // where the results go; null while the slot is free
  SRB_ExecSCSICmd request{};        // what the executor reads and writes its results into
};

// Copies the executor's results (the adapter and target status, the sense area the host asked
// for) into the host's record; the data went straight to the host's buffer.
void CopyResults(const Accepted& accepted);

// A fixed set of slots for the requests that are queued, running on the worker or kept by the
// executor (one on the caller's thread runs from its own copy): taking one allocates nothing.
// Safe to use from the host's thread and the worker at once.
class AcceptedRequests {
 public:
  // Room for a full queue, the running request and requests that the executor keeps.
  static constexpr std::size_t kCapacity = 64;

  // A slot holding the checked copy for the host's record; null when every slot is taken.
  Accepted* Take(SRB_ExecSCSICmd& host, const SRB_ExecSCSICmd& checked);
  void Release(Accepted* accepted);
  // The slot of the host's record, if it has one. The pointer stays valid until the slot is
  // released; only the slot's address may be used after the lock is given up.
  Accepted* Find(const SRB_ExecSCSICmd* host);

 private:
  std::mutex mutex_;
  std::array<Accepted, kCapacity> slots_{};
};

}  // namespace aspi::core
