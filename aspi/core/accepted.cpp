#include "aspi/core/accepted.h"

#include <algorithm>
#include <span>

#include "aspi/core/request.h"

namespace aspi::core {

void CopyResults(const Accepted& accepted) {
  SRB_ExecSCSICmd& host = *accepted.host;
  host.SRB_HaStat = accepted.request.SRB_HaStat;
  host.SRB_TargStat = accepted.request.SRB_TargStat;
  // The copy's sense area started as the host's, so bytes the executor left alone stay as
  // they were; the span is the accepted sense length, never past the host's area.
  const std::span<const std::uint8_t> sense = SenseAreaOf(accepted.request);
  std::copy(sense.begin(), sense.end(), host.SenseArea);
}

Accepted* AcceptedRequests::Take(SRB_ExecSCSICmd& host, const SRB_ExecSCSICmd& checked) {
  std::lock_guard lock(mutex_);
  const auto free = std::find_if(slots_.begin(), slots_.end(),
                                 [](const Accepted& slot) { return slot.host == nullptr; });
  if (free == slots_.end()) {
    return nullptr;
  }
  free->host = &host;
  free->request = checked;
  free->request.SRB_Status = SS_PENDING;
  return &*free;
}

void AcceptedRequests::Release(Accepted* accepted) {
  std::lock_guard lock(mutex_);
  accepted->host = nullptr;
}

Accepted* AcceptedRequests::Find(const SRB_ExecSCSICmd* host) {
  if (host == nullptr) {
    return nullptr;  // every free slot would match
  }
  std::lock_guard lock(mutex_);
  const auto slot =
      std::find_if(slots_.begin(), slots_.end(), [&](const Accepted& s) { return s.host == host; });
  return slot == slots_.end() ? nullptr : &*slot;
}

}  // namespace aspi::core
