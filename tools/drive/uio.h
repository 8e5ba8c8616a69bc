// The UIO device of a TCM-User backstore: found by the name the kernel gives it, its one
// memory region mapped, its interrupt count read to wait for commands and written to tell the
// kernel that answers are in the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace drive_server {

class UioDevice {
 public:
  UioDevice() = default;
  ~UioDevice();
  UioDevice(const UioDevice&) = delete;
  UioDevice& operator=(const UioDevice&) = delete;

  // Opens the device whose sysfs name ("tcm-user/<hba>/<device>/<config>") ends in `ending`
  // under sysfsRoot and maps its region. False with a reason on failure.
  bool Open(const std::string& sysfsRoot, const std::string& ending, std::string& error);

  int fd() const { return fd_; }
  std::span<std::uint8_t> region() const { return {base_, size_}; }
  // Takes the interrupt count the kernel raised; false once the device has gone.
  bool Acknowledge() const;
  // Tells the kernel that the ring holds completed entries.
  bool Kick() const;

 private:
  int fd_ = -1;
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace drive_server
