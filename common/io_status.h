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
  current_io_status = 0;
  return status;
}

// Follows every checked statement: returns when the status is 0, otherwise
// clears it and raises EInOutError for its code, located where this call
// would have returned to. A call of its own, so that the location lies in
// the statement and the debug information names that statement's line.
void check();
