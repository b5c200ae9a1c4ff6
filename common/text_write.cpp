#include <cassert>
#include <cstring>

#include "internal/stream_buffer.h"
#include "io_status.h"

void write_integer_at_edge(TextStream& stream, std::int32_t value) {
  if (stream.mode != TextStream::Mode::writing) {
    char text[max_number_text];
    put(stream, text, format_integer(value, text));
    return;
  }
  // The text goes in where it stands, into the room behind the buffer if
  // it must; a full block goes on, and what lies past it moves to the front.
  unsigned char* place = stream.buffer + stream.pending;
  assert(place + number_text_copy <= stream.buffer + sizeof stream.buffer);
  add_placed(stream, text_stream_inline::place_number_text(place, value));
}

void write_text(TextStream& stream, std::u16string_view text) {
  // A piece at a time, never splitting a surrogate pair; each UTF-16 unit
  // takes at most 3 bytes in any ANSI code page or UTF-8.
  constexpr std::size_t piece = 64;
  char bytes[piece * 3 + 1];
  do {
    std::size_t length = text.size() < piece ? text.size() : piece;
    if (length == piece && text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00) --length;
    std::size_t count = os::to_ansi(text.data(), length, bytes, sizeof bytes);
    if (!put(stream, bytes, count)) return;
    text.remove_prefix(length);
  } while (!text.empty());
}

void write_line_end_at_edge(TextStream& stream) {
  if (stream.mode == TextStream::Mode::writing) {
    // As a number text: in where it stands, and a full block goes on.
    std::memcpy(stream.buffer + stream.pending, "\r\n", 2);
    if (!add_placed(stream, 2)) return;
  } else if (!put(stream, "\r\n", 2)) {
    if (stream.mode == TextStream::Mode::closed && stream.role == TextStream::Role::named) {
      record_failure(status_file_not_open);
    }
    return;
  }
  if (stream.line_flushed && stream.pending > 0) pass_to_system(stream, stream.pending);
}
