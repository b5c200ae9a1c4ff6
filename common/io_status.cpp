#include "io_status.h"

#include "exception.h"

namespace {

constinit thread_local std::int32_t io_status = 0;

// Out of line and cold: the check that calls it stays a test and a return.
[[noreturn, gnu::noinline, gnu::cold]] void raise_failed_check(const void* return_address) {
  throw io_error(status_query(), return_address);
}

}  // namespace

void record_failure(std::int32_t code) { io_status = code; }

std::int32_t status_query() {
  std::int32_t status = io_status;
  io_status = 0;
  return status;
}

__attribute__((noinline)) void check() {
  if (io_status != 0) [[unlikely]] raise_failed_check(__builtin_return_address(0));
}
