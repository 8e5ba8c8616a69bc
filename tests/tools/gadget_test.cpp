// The names a served gadget takes in the kernel: several servers run at once, one on each
// controller, and configfs and FunctionFS refuse a name that another gadget already holds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/drive/gadget.h"

namespace {

using drive_server::Gadget;

TEST(GadgetNames, EachControllerHasItsOwnGadgetAndFunctionNames) {
  struct Row {
    const char* controller;
    const char* gadget;
    const char* firstFunction;
  };
  constexpr Row kRows[] = {
      {"dummy_udc.0", "brisolt", "vyk0"},
      {"dummy_udc.1", "brisolt-1", "vyk1-0"},
      {"dummy_udc.12", "brisolt-12", "vyk12-0"},
      {"fe980000.usb", "brisolt-fe980000.usb", "vykfe980000.usb-0"},
  };
  std::set<std::string> gadgets;
  std::set<std::string> functions;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.controller);
    EXPECT_EQ(Gadget::NameFor(row.controller), row.gadget);
    const Gadget gadget(row.controller);
    EXPECT_EQ(gadget.Instance(0), row.firstFunction);
    gadgets.insert(Gadget::NameFor(row.controller));
    for (std::size_t i = 0; i < 12; ++i)
      functions.insert(gadget.Instance(i));
  }
  EXPECT_EQ(gadgets.size(), std::size(kRows));
  // Function 1 of controller 1 and function 11 of controller 0 must not meet as "vyk11".
  EXPECT_EQ(functions.size(), std::size(kRows) * 12);
}

}  // namespace
