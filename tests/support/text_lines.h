// Test input and expected content built of lines.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally_test {

// "mereni.txt" as an earlier recording left it, for a run that must keep it
// or replace it.
inline const std::string earlier_content = "1\r\n2\r\n";

// What the viewer shows when it cannot open "mereni.txt".
inline const std::string cannot_open = "Chyba otevitani\r\n";

// Each of `values` as its decimal text, one a line, ended by `line_end`.
inline std::string lines_of(const std::vector<std::int64_t>& values, const std::string& line_end) {
  std::string text;
  for (std::int64_t value : values) text += std::to_string(value) + line_end;
  return text;
}

// `count` lines of `value`.
inline std::string lines_of(const std::string& value, int count, const std::string& line_end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += value + line_end;
  return text;
}

// The whole lines among the first `length` bytes of `text`.
inline std::string whole_lines(const std::string& text, std::int64_t length) {
  if (length <= 0) return "";
  std::size_t end = text.rfind('\n', static_cast<std::size_t>(length - 1));
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The values of the lines of `text` that begin with a decimal number text:
// what lines_of made them of.
inline std::vector<std::int64_t> values_of(const std::string& text) {
  std::vector<std::int64_t> values;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::int64_t value = 0;
    if (std::from_chars(text.data() + start, text.data() + end, value).ec == std::errc()) {
      values.push_back(value);
    }
    start = end + 1;
  }
  return values;
}

}  // namespace tally_test
