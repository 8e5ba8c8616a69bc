// A small program that runs the loadable simulator through the real loader and the transport,
// so that tests can run it in separate processes with the simulator's environment variables.
//   sim_probe <library> discover   prints every CD-class device and its INQUIRY text
//   sim_probe <library> update     uploads a test image with the tag DU07 to device 0, commits
//                                  it, waits out the unit attention and prints the revision
//   sim_probe <library> revision   prints device 0's revision
//   sim_probe <library> release-busy  sends two TEST UNIT READY to device 0, releases the
//                                  library at once and prints how each request ended
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "tests/support/native_services_in.h"
#include "tests/support/real_clock_pump.h"
#include "transport/transport.h"
#include "ui/message_pump.h"

namespace {

bool Command(transport::Transport& t, std::vector<std::uint8_t> cdb, std::uint8_t flags,
             std::uint32_t length, transport::DeviceIndex device = 0) {
  transport::PrepareCommand(t);
  t.CommandRequest.SRB_Flags = flags;
  t.CommandRequest.SRB_BufLen = length;
  std::memcpy(t.CommandRequest.CDBByte, cdb.data(), cdb.size());
  return transport::ExecuteCommand(t, device);
}

std::string InquiryText(transport::Transport& t, transport::DeviceIndex device = 0) {
  if (!Command(t, {0x12, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36, device)) {
    return "(no answer)";
  }
  return std::string(t.DataBuffer.begin() + 8, t.DataBuffer.begin() + 36);
}

std::string Revision(transport::Transport& t) {
  const std::string text = InquiryText(t);
  return text.size() == 28 ? text.substr(24) : text;
}

int Update(transport::Transport& t) {
  constexpr std::uint32_t kLength = 0xC3D7F;
  constexpr std::uint32_t kChunk = 0x8000;
  std::vector<std::uint8_t> image(kLength + 1);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  }
  std::memcpy(&image[0x2400], "FWREV=DU07", 10);
  image[kLength] = 0;
  for (std::uint32_t at = 0; at < image.size(); at += kChunk) {
    const std::uint32_t n = std::min<std::uint32_t>(kChunk, image.size() - at);
    std::memcpy(t.DataBuffer.data(), &image[at], n);
    if (!Command(t,
                 {0xF3, 0x0F, 0x82, 0, static_cast<std::uint8_t>(at >> 24),
                  static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8),
                  static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(n)},
                 aspi::SRB_DIR_OUT, n)) {
      std::printf("write failed at %X\n", at);
      return 1;
    }
  }
  if (!Command(t, {0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0x00, 0x0C, 0x3D, 0x7F}, 0, 0)) {
    std::printf("commit failed\n");
    return 1;
  }
  while (!Command(t, {0x00}, 0, 0) && t.SenseCopy[2] == 0x06) {
  }
  std::printf("revision %s\n", Revision(t).c_str());
  return 0;
}

// Two requests outstanding when the library goes: each must have ended by then.
void ReleaseBusy(transport::Transport& t) {
  std::array<aspi::SRB_ExecSCSICmd, 2> requests{};
  for (aspi::SRB_ExecSCSICmd& r : requests) {
    r.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    r.SRB_HaId = static_cast<std::uint8_t>(t.DeviceTable[0] >> 8);
    r.SRB_Target = static_cast<std::uint8_t>(t.DeviceTable[0]);
    r.SRB_SenseLen = aspi::kSenseBytes;
    r.SRB_CDBLen = 12;
    t.SendASPI32Command(&r);
  }
  transport::ReleaseAspi(t);
  std::printf("ended %02X %02X\n", requests[0].SRB_Status, requests[1].SRB_Status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sim_probe <library> discover|update|revision|release-busy\n");
    return 2;
  }
  const std::string library = argv[1];
  test_support::NativeServicesIn services(library.substr(0, library.rfind('/')));
  test_support::RealClockPump pump;
  auto t = std::make_unique<transport::Transport>();
  t->os = &services;
  t->pump = &pump;
  if (!transport::LoadAspi(*t)) {
    std::printf("load failed\n");
    transport::ReleaseAspi(*t);
    return 0;
  }
  const std::string what = argv[2];
  int status = 0;
  if (what == "discover") {
    std::printf("devices %u\n", t->DeviceCount);
    for (std::uint8_t i = 0; i < t->DeviceCount; ++i) {
      std::printf("%03X %s\n", t->DeviceTable[i], InquiryText(*t, i).c_str());
    }
  } else if (what == "update") {
    status = Update(*t);
  } else if (what == "release-busy") {
    ReleaseBusy(*t);
  } else {
    std::printf("revision %s\n", Revision(*t).c_str());
  }
  transport::ReleaseAspi(*t);
  return status;
}
