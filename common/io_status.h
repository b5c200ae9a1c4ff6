// The I/O status: the code of the most recent failed text-stream operation
// of this thread, 0 when none is recorded.
#pragma once

#include <cstdint>

// The layer's own codes; every other status is the system's error code.
inline constexpr std::int32_t status_read_beyond_end = 100;
inline constexpr std::int32_t status_disk_full = 101;
inline constexpr std::int32_t status_file_not_open = 103;
inline constexpr std::int32_t status_not_open_for_input = 104;
inline constexpr std::int32_t status_not_open_for_output = 105;
inline constexpr std::int32_t status_invalid_numeric_input = 106;
// A file opened for reading is the one standard output writes.
inline constexpr std::int32_t status_input_is_output = 107;

// The status itself, this thread's; reached only through the calls below.
extern constinit thread_local std::int32_t current_io_status;

// Sets the status to `code`, which is never 0. A later failure overwrites
// it; a success never clears it.
inline void record_failure(std::int32_t code) { current_io_status = code; }

// Returns the status and sets it back to 0. Inline: the viewer asks after
// every value it reads.
inline std::int32_t status_query() {
  std::int32_t status = current_io_status;
  if (status != 0) current_io_status = 0;  // mostly already 0: no store then
  return status;
}

// Raises EInOutError for the status and clears it, located where this call
// returns to. Called only by the check, from the checked statement itself;
// `statement_line` keeps those calls apart, as merged they would share one
// failure location.
[[noreturn, gnu::cold, gnu::noinline]] void raise_failed_check(std::uint_least32_t statement_line);

// Follows every checked statement: returns when the status is 0, otherwise
// clears it and raises EInOutError for its code. The test is the default
// argument, which is code of the calling statement: no call is made while
// the status is 0, so that a program block's loop need not give up its
// registers at each check, and the failure's call, whose return address
// is the failure location, has the statement's own line in the debug
// information (an inline function's body would have a line of this header).
// Called with no argument: one would stand in for the test.
inline void check(bool = current_io_status == 0 || (raise_failed_check(__builtin_LINE()), false)) {}
