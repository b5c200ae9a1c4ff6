// Text streams: a named file or a standard stream, read or written through
// a buffer of exactly 128 bytes, with CR LF line ends and the byte 1A hex
// ending the data on input.
//
// No operation raises and none looks at the I/O status first: a failure
// records its code (io_status.h) and the operation does what it still can;
// a success leaves the status as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "os.h"

inline constexpr int stream_buffer_size = 128;
// How far the inline paths reach from a byte of the buffer, which may be
// its last: a plain decimal is found from one 16-byte load, which must
// hold the byte that ends it, and converted from the 16 bytes that end
// where its digits stop, which begin less than 16 bytes before its first
// byte; the remembered text of a number is copied whole, 16 bytes.
inline constexpr int plain_decimal_reach = 16;
inline constexpr int plain_decimal_back_reach = 16;
inline constexpr int number_text_copy = 16;
// A refill keeps up to this many unread bytes, moved by one copy of this
// size (from at most the end of the data on) to just before its data, so
// that a token the refill cut lies whole in the buffer.
inline constexpr int kept_token_room = 16;
// Room before the data of a refill: the kept bytes, and before the first of
// them what a plain decimal reaches back.
inline constexpr int stream_buffer_front = kept_token_room + plain_decimal_back_reach;
// Room behind the 128 bytes that is never filled or passed on, for the
// refill's copy from the empty place (below) and the forward reaches; a
// refill also marks the end of its data in the byte after it.
inline constexpr int stream_buffer_slack = kept_token_room;
static_assert(stream_buffer_size - 1 + plain_decimal_reach <=
                  stream_buffer_size + stream_buffer_slack &&
              stream_buffer_size - 1 + number_text_copy <=
                  stream_buffer_size + stream_buffer_slack &&
              stream_buffer_slack >= 1);
static_assert(stream_buffer_front - kept_token_room >= plain_decimal_back_reach &&
              kept_token_room <= stream_buffer_slack + 1);
// Where the position and the end of the data stand while nothing is
// buffered for reading: past all data, and past all that writing puts, so
// that the byte there, which is never a CR or an LF, stays so in any mode.
// A refill copies kept_token_room bytes from the position.
inline constexpr int stream_buffer_empty_place = stream_buffer_front + stream_buffer_size;
static_assert(stream_buffer_empty_place >= stream_buffer_size + number_text_copy &&
              stream_buffer_empty_place + kept_token_room <=
                  stream_buffer_front + stream_buffer_size + stream_buffer_slack);

struct TextStream {
  enum class Mode : std::uint8_t { closed, reading, writing };
  enum class Role : std::uint8_t { named, standard_input, standard_output, standard_error };

  constexpr explicit TextStream(Role stream_role = Role::named) : role(stream_role) {}

  // First, so that a byte of it is reached from the stream's address and
  // its index alone: fewer instructions per value (bench/instructions).
  unsigned char buffer[stream_buffer_front + stream_buffer_size + stream_buffer_slack] = {};
  Mode mode = Mode::closed;
  Role role;
  // Reading: a refill delivered nothing, so the data has ended for good.
  bool at_end = false;
  // Writing: every line end passes the buffer to the system (a console).
  bool line_flushed = false;
  // Reading: the bytes of the last refill are buffer[stream_buffer_front,
  // filled), with the unread bytes it kept just before them; the next
  // unread one is buffer[position]. Both stand at stream_buffer_empty_place
  // until the first refill. buffer[filled] is never a CR or an LF (a
  // refill marks the end of its data there), so that a line end is looked
  // for with no test of the position first.
  std::uint32_t position = stream_buffer_empty_place;
  std::uint32_t filled = stream_buffer_empty_place;
  // Reading: where the last whole line of the refill ends, just past its
  // LF, or where its data starts when it holds none; never past filled.
  // The inline paths read only below it, so that a line the block's end
  // cut goes out of line by a test of the position alone, not after the
  // scans of its token have waited on its bytes.
  std::uint32_t lines_end = stream_buffer_empty_place;
  // Writing: buffer[0, pending) waits to be passed to the system; below
  // 128 after every operation.
  std::uint32_t pending = 0;
  // Writing a stream that is not line-flushed: the buffer's size, below
  // which bytes may simply be appended. 0 in every other state, so that a
  // single comparison tells the common case. Set with the mode.
  std::uint32_t plain_append_limit = 0;
  os::Handle handle = os::invalid_handle;
  const char* name = nullptr;
  // Writing a file: bytes passed to the system, and how many of them end
  // with the last line end, where a failed write cuts the file back to.
  std::int64_t written = 0;
  std::int64_t whole_lines_written = 0;
  // Writing a file: a failed write dropped the start of the line whose rest
  // is now pending, so that rest is no whole line.
  bool line_head_dropped = false;
};

