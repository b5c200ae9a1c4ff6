#include "stream_buffer.h"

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

}  // namespace

int fetch_after_buffer(TextStream& stream) {
  if (!ready_for_reading(stream) || stream.at_end) return end_of_input;
  std::int32_t count = os::read(stream.handle, stream.buffer, stream_buffer_size);
  if (count < 0) {
    os::ErrorCode code = os::last_error();
    // A broken pipe ends the data; it is no failure.
    if (code != os::error_broken_pipe) {
      record_failure(code);
      return end_of_input;
    }
    count = 0;
  }
  if (count == 0) {
    stream.at_end = true;
    return end_of_input;
  }
  stream.position = 0;
  stream.filled = static_cast<std::uint16_t>(count);
  // No run of digits reaches past the data: a word-at-a-time read stops
  // there without looking where the data ends.
  stream.buffer[count] = no_digit_mark;
  return fetch(stream);
}

namespace {

// Where the last line of bytes[0, count) ends: just past its last LF, or 0
// when it holds none.
std::size_t end_of_last_line(const unsigned char* bytes, std::size_t count) {
  for (std::size_t end = count; end > 0; --end) {
    if (bytes[end - 1] == '\n') return end;
  }
  return 0;
}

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
  stream.pending = static_cast<std::uint16_t>(stream.pending - count);
  std::memmove(stream.buffer, stream.buffer + count, stream.pending);
  return true;
}

bool add_placed(TextStream& stream, std::size_t count) {
  stream.pending = static_cast<std::uint16_t>(stream.pending + count);
  return stream.pending < stream_buffer_size || pass_to_system(stream, stream_buffer_size);
}

bool put(TextStream& stream, const char* bytes, std::size_t count) {
  if (!ready_for_writing(stream)) return false;
  while (count > 0) {
    std::size_t room = stream_buffer_size - stream.pending;
    std::size_t taken = count < room ? count : room;
    std::memcpy(stream.buffer + stream.pending, bytes, taken);
    stream.pending = static_cast<std::uint16_t>(stream.pending + taken);
    bytes += taken;
    count -= taken;
    if (stream.pending == stream_buffer_size && !pass_to_system(stream, stream_buffer_size)) {
      return false;
    }
  }
  return true;
}
