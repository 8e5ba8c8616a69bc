// Reading the generic nodes from a sysfs-like tree and numbering them as ASPI adapters and
// targets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "aspi/sg/sysfs.h"
#include "tests/aspi/sg/sysfs_fixture.h"

namespace {

using aspi::sg::GenericNode;
using aspi::sg::ScsiAddress;

// A number of std::nullopt means ParseNodeName must reject the name.
struct NameCase {
  const char* name;
  std::optional<std::uint32_t> number;
};

// Only "sg" followed by decimal digits parses. A sign, a space, a trailing letter, a path and a
// value too large for 32 bits are all refused.
TEST(NodeName, OnlySgAndDigits) {
  const NameCase cases[] = {
      {"sg0", 0u},
      {"sg17", 17u},
      {"sg", std::nullopt},
      {"sg1a", std::nullopt},
      {"sg-1", std::nullopt},
      {"sg+1", std::nullopt},
      {"sda", std::nullopt},
      {"xsg1", std::nullopt},
      {"sg 1", std::nullopt},
      {"sg99999999999", std::nullopt},
      {"sg../sda", std::nullopt},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(aspi::sg::ParseNodeName(c.name), c.number) << c.name;
  }
}

// An address is exactly four decimal fields separated by colons. An empty field, a letter, a fifth
// field, another separator and an overflowing value are refused.
TEST(NodeAddress, FourDecimalNumbers) {
  EXPECT_EQ(aspi::sg::ParseAddress("2:0:1:0"), (ScsiAddress{2, 0, 1, 0}));
  EXPECT_EQ(aspi::sg::ParseAddress("10:3:255:7"), (ScsiAddress{10, 3, 255, 7}));
  for (const char* bad : {"", "0:0:0", "0:0:0:0:0", "0:0:0:", ":0:0:0", "0:a:0:0", "0-0-0-0",
                          "host0", "0:0:0:99999999999"}) {
    EXPECT_EQ(aspi::sg::ParseAddress(bad), std::nullopt) << bad;
  }
}

// Nodes are added in the order 3, 0, 12 but must come back sorted by node number. sgx has a bad
// name, sg7 links to no address, and sg8's device directory has no type, so all three are dropped.
TEST(Enumeration, ReadsNodesInNumberOrderAndPassesOverWhatDoesNotRead) {
  sg_testing::SysfsFixture tree;
  tree.AddNode(3, "1:0:0:0", 0);
  tree.AddNode(0, "0:0:0:0", 5);
  tree.AddNode(12, "0:0:2:0", 5);
  tree.AddLink("sgx", "../../../devices/0:0:0:0");         // not a node name
  tree.AddLink("sg7", "../../../devices/not-an-address");  // link without an address
  std::filesystem::create_directories(tree.sys() / "devices" / "0:0:5:0");
  tree.AddLink("sg8", "../../../devices/0:0:5:0");  // gone before its type was read

  const std::vector<GenericNode> nodes = aspi::sg::EnumerateGenericNodes(tree.sys());
  EXPECT_EQ(nodes, (std::vector<GenericNode>{
                       {0, {0, 0, 0, 0}, 5}, {3, {1, 0, 0, 0}, 0}, {12, {0, 0, 2, 0}, 5}}));
  EXPECT_EQ(aspi::sg::FindGenericNode(tree.sys(), {0, 0, 2, 0}),
            (GenericNode{12, {0, 0, 2, 0}, 5}));
  // The lookup goes by address alone, so an address with no node gives std::nullopt.
  EXPECT_EQ(aspi::sg::FindGenericNode(tree.sys(), {0, 0, 1, 0}), std::nullopt);
}

// A sysfs root that does not exist yields an empty list and raises no error.
TEST(Enumeration, NoSysfsMeansNoNodes) {
  EXPECT_TRUE(aspi::sg::EnumerateGenericNodes("/nonexistent-sysfs-root").empty());
}

}  // namespace