// The three standard streams: closed at start, each opened on first use.
// Reached on every value a program reads or writes, so no call.
extern TextStream standard_streams[3];
inline TextStream& standard_input() { return standard_streams[0]; }
inline TextStream& standard_output() { return standard_streams[1]; }
inline TextStream& standard_error() { return standard_streams[2]; }

// Makes `stream` a closed stream for the file `name`, resolved against the
// working directory only when it is opened. Touches no file and no status.
// `name` must outlive the stream.
void bind(TextStream& stream, const char* name);

// Opens the bound file for reading; it is never created, and the opening
// fails while another process holds it for writing. On failure the stream
// stays closed with the system's code as the status.
void open_for_reading(TextStream& stream);

// Creates or empties the bound file and opens it for writing; others may
// only read it meanwhile. Status 105 when the system can't tell what the
// opened object is. From here until it is closed, the stream's whole lines
// are written out at the failure end and when the process is interrupted.
void create_for_writing(TextStream& stream);

// Status 107 when the stream, open for reading, reads the very file that
// standard output writes: it would read back what it shows, without end.
void refuse_if_standard_output(TextStream& stream);

// Closes a stream. Writing: pending bytes go to the system first; if that
// write fails they are dropped and the stream stays open. Reading: the
// buffer is discarded. Status 103 when the stream is already closed.
void close(TextStream& stream);

// Skips blank bytes (00 to 20 hex) and reads one number token of up to 32
// non-blank bytes. At the end of the data the result is 0 and no status is
// set. An invalid token, or a run of more than 32 non-blank bytes, sets 106.
// Nothing after the token is consumed.
inline std::int32_t read_integer(TextStream& stream);

// Consumes bytes up to and including the next LF, or up to the end of the
// data. A lone CR does not end a line.
inline void skip_rest_of_line(TextStream& stream);

// Read integer, then skip rest of line: the pair the programs read a line
// with, in one step. Value, status and what it consumes are those of the
// two calls; its common case, a plain decimal and its line end whole in
// the buffer, stores the position once where the two would store it twice.
inline std::int32_t read_integer_line(TextStream& stream);

// True when no byte can be read: the data has ended, an end-of-data mark is
// next, or reading failed. Consumes nothing and skips no blanks.
bool end_of_data(TextStream& stream);

// True when only blank bytes remain before the end of the data; skips them.
inline bool end_of_numbers(TextStream& stream);

// Puts the number text of `value`: '-' when negative, digits, nothing else.
inline void write_integer(TextStream& stream, std::int32_t value);

// Puts `text` converted to the system's ANSI code page.
void write_text(TextStream& stream, std::u16string_view text);

// Puts CR LF, then passes the buffer on if the stream is line-flushed.
// Status 103 instead of 105 when a named stream is closed.
inline void write_line_end(TextStream& stream);

// Write integer, then write line end: the pair the programs write a line
// with, in one step, with the bytes, calls and status of the two. Its
// common case, the number text of the value last read and its line end
// put into a buffer they leave short of full, tests the room once.
inline void write_integer_line(TextStream& stream, std::int32_t value);

// The common case of the operations above runs inline, in the caller's loop.
#include "internal/text_stream_inline.h"
