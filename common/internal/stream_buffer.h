// The buffer mechanics under the text-stream operations. Internal to the
// layer.
#pragma once

#include <cstddef>

#include "text_stream.h"

inline constexpr int end_of_input = -1;  // what a fetch yields when no byte can be had
inline constexpr unsigned char end_of_data_mark = 0x1A;
// What follows the data of a refill in the buffer: no digit and no blank,
// so that a number running up to it is left to the token rules, which
// gather it across the refill.
inline constexpr unsigned char no_digit_mark = 0xFF;

// A blank byte, passed over before a number: 00 to 20 hex but the
// end-of-data mark, which ends the data before it can count as blank.
constexpr bool is_blank_byte(unsigned char byte) {
  return text_stream_inline::ends_token(byte) && byte != end_of_data_mark;
}

// Puts `stream` in `mode`; `line_flushed` counts only for writing.
inline void set_mode(TextStream& stream, TextStream::Mode mode, bool line_flushed = false) {
  stream.mode = mode;
  stream.line_flushed = mode == TextStream::Mode::writing && line_flushed;
  bool plain = mode == TextStream::Mode::writing && !line_flushed;
  stream.plain_append_limit = plain ? stream_buffer_size : 0;
}

// Opens a standard stream that is still closed, for reading or writing as
// its role says. False, with the stream left closed, when the system has no
// handle for it or can't tell what the handle is.
bool open_standard(TextStream& stream);

int fetch_after_buffer(TextStream& stream);

// The next byte, or end_of_input. An end-of-data mark is never consumed.
inline int fetch(TextStream& stream) {
  if (stream.position < stream.filled) [[likely]] {
    unsigned char byte = stream.buffer[stream.position];
    if (byte == end_of_data_mark) return end_of_input;
    ++stream.position;
    return byte;
  }
  return fetch_after_buffer(stream);
}

// Gives back the byte the last fetch yielded.
inline void push_back(TextStream& stream) { --stream.position; }

// Appends bytes for writing, passing every full 128 bytes to the system.
// False when nothing more could be written (status recorded).
bool put(TextStream& stream, const char* bytes, std::size_t count);

// Counts the `count` bytes just placed at buffer[pending], reaching into
// the room behind the buffer at most, as pending, and passes a block that
// is full on. False when that write failed (status recorded).
bool add_placed(TextStream& stream, std::size_t count);

// Passes buffer[0, count) to the system and keeps the rest pending. On a
// failed write the bytes are dropped, the status records the system's code
// and a file is cut back to its last whole line.
bool pass_to_system(TextStream& stream, std::size_t count);
