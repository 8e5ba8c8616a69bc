// Sits between the program and the simulated manager and notes, for every execute request, how
// many message boxes the user had seen when it went out. Together with the simulator's trace
// (same order) this tells what was sent after which message.
#pragma once

#include <cstddef>
#include <vector>

#include "aspi/sim/inprocess.h"
#include "ui/headless/headless.h"

namespace reliability {

class RequestLog {
 public:
  // One log listens at a time: the entry points are plain functions without a context.
  explicit RequestLog(const ui::headless::HeadlessWidgetSet& ws);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // The manager's entry points as the program should see them.
  aspi::sim::EntryPoints Wrap(const aspi::sim::EntryPoints& inner);

  // Per execute request, in the order sent: the number of boxes shown before it.
  const std::vector<std::size_t>& messagesBefore() const { return messagesBefore_; }

 private:
  static std::uint32_t BRISOLT_ASPI_CALL Send(void* request);

  const ui::headless::HeadlessWidgetSet& ws_;
  aspi::sim::EntryPoints inner_;
  std::vector<std::size_t> messagesBefore_;
};

}  // namespace reliability
