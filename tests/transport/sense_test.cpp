// The sense codes as the client reads them from SenseCopy.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aspi/sim/kind.h"
#include "aspi/sim/scripted_device.h"
#include "tests/transport/rig.h"
#include "transport/sense.h"

namespace {

using aspi::sim::Exchange;

struct Named {
  const char* name;
  aspi::sim::Sense answered;
  transport::SenseCode read;
};

// A drive answering with each triple is read back as the client's constant of that name.
TEST(Sense, EachNamedCodeIsReadAsTheDriveAnswersIt) {
  const Named cases[] = {
      {"medium not present", aspi::sim::sense::kMediumNotPresent, transport::kMediumNotPresent},
      {"becoming ready", aspi::sim::sense::kNotReadyBecomingReady, transport::kBecomingReady},
      {"power-on reset", aspi::sim::sense::kPowerOnReset, transport::kPowerOnReset},
      {"invalid field", aspi::sim::sense::kInvalidFieldInCdb, transport::kInvalidFieldInCdb},
  };
  for (const Named& c : cases) {
    aspi::sim::Bus bus;
    bus.AddAdapter();
    bus.Attach(0, 0,
               std::make_unique<aspi::sim::ScriptedDevice>(
                   aspi::DTYPE_CDROM, aspi::sim::Responder{[&](const Exchange&) {
                     return Exchange::Error(c.answered);
                   }}));
    testing_support::Rig rig(std::move(bus));
    ASSERT_TRUE(transport::LoadAspi(*rig.t));
    transport::PrepareCommand(*rig.t);
    ASSERT_FALSE(transport::ExecuteCommand(*rig.t, 0));
    EXPECT_EQ(transport::LastSense(*rig.t), c.read) << c.name;
  }
}

// The key is the low four bits of byte 2; the byte read whole keeps the flag bits above it.
TEST(Sense, TheKeyLeavesTheFlagBitsOutAndTheWholeByteKeepsThem) {
  struct Case {
    std::uint8_t byte2;
    std::uint8_t asc;
    std::uint8_t ascq;
    transport::SenseCode code;
    bool unitAttentionByte;
  };
  const Case cases[] = {
      {0x06, 0x29, 0x00, transport::kPowerOnReset, true},
      {0x46, 0x29, 0x00, transport::kPowerOnReset, false},
      {0x82, 0x3A, 0x00, transport::kMediumNotPresent, false},
      {0x02, 0x04, 0x01, transport::kBecomingReady, false},
  };
  auto t = std::make_unique<transport::Transport>();
  for (const Case& c : cases) {
    t->SenseCopy.fill(0xEE);
    t->SenseCopy[2] = c.byte2;
    t->SenseCopy[12] = c.asc;
    t->SenseCopy[13] = c.ascq;
    EXPECT_EQ(transport::LastSense(*t), c.code) << +c.byte2;
    EXPECT_EQ(transport::LastSenseKeyByte(*t), c.byte2);
    EXPECT_EQ(transport::LastSenseKeyByte(*t) == transport::kUnitAttention, c.unitAttentionByte)
        << +c.byte2;
  }
}

}  // namespace
