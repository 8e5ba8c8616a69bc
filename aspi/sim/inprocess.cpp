/*
 * Binds a manager to one of a fixed set of global slots, so that context-free C entry points can
 * reach it. A template instantiated once per slot index gives each slot its own trio of functions.
 * The constructor claims a free slot atomically and copies that slot's trio; the destructor
 * empties the slot.
 */
#include "aspi/sim/inprocess.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace aspi::sim {
namespace {

std::array<std::atomic<Manager*>, kInProcessSlots> slots{};

template <std::size_t N>
std::uint32_t BRISOLT_ASPI_CALL SupportInfoAt() {
  // The slot is loaded without a null check, so these entry points are usable only while the
  // library bound to that slot lives.
  return slots[N].load()->SupportInfo();
}

template <std::size_t N>
std::uint32_t BRISOLT_ASPI_CALL SendAt(void* request) {
  return slots[N].load()->Send(request);
}

template <std::size_t N>
std::uint32_t BRISOLT_ASPI_CALL HeldAt(char* text, std::uint32_t size) {
  return slots[N].load()->Held().Copy(text, size);
}

template <std::size_t... N>
constexpr std::array<EntryPoints, sizeof...(N)> MakeTrampolines(std::index_sequence<N...>) {
  return {{EntryPoints{&SupportInfoAt<N>, &SendAt<N>, &HeldAt<N>}...}};
}

constexpr std::array<EntryPoints, kInProcessSlots> kTrampolines =
    MakeTrampolines(std::make_index_sequence<kInProcessSlots>{});

}  // namespace

InProcessLibrary::InProcessLibrary(Manager& manager) : slot_(kInProcessSlots) {
  for (std::size_t i = 0; i < kInProcessSlots; ++i) {
    Manager* expected = nullptr;
    // The compare-exchange takes only an empty slot, so two libraries built at once on different
    // threads cannot claim the same one.
    if (slots[i].compare_exchange_strong(expected, &manager)) {
      slot_ = i;
      break;
    }
  }
  if (slot_ == kInProcessSlots) {
    throw std::runtime_error("every in-process manager slot is taken");
  }
  entryPoints_ = kTrampolines[slot_];
}

InProcessLibrary::~InProcessLibrary() {
  slots[slot_].store(nullptr);
}

}  // namespace aspi::sim
