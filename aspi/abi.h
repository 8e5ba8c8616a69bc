// The ASPI for Win32 interface as this program uses it: the three request records, the
// constants the program sends or tests, and the types of the two entry points that every
// manager library exports. The records are byte-packed so that a 32-bit Windows build lays
// them out exactly as the managers in the field expect; 64-bit builds keep the packing and
// widen only the pointer fields.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define BRISOLT_ASPI_CALL __cdecl
#else
#define BRISOLT_ASPI_CALL
#endif

namespace aspi {

// Request codes (SRB_Cmd).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_ABORT_SRB = 0x03;

// Request status (SRB_Status and the entry points' return values).
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ABORT_FAIL = 0x03;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;

// Host adapter status (SRB_HaStat) of a data transfer that moved fewer bytes than SRB_BufLen.
// Of a data-in that the device ended with good status, every manager of this program reports
// it with SRB_Status left SS_COMP: a caller that does not read SRB_HaStat sees the command
// succeed as before, with zeros where the device sent nothing, and a caller that must have
// every byte (one that sends them back to a drive) can tell. Managers report it only when the
// system tells them how much moved: the Linux generic driver's residual, which libata's ATAPI
// path never sets, and the Windows pass-through's returned length. Of a data-out that the
// device took only in part it comes with SS_ERR: bytes it did not take are never a success.
inline constexpr std::uint8_t HASTAT_DO_DU = 0x12;

// Transfer direction (SRB_Flags). Completion is always found by polling, so the posting and
// event-notification flags are named only so that a manager can reject them.
inline constexpr std::uint8_t SRB_POSTING = 0x01;
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;

// Peripheral device types (SRB_DeviceType).
inline constexpr std::uint8_t DTYPE_DASD = 0x00;
inline constexpr std::uint8_t DTYPE_CDROM = 0x05;

// The program asks for 18 bytes of sense data: two more than the published record holds.
inline constexpr std::size_t kSenseBytes = 18;
inline constexpr std::size_t kCdbBytes = 16;

#pragma pack(push, 1)

// Common head of every request.
struct SRB_Header {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
};

// SC_HA_INQUIRY: what a host adapter is. Byte 3 of HA_Unique is its number of target ids.
struct SRB_HAInquiry {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];
  std::uint16_t HA_Rsvd1;
};

// SC_GET_DEV_TYPE: the peripheral device type at one adapter, target and unit.
struct SRB_GDEVBlock {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DeviceType;
  std::uint8_t SRB_Rsvd1;
};

// SC_EXEC_SCSI_CMD: one command to one device. The manager writes SRB_Status last, from any
// thread; readers load it atomically (see StatusOf).
struct SRB_ExecSCSICmd {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  void* SRB_PostProc;
  void* SRB_Rsvd2;
  std::uint8_t SRB_Rsvd3[16];
  std::uint8_t CDBByte[kCdbBytes];
  std::uint8_t SenseArea[kSenseBytes];
};

// SC_ABORT_SRB: asks the manager to give up a pending execute request.
struct SRB_Abort {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  void* SRB_ToAbort;
};

#pragma pack(pop)

// The two entry points, bound by name from the manager library.
using GetASPI32SupportInfoFn = std::uint32_t(BRISOLT_ASPI_CALL*)();
using SendASPI32CommandFn = std::uint32_t(BRISOLT_ASPI_CALL*)(void* request);

inline constexpr const char* kGetSupportInfoName = "GetASPI32SupportInfo";
inline constexpr const char* kSendCommandName = "SendASPI32Command";

// An entry point that only this program's own managers export: the CD-class devices the
// manager found and did not offer because another program holds them. It writes one line per
// device, "<where>\t<identification>\n" (where: the node or device path the system names it
// by; identification: vendor, product and revision as the system knows them without asking the
// drive, or empty), at most `size` bytes of it, and returns the length of the whole text. A
// caller binds it where it is exported; a manager without it holds back no device it tells of.
using HeldDevicesFn = std::uint32_t(BRISOLT_ASPI_CALL*)(char* text, std::uint32_t size);
inline constexpr const char* kHeldDevicesName = "BrisoltHeldDevices";

// The support-information word: adapter count in bits 0..7, manager status in bits 8..15.
constexpr std::uint32_t SupportInfo(std::uint8_t adapters, std::uint8_t status) {
  return static_cast<std::uint32_t>(status) << 8 | adapters;
}

// Field offsets of the interface. Pointer fields are 4 bytes in the 32-bit interface; the
// offsets after them move with the pointer width, the ones before are fixed.
namespace layout {
inline constexpr std::size_t kPtr = sizeof(void*);
static_assert(offsetof(SRB_HAInquiry, HA_Count) == 8);
static_assert(offsetof(SRB_HAInquiry, HA_ManagerId) == 10);
static_assert(offsetof(SRB_HAInquiry, HA_Identifier) == 26);
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == 42);
static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_GDEVBlock, SRB_Target) == 8);
static_assert(offsetof(SRB_GDEVBlock, SRB_DeviceType) == 10);
static_assert(sizeof(SRB_GDEVBlock) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Status) == 1);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 16 + kPtr);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_CDBLen) == 17 + kPtr);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 20 + kPtr);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Rsvd3) == 20 + 3 * kPtr);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 36 + 3 * kPtr);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 52 + 3 * kPtr);
static_assert(sizeof(SRB_ExecSCSICmd) == 52 + 3 * kPtr + kSenseBytes);
static_assert(offsetof(SRB_Abort, SRB_ToAbort) == 8);
#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit interface proper: the execute record is the published 80 bytes plus the two
// extra sense bytes that this program asks for.
static_assert(kPtr == 4);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64);
static_assert(sizeof(SRB_ExecSCSICmd) == 82);
#endif
}  // namespace layout

}  // namespace aspi
