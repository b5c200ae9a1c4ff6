#include "io_status.h"
#include "internal/number_text.h"
#include "internal/stream_buffer.h"

namespace {

// The loops below scan the buffer themselves and keep the position in a
// local, so that storing a byte of a token can't make the compiler reload
// it; only an exhausted buffer goes through fetch, for the refill.

// A blank byte that may be passed over: the end-of-data mark is no blank here.
inline bool is_passable_blank(unsigned char byte) { return byte <= 0x20 && byte != end_of_data_mark; }

// Skips blank bytes; false at the end of the data, with nothing consumed
// past it. A non-blank byte is left to be read.
bool skip_blanks(TextStream& stream) {
  for (;;) {
    std::uint16_t position = stream.position;
    const std::uint16_t filled = stream.filled;
    while (position < filled && is_passable_blank(stream.buffer[position])) ++position;
    stream.position = position;
    if (position < filled) return stream.buffer[position] != end_of_data_mark;
    if (fetch(stream) == end_of_input) return false;
    push_back(stream);
  }
}

// Moves the non-blank bytes ahead, up to `capacity` of them, into `token`
// and returns their count. A blank byte, a mark or the end of the data ends
// the token; the blank or the mark stays in the stream.
std::size_t collect_token(TextStream& stream, unsigned char* token, std::size_t capacity) {
  std::size_t length = 0;
  for (;;) {
    std::uint16_t position = stream.position;
    const std::uint16_t filled = stream.filled;
    while (position < filled && length < capacity && stream.buffer[position] > 0x20) {
      token[length++] = stream.buffer[position++];
    }
    stream.position = position;
    if (position < filled || length == capacity) return length;
    if (fetch(stream) == end_of_input) return length;
    push_back(stream);
  }
}

}  // namespace

std::int32_t read_integer(TextStream& stream) {
  if (!skip_blanks(stream)) return 0;
  std::int32_t value = 0;
  // Mostly the token is a plain decimal number, and the blank that ends it
  // is in the buffer already: then it is read on the spot.
  const unsigned char* buffer_end = stream.buffer + stream.filled;
  const unsigned char* stop = parse_plain_decimal(stream.buffer + stream.position, buffer_end, value);
  if (stop != nullptr && stop != buffer_end && *stop <= 0x20) {
    stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
    return value;
  }
  unsigned char token[max_number_token];
  std::size_t length = collect_token(stream, token, max_number_token);
  bool overlong = false;
  int byte;
  if (length == max_number_token && (byte = fetch(stream)) != end_of_input) {
    // One look past the limit: a longer run is no number at all, and the
    // rest of it stays for skip rest of line.
    overlong = !is_blank(byte);
    push_back(stream);
  }
  if (overlong || !parse_number_token(token, length, value)) {
    record_failure(status_invalid_numeric_input);
  }
  return value;
}

void skip_rest_of_line(TextStream& stream) {
  for (;;) {
    // The rest of a line is mostly its line end: a plain scan beats a search.
    std::uint16_t position = stream.position;
    const std::uint16_t filled = stream.filled;
    while (position < filled) {
      unsigned char byte = stream.buffer[position];
      if (byte == end_of_data_mark) {
        stream.position = position;
        return;
      }
      ++position;
      if (byte == '\n') {
        stream.position = position;
        return;
      }
    }
    stream.position = position;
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
