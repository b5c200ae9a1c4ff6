// The inline half of the text-stream operations: the common case of each
// runs in the program block's loop, and everything else goes to one call
// out of line. Internal to the layer; text_stream.h brings it in, and it is
// the only internal header a program block sees.
//
// Reading a number has two paths: `read_integer` here takes a plain
// decimal that lies whole in the buffer, and `read_integer_by_token_rules`
// takes everything else (blanks first, a refill, any other form).
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_stream.h"

// The longest number text written: "-2147483648".
inline constexpr std::size_t max_number_text = 11;

// Writes the decimal form of `value` to `out`: a '-' when negative, then the
// digits with no leading zeros, no '+', no blanks. Returns the byte count.
// `out` must have room for max_number_text bytes; those past the text may
// be overwritten.
std::size_t format_integer(std::int32_t value, char* out);

namespace text_stream_inline {

// A byte that ends a number token: a blank (00 to 20 hex) or the
// end-of-data mark (1A hex), which lies in that range.
constexpr bool ends_token(unsigned char byte) { return byte <= 0x20; }

// Whether a decimal magnitude with its sign fits 32 bits signed: it may
// reach 2^31 only with a '-'.
inline bool fits_signed(std::uint64_t magnitude, bool negative) {
  return magnitude <= (negative ? 2147483648u : 2147483647u);
}

// The value of a magnitude below 2^32 with its sign, negated modulo 2^32
// by a '-' (so that a hexadecimal one is read as two's complement).
inline std::int32_t with_sign(std::uint64_t magnitude, bool negative) {
  std::uint32_t word = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>(negative ? 0u - word : word);
}

// Eight bytes with text[0] in the lowest, whatever the machine's byte order.
inline std::uint64_t load_in_text_order(const unsigned char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

constexpr std::uint64_t each_byte(std::uint8_t byte) { return 0x0101010101010101u * byte; }

// The top bit set in each byte of `word` that is no digit '0' to '9', for
// the bytes up to the first such one: a borrow or carry only ever runs from
// a byte that is no digit into those after it.
inline std::uint64_t non_digits(std::uint64_t word) {
  return (word | (word - each_byte('0')) | (word + each_byte(0x7F - '9'))) & each_byte(0x80);
}

// How many digits lead in `word`, given its non_digits, which are not 0.
inline unsigned leading_count(std::uint64_t stops) {
  return static_cast<unsigned>(std::countr_zero(stops)) / 8;
}

// The value of eight digit values, the first in the lowest byte, in three
// steps: pairs, then fours, then all eight.
inline std::uint32_t eight_digit_value(std::uint64_t digits) {
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  return static_cast<std::uint32_t>(digits * 10000 + (digits >> 32));
}

// Converts a plain decimal at `text`: an optional '-' and 1 to 10 digits,
// ended by a byte that ends a token, whose value fits. Returns where the
// digits stop, or nullptr for anything else (no digit first, more digits,
// a value out of range, or digits no blank ends), which only the token
// rules can tell; nothing is converted first then. The digits must be
// followed by a byte that is no digit, and plain_decimal_reach bytes from
// `text` must be readable. `canonical` tells whether the bytes are the
// value's own number text (no leading zeros, no "-0").
inline const unsigned char* read_plain_decimal(const unsigned char* text, std::int32_t& value,
                                               bool& canonical) {
  bool negative = *text == '-';
  const unsigned char* digits = text + negative;
  std::uint64_t first = load_in_text_order(digits);
  std::uint64_t first_stops = non_digits(first);
  unsigned count;
  std::uint64_t magnitude;
  if (first_stops != 0) [[likely]] {
    count = leading_count(first_stops);
    if (count == 0 || !ends_token(digits[count])) [[unlikely]]
      return nullptr;
    // The digits moved to the top, so that zeros lead.
    magnitude = eight_digit_value((first - each_byte('0')) << (64 - 8 * count));
  } else {
    std::uint64_t second = load_in_text_order(digits + 8);
    std::uint64_t second_stops = non_digits(second);
    unsigned tail = second_stops != 0 ? leading_count(second_stops) : 8;
    if (tail > 2 || !ends_token(digits[8 + tail])) return nullptr;
    static constexpr std::uint32_t scale[] = {1, 10, 100};
    static constexpr unsigned char kept_bits[] = {0, 56, 48};  // of the tail's shift
    count = 8 + tail;
    std::uint64_t tail_digits = (second - each_byte('0')) << kept_bits[tail];
    // Eight digits and none after them leave the tail's value out: by a
    // mask, not a branch, as eight, nine and ten digits come mixed.
    std::uint32_t tail_value = eight_digit_value(tail_digits) & (0u - (tail != 0));
    magnitude = std::uint64_t{eight_digit_value(first - each_byte('0'))} * scale[tail] + tail_value;
    if (!fits_signed(magnitude, negative)) return nullptr;
  }
  value = with_sign(magnitude, negative);
  canonical = digits[0] != '0' || (count == 1 && !negative);
  return digits + count;
}
static_assert(plain_decimal_reach == 1 + 2 * sizeof(std::uint64_t), "a sign and two words");

// The number text of the last value read in its own form, so that writing
// that value again, as a program mostly does next, is a copy. `value` and
// `text` are always set together, and only from bytes that are that
// value's number text, so whatever was read since, a write whose value
// equals `value` writes that value's text. Per thread, like the I/O status.
struct LastNumberRead {
  std::int32_t value = 0;
  std::uint32_t length = 1;
  unsigned char text[number_text_copy] = {'0'};
};
extern constinit thread_local LastNumberRead last_number_read;

// Notes the `length` bytes at `text` as the number text of `value`. The
// number_text_copy bytes from `text` must be readable.
inline void remember_number_text(const unsigned char* text, std::size_t length,
                                 std::int32_t value) {
  LastNumberRead& last = last_number_read;
  last.value = value;
  last.length = static_cast<std::uint32_t>(length);
  __builtin_memcpy(last.text, text, sizeof last.text);
}

// Two digits per step halve the divisions, the slow part of writing a number.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the one or two digits of `magnitude`, below 100, at `out` and
// returns their count: both bytes are put, and the count decides which of
// them belong to the text.
template <typename Byte>
inline std::size_t place_small_number_text(Byte* out, std::uint32_t magnitude) {
  bool two = magnitude >= 10;
  std::memcpy(out, digit_pairs + magnitude * 2 + !two, 2);
  return 1 + two;
}

// Writes the number text of `value` at `place` and returns its length: a
// copy of the last number read when it is that value's. The
// number_text_copy bytes from `place` must be writable.
inline std::size_t place_number_text(unsigned char* place, std::int32_t value) {
  const LastNumberRead& last = last_number_read;
  if (last.value == value) {
    std::memcpy(place, last.text, sizeof last.text);
    return last.length;
  }
  // Read in another form, such as "+7" or "007": mostly a small value.
  if (static_cast<std::uint32_t>(value) < 100) return place_small_number_text(place, value);
  return format_integer(value, reinterpret_cast<char*>(place));
}

}  // namespace text_stream_inline

// The operations out of line, for all that the inline paths leave.
std::int32_t read_integer_by_token_rules(TextStream& stream);
void skip_rest_of_line_at_edge(TextStream& stream);
bool end_of_numbers_at_edge(TextStream& stream);
void write_integer_at_edge(TextStream& stream, std::int32_t value);
void write_line_end_at_edge(TextStream& stream);

inline bool end_of_numbers(TextStream& stream) {
  using text_stream_inline::ends_token;
  if (stream.position < stream.filled && !ends_token(stream.buffer[stream.position])) [[likely]] {
    return false;
  }
  return end_of_numbers_at_edge(stream);
}

inline std::int32_t read_integer(TextStream& stream) {
  using namespace text_stream_inline;
  std::uint16_t position = stream.position;
  if (position < stream.filled) [[likely]] {
    const unsigned char* start = stream.buffer + position;
    assert(start + plain_decimal_reach <= stream.buffer + sizeof stream.buffer);
    std::int32_t value;
    bool canonical;
    if (const unsigned char* stop = read_plain_decimal(start, value, canonical)) [[likely]] {
      // Remembered first: the position stored last is still at hand for the
      // skip of the line end that follows.
      if (canonical) remember_number_text(start, static_cast<std::size_t>(stop - start), value);
      stream.position = static_cast<std::uint16_t>(stop - stream.buffer);
      return value;
    }
  }
  return read_integer_by_token_rules(stream);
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
  using namespace text_stream_inline;
  if (stream.pending + max_number_text < stream.plain_append_limit) [[likely]] {
    unsigned char* place = stream.buffer + stream.pending;
    assert(place + number_text_copy <= stream.buffer + sizeof stream.buffer);
    std::size_t length = place_number_text(place, value);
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
