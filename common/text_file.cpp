/*
 * Binds streams to named files, opens them and closes them; failures are recorded as a status, not
 * returned. The stream last created for writing stays in stream_to_keep until close has written it
 * out. If the program ends before that, keep_whole_lines writes its buffer up to the last line
 * end, and an interruption does the same through the callback that create_for_writing registers.
 */
#include <cstring>

#include "internal/program_end.h"
#include "internal/stream_buffer.h"
#include "io_status.h"

namespace {

// The stream created for writing and not yet closed: its whole lines are
// kept when the program ends early.
TextStream* stream_to_keep = nullptr;

void keep_whole_lines_and_close() {
  keep_whole_lines();
  if (stream_to_keep != nullptr) {
    os::close(stream_to_keep->handle);
    set_mode(*stream_to_keep, TextStream::Mode::closed);
    stream_to_keep = nullptr;
  }
}

void reset(TextStream& stream, TextStream::Mode mode, os::Handle handle,
           bool line_flushed = false) {
  set_mode(stream, mode, line_flushed);
  stream.handle = handle;
  stream.at_end = false;
  empty_buffer(stream);
  stream.written = 0;
  stream.whole_lines_written = 0;
  stream.line_head_dropped = false;
}

}  // namespace

void bind(TextStream& stream, const char* name) {
  stream = TextStream(TextStream::Role::named);
  stream.name = name;
}

void open_for_reading(TextStream& stream) {
  os::Handle handle = os::open_for_reading(stream.name);
  if (handle == os::invalid_handle) {
    // The stream keeps its former mode and buffer, since reset runs only with a valid handle.
    record_failure(os::last_error());
    return;
  }
  reset(stream, TextStream::Mode::reading, handle);
}

void create_for_writing(TextStream& stream) {
  os::Handle handle = os::create_for_writing(stream.name);
  if (handle == os::invalid_handle) {
    record_failure(os::last_error());
    return;
  }
  os::FileType type = os::file_type(handle);
  if (type == os::FileType::unknown) {
    os::close(handle);
    record_failure(status_not_open_for_output);
    return;
  }
  reset(stream, TextStream::Mode::writing, handle, type == os::FileType::character);
  // Set only after reset, so that an early end finds the stream in writing mode with an empty
  // buffer.
  stream_to_keep = &stream;
  os::on_interruption(keep_whole_lines_and_close);
}

void refuse_if_standard_output(TextStream& stream) {
  if (stream.mode == TextStream::Mode::reading && os::same_file_as_output(stream.handle)) {
    record_failure(status_input_is_output);
  }
}

void close(TextStream& stream) {
  switch (stream.mode) {
    case TextStream::Mode::closed:
      record_failure(status_file_not_open);
      return;
    case TextStream::Mode::writing:
      // After a failed write-out the stream stays in writing mode and in stream_to_keep, so
      // keep_whole_lines still looks at it when the program ends.
      if (stream.pending > 0 && !pass_to_system(stream, stream.pending)) return;
      if (stream_to_keep == &stream) stream_to_keep = nullptr;
      break;
    case TextStream::Mode::reading:
      break;
  }
  set_mode(stream, TextStream::Mode::closed);
  empty_buffer(stream);
  if (!os::close(stream.handle)) record_failure(os::last_error());
  stream.handle = os::invalid_handle;
}

void keep_whole_lines() {
  TextStream* stream = stream_to_keep;
  if (stream == nullptr || stream->mode != TextStream::Mode::writing) return;
  if (stream->line_head_dropped) {
    // The tail of a line whose start a failed write dropped is no line.
    const void* line_end = std::memchr(stream->buffer, '\n', stream->pending);
    // With "lo\nabc\nde" in the buffer, 9 bytes, tail is 3 and "abc\nde" moves to the front; the
    // scan below then stops at 4 and "abc\n" is written. Without a line end the whole buffer is
    // dropped.
    std::size_t tail = line_end ? static_cast<const unsigned char*>(line_end) - stream->buffer + 1
                                : stream->pending;
    stream->pending = static_cast<std::uint32_t>(stream->pending - tail);
    std::memmove(stream->buffer, stream->buffer + tail, stream->pending);
    stream->line_head_dropped = false;
  }
  std::size_t whole = stream->pending;
  while (whole > 0 && stream->buffer[whole - 1] != '\n') --whole;
  if (whole == 0) return;
  // No status may be left behind: this runs after the last check.
  std::int32_t earlier = status_query();
  pass_to_system(*stream, whole);
  status_query();
  // The query before the write took the earlier status, so it is recorded again here.
  if (earlier != 0) record_failure(earlier);
}
