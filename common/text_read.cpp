#include <cassert>
#include <cstring>

#include "internal/number_text.h"
#include "internal/stream_buffer.h"
#include "io_status.h"

using text_stream_inline::ends_token;

constinit thread_local text_stream_inline::LastNumberRead text_stream_inline::last_number_read;

namespace {

// The loops below scan the buffer themselves and keep the position in a
// local; only an exhausted buffer goes through fetch, for the refill.

// Passes the blanks inside the buffer: true, with the position at the
// byte after them, when that byte comes before the data's end.
[[gnu::always_inline]] inline bool pass_blanks_in_buffer(TextStream& stream) {
  std::uint32_t position = stream.position;
  if (position >= stream.filled) return false;
  // The data is followed by a byte that is no blank: the run ends there at
  // the latest, so that a run of 16 lies within the data.
  for (unsigned run;; position += run) {
    assert(position + leading_blanks_reach <= sizeof stream.buffer);
    run = text_stream_inline::fastest::leading_blanks(stream.buffer + position);
    if (run < leading_blanks_reach) {
      position += run;
      break;
    }
  }
  stream.position = position;
  return position < stream.filled;
}

// The blanks go on past the buffer: refill after refill until a byte that
// is none, or the end of the data. False at the end.
[[gnu::noinline]] bool skip_blanks_past_buffer(TextStream& stream) {
  do {
    if (fetch(stream) == end_of_input) return false;
    push_back(stream);
  } while (!pass_blanks_in_buffer(stream));
  return stream.buffer[stream.position] != end_of_data_mark;
}

// Skips blank bytes; false at the end of the data, with nothing consumed
// past it. A non-blank byte is left to be read.
[[gnu::always_inline]] inline bool skip_blanks(TextStream& stream) {
  if (!pass_blanks_in_buffer(stream)) return skip_blanks_past_buffer(stream);
  return stream.buffer[stream.position] != end_of_data_mark;
}

// Moves the non-blank bytes ahead, up to max_number_token of them, into
// `token`, refill after refill while `may_refill`, and returns their count.
// A blank, the mark or the end of the data ends the token; the blank or
// the mark stays in the stream.
std::size_t collect_token(TextStream& stream, unsigned char* token, bool may_refill) {
  std::size_t length = 0;
  for (;;) {
    const unsigned char* piece = stream.buffer + stream.position;
    std::size_t available = stream.filled - stream.position;
    std::size_t room = max_number_token - length;
    std::size_t limit = available < room ? available : room;
    std::size_t count = 0;
    for (; count < limit && !ends_token(piece[count]); ++count)
      token[length + count] = piece[count];
    length += count;
    stream.position = static_cast<std::uint32_t>(stream.position + count);
    if (count < available || length == max_number_token || !may_refill) return length;
    if (fetch(stream) == end_of_input) return length;
    push_back(stream);
  }
}

// A token that is invalid, another form near the buffer's end, longer
// than a refill keeps, or ended by the end of the data or a failed refill
// (`may_refill` false then, so that no read is asked for again): gathered,
// across refills if need be, a blank behind. Apart, so that the common
// case saves no registers for it.
[[gnu::noinline]] std::int32_t read_gathered_token(TextStream& stream, bool may_refill) {
  // Room before the token for what the plain decimal reaches back.
  unsigned char room[plain_decimal_back_reach + max_number_token + 1] = {};
  unsigned char* token = room + plain_decimal_back_reach;
  static_assert(max_number_token + 1 >= plain_decimal_reach &&
                max_number_token + 1 >= number_text_copy);
  std::size_t length = collect_token(stream, token, may_refill);
  bool overlong = false;
  if (length == max_number_token) {
    // One look past the limit: a longer run is no number at all, and the
    // rest of it stays for skip rest of line.
    int byte = fetch(stream);
    if (byte != end_of_input) {
      overlong = !ends_token(static_cast<unsigned char>(byte));
      push_back(stream);
    }
  }
  token[length] = ' ';
  std::int32_t value;
  bool canonical;
  if (!overlong &&
      text_stream_inline::read_plain_decimal(token, value, canonical) == token + length) {
    text_stream_inline::remember_number_read(
        token, canonical ? length : text_stream_inline::not_own_text, value);
    return value;
  }
  if (!overlong && read_number_token(token, value) == token + length) return value;
  record_failure(status_invalid_numeric_input);
  return 0;
}

// Whether the token at the position is the digits of a plain decimal that
// run up to the end of the buffered data, so that the refill may have cut
// it. The data is followed by a byte that is no digit.
bool digits_reach_data_end(const TextStream& stream) {
  const unsigned char* text = stream.buffer + stream.position;
  assert(text + plain_decimal_reach <= stream.buffer + sizeof stream.buffer);
  return text + text_stream_inline::fastest::leading_digits(text, *text == '-') >=
         stream.buffer + stream.filled;
}

// Near the buffer's end (the token starts within max_number_text bytes of
// it), a token is mostly a plain decimal that the refill cuts: the refill
// keeps it, and it is read whole where it then lies, by the inline
// reading. One that lies whole after the last line end, where the inline
// paths stop, is read where it lies. Any other form is gathered.
[[gnu::noinline]] std::int32_t read_token_near_data_end(TextStream& stream) {
  // What is left near the end fits the room a refill keeps.
  static_assert(max_number_text <= kept_token_room);
  std::int32_t value;
  if (!digits_reach_data_end(stream)) {
    if (text_stream_inline::read_plain_decimal_in_buffer(stream, value)) return value;
    return read_gathered_token(stream, true);
  }
  do {
    if (!refill(stream)) return read_gathered_token(stream, false);
    if (text_stream_inline::read_plain_decimal_in_buffer(stream, value)) return value;
    // Still cut: what came was a few bytes, all digits.
    if (stream.position + max_number_text < stream.filled) break;
  } while (digits_reach_data_end(stream));
  return read_gathered_token(stream, true);
}

}  // namespace

