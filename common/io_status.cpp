#include "io_status.h"

#include "exception.h"

namespace {
thread_local std::int32_t io_status = 0;
}

void record_failure(std::int32_t code) { io_status = code; }

std::int32_t status_query() {
  std::int32_t status = io_status;
  io_status = 0;
  return status;
}

// Kept out of line so that its return address is a place in the caller.
__attribute__((noinline)) void check() {
  if (io_status == 0) [[likely]] return;
  throw io_error(status_query(), __builtin_return_address(0));
}
