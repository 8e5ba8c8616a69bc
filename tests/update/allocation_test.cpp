// The upload loop allocates nothing: every chunk reuses the one request and the one buffer.
// Counted with a replaced global operator new, from the return of the first chunk's command
// to the submission of the last one, with the simulator's own work left out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/update/scenario.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

}  // namespace

// The optimiser pairs an inlined caller's new with the free below and warns of a mismatch that
// is not there: these are the replaced global allocation functions themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed))
    allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace scenario {
namespace {

// The real entry points and the chunk counts; the entry points the program gets have no
// context, so this test keeps them here.
aspi::sim::EntryPoints real;
std::uint32_t chunksSeen = 0;
std::uint32_t chunksExpected = 0;

bool IsWriteBufferChunk(void* request) {
  const auto* header = static_cast<const aspi::SRB_Header*>(request);
  if (header->SRB_Cmd != aspi::SC_EXEC_SCSI_CMD)
    return false;
  const auto* exec = static_cast<const aspi::SRB_ExecSCSICmd*>(request);
  return exec->CDBByte[0] == 0xF3 && exec->CDBByte[2] == 0x82;
}

std::uint32_t CountingSend(void* request) {
  const bool chunk = IsWriteBufferChunk(request);
  if (chunk && ++chunksSeen == chunksExpected)
    counting = false;  // the last one
  const bool wasCounting = counting.exchange(false);
  const std::uint32_t status = real.sendCommand(request);
  counting = wasCounting || (chunk && chunksSeen == 1);
  return status;
}

std::uint32_t PassSupportInfo() {
  return real.getSupportInfo();
}

struct AllocationCase {
  const char* name;
  char letter;
  std::uint32_t chunks;
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
  *os << c.name;
}

class AllocationTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationTest, TheUploadLoopAllocatesNothing) {
  const AllocationCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  Scenario s(tools::TestImageOptions{.tag = tag});
  s.Drive(0, 0, VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str()));
  s.Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kOk);
  s.ws.SetRecordCalls(false);
  s.WrapEntryPoints([](const aspi::sim::EntryPoints& entries) {
    real = entries;
    return aspi::sim::EntryPoints{&PassSupportInfo, &CountingSend};
  });
  chunksSeen = 0;
  chunksExpected = c.chunks;
  allocations = 0;

  EXPECT_EQ(s.Run(), 0);
  counting = false;
  EXPECT_EQ(chunksSeen, c.chunks);
  EXPECT_EQ(allocations.load(), 0u);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, tag);
}

INSTANTIATE_TEST_SUITE_P(EveryLoop, AllocationTest,
                         ::testing::Values(AllocationCase{"MF", 'M', 1024},
                                           AllocationCase{"UAGRJ", 'J', 16},
                                           AllocationCase{"BDL", 'B', 25},
                                           AllocationCase{"NSV", 'V', 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
