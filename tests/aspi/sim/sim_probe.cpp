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
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "os/os.h"
#include "tests/support/native_services_in.h"
#include "tests/support/real_clock_pump.h"
#include "transport/sense.h"
#include "transport/transport.h"
#include "ui/message_pump.h"

namespace {

std::string InquiryText(transport::Transport& t, transport::DeviceIndex device = 0) {
  const std::optional<commands::InquiryReply> inquiry = commands::Inquiry(t, device, 36);
  return inquiry ? std::string(inquiry->Identification()) : "(no answer)";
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
    if (!commands::WriteBufferChunk(t, 0, at, std::span(image).subspan(at, n))) {
      std::printf("write failed at %X\n", at);
      return 1;
    }
  }
  if (!commands::CommitFlash(t, 0, 0, kLength, 0)) {
    std::printf("commit failed\n");
    return 1;
  }
  while (!commands::TestUnitReady(t, 0) && transport::LastSenseKeyByte(t) == 0x06) {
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
