/*
 * Throws this thread's recorded status as an io_error, clearing it first.
 */
#include "io_status.h"

#include "exception.h"

constinit thread_local std::int32_t current_io_status = 0;

void raise_failed_check(std::uint_least32_t) {
  throw io_error(status_query(), __builtin_return_address(0));
}
