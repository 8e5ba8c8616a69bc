// The loadable simulator, loaded by the real loader from the directory it was built in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/os.h"
#include "tests/transport/fake_pump.h"
#include "transport/transport.h"

namespace {

// The native services, except that the program's own directory is where the build put the
// simulated manager.
class BesideTheModule final : public os::Services {
 public:
  explicit BesideTheModule(std::string directory) : directory_(std::move(directory)) {}
  os::Version OsVersion() const override { return native_.OsVersion(); }
  std::string SystemDirectory() const override { return native_.SystemDirectory(); }
  std::string ProgramDirectory() const override { return directory_; }
  std::string JoinPath(std::string_view d, std::string_view f) const override {
    return native_.JoinPath(d, f);
  }
  std::string LibraryFileName(std::string_view stem) const override {
    return native_.LibraryFileName(stem);
  }
  os::LibraryHandle LoadLibrary(const std::string& path) override {
    ++loads;
    return native_.LoadLibrary(path);
  }
  os::EntryPoint BindEntryPoint(os::LibraryHandle l, const char* name) override {
    return native_.BindEntryPoint(l, name);
  }
  void ReleaseLibrary(os::LibraryHandle l) override {
    ++releases;
    native_.ReleaseLibrary(l);
  }

  int loads = 0;
  int releases = 0;

 private:
  os::Services& native_ = os::NativeServices();
  std::string directory_;
};

std::string ModuleDirectory() {
  const std::string file = BRISOLT_SIM_MODULE_PATH;
  return file.substr(0, file.rfind('/'));
}

TEST(NativeModule, LoadsDiscoversAndAnswersInquiry) {
  BesideTheModule services(ModuleDirectory());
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
  ASSERT_TRUE(transport::ExecuteCommand(*t));
  EXPECT_EQ(t->DataBuffer[0], aspi::DTYPE_CDROM);

  transport::ReleaseAspi(*t);
  transport::ReleaseAspi(*t);
  EXPECT_EQ(services.loads, 1);
  EXPECT_EQ(services.releases, 1);
}

}  // namespace
