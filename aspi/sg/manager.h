// The ASPI manager over the kernel's SCSI generic driver. It numbers adapters and targets
// from sysfs once, when it is built, and keeps every usable device node open. The adapter
// inquiry and the device-type scan are answered within the call; an execute request is
// queued and the call returns SS_PENDING: one worker thread passes the command through
// SG_IO and writes SRB_Status last.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/sg/bus_map.h"
#include "aspi/sg/passthrough.h"

namespace aspi::sg {

// Where the manager looks. The shipped library always uses the defaults; tests point it at
// a directory laid out like sysfs and at their own pass-through.
struct Environment {
  std::filesystem::path sysfsRoot = "/sys";
  std::filesystem::path deviceDirectory = "/dev";
  Passthrough* passthrough = nullptr;  // null: the kernel's
  std::FILE* complaints = stderr;
};

// The largest transfer of one request.
inline constexpr std::uint32_t kMaxTransfer = 64 * 1024;
// Status of the support-information word when there is no adapter.
inline constexpr std::uint8_t SS_NO_ADAPTERS = 0xE8;

class Manager {
 public:
  explicit Manager(Environment environment = {});
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const;
  std::uint32_t Send(void* request);

  const BusMap& bus() const { return bus_; }

 private:
  // One mapped device and the node it is reached through now.
  struct Link {
    std::uint32_t node = 0;
    int fd = -1;  // -1 once the node has gone
  };

  std::uint32_t InquireAdapter(SRB_HAInquiry& request) const;
  std::uint32_t DeviceType(SRB_GDEVBlock& request) const;
  std::uint32_t Submit(SRB_ExecSCSICmd& request);
  std::uint32_t Abort(SRB_Abort& request);
  void Process(SRB_ExecSCSICmd& request);
  IoOutcome Pass(Link& link, const MappedDevice& device, const CommandIo& io);
  bool Reattach(Link& link, const MappedDevice& device);
  OpenResult OpenNode(std::uint32_t node);
  void WorkerLoop();

  Environment env_;
  Passthrough& passthrough_;
  BusMap bus_;
  std::vector<Link> links_;               // parallel to bus_.devices; touched only by the worker
  std::set<std::uint32_t> reported_;      // nodes whose open failure was reported
  std::array<std::uint8_t, 32> sense_{};  // the worker's sense buffer

  // Requests waiting for the worker: a fixed ring, so queueing allocates nothing.
  static constexpr std::size_t kQueueCapacity = 32;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::array<SRB_ExecSCSICmd*, kQueueCapacity> queue_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace aspi::sg
