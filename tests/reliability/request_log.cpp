/*
 * Notes, for each execute request, how many message boxes were shown so far, then forwards it to
 * the wrapped entry points. The constructor stores this log in a file-level pointer that the
 * context-free Send reads, so Wrap must run before requests go out.
 */
#include "tests/reliability/request_log.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace reliability {
namespace {
RequestLog* listening = nullptr;
}  // namespace

RequestLog::RequestLog(const ui::headless::HeadlessWidgetSet& ws) : ws_(ws) {
  if (listening != nullptr)
    throw std::logic_error("one request log at a time");
  listening = this;
}

RequestLog::~RequestLog() {
  listening = nullptr;
}

aspi::sim::EntryPoints RequestLog::Wrap(const aspi::sim::EntryPoints& inner) {
  inner_ = inner;
  return {inner.getSupportInfo, &RequestLog::Send};
}

std::uint32_t BRISOLT_ASPI_CALL RequestLog::Send(void* request) {
  RequestLog& log = *listening;
  std::uint8_t command = 0;
  // The first byte of a request is its command code; memcpy reads it without assuming the rest of
  // the layout.
  std::memcpy(&command, request, 1);
  if (command == aspi::SC_EXEC_SCSI_CMD)
    log.messagesBefore_.push_back(log.ws_.Messages().size());
  return log.inner_.sendCommand(request);
}

}  // namespace reliability
