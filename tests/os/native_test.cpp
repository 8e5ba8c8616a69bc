#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "aspi/abi.h"
#include "os/os.h"

namespace {

TEST(NativeServices, DescribeAPosixSystem) {
  os::Services& services = os::NativeServices();
  EXPECT_EQ(services.OsVersion().major, 0u);
  EXPECT_EQ(services.LibraryFileName("wnaspi32"), "libwnaspi32.so");
  EXPECT_EQ(services.JoinPath("/opt/x", "f"), "/opt/x/f");
  EXPECT_EQ(services.JoinPath("/", "f"), "/f");
}

TEST(NativeServices, ProgramDirectoryHoldsThisProgram) {
  const std::string directory = os::NativeServices().ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.front(), '/');
  EXPECT_NE(directory.back(), '/');
  EXPECT_EQ(::access(os::NativeServices().JoinPath(directory, "os_test").c_str(), X_OK), 0);
}

TEST(NativeServices, LoadsBindsAndReleasesALibrary) {
  os::Services& services = os::NativeServices();
  EXPECT_EQ(services.LoadLibrary("/nonexistent/libwnaspi32.so"), nullptr);

  os::LibraryHandle library = services.LoadLibrary(BRISOLT_SIM_MODULE_PATH);
  ASSERT_NE(library, nullptr);
  const os::EntryPoint info = services.BindEntryPoint(library, aspi::kGetSupportInfoName);
  ASSERT_NE(info, nullptr);
  EXPECT_NE(services.BindEntryPoint(library, aspi::kSendCommandName), nullptr);
  EXPECT_EQ(services.BindEntryPoint(library, "NoSuchEntryPoint"), nullptr);
  // Nothing but the two entry points leaves the library.
  EXPECT_EQ(services.BindEntryPoint(library, "_ZN4aspi3sim3Bus10AddAdapterEh"), nullptr);

  const std::uint32_t support = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info)();
  EXPECT_EQ(support, aspi::SupportInfo(1, aspi::SS_COMP));
  services.ReleaseLibrary(library);
}

}  // namespace
