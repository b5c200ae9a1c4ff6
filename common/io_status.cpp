#include "io_status.h"

#include "exception.h"

constinit thread_local std::int32_t current_io_status = 0;

namespace {

// Out of line and cold: the check that calls it stays a test and a return.
[[noreturn, gnu::noinline, gnu::cold]] void raise_failed_check(const void* return_address) {
  throw io_error(status_query(), return_address);
}

}  // namespace

__attribute__((noinline)) void check() {
  if (current_io_status != 0) [[unlikely]]
    raise_failed_check(__builtin_return_address(0));
}
