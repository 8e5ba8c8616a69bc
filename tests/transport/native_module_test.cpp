// The loadable simulator, loaded by the real loader from the directory it was built in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/os.h"
#include "os/posix.h"
#include "tests/support/current_directory.h"
#include "tests/support/native_services_in.h"
#include "tests/transport/fake_pump.h"
#include "transport/transport.h"

namespace {
std::string ModuleDirectory() {
  const std::string file = BRISOLT_SIM_MODULE_PATH;
  return file.substr(0, file.rfind('/'));
}

TEST(NativeModule, LoadsDiscoversAndAnswersInquiry) {
  test_support::NativeServicesIn services(ModuleDirectory());
  testing_support::FakePump pump;
  pump.spinStepMs = 0;  // real time: the module's worker ends the wait
  auto t = std::make_unique<transport::Transport>();
  t->os = &services;
  t->pump = &pump;

  ASSERT_EQ(transport::AspiLibraryPath(services), BRISOLT_SIM_MODULE_PATH);
  ASSERT_TRUE(transport::LoadAspi(*t));
  ASSERT_EQ(t->DeviceCount, 1);
  EXPECT_EQ(t->DeviceTable[0], 0u);

  transport::PrepareCommand(*t);
  t->CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
  t->CommandRequest.SRB_BufLen = 36;
  t->CommandRequest.CDBByte[0] = 0x12;
  t->CommandRequest.CDBByte[4] = 36;
  ASSERT_TRUE(transport::ExecuteCommand(*t, 0));
  EXPECT_EQ(t->DataBuffer[0], aspi::DTYPE_CDROM);

  transport::ReleaseAspi(*t);
  transport::ReleaseAspi(*t);
  EXPECT_EQ(services.loads, 1);
  EXPECT_EQ(services.releases, 1);
}

// A system that cannot say where the program lies: the manager is looked for nowhere, not in
// the current directory, even when one of its name is there.
TEST(NativeModule, UnknownProgramDirectoryLoadsNoManagerFromTheCurrentDirectory) {
  const auto services = os::PosixServicesFindingProgramThrough("/nonexistent/exe");
  test_support::CurrentDirectory here(ModuleDirectory());
  testing_support::FakePump pump;
  auto t = std::make_unique<transport::Transport>();
  t->os = services.get();
  t->pump = &pump;

  EXPECT_EQ(services->ProgramDirectory(), "");
  EXPECT_FALSE(transport::LoadAspi(*t));
  EXPECT_EQ(t->AspiModule, nullptr);
}

}  // namespace
