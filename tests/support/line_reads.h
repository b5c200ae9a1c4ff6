// The two ways a program's read of a line can be made: read integer and
// skip rest of line in two calls, or their pair in one. Every test of the
// pair runs both, and each must give what the other gives.
#pragma once

#include <cstdint>

#include "text_stream.h"

namespace tally_test {

enum class LineRead { two_calls, pair };
inline constexpr LineRead both_line_reads[] = {LineRead::two_calls, LineRead::pair};

inline const char* name_of(LineRead how) {
  return how == LineRead::pair ? "read_integer_line" : "read_integer, skip_rest_of_line";
}

// Reads the number of a line and passes the rest of it, as `how` says.
inline std::int32_t read_line_value(TextStream& stream, LineRead how) {
  if (how == LineRead::pair) return read_integer_line(stream);
  std::int32_t value = read_integer(stream);
  skip_rest_of_line(stream);
  return value;
}

}  // namespace tally_test