std::int32_t read_integer_by_token_rules(TextStream& stream) {
  std::uint32_t position = stream.position;
  if (position >= stream.filled || ends_token(stream.buffer[position])) [[unlikely]] {
    if (end_of_numbers_at_edge(stream)) return 0;
    position = stream.position;
  }
  if (position + max_number_text >= stream.filled) return read_token_near_data_end(stream);
  // Far enough from the buffer's end, a token is mostly a form the inline
  // reading refused, such as "+7" or "$1F", and is read where it lies when
  // a blank ends it there (the data is followed by a byte that ends none).
  const unsigned char* start = stream.buffer + position;
  assert(start + plain_decimal_reach <= stream.buffer + sizeof stream.buffer);
  std::int32_t value;
  const unsigned char* stop = read_number_token(start, value);
  if (stop == nullptr || !ends_token(*stop) || stop - start > std::ptrdiff_t{max_number_token}) {
    return read_gathered_token(stream, true);
  }
  stream.position = static_cast<std::uint32_t>(stop - stream.buffer);
  return value;
}

namespace {

// The bytes that stop the scan of a line's rest: its LF, the end-of-data
// mark, and the byte after the data (which only its place tells apart
// from the same byte in the data).
constexpr auto line_rest_stops = [] {
  struct Table {
    bool of[256];
  } table{};
  for (unsigned char stop : {static_cast<unsigned char>('\n'), end_of_data_mark, no_digit_mark}) {
    table.of[stop] = true;
  }
  return table;
}();

// Ends the line in the buffer: true, with the position past its LF or at
// the end-of-data mark, when either comes before the data's end.
[[gnu::always_inline]] inline bool end_line_in_buffer(TextStream& stream) {
  // The rest of a line is mostly a few bytes: a plain scan beats a search.
  const unsigned char* data = stream.buffer;
  const unsigned char* data_end = data + stream.filled;
  for (const unsigned char* next = data + stream.position; next < data_end; ++next) {
    while (!line_rest_stops.of[*next]) ++next;
    if (next == data_end || *next == no_digit_mark) continue;
    stream.position = static_cast<std::uint32_t>(next - data + (*next == '\n'));
    return true;
  }
  return false;
}

// The line goes on past the buffer: refill after refill until its LF, the
// mark or the end of the data.
[[gnu::noinline]] void skip_rest_of_line_past_buffer(TextStream& stream) {
  do {
    stream.position = stream.filled;
    if (fetch(stream) == end_of_input) return;
    if (stream.buffer[stream.position - 1] == '\n') return;
  } while (!end_line_in_buffer(stream));
}

}  // namespace

void skip_rest_of_line_at_edge(TextStream& stream) {
  if (!end_line_in_buffer(stream)) skip_rest_of_line_past_buffer(stream);
}

bool end_of_data(TextStream& stream) {
  if (stream.mode == TextStream::Mode::reading && stream.position < stream.filled) {
    return stream.buffer[stream.position] == end_of_data_mark;
  }
  if (fetch(stream) == end_of_input) return true;
  push_back(stream);
  return false;
}

// The block's end mostly cuts its last line in the token or between the
// CR and LF. The first thing the token rules or skip rest of line then do
// that shows is the refill, so it is made first, and the line, whole after
// it, is read by the inline path's reading with no trip through the token
// rules. Every other line goes to the token rules and skip rest of line.
std::int32_t read_integer_line_at_edge(TextStream& stream) {
  std::int32_t value;
  const unsigned char* text = stream.buffer + stream.position;
  const unsigned char* data_end = stream.buffer + stream.filled;
  // The token's scan loads the 16 bytes of a plain decimal's reach.
  assert(text + plain_decimal_reach <= stream.buffer + sizeof stream.buffer);
  std::size_t length = text_stream_inline::fastest::token_length(text);
  const unsigned char* token_end = text + length;
  if (token_end == data_end && length > 0) {
    // A token that runs up to the data's end: the token rules refill
    // first, and gather what was kept when the refill fails.
    if (!refill(stream)) {
      value = read_gathered_token(stream, false);
    } else if (text_stream_inline::read_plain_decimal_line(stream, value)) {
      return value;
    } else {
      value = read_integer_by_token_rules(stream);
    }
  } else if (token_end + 1 == data_end && *token_end == '\r' &&
             text_stream_inline::read_plain_decimal_in_buffer(stream, value)) {
    // A plain decimal whose CR ends the data, read where it lies as the
    // token rules read it: skip rest of line refills first after it, and
    // ends at the data's end when the refill fails.
    if (!refill(stream)) {
      stream.position = stream.filled;
      return value;
    }
  } else {
    value = read_integer_by_token_rules(stream);
  }
  skip_rest_of_line(stream);
  return value;
}

// Blanks before a number, most often: passed over here, with no call.
bool end_of_numbers_at_edge(TextStream& stream) { return !skip_blanks(stream); }
