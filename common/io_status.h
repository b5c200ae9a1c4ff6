// The I/O status: the code of the most recent failed text-stream operation
// of this thread, 0 when none is recorded.
#pragma once

#include <cstdint>

#include "exception.h"

// Sets the status to `code`, which is never 0. A later failure overwrites
// it; a success never clears it.
void record_failure(std::int32_t code);

// Returns the status and sets it back to 0.
std::int32_t status_query();

// Follows every checked statement: returns when the status is 0, otherwise
// clears it and raises EInOutError for its code, located where this call
// would have returned to.
void check();

// The message text for a status, from the message table.
// Writes it to `out` (at least 24 bytes) when no fixed text matches.
const char* message_for_status(std::int32_t status, char* out);

// The I/O error for a nonzero `status`, located at the call whose return
// address is `return_address`.
EInOutError io_error(std::int32_t status, const void* return_address);
