#include <cstring>

#include "internal/number_text.h"
#include "internal/stream_buffer.h"
#include "io_status.h"

namespace {

// The loops below scan the buffer themselves and keep the position in a
// local, so that storing a byte of a token can't make the compiler reload
// it; only an exhausted buffer goes through fetch, for the refill.

// A blank byte that may be passed over: the end-of-data mark is no blank
// here. Looked up, as one test per byte of a run of blanks.
constexpr auto passable_blanks = [] {
  struct Table {
    bool of[256];
  } table{};
  for (int byte = 0; byte <= 0x20; ++byte) table.of[byte] = byte != end_of_data_mark;
  return table;
}();
inline bool is_passable_blank(unsigned char byte) { return passable_blanks.of[byte]; }

// Where the run of passable blanks from `next` ends. The data in a buffer
// is followed by a byte that is no blank, so the run ends there at the latest.
inline const unsigned char* past_blanks(const unsigned char* next) {
  while (is_passable_blank(*next)) ++next;
  return next;
}

// Passes the blanks inside the buffer: true, with the position at the
// byte after them, when that byte comes before the data's end.
[[gnu::always_inline]] inline bool pass_blanks_in_buffer(TextStream& stream) {
  std::uint16_t position = stream.position;
  if (position >= stream.filled) return false;
  // Blanks come a few at a time: a plain scan beats a word at a time.
  position = static_cast<std::uint16_t>(past_blanks(stream.buffer + position) - stream.buffer);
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
    std::size_t piece =
        token_length_within(stream.buffer + position, available < wanted ? available : wanted);
    std::memcpy(token + length, stream.buffer + position, max_number_token);
    length += piece;
    position += piece;
    stream.position = static_cast<std::uint16_t>(position);
    if (position < stream.filled || length == capacity) return length;
    if (fetch(stream) == end_of_input) return length;
    push_back(stream);
  }
}

// Converts the token at the position where it lies when a blank ends it
// inside the buffer: true, with the position past it. False, with nothing
// moved, for one that reaches the data's end, stopped by the byte after
// the data, and for an invalid one; the gathering then tells.
bool convert_in_place(TextStream& stream, std::int32_t& value) {
  const unsigned char* start = stream.buffer + stream.position;
  const unsigned char* stop = scan_number_text(start, value);
  if (stop == nullptr || stop - start > static_cast<std::ptrdiff_t>(max_number_token) ||
      !ends_token(*stop)) {
    return false;
  }
  stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
  return true;
}

// Blanks first, a refill, a token gathered across it, an invalid token.
// `tried` tells that the inline reading found a token right at the position
// and refused it as a plain decimal.
std::int32_t read_integer_slowly(TextStream& stream, bool tried) {
  std::int32_t value = 0;
  if (!tried) {
    if (!skip_blanks(stream)) return 0;
    if (read_plain_decimal(stream, stream.buffer + stream.position, value)) return value;
    if (convert_in_place(stream, value)) return value;
  }
  // The token may reach the buffer's end: it is gathered, across the refill
  // if it does.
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
  bool canonical;
  if (parse_plain_decimal(token, value, canonical) == token + length && !overlong) {
    if (canonical) remember_number_text(token, length, value);
    return value;
  }
  if (overlong || scan_number_text(token, value) != token + length) {
    record_failure(status_invalid_numeric_input);
    value = 0;
  }
  return value;
}

// A token the short path refused, by the full token rules.
[[gnu::noinline]] std::int32_t read_by_token_rules(TextStream& stream) {
  std::int32_t value;
  if (convert_in_place(stream, value)) return value;
  return read_integer_slowly(stream, true);
}

}  // namespace

std::int32_t read_integer_at_edge(TextStream& stream) { return read_integer_slowly(stream, false); }

std::int32_t read_refused_token(TextStream& stream) {
  std::uint16_t position = stream.position;
  // Far enough from the buffer's end, a token the inline reading refused
  // is mostly no plain decimal cut off by it but one with a '+' or a
  // hexadecimal prefix. It is converted where it lies and taken when a
  // blank ends it; the byte after the data is none, so a token that
  // reaches it is left to the gathering.
  if (position + max_number_text >= stream.filled) return read_integer_slowly(stream, true);
  std::int32_t value;
  const unsigned char* stop = parse_typed_form(stream.buffer + position, value);
  if (stop == nullptr) return read_by_token_rules(stream);
  stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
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
    stream.position = static_cast<std::uint16_t>(next - data + (*next == '\n'));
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

// Blanks before a number, most often: passed over here, with no call.
bool end_of_numbers_at_edge(TextStream& stream) { return !skip_blanks(stream); }
