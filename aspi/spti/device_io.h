// The one seam to the system: the CD-ROM devices and drive letters it lists, a device opened,
// asked and closed, and the names that claim a device, one system call per operation. Names
// and reports are in the system's UTF-16. The manager runs on the Windows implementation
// (CreateFileW, DeviceIoControl, SetupAPI, GetLogicalDrives, named mutexes); tests give it
// their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aspi::spti {

// GetDriveTypeW's answer for a CD-ROM drive.
inline constexpr std::uint32_t kDriveCdrom = 5;

// An open device; null is none.
using DeviceHandle = void*;

struct Opened {
  DeviceHandle handle = nullptr;
  std::uint32_t error = 0;  // the system's error number when there is no handle
};

// A device of the CD-ROM device interface: the path it opens by, and the device instance path
// of the device it belongs to (empty where the system does not tell it).
struct InterfaceDevice {
  std::wstring path;
  std::wstring instance;
};

// What asking for a claim's name found.
enum class ClaimState {
  Made,        // the name was free: the object is this program's claim
  Held,        // an updater of ours holds it: made by an administrator, the system or this
               // account, or in the namespace where only administrators can make names
  NotOurs,     // another account made it: it proves nothing of a drive
  Unopenable,  // it exists, and this account may not open it to see who made it
  Failed,      // no claim could be made (error)
};

struct ClaimAnswer {
  ClaimState state = ClaimState::Failed;
  // Made: this program's claim. NotOurs: the other account's object, held open so that it stays
  // in every updater's way alike. Closed with Close.
  DeviceHandle handle = nullptr;
  std::wstring object = {};  // the object's full name, as a report gives it
  std::wstring owner = {};   // NotOurs: the account that made it
  std::uint32_t error = 0;
};

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;
  // The present devices of the CD-ROM device interface, as the system lists them.
  virtual std::vector<InterfaceDevice> CdromInterfaces() = 0;
  // The drive letters in use, bit 0 for A: (GetLogicalDrives).
  virtual std::uint32_t LogicalDrives() = 0;
  // What kind of drive the letter names (GetDriveTypeW of its root): kDriveCdrom for a CD-ROM.
  virtual std::uint32_t DriveType(wchar_t letter) = 0;
  // Opens a device for reading and writing, shared with other readers and writers.
  virtual Opened Open(const std::wstring& path) = 0;
  // Opens a device asking for no access at all, which a program that shares the device with
  // nobody does not refuse: enough to ask its address, never to pass a command through.
  virtual Opened OpenForQuery(const std::wstring& path) = 0;
  // One device I/O control call: 0, or the system's error number. `returned` is the length
  // the driver wrote to out.
  virtual std::uint32_t Control(DeviceHandle device, std::uint32_t code, void* in,
                                std::uint32_t inLength, void* out, std::uint32_t outLength,
                                std::uint32_t& returned) = 0;
  // Claims a name for this process: a system-wide object that every program of ours makes for a
  // device's address before it offers the device, and that lasts while a handle to it is open.
  virtual ClaimAnswer Claim(const std::wstring& name) = 0;
  virtual void Close(DeviceHandle device) = 0;
  // One line for whoever looks: standard error and the debugger's output.
  virtual void Report(const std::wstring& line) = 0;
};

#if defined(_WIN32)
// The system's own.
DeviceIo& WindowsDeviceIo();
#endif

}  // namespace aspi::spti
