#include "stream_buffer.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "io_status.h"

namespace {

bool ready_for_reading(TextStream& stream) {
  if (stream.mode == TextStream::Mode::reading) return true;
  if (stream.role == TextStream::Role::standard_input && open_standard(stream)) return true;
  record_failure(status_not_open_for_input);
  return false;
}

bool ready_for_writing(TextStream& stream) {
  if (stream.mode == TextStream::Mode::writing) return true;
  bool standard = stream.role == TextStream::Role::standard_output ||
                  stream.role == TextStream::Role::standard_error;
  if (standard && open_standard(stream)) return true;
  record_failure(status_not_open_for_output);
  return false;
}

// Where the last line of bytes[0, count) ends: just past its last LF, or 0
// when it holds none. 16 bytes at a time from the end: a block's last line
// end is mostly among its last few bytes, at a place that no branch per
// byte would guess.
std::size_t end_of_last_line(const unsigned char* bytes, std::size_t count) {
  std::size_t end = count;
  for (; end >= 16; end -= 16) {
    if (unsigned last = text_stream_inline::fastest::last_line_end(bytes + end - 16); last > 0) {
      return end - 16 + last;
    }
  }
  for (; end > 0; --end) {
    if (bytes[end - 1] == '\n') return end;
  }
  return 0;
}

}  // namespace

bool refill(TextStream& stream) {
  if (!ready_for_reading(stream) || stream.at_end) return false;
  // The unread bytes go first, so that a failed read leaves them readable.
  std::size_t kept = stream.filled - stream.position;
  assert(kept <= kept_token_room);
  unsigned char* data = stream.buffer + stream_buffer_front;
  unsigned char unread[kept_token_room];
  const unsigned char* from = stream.buffer + stream.position;
  assert(from + kept_token_room <= stream.buffer + sizeof stream.buffer);
  std::memcpy(unread, from, sizeof unread);
  std::memcpy(data - kept, unread, sizeof unread);
  stream.position = static_cast<std::uint32_t>(stream_buffer_front - kept);
  stream.filled = stream.lines_end = stream_buffer_front;
  std::int32_t count = os::read(stream.handle, data, stream_buffer_size);
  if (count < 0) {
    os::ErrorCode code = os::last_error();
    // A broken pipe ends the data; it is no failure.
    if (code != os::error_broken_pipe)
      record_failure(code);
    else
      stream.at_end = true;
    count = 0;
  } else if (count == 0) {
    stream.at_end = true;
  }
  stream.filled = static_cast<std::uint32_t>(stream_buffer_front + count);
  stream.lines_end = static_cast<std::uint32_t>(
      stream_buffer_front + end_of_last_line(data, static_cast<std::size_t>(count)));
  // No run of digits reaches past the data: a word-at-a-time read stops
  // there without looking where the data ends.
  data[count] = no_digit_mark;
  return count > 0;
}

int fetch_after_buffer(TextStream& stream) {
  if (!refill(stream)) return end_of_input;
  return fetch(stream);
}

namespace {

// Counts `count` more bytes of the buffer as passed to the system, noting
// where the last whole line among them ends.
void count_passed(TextStream& stream, std::size_t count) {
  if (std::size_t end = end_of_last_line(stream.buffer, count); end > 0) {
    stream.whole_lines_written = stream.written + static_cast<std::int64_t>(end);
    stream.line_head_dropped = false;
  }
  stream.written += static_cast<std::int64_t>(count);
}

}  // namespace

bool pass_to_system(TextStream& stream, std::size_t count) {
  std::int32_t taken = os::write(stream.handle, stream.buffer, static_cast<std::int32_t>(count));
  if (static_cast<std::size_t>(taken) < count) {
    record_failure(os::last_error());
    stream.pending = 0;
    if (stream.role == TextStream::Role::named) {
      // The part that reached the file counts: its whole lines stay, and
      // only a line it ends inside is cut off again.
      count_passed(stream, static_cast<std::size_t>(taken));
      stream.line_head_dropped = stream.buffer[count - 1] != '\n';
      if (stream.written > stream.whole_lines_written) {
        os::truncate(stream.handle, stream.whole_lines_written);
        stream.written = stream.whole_lines_written;
      }
    }
    return false;
  }
  // Only a file is ever cut back; the standard streams need no count.
  if (stream.role == TextStream::Role::named) count_passed(stream, count);
  stream.pending = static_cast<std::uint32_t>(stream.pending - count);
  if (stream.pending <= stream_buffer_slack) {
    // Mostly what lay in the room behind a full block: one copy of its size.
    unsigned char rest[stream_buffer_slack];
    assert(count + sizeof rest <= sizeof stream.buffer);
    std::memcpy(rest, stream.buffer + count, sizeof rest);
    std::memcpy(stream.buffer, rest, sizeof rest);
  } else {
    std::memmove(stream.buffer, stream.buffer + count, stream.pending);
  }
  return true;
}

bool add_placed(TextStream& stream, std::size_t count) {
  stream.pending = static_cast<std::uint32_t>(stream.pending + count);
  return stream.pending < stream_buffer_size || pass_to_system(stream, stream_buffer_size);
}

bool put(TextStream& stream, const char* bytes, std::size_t count) {
  if (!ready_for_writing(stream)) return false;
  while (count > 0) {
    std::size_t room = stream_buffer_size - stream.pending;
    std::size_t taken = count < room ? count : room;
    std::memcpy(stream.buffer + stream.pending, bytes, taken);
    stream.pending = static_cast<std::uint32_t>(stream.pending + taken);
    bytes += taken;
    count -= taken;
    if (stream.pending == stream_buffer_size && !pass_to_system(stream, stream_buffer_size)) {
      return false;
    }
  }
  return true;
}
