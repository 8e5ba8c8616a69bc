// The numbering of the devices a manager offers, and the bus answers the core reads from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/offered_devices.h"

namespace {

using aspi::core::DeviceAddress;
using Devices = aspi::core::OfferedDevices<int>;

std::string Identifier(const aspi::core::AdapterInfo& info) {
  return std::string(info.identifier.begin(), info.identifier.end());
}

TEST(OfferedDevices, HostsWithDevicesAreAdaptersInHostOrderAndTheRestIsLeftOut) {
  Devices bus("SCSI HOST ");
  std::vector<int> leftOut;
  bus.Number(
      {
          {{5, 0, 3, 0}, aspi::DTYPE_CDROM, 4},  // host 5 -> adapter 1
          {{2, 0, 0, 0}, aspi::DTYPE_DASD, 1},   // host 2 -> adapter 0
          {{2, 0, 1, 0}, aspi::DTYPE_CDROM, 2},
          {{7, 1, 0, 0}, aspi::DTYPE_CDROM, 6},    // channel 1: not addressable, no adapter
          {{2, 0, 2, 1}, aspi::DTYPE_CDROM, 7},    // lun 1
          {{9, 0, 255, 0}, aspi::DTYPE_CDROM, 8},  // target 255 cannot be counted in a byte
      },
      [&](int link) { leftOut.push_back(link); });

  EXPECT_EQ(leftOut, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(std::vector<std::uint32_t>(bus.Hosts().begin(), bus.Hosts().end()),
            (std::vector<std::uint32_t>{2, 5}));
  ASSERT_EQ(bus.Devices().size(), 3u);
  EXPECT_EQ(bus.TargetCount(), 4);  // highest target id 3, on adapter 1
  ASSERT_NE(bus.Find(1, 3), nullptr);
  EXPECT_EQ(bus.Find(1, 3)->link, 4);
  EXPECT_EQ(bus.Find(1, 3)->address, (DeviceAddress{5, 0, 3, 0}));
  EXPECT_EQ(bus.Find(0, 1)->link, 2);
  EXPECT_EQ(bus.Find(0, 2), nullptr);
  EXPECT_EQ(bus.Find(2, 0), nullptr);

  // What the core asks of the bus.
  EXPECT_EQ(bus.ManagerStatus(), aspi::SS_COMP);
  EXPECT_EQ(bus.AdapterCount(), 2u);
  EXPECT_EQ(Identifier(bus.Adapter(1)), "SCSI HOST 5     ");
  EXPECT_EQ(bus.Adapter(0).targetCount, 4);
  EXPECT_EQ(bus.DeviceType(0, 0), aspi::DTYPE_DASD);
  EXPECT_EQ(bus.DeviceType(1, 3), aspi::DTYPE_CDROM);
  EXPECT_EQ(bus.DeviceType(0, 2), std::nullopt);
}

TEST(OfferedDevices, HighestExpressibleTargetGivesTheLargestCount) {
  Devices bus("SCSI PORT ");
  bus.Number({{{0, 0, 254, 0}, aspi::DTYPE_CDROM, 0}}, [](int) {});
  EXPECT_EQ(bus.TargetCount(), 255);
}

TEST(OfferedDevices, NothingOfferedIsNoAdapters) {
  Devices bus("SCSI PORT ");
  std::vector<int> leftOut;
  bus.Number({{{0, 0, 0, 1}, aspi::DTYPE_CDROM, 3}}, [&](int link) { leftOut.push_back(link); });
  EXPECT_EQ(leftOut, std::vector<int>{3});
  EXPECT_EQ(bus.ManagerStatus(), aspi::core::SS_NO_ADAPTERS);
  EXPECT_EQ(bus.AdapterCount(), 0u);
}

}  // namespace
