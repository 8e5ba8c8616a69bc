/*
 * Checks os::NativeServices on POSIX: library file names and path joins, the program's directory,
 * and loading, binding and releasing the simulated manager module at BRISOLT_SIM_MODULE_PATH.
 * Loading requires a full path, and every failure is described through LastError.
 * ProgramDirectoryFromLink runs the directory lookup against a symbolic link made in a temporary
 * directory. That directory is also made current, so a fallback to the current directory would
 * show.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "aspi/abi.h"
#include "os/os.h"
#include "os/posix.h"
#include "tests/aspi/sim/temp_dir.h"
#include "tests/support/current_directory.h"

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
  // The test binary's own file, os_test, must be executable in the reported directory.
  EXPECT_EQ(::access(os::NativeServices().JoinPath(directory, "os_test").c_str(), X_OK), 0);
}

TEST(NativeServices, LoadsBindsAndReleasesALibrary) {
  os::Services& services = os::NativeServices();
  EXPECT_EQ(services.LoadLibrary("/nonexistent/libwnaspi32.so"), nullptr);
  // dlerror's words, which name the path and why.
  EXPECT_NE(services.LastError().find("/nonexistent/libwnaspi32.so"), std::string::npos)
      << services.LastError();
  EXPECT_NE(services.LastError().find("No such file"), std::string::npos) << services.LastError();
  // A bare name is refused with this fixed message rather than with dlerror's text.
  EXPECT_EQ(services.LoadLibrary("libwnaspi32.so"), nullptr);
  EXPECT_EQ(services.LastError(), "not a full path: \"libwnaspi32.so\"");

  os::LibraryHandle library = services.LoadLibrary(BRISOLT_SIM_MODULE_PATH);
  ASSERT_NE(library, nullptr);
  const os::EntryPoint info = services.BindEntryPoint(library, aspi::kGetSupportInfoName);
  ASSERT_NE(info, nullptr);
  EXPECT_NE(services.BindEntryPoint(library, aspi::kSendCommandName), nullptr);
  EXPECT_EQ(services.BindEntryPoint(library, "NoSuchEntryPoint"), nullptr);
  // A failed bind leaves LastError naming the entry point that was not found.
  EXPECT_NE(services.LastError().find("NoSuchEntryPoint"), std::string::npos)
      << services.LastError();
  // Nothing but the two entry points leaves the library.
  EXPECT_EQ(services.BindEntryPoint(library, "_ZN4aspi3sim3Bus10AddAdapterEh"), nullptr);

  // The bound address is called through its ABI function type, and its answer must equal
  // SupportInfo(1, SS_COMP).
  const std::uint32_t support = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info)();
  EXPECT_EQ(support, aspi::SupportInfo(1, aspi::SS_COMP));
  services.ReleaseLibrary(library);
}

// The program's directory from the link to its own file. When the link is missing or names
// no directory, the directory is unknown: empty, never the current directory.
struct LinkCase {
  const char* name;
  const char* target;  // null: no link at all
  const char* directory;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramDirectoryFromLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ProgramDirectoryFromLink, IsTheLinkedFilesDirectoryOrNothing) {
  testing_support::TempDir dir;
  const std::string link = dir.File("exe");
  if (GetParam().target != nullptr) {
    ASSERT_EQ(::symlink(GetParam().target, link.c_str()), 0);
  }
  const auto services = os::PosixServicesFindingProgramThrough(link);
  // The temporary directory is made current, so an empty result cannot be the current directory in
  // disguise.
  test_support::CurrentDirectory here(dir.path());
  EXPECT_EQ(services->ProgramDirectory(), GetParam().directory);
}

// A target with no slash gives no directory, while a file at the root gives "/" itself rather than
// an empty string. The name generator uses each case's name for the test's own name.
INSTANTIATE_TEST_SUITE_P(
    Links, ProgramDirectoryFromLink,
    ::testing::Values(LinkCase{"Missing", nullptr, ""}, LinkCase{"BareName", "brisolt", ""},
                      LinkCase{"AtTheRoot", "/brisolt", "/"},
                      LinkCase{"Deep", "/opt/brisolt/bin/brisolt", "/opt/brisolt/bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a full path is loaded: a name relative to the current directory is refused even when
// the library lies right there.
TEST(NativeServices, LoadsNothingByARelativePath) {
  const std::string module = BRISOLT_SIM_MODULE_PATH;
  const std::string name = module.substr(module.rfind('/') + 1);
  test_support::CurrentDirectory here(module.substr(0, module.rfind('/')));
  os::Services& services = os::NativeServices();
  // The bare name, the ./ name and a ../sim/ path back to the same file are all refused, even
  // though each one reaches the library from the current directory.
  for (const std::string& path : {name, "./" + name, "../sim/" + name}) {
    const os::LibraryHandle library = services.LoadLibrary(path);
    EXPECT_EQ(library, nullptr) << path;
    services.ReleaseLibrary(library);
  }
}

}  // namespace
