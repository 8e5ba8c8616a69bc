// The kernel's target configuration for served drives, through configfs: for each drive a
// user backstore, and a loopback port with one LUN on it, so that the kernel's SCSI layer
// probes the drive like any other. Adapter n of the bus is loopback port naa.5001405b0000000n
// (one SCSI host each); target t is its target port group t.
#pragma once

#include <cstdint>
#include <string>

namespace drive_server {

struct DriveAddress {
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
};

class TargetConfig {
 public:
  explicit TargetConfig(std::string root = "/sys/kernel/config/target") : root_(std::move(root)) {}

  // The end of the UIO device's name for this drive's backstore.
  static std::string UioNameEnding(DriveAddress a);

  bool AddBackstore(DriveAddress a, std::string& error) const;
  // Puts the backstore behind a LUN; returns when the kernel has probed it, so the drive must
  // already be served.
  bool AddLun(DriveAddress a, std::string& error) const;
  // Each removes what exists of its objects and ignores what does not.
  void RemoveLun(DriveAddress a) const;
  void RemoveBackstore(DriveAddress a) const;

  // The LUN alone taken from its port and given back, as a real drive that resets drops off
  // its bus and returns: the port, and with it the SCSI host and the drive's address, stays.
  // Taking the port too would give the drive a new host number whenever a program still
  // holds the old device open. LinkLun returns when the kernel has probed the drive again.
  void UnlinkLun(DriveAddress a) const;
  bool LinkLun(DriveAddress a, std::string& error) const;

 private:
  std::string Hba(DriveAddress a) const;
  std::string Backstore(DriveAddress a) const;
  std::string Port(DriveAddress a) const;
  std::string Group(DriveAddress a) const;
  std::string Lun(DriveAddress a) const;

  std::string root_;
};

}  // namespace drive_server
