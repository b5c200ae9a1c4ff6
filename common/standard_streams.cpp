/*
 * Attaches the process's three standard streams to their system handles and writes out what they
 * still hold at the end. A stream has no handle taken until open_standard finds it closed and puts
 * it in reading or writing mode; close_standard_streams sets that mode back without closing the
 * system handle, so a second call finds nothing to write.
 */
#include "internal/program_end.h"
#include "internal/stream_buffer.h"
#include "io_status.h"

TextStream standard_streams[3] = {
    TextStream(TextStream::Role::standard_input),
    TextStream(TextStream::Role::standard_output),
    TextStream(TextStream::Role::standard_error),
};

bool open_standard(TextStream& stream) {
  if (stream.mode != TextStream::Mode::closed || stream.role == TextStream::Role::named) {
    return false;
  }
  os::StandardStream which =
      stream.role == TextStream::Role::standard_input    ? os::StandardStream::input
      : stream.role == TextStream::Role::standard_output ? os::StandardStream::output
                                                         : os::StandardStream::error;
  os::Handle handle = os::standard_handle(which);
  if (handle == os::invalid_handle) return false;
  if (which == os::StandardStream::input) {
    set_mode(stream, TextStream::Mode::reading);
  } else {
    // A character device, such as a console, is line flushed; the other kinds aren't.
    os::FileType type = os::file_type(handle);
    if (type == os::FileType::unknown) return false;
    set_mode(stream, TextStream::Mode::writing, type == os::FileType::character);
  }
  stream.handle = handle;
  return true;
}

bool close_standard_streams() {
  bool written_out = true;
  for (TextStream& stream : standard_streams) {
    if (stream.mode == TextStream::Mode::writing && stream.pending > 0) {
      // The write stands first in the expression, so an earlier stream's failure doesn't skip a
      // later one.
      written_out = pass_to_system(stream, stream.pending) && written_out;
    }
    set_mode(stream, TextStream::Mode::closed);
    empty_buffer(stream);
  }
  return written_out;
}
