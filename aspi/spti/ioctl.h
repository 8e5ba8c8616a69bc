// The few records and codes of the storage drivers' interface that the manager uses, as it uses
// them: the device's address, its adapter's capabilities, its identification as the class driver
// keeps it, and one command passed through with its data in place. Plain structures with the
// platform's natural alignment, so that they lay out as the drivers expect in 32-bit and 64-bit
// builds alike (the Windows build checks them against the system's own header); nothing here needs
// Windows to compile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aspi::spti {

// A device I/O control code: device type, function, buffering method and access rights.
constexpr std::uint32_t ControlCode(std::uint32_t deviceType, std::uint32_t function,
                                    std::uint32_t method, std::uint32_t access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

inline constexpr std::uint32_t kScsiControllerType = 0x04;
inline constexpr std::uint32_t kMassStorageType = 0x2D;
inline constexpr std::uint32_t kMethodBuffered = 0;
inline constexpr std::uint32_t kAnyAccess = 0;
inline constexpr std::uint32_t kReadWriteAccess = 3;

inline constexpr std::uint32_t kGetCapabilities =
    ControlCode(kScsiControllerType, 0x0404, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t kPassThroughDirect =
    ControlCode(kScsiControllerType, 0x0405, kMethodBuffered, kReadWriteAccess);
inline constexpr std::uint32_t kGetAddress =
    ControlCode(kScsiControllerType, 0x0406, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t kQueryProperty =
    ControlCode(kMassStorageType, 0x0500, kMethodBuffered, kAnyAccess);

// Where the device sits: its port (the adapter), path, target and logical unit.
struct ScsiAddressRecord {
  std::uint32_t Length;
  std::uint8_t PortNumber;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
};

// What the device's adapter can move in one command and how its buffers must be aligned.
struct CapabilitiesRecord {
  std::uint32_t Length;
  std::uint32_t MaximumTransferLength;
  std::uint32_t MaximumPhysicalPages;
  std::uint32_t SupportedAsynchronousEvents;
  std::uint32_t AlignmentMask;
  std::uint8_t TaggedQueuing;
  std::uint8_t AdapterScansDown;
  std::uint8_t AdapterUsesPio;
};

// The question for the device's own description (property 0, the standard query): what the
// class driver read from the drive when it came, so asking sends the drive nothing.
struct PropertyQueryRecord {
  std::uint32_t PropertyId;
  std::uint32_t QueryType;
  std::uint8_t AdditionalParameters[1];
};

// The description's fixed part. Each offset counts from the record's start and names a text
// ending in a zero byte within what the driver returned; 0 where the device has none.
struct DeviceDescriptorRecord {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint8_t DeviceType;
  std::uint8_t DeviceTypeModifier;
  std::uint8_t RemovableMedia;
  std::uint8_t CommandQueueing;
  std::uint32_t VendorIdOffset;
  std::uint32_t ProductIdOffset;
  std::uint32_t ProductRevisionOffset;
  std::uint32_t SerialNumberOffset;
  std::uint32_t BusType;
  std::uint32_t RawPropertiesLength;
  std::uint8_t RawDeviceProperties[1];
};

// DataIn of the pass-through record.
inline constexpr std::uint8_t kDataOut = 0;
inline constexpr std::uint8_t kDataIn = 1;
inline constexpr std::uint8_t kNoData = 2;

// One command with its data moved straight to or from DataBuffer; the sense bytes go
// SenseInfoOffset bytes past the start of the record. The driver writes back the status
// byte, the data length that moved and the sense length.
struct PassThroughDirectRecord {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;  // seconds
  void* DataBuffer;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

// The record with room for the sense bytes behind it: what goes in and comes back.
struct PassThroughWithSense {
  PassThroughDirectRecord command;
  std::uint8_t sense[32];
};
inline constexpr std::uint32_t kSenseOffset = offsetof(PassThroughWithSense, sense);

// The system's error numbers that the manager tells apart.
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorDevNotExist = 55;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorSemTimeout = 121;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorNoSuchDevice = 433;
inline constexpr std::uint32_t kErrorIoDevice = 1117;
inline constexpr std::uint32_t kErrorBusReset = 1111;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

}  // namespace aspi::spti
