#include <cstring>

#include "io_status.h"
#include "number_text.h"
#include "stream_buffer.h"

namespace {

constexpr std::int32_t status_invalid_numeric_input = 106;

// Skips blank bytes; false at the end of the data, with nothing consumed
// past it. A non-blank byte is left to be read.
bool skip_blanks(TextStream& stream) {
  int byte;
  do byte = fetch(stream);
  while (is_blank(byte));
  if (byte == end_of_input) return false;
  push_back(stream);
  return true;
}

}  // namespace

std::int32_t read_integer(TextStream& stream) {
  if (!skip_blanks(stream)) return 0;
  unsigned char token[max_number_token];
  std::size_t length = 0;
  int byte;
  while (length < max_number_token && (byte = fetch(stream)) != end_of_input) {
    if (is_blank(byte)) {
      push_back(stream);
      break;
    }
    token[length++] = static_cast<unsigned char>(byte);
  }
  bool overlong = false;
  if (length == max_number_token && (byte = fetch(stream)) != end_of_input) {
    // One look past the limit: a longer run is no number at all, and the
    // rest of it stays for skip rest of line.
    overlong = !is_blank(byte);
    push_back(stream);
  }
  std::int32_t value = 0;
  if (overlong || !parse_number_token(token, length, value)) {
    record_failure(status_invalid_numeric_input);
  }
  return value;
}

void skip_rest_of_line(TextStream& stream) {
  for (;;) {
    if (stream.position < stream.filled) {
      // Scan the buffer at once; a mark before the line end stops us there.
      const unsigned char* next = stream.buffer + stream.position;
      std::size_t left = stream.filled - stream.position;
      const void* line_end = std::memchr(next, '\n', left);
      std::size_t span = line_end ? static_cast<const unsigned char*>(line_end) - next + 1 : left;
      const void* mark = std::memchr(next, end_of_data_mark, span);
      if (mark != nullptr) {
        stream.position = static_cast<std::uint16_t>(static_cast<const unsigned char*>(mark) -
                                                     stream.buffer);
        return;
      }
      stream.position = static_cast<std::uint16_t>(stream.position + span);
      if (line_end != nullptr) return;
    }
    if (fetch(stream) == end_of_input) return;
    if (stream.buffer[stream.position - 1] == '\n') return;
  }
}

bool end_of_data(TextStream& stream) {
  if (stream.mode == TextStream::Mode::reading && stream.position < stream.filled) {
    return stream.buffer[stream.position] == end_of_data_mark;
  }
  if (fetch(stream) == end_of_input) return true;
  push_back(stream);
  return false;
}

bool end_of_numbers(TextStream& stream) { return !skip_blanks(stream); }
