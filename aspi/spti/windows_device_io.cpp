// The system's side of the seam: CreateFileW and DeviceIoControl on the device, the drive
// letters and their kinds, the CD-ROM device interface and its devices' instance paths through
// SetupAPI, loaded by full path from the system directory when it is first needed (so that the
// manager imports only what every Windows loads from there), the claims (windows_claims.h), and
// reports on standard error and the debugger's output.
#include <windows.h>

#include <winioctl.h>

#include <ntddscsi.h>
#include <setupapi.h>

#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "aspi/spti/device_io.h"
#include "aspi/spti/ioctl.h"
#include "aspi/spti/windows_claims.h"

namespace aspi::spti {
namespace {

// Our records and codes lay out as the system's.
static_assert(kGetCapabilities == IOCTL_SCSI_GET_CAPABILITIES);
static_assert(kPassThroughDirect == IOCTL_SCSI_PASS_THROUGH_DIRECT);
static_assert(kGetAddress == IOCTL_SCSI_GET_ADDRESS);
static_assert(sizeof(ScsiAddressRecord) == sizeof(SCSI_ADDRESS));
static_assert(offsetof(ScsiAddressRecord, Lun) == offsetof(SCSI_ADDRESS, Lun));
static_assert(sizeof(CapabilitiesRecord) == sizeof(IO_SCSI_CAPABILITIES));
static_assert(offsetof(CapabilitiesRecord, AlignmentMask) ==
              offsetof(IO_SCSI_CAPABILITIES, AlignmentMask));
static_assert(sizeof(PassThroughDirectRecord) == sizeof(SCSI_PASS_THROUGH_DIRECT));
static_assert(offsetof(PassThroughDirectRecord, DataTransferLength) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength));
static_assert(offsetof(PassThroughDirectRecord, DataBuffer) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer));
static_assert(offsetof(PassThroughDirectRecord, SenseInfoOffset) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset));
static_assert(offsetof(PassThroughDirectRecord, Cdb) == offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb));
static_assert(kQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
static_assert(sizeof(PropertyQueryRecord) == sizeof(STORAGE_PROPERTY_QUERY));
static_assert(sizeof(DeviceDescriptorRecord) == sizeof(STORAGE_DEVICE_DESCRIPTOR));
static_assert(offsetof(DeviceDescriptorRecord, VendorIdOffset) ==
              offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset));
static_assert(offsetof(DeviceDescriptorRecord, ProductIdOffset) ==
              offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset));
static_assert(offsetof(DeviceDescriptorRecord, RawDeviceProperties) ==
              offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorAlreadyExists == ERROR_ALREADY_EXISTS);
