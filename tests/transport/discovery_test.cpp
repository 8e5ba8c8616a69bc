/*
 * Runs LoadAspi over simulated buses and checks what discovery records: MaxTargets, and the
 * CD-class devices in DeviceTable, each as adapter in the high byte and target in the low, in the
 * order found. Each case builds a fresh Bus that a Rig wraps, and only the first DeviceCount
 * entries of the table are compared. A separate test fills a bus with more drives than the table
 * holds and checks that the count stops at kMaxDevices without touching the transport's command
 * request.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aspi/sim/scripted_device.h"
#include "tests/transport/rig.h"
#include "transport/transport.h"

namespace {

using aspi::sim::Bus;
using aspi::sim::ScriptedDevice;

void Put(Bus& bus, std::uint8_t adapter, std::uint8_t target, std::uint8_t type) {
  // Attaches a scripted device that reports the given peripheral type.
  bus.Attach(adapter, target, std::make_unique<ScriptedDevice>(type));
}

struct DiscoveryCase {
  const char* name;
  // Called once per run, so each test gets a bus of its own.
  std::function<Bus()> build;
  // The MaxTargets expected after discovery.
  std::uint8_t maxTargets;
  // The expected DeviceTable entries, in order; an empty list means no drive is recorded.
  std::vector<std::uint32_t> devices;
};

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FindsTheCdClassDevicesInOrder) {
  testing_support::Rig rig(GetParam().build());
  ASSERT_TRUE(transport::LoadAspi(*rig.t));

  EXPECT_EQ(rig.t->MaxTargets, GetParam().maxTargets);
  // Entries past DeviceCount are ignored, whatever they hold.
  const std::vector<std::uint32_t> found(rig.t->DeviceTable.begin(),
                                         rig.t->DeviceTable.begin() + rig.t->DeviceCount);
  EXPECT_EQ(found, GetParam().devices);
}

INSTANTIATE_TEST_SUITE_P(Buses, Discovery,
                         ::testing::Values(
                             // The last adapter that answers sets the target count for all:
                             // targets 2..7 of adapter 0 are never asked.
                             DiscoveryCase{"TargetCountOfTheLastAdapter",
                                           [] {
                                             Bus bus;
                                             bus.AddAdapter(0);
                                             bus.AddAdapter(2);
                                             Put(bus, 0, 3, aspi::DTYPE_CDROM);
                                             // Recorded as 0x101: adapter 1 in the high byte,
                                             // target 1 in the low.
                                             Put(bus, 1, 1, aspi::DTYPE_CDROM);
                                             return bus;
                                           },
                                           2,
                                           {0x101}},
                             DiscoveryCase{"DiskBesideCdDrive",
                                           [] {
                                             Bus bus;
                                             bus.AddAdapter();
                                             bus.AddAdapter();
                                             // A disk is skipped, so only the CD drive at adapter
                                             // 1, target 0 is kept, as 0x100.
                                             Put(bus, 0, 0, aspi::DTYPE_DASD);
                                             Put(bus, 1, 0, aspi::DTYPE_CDROM);
                                             return bus;
                                           },
                                           8,
                                           {0x100}},
                             DiscoveryCase{"DiskOnly",
                                           [] {
                                             Bus bus;
                                             bus.AddAdapter();
                                             // With no CD drive the table stays empty, while
                                             // MaxTargets still takes the default adapter's 8.
                                             Put(bus, 0, 0, aspi::DTYPE_DASD);
                                             return bus;
                                           },
                                           8,
                                           {}},
                             DiscoveryCase{"NineCdDrivesKeepEight",
                                           [] {
                                             Bus bus;
                                             // Sixteen targets are asked, so all nine drives are
                                             // seen and the ninth, at target 8, is dropped once
                                             // eight are kept.
                                             bus.AddAdapter(16);
                                             for (std::uint8_t target = 0; target < 9; ++target) {
                                               Put(bus, 0, target, aspi::DTYPE_CDROM);
                                             }
                                             return bus;
                                           },
                                           16,
                                           {0, 1, 2, 3, 4, 5, 6, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Discovery, NinthDriveLeavesTheRestOfTheTransportAlone) {
  Bus bus;
  bus.AddAdapter(16);
  // Twelve drives exceed the table, so the surplus has to be dropped, not stored.
  for (std::uint8_t target = 0; target < 12; ++target) {
    Put(bus, 0, target, aspi::DTYPE_CDROM);
  }
  testing_support::Rig rig(std::move(bus));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  EXPECT_EQ(rig.t->DeviceCount, transport::kMaxDevices);
  // The command request's command byte is still zero after discovery, so the surplus drives wrote
  // nothing into it.
  EXPECT_EQ(rig.t->CommandRequest.SRB_Cmd, 0);
}

}  // namespace
