// The common case of the hot text-stream operations, inline in the program
// block's loop: a number and its line end that lie whole inside the buffer,
// a number text and line end that fit. Whatever meets the buffer's edge,
// a refill, an unusual token or a line-flushed stream goes out of line.
#pragma once

#include <cstdint>
#include <cstring>

#include "internal/number_text.h"

// The same operations at the buffer's edge, out of line.
std::int32_t read_integer_at_edge(TextStream& stream);
// A token right at the position that is no plain decimal ending in the
// buffer, such as "+7", "$1F" or one the refill cuts.
std::int32_t read_refused_token(TextStream& stream);
void skip_rest_of_line_at_edge(TextStream& stream);
bool end_of_numbers_at_edge(TextStream& stream);
void write_integer_at_edge(TextStream& stream, std::int32_t value);
void write_line_end_at_edge(TextStream& stream);

// Reads a plain decimal token at `start` in the stream's buffer when one
// ends there, moving past it and remembering its text when that is the
// value's own. False, with nothing moved, otherwise.
inline bool read_plain_decimal(TextStream& stream, const unsigned char* start,
                               std::int32_t& value) {
  bool canonical;
  const unsigned char* stop = parse_plain_decimal(start, value, canonical);
  if (stop == nullptr) return false;
  // Remembered first: the position stored last is still at hand for the
  // skip of the line end that follows.
  if (canonical) remember_number_text(start, static_cast<std::size_t>(stop - start), value);
  stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
  return true;
}

inline bool end_of_numbers(TextStream& stream) {
  if (stream.position < stream.filled && !ends_token(stream.buffer[stream.position])) [[likely]] {
    return false;
  }
  return end_of_numbers_at_edge(stream);
}

inline std::int32_t read_integer(TextStream& stream) {
  std::uint16_t position = stream.position;
  std::int32_t value;
  if (position < stream.filled && !ends_token(stream.buffer[position])) [[likely]] {
    if (read_plain_decimal(stream, stream.buffer + position, value)) [[likely]]
      return value;
    return read_refused_token(stream);
  }
  return read_integer_at_edge(stream);
}

inline void skip_rest_of_line(TextStream& stream) {
  std::uint16_t position = stream.position;
  if (position < stream.filled && stream.buffer[position] == '\n') [[likely]] {
    stream.position = static_cast<std::uint16_t>(position + 1);
    return;
  }
  if (position + 1 < stream.filled && stream.buffer[position] == '\r' &&
      stream.buffer[position + 1] == '\n') {
    stream.position = static_cast<std::uint16_t>(position + 2);
    return;
  }
  skip_rest_of_line_at_edge(stream);
}

inline void write_integer(TextStream& stream, std::int32_t value) {
  if (stream.pending + max_number_text < stream.plain_append_limit) [[likely]] {
    // The slack behind the buffer takes what a copy carries past the text.
    std::size_t length = place_number_text(stream.buffer + stream.pending, value);
    stream.pending = static_cast<std::uint16_t>(stream.pending + length);
    return;
  }
  write_integer_at_edge(stream, value);
}

inline void write_line_end(TextStream& stream) {
  if (stream.pending + 2 < stream.plain_append_limit) [[likely]] {
    std::memcpy(stream.buffer + stream.pending, "\r\n", 2);
    stream.pending = static_cast<std::uint16_t>(stream.pending + 2);
    return;
  }
  write_line_end_at_edge(stream);
}
