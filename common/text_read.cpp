#include <cstring>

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
    if (position < filled) {
      // Data in the buffer is followed by a byte that is no blank, so the
      // scan stops there at the latest. Blanks come a few at a time: a
      // plain scan beats a word at a time.
      while (is_passable_blank(stream.buffer[position])) ++position;
      stream.position = position;
      if (position < filled) return stream.buffer[position] != end_of_data_mark;
    }
    if (fetch(stream) == end_of_input) return false;
    push_back(stream);
  }
}

// How many of the first `limit` bytes at `text` come before one that ends a
// token, `limit` when none does. Eight at a time: a byte ends a token when
// it is 20 hex or below.
std::size_t token_length_within(const unsigned char* text, std::size_t limit) {
  using namespace number_text_detail;
  for (std::size_t length = 0; length < limit; length += 8) {
    // Top bit of each byte at or below 20 hex: the sum of the lower seven
    // bits with 5F stays below 80 hex exactly for those, and bytes of 80
    // hex and above are kept apart by their own top bit.
    std::uint64_t word = load_in_text_order(text + length);
    std::uint64_t low_seven = word & each_byte(0x7F);
    std::uint64_t ends = ~((low_seven + each_byte(0x5F)) | word) & each_byte(0x80);
    if (ends != 0) {
      std::size_t found = length + leading_count(ends);
      return found < limit ? found : limit;
    }
  }
  return limit;
}

// Moves the non-blank bytes ahead, up to `capacity` of them, into `token`
// and returns their count. A blank byte, a mark or the end of the data ends
// the token; the blank or the mark stays in the stream. `token` must have
// room for 32 bytes past `capacity`: the pieces are copied 32 at a time.
std::size_t collect_token(TextStream& stream, unsigned char* token, std::size_t capacity) {
  std::size_t length = 0;
  for (;;) {
    std::size_t position = stream.position;
    std::size_t available = stream.filled - position;
    std::size_t wanted = capacity - length;
    std::size_t piece = token_length_within(stream.buffer + position,
                                            available < wanted ? available : wanted);
    std::memcpy(token + length, stream.buffer + position, max_number_token);
    length += piece;
    position += piece;
    stream.position = static_cast<std::uint16_t>(position);
    if (position < stream.filled || length == capacity) return length;
    if (fetch(stream) == end_of_input) return length;
    push_back(stream);
  }
}

}  // namespace

std::int32_t read_integer_at_edge(TextStream& stream) {
  std::int32_t value = 0;
  // A token right at the position is no plain decimal that ends in the
  // buffer: the inline reading has tried that already.
  bool tried = stream.position < stream.filled && !ends_token(stream.buffer[stream.position]);
  if (!tried) {
    if (!skip_blanks(stream)) return 0;
    if (read_plain_decimal(stream, stream.buffer + stream.position, value)) return value;
  }
  bool canonical;
  const unsigned char* stop;
  const unsigned char* start = stream.buffer + stream.position;
  const unsigned char* buffer_end = stream.buffer + stream.filled;
  // A '+' before a plain decimal changes nothing but its form.
  if (*start == '+' && start[1] != '-') {
    stop = parse_plain_decimal(start + 1, value, canonical);
    if (stop != nullptr && ends_token(*stop)) {
      stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
      return value;
    }
  }
  // Any other token that ends inside the buffer is converted where it lies.
  std::size_t in_buffer = static_cast<std::size_t>(buffer_end - start);
  std::size_t token_length =
      token_length_within(start, in_buffer < max_number_token ? in_buffer : max_number_token);
  if (token_length < in_buffer && token_length < max_number_token) {
    stream.position = static_cast<std::uint16_t>(stream.position + token_length);
    if (!parse_number_token(start, token_length, value)) record_failure(status_invalid_numeric_input);
    return value;
  }
  // The token reaches the buffer's end: it is gathered across the refill.
  unsigned char token[max_number_token + 2 * max_number_token];
  std::size_t length = collect_token(stream, token, max_number_token);
  bool overlong = false;
  int byte;
  if (length == max_number_token && (byte = fetch(stream)) != end_of_input) {
    // One look past the limit: a longer run is no number at all, and the
    // rest of it stays for skip rest of line.
    overlong = !is_blank(byte);
    push_back(stream);
  }
  token[length] = ' ';
  stop = parse_plain_decimal(token, value, canonical);
  if (stop == token + length && !overlong) {
    if (canonical) remember_number_text(token, length, value);
    return value;
  }
  if (overlong || !parse_number_token(token, length, value)) {
    record_failure(status_invalid_numeric_input);
  }
  return value;
}

void skip_rest_of_line_at_edge(TextStream& stream) {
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

bool end_of_numbers_at_edge(TextStream& stream) { return !skip_blanks(stream); }
