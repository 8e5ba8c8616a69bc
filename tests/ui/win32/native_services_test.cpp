// The Windows services on the system they run on: the version, the two directories, and the
// simulated manager loaded by path, also from a directory whose name is not ASCII.
#include <gtest/gtest.h>

#include "os/os.h"

#include <windows.h>
// windows.h makes LoadLibrary a macro; here it is the method of os::Services.
#undef LoadLibrary

#include <chrono>
#include <future>
#include <string>

#include "aspi/abi.h"
#include "child_process.h"
#include "desktop.h"
#include "ui/win32/text.h"

namespace {

using namespace std::chrono_literals;
using win32_testing::NativePath;
using win32_testing::TempDirectory;

bool IsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(ui::win32::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(NativeServices, DescribeTheRunningWindows) {
  os::Services& services = os::NativeServices();
  // The program runs on Windows XP (5.1) and later.
  EXPECT_GE(services.OsVersion().major, 5u);
  EXPECT_TRUE(IsDirectory(services.SystemDirectory())) << services.SystemDirectory();
  EXPECT_EQ(services.LibraryFileName("wnaspi32"), "wnaspi32.dll");
  EXPECT_EQ(services.JoinPath("C:\\Program Files\\Brisolt", "wnaspi32.dll"),
            "C:\\Program Files\\Brisolt\\wnaspi32.dll");
  EXPECT_EQ(services.JoinPath("C:\\", "wnaspi32.dll"), "C:\\wnaspi32.dll");
}

TEST(NativeServices, ProgramDirectoryHoldsThisProgram) {
  os::Services& services = os::NativeServices();
  const std::string directory = services.ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), '\\');
  const std::wstring self = ui::win32::Wide(services.JoinPath(directory, "win32_native_test.exe"));
  EXPECT_NE(::GetFileAttributesW(self.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A library that is asked for by name comes from the system directory alone: a DLL named like
// a system library and planted beside the program (often the Downloads folder) is not the one
// loaded, once the services have restricted the search.
TEST(NativeServices, ALibraryPlantedBesideTheProgramIsNotLoadedByName) {
  os::Services& services = os::NativeServices();
  const std::wstring planted =
      ui::win32::Wide(services.JoinPath(services.ProgramDirectory(), "wtsapi32.dll"));
  ASSERT_TRUE(::CopyFileW(NativePath(BRISOLT_SIM_DLL).c_str(), planted.c_str(), FALSE));
  const HMODULE loaded = ::LoadLibraryW(L"wtsapi32.dll");
  const bool plantedLoaded =
      loaded != nullptr && ::GetProcAddress(loaded, aspi::kSendCommandName) != nullptr;
  if (loaded != nullptr)
    ::FreeLibrary(loaded);
  ::DeleteFileW(planted.c_str());
  EXPECT_NE(loaded, nullptr);  // the system's own
  EXPECT_FALSE(plantedLoaded);
}

// Both managers for Windows name the drives another program holds through a third entry
// point, exported by its plain name as the other two are.
TEST(NativeServices, TheManagersExportTheHeldDevicesEntryPoint) {
  for (const char* path : {BRISOLT_SPTI_DLL, BRISOLT_SIM_DLL}) {
    const HMODULE library = ::LoadLibraryW(NativePath(path).c_str());
    ASSERT_NE(library, nullptr) << path;
    EXPECT_NE(::GetProcAddress(library, aspi::kSendCommandName), nullptr) << path;
    EXPECT_NE(::GetProcAddress(library, aspi::kHeldDevicesName), nullptr) << path;
    ::FreeLibrary(library);
  }
}

// The manager is loaded by the full path of a copy whose directory name is not ASCII; the
// library is bound, answers and goes again.
TEST(NativeServices, LoadsBindsAndReleasesTheManagerFromANonAsciiDirectory) {
  const TempDirectory dir(L"Brisolt \u00c4nderung \u5149\u9a71");
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_SIM_DLL), L"wnaspi32.dll"));
  os::Services& services = os::NativeServices();
  const std::string path =
      services.JoinPath(ui::win32::Narrow(dir.Path()), services.LibraryFileName("wnaspi32"));

  EXPECT_EQ(services.LoadLibrary(services.JoinPath(ui::win32::Narrow(dir.Path()), "none.dll")),
            nullptr);
  const os::LibraryHandle library = services.LoadLibrary(path);
  ASSERT_NE(library, nullptr) << path;
  const os::EntryPoint info = services.BindEntryPoint(library, aspi::kGetSupportInfoName);
  const os::EntryPoint send = services.BindEntryPoint(library, aspi::kSendCommandName);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(services.BindEntryPoint(library, "NoSuchEntryPoint"), nullptr);
  EXPECT_EQ(reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info)(),
            aspi::SupportInfo(1, aspi::SS_COMP));

  // A command completed by the manager's worker, then the release: it must come back even
  // though the manager stops a thread of its own as it goes.
  aspi::SRB_ExecSCSICmd request{};
  std::uint8_t data[36] = {};
  request.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  request.SRB_Flags = aspi::SRB_DIR_IN;
  request.SRB_BufLen = sizeof(data);
  request.SRB_BufPointer = data;
  request.SRB_SenseLen = aspi::kSenseBytes;
  request.SRB_CDBLen = 12;
  request.CDBByte[0] = 0x12;
  request.CDBByte[4] = sizeof(data);
  reinterpret_cast<aspi::SendASPI32CommandFn>(send)(&request);
  ASSERT_TRUE(win32_testing::WaitFor(
      [&] { return __atomic_load_n(&request.SRB_Status, __ATOMIC_ACQUIRE) != 0; }, 10s));
  EXPECT_EQ(request.SRB_Status, aspi::SS_COMP);
  EXPECT_EQ(data[0], aspi::DTYPE_CDROM);

  auto released = std::async(std::launch::async, [&] { services.ReleaseLibrary(library); });
  EXPECT_EQ(released.wait_for(20s), std::future_status::ready) << "the release does not return";
}

// A name that the search order or the current directory would resolve is refused, even
// where the current directory holds the manager.
TEST(NativeServices, LoadsOnlyByAFullPath) {
  const TempDirectory dir(L"brisolt-current-directory");
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_SIM_DLL), L"wnaspi32.dll"));
  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_NE(::SetCurrentDirectoryW(dir.Path().c_str()), 0);
  os::Services& services = os::NativeServices();
  for (const char* path : {"wnaspi32.dll", ".\\wnaspi32.dll", "\\wnaspi32.dll"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(services.LoadLibrary(path), nullptr);
  }
  ::SetCurrentDirectoryW(previous);
}

}  // namespace
