// The USB gadget the served drives make up, through configfs: one device with one
// configuration holding one FunctionFS function per drive, in the bus description's order,
// so that drive i is interface i and the host's usb-storage makes each its own SCSI host.
// Bound to a device controller (dummy_udc in the drive tests), it plugs into the host; unbound,
// it is unplugged.
#pragma once

#include <cstddef>
#include <string>

namespace drive_server {

class Gadget {
 public:
  // The gadget served on `controller`. Several servers may run at once, each on a controller of
  // its own: the gadget and its FunctionFS instances are named after the controller
  // (ForController), since both are names the whole kernel shares.
  explicit Gadget(const std::string& controller,
                  const std::string& configfs = "/sys/kernel/config/usb_gadget");

  // The gadget's name under configfs for a controller: "brisolt" on dummy_udc.0, as before
  // there were several, and "brisolt-N" on dummy_udc.N or "brisolt-NAME" on another.
  static std::string NameFor(const std::string& controller);
  // The FunctionFS instance name of function i: what its file system is mounted by.
  std::string Instance(std::size_t i) const;

  bool Create(std::size_t functions, std::string& error) const;
  // The functions' descriptors must be written first.
  bool Bind(const std::string& controller, std::string& error) const;
  void Unbind() const;
  // Removes what exists of the gadget and ignores what does not.
  void Remove(std::size_t functions) const;

 private:
  std::string root_;
  std::string instancePrefix_;
};

// The controller's host side in sysfs, where the host's devices of the gadget appear: for
// dummy_udc.N, dummy_hcd.N's platform device. Empty for any other controller.
std::string HostSideOf(const std::string& controller);

// Waits until each of `interfaces` interfaces of the device on that host side has become a
// SCSI device with its generic node, and a CD-class one its sr node too: the kernel has probed
// it. False with what is missing once `seconds` have passed.
bool AwaitAttached(const std::string& hostSide, std::size_t interfaces, unsigned seconds,
                   std::string& missing);

}  // namespace drive_server
