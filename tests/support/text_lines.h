// Test input and expected content built of repeated lines.
#pragma once

#include <string>

namespace tally_test {

// `count` lines of `value`, each ended by `line_end`.
inline std::string lines_of(const std::string& value, int count, const std::string& line_end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += value + line_end;
  return text;
}

}  // namespace tally_test
