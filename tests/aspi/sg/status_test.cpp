// Generic driver results as ASPI completions, what a residual says moved, and sense bytes in
// the request's fixed-format area.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "aspi/abi.h"
#include "aspi/sg/status.h"

namespace {

using aspi::core::Category;
using aspi::sg::PassthroughResult;

const std::array<std::uint8_t, 18> kNoMedium = {0x70, 0, 0x02, 0,    0, 0, 0, 10, 0,
                                                0,    0, 0,    0x3A, 0, 0, 0, 0,  0};

struct MapCase {
  const char* name;
  PassthroughResult result;
  Category category;
  std::uint8_t status;
  std::uint8_t haStat;
  std::uint8_t targStat;
  bool withSense;
};

TEST(StatusMapping, InFixedOrder) {
  const MapCase cases[] = {
      {"good", {}, Category::Good, aspi::SS_COMP, 0x00, 0x00, false},
      {"check condition",
       {.scsiStatus = 0x02, .sense = kNoMedium},
       Category::CheckCondition,
       aspi::SS_ERR,
       0x00,
       0x02,
       true},
      {"check condition without sense",
       {.scsiStatus = 0x02},
       Category::DeviceStatus,
       aspi::SS_ERR,
       0x10,
       0x02,
       false},
      {"busy", {.scsiStatus = 0x08}, Category::DeviceStatus, aspi::SS_ERR, 0x00, 0x08, false},
      // A vendor command block too short for its group: the host fails it, the status byte
      // says good.
      {"host error with good status",
       {.hostStatus = 0x07},
       Category::HostError,
       aspi::SS_ERR,
       0x14,
       0x00,
       false},
      {"host error wins over sense",
       {.scsiStatus = 0x02, .hostStatus = 0x07, .sense = kNoMedium},
       Category::HostError,
       aspi::SS_ERR,
       0x14,
       0x00,
       false},
      {"no device answers",
       {.hostStatus = 0x01},
       Category::HostError,
       aspi::SS_ERR,
       0x11,
       0x00,
       false},
      {"host time-out", {.hostStatus = 0x03}, Category::TimedOut, aspi::SS_ERR, 0x0B, 0x00, false},
      {"bus reset", {.hostStatus = 0x08}, Category::HostError, aspi::SS_ERR, 0x0E, 0x00, false},
      {"driver time-out",
       {.driverStatus = 0x06},
       Category::TimedOut,
       aspi::SS_ERR,
       0x0B,
       0x00,
       false},
      {"driver sense flag alone",
       {.scsiStatus = 0x02, .driverStatus = 0x08, .sense = kNoMedium},
       Category::CheckCondition,
       aspi::SS_ERR,
       0x00,
       0x02,
       true},
      {"driver error",
       {.driverStatus = 0x04},
       Category::HostError,
       aspi::SS_ERR,
       0x14,
       0x00,
       false},
      {"submission refused",
       {.error = ENOMEM, .hostStatus = 0x07},
       Category::SystemError,
       aspi::SS_ERR,
       0x00,
       0x00,
       false},
      // The device was removed, perhaps with the command already at the drive.
      {"node gone", {.error = ENODEV}, Category::SystemError, aspi::SS_ERR, 0x0E, 0x00, false},
      {"data-out taken in part",
       {.shortfall = aspi::core::Shortfall::DataOut},
       Category::HostError,
       aspi::SS_ERR,
       0x12,
       0x00,
       false},
      {"data-out taken in part, with check condition",
       {.scsiStatus = 0x02, .sense = kNoMedium, .shortfall = aspi::core::Shortfall::DataOut},
       Category::CheckCondition,
       aspi::SS_ERR,
       0x00,
       0x02,
       true},
      {"data-out taken in part, host error",
       {.hostStatus = 0x03, .shortfall = aspi::core::Shortfall::DataOut},
       Category::TimedOut,
       aspi::SS_ERR,
       0x0B,
       0x00,
       false},
      // A shorter answer is still the device's answer: callers that do not read the adapter
      // status see success, callers that need every byte see the flag.
      {"data-in ended early",
       {.shortfall = aspi::core::Shortfall::DataIn},
       Category::Good,
       aspi::SS_COMP,
       0x12,
       0x00,
       false},
      {"data-in ended early, with check condition",
       {.scsiStatus = 0x02, .sense = kNoMedium, .shortfall = aspi::core::Shortfall::DataIn},
       Category::CheckCondition,
       aspi::SS_ERR,
       0x00,
       0x02,
       true},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const aspi::core::CommandResult completion = aspi::sg::MapResult(c.result);
    EXPECT_EQ(completion.category, c.category);
    EXPECT_EQ(completion.status, c.status);
    EXPECT_EQ(completion.haStat, c.haStat);
    EXPECT_EQ(completion.targStat, c.targStat);
    EXPECT_EQ(completion.withSense, c.withSense);
  }
}

// The residual is the drive's word: never more moved than asked, never less than nothing.
TEST(Residual, ClampedToTheTransfer) {
  struct ResidualCase {
    std::size_t length;
    std::int32_t resid;
    std::size_t moved;
  };
  const ResidualCase cases[] = {
      {36, 0, 36},
      {36, 4, 32},
      {36, 36, 0},
      {36, 37, 0},
      {36, -1, 36},
      {0, 5, 0},
      {65536, 0x7FFFFFFF, 0},
      {65536, INT32_MIN, 65536},
  };
  for (const ResidualCase& c : cases) {
    EXPECT_EQ(aspi::core::TransferredBytes(c.length, c.resid), c.moved)
        << c.length << " " << c.resid;
  }
}

TEST(SenseCopy, FixedFormatUpToTheArea) {
  std::array<std::uint8_t, 18> area;
  area.fill(0xEE);
  EXPECT_EQ(aspi::core::CopySense(kNoMedium, std::span(area).first(14)), 14u);
  EXPECT_TRUE(std::equal(area.begin(), area.begin() + 14, kNoMedium.begin()));
  EXPECT_EQ(area[14], 0xEE);  // past the requested length: untouched

  // A device that writes more than the area holds.
  std::vector<std::uint8_t> longSense(32, 0x11);
  longSense[0] = 0x70;
  area.fill(0xEE);
  EXPECT_EQ(aspi::core::CopySense(longSense, area), 18u);
  EXPECT_EQ(area[17], 0x11);

  // Shorter sense than the area: the rest keeps what it held.
  area.fill(0xEE);
  EXPECT_EQ(aspi::core::CopySense(std::span(kNoMedium).first(8), area), 8u);
  EXPECT_EQ(area[8], 0xEE);
}

TEST(SenseCopy, DescriptorFormatBecomesFixed) {
  const std::array<std::uint8_t, 8> descriptor = {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0};
  std::array<std::uint8_t, 18> area;
  area.fill(0xEE);
  EXPECT_EQ(aspi::core::CopySense(descriptor, area), 18u);
  EXPECT_EQ(area[0], 0x70);
  EXPECT_EQ(area[2], 0x05);
  EXPECT_EQ(area[7], 10);
  EXPECT_EQ(area[12], 0x20);
  EXPECT_EQ(area[13], 0x00);

  const std::array<std::uint8_t, 4> deferred = {0x73, 0x06, 0x29, 0x01};
  EXPECT_EQ(aspi::core::CopySense(deferred, std::span(area).first(3)), 3u);
  EXPECT_EQ(area[0], 0x71);
  EXPECT_EQ(area[2], 0x06);
  EXPECT_EQ(area[12], 0x20);  // beyond the 3 bytes asked for
}

TEST(SenseCopy, NothingToCopy) {
  std::array<std::uint8_t, 18> area{};
  EXPECT_EQ(aspi::core::CopySense({}, area), 0u);
  EXPECT_EQ(aspi::core::CopySense(kNoMedium, {}), 0u);
}

}  // namespace