static_assert(kErrorSemTimeout == ERROR_SEM_TIMEOUT);
static_assert(kErrorDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);
static_assert(kErrorIoDevice == ERROR_IO_DEVICE);
static_assert(kErrorBusReset == ERROR_BUS_RESET);
static_assert(kErrorNotSupported == ERROR_NOT_SUPPORTED);
static_assert(kErrorInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(kDriveCdrom == DRIVE_CDROM);

// The CD-ROM device interface class.
constexpr GUID kCdromInterface = {
    0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// GetProcAddress returns a generic function pointer; it goes to the exported type through the
// one type that every function pointer converts to without a warning.
template <typename Function>
Function Bind(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// The four SetupAPI functions that list a device interface's present devices, and the one that
// tells the device instance path of each (without it, the devices are listed without).
struct SetupApi {
  decltype(&::SetupDiGetClassDevsW) getClassDevs = nullptr;
  decltype(&::SetupDiEnumDeviceInterfaces) enumInterfaces = nullptr;
  decltype(&::SetupDiGetDeviceInterfaceDetailW) getDetail = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) destroy = nullptr;
  decltype(&::SetupDiGetDeviceInstanceIdW) getInstanceId = nullptr;

  bool Complete() const { return getClassDevs && enumInterfaces && getDetail && destroy; }
};

SetupApi LoadSetupApi() {
  std::wstring directory(MAX_PATH, L'\0');
  const UINT length = ::GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
  if (length == 0 || length >= directory.size())
    return {};
  directory.resize(length);
  const std::wstring path = directory + L"\\setupapi.dll";
  // Kept loaded for the process's life, like the manager itself.
  const HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr)
    return {};
  return {Bind<decltype(&::SetupDiGetClassDevsW)>(library, "SetupDiGetClassDevsW"),
          Bind<decltype(&::SetupDiEnumDeviceInterfaces)>(library, "SetupDiEnumDeviceInterfaces"),
          Bind<decltype(&::SetupDiGetDeviceInterfaceDetailW)>(library,
                                                              "SetupDiGetDeviceInterfaceDetailW"),
          Bind<decltype(&::SetupDiDestroyDeviceInfoList)>(library, "SetupDiDestroyDeviceInfoList"),
          Bind<decltype(&::SetupDiGetDeviceInstanceIdW)>(library, "SetupDiGetDeviceInstanceIdW")};
}

// The longest device instance path the system makes.
constexpr DWORD kLongestInstance = 200;

class WindowsIo final : public DeviceIo {
 public:
  std::vector<InterfaceDevice> CdromInterfaces() override {
    std::vector<InterfaceDevice> devices;
    const SetupApi api = LoadSetupApi();
    if (!api.Complete())
      return devices;
    const HDEVINFO set =
        api.getClassDevs(&kCdromInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
      return devices;
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof(entry);
    for (DWORD i = 0; api.enumInterfaces(set, nullptr, &kCdromInterface, i, &entry); ++i) {
      DWORD needed = 0;
      api.getDetail(set, &entry, nullptr, 0, &needed, nullptr);
      if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        continue;
      // The record is a size field followed by the path; its storage is aligned for both.
      const auto storage = std::make_unique<DWORD[]>(needed / sizeof(DWORD) + 1);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.get());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      SP_DEVINFO_DATA device{};
      device.cbSize = sizeof(device);
      if (api.getDetail(set, &entry, detail, needed, nullptr, &device)) {
        const std::size_t room =
            (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
        InterfaceDevice found{std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, room)),
                              {}};
        // The device instance path tells the port the drive is on; without it the drive is
        // still offered, but not taken again once it has gone.
        wchar_t instance[kLongestInstance + 1] = {};
        if (api.getInstanceId != nullptr &&
            api.getInstanceId(set, &device, instance, kLongestInstance, nullptr)) {
          found.instance.assign(instance, wcsnlen(instance, kLongestInstance));
        }
        devices.push_back(std::move(found));
      }
    }
    api.destroy(set);
    return devices;
  }

  std::uint32_t LogicalDrives() override { return ::GetLogicalDrives(); }

  std::uint32_t DriveType(wchar_t letter) override {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root);
  }

  Opened Open(const std::wstring& path) override {
    return OpenAsking(path, GENERIC_READ | GENERIC_WRITE);
  }

  Opened OpenForQuery(const std::wstring& path) override { return OpenAsking(path, 0); }

  std::uint32_t Control(DeviceHandle device, std::uint32_t code, void* in, std::uint32_t inLength,
                        void* out, std::uint32_t outLength, std::uint32_t& returned) override {
    DWORD written = 0;
    const BOOL done =
        ::DeviceIoControl(device, code, in, inLength, out, outLength, &written, nullptr);
    returned = written;
    return done ? 0 : ::GetLastError();
  }

  ClaimAnswer Claim(const std::wstring& name) override { return claims_.Claim(name); }

  void Close(DeviceHandle device) override { ::CloseHandle(device); }

  void Report(const std::wstring& line) override {
    std::fwprintf(stderr, L"%ls\n", line.c_str());
    std::fflush(stderr);
    ::OutputDebugStringW((line + L"\n").c_str());
  }

 private:
  SystemClaims claims_{SystemNamespaceFunctions()};

  static Opened OpenAsking(const std::wstring& path, DWORD access) {
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    const HANDLE device = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = ::GetLastError();
    ::SetErrorMode(previous);
    if (device == INVALID_HANDLE_VALUE)
      return {nullptr, error};
    return {device, 0};
  }
};

}  // namespace

DeviceIo& WindowsDeviceIo() {
  static WindowsIo io;
  return io;
}

}  // namespace aspi::spti
