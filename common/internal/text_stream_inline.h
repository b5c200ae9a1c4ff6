// The inline half of the text-stream operations: the common case of each
// runs in the program block's loop, and everything else goes to one call
// out of line. Internal to the layer; text_stream.h brings it in, and it is
// the only internal header a program block sees.
//
// Reading a number has two paths: `read_integer` here takes a plain
// decimal that lies whole in the buffer, on a line that ends there (below
// `lines_end`), and `read_integer_by_token_rules` takes everything else
// (blanks first, a refill, the block's last line, any other form). Read
// integer line takes the block's last line, which the block's end mostly
// cut, to `read_integer_line_at_edge`: a refill first, then the same
// inline reading where the line lies whole after it.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  return magnitude <= 2147483647u + std::uint64_t{negative};
}

// The value of a magnitude below 2^32 with its sign, negated modulo 2^32
// by a '-' (so that a hexadecimal one is read as two's complement). No
// branch: signs come mixed.
inline std::int32_t with_sign(std::uint64_t magnitude, bool negative) {
  std::uint32_t word = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>((word ^ (0u - negative)) + negative);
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

// How many of the 16 bytes at `bytes` come before the first one whose top
// bit `stops` sets in a word of eight (exact up to the first, whatever it
// sets after): 16 when none does. `first_byte_change` is XORed into the
// first byte before. A word at a time, on any machine.
template <typename Stops>
inline unsigned count_before_stop(const unsigned char* bytes, Stops stops,
                                  std::uint64_t first_byte_change = 0) {
  std::uint64_t first_stops = stops(load_in_text_order(bytes) ^ first_byte_change);
  std::uint64_t second_stops = stops(load_in_text_order(bytes + 8));
  // countr_zero(0) is 64: eight bytes, and the second word counts on.
  unsigned first = static_cast<unsigned>(std::countr_zero(first_stops)) / 8;
  unsigned second = static_cast<unsigned>(std::countr_zero(second_stops)) / 8;
  return first + (second & (0u - (first_stops == 0)));
}

// The top bit set in each byte of `word` that is zero, for the bytes up to
// the first such one.
inline std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - each_byte(1)) & ~word & each_byte(0x80);
}

// The value of eight digit values, the first in the lowest byte, in three
// steps: pairs, then fours, then all eight.
inline std::uint32_t eight_digit_value(std::uint64_t digits) {
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  return static_cast<std::uint32_t>(digits * 10000 + (digits >> 32));
}

// The scans and conversions of 16 bytes come in two forms with the same
// names: a word at a time on any machine, and in 16-byte vectors where the
// compiler targets SSE2. `fastest` names the form this build uses; the
// tests check both where both build.
namespace word_at_a_time {

// How many of the 16 bytes at `text` lead as digits '0' to '9', the first
// counted as one when `sign_first` is 1 (it is the '-' then): 16 when all
// are.
inline unsigned leading_digits(const unsigned char* text, unsigned sign_first) {
  return count_before_stop(text, non_digits, sign_first * ('-' ^ '0'));
}

// How many of the 16 bytes at `text` come before the first that ends a
// token or is 80 hex or above: 16 when none. A byte from 21 to 7F hex
// borrows nothing when 21 hex is taken off it, and no borrow runs from one
// into the next.
inline std::size_t token_length(const unsigned char* text) {
  return count_before_stop(
      text, [](std::uint64_t word) { return ((word - each_byte(0x21)) | word) & each_byte(0x80); });
}

// True, with `length` set as token_length sets it, when one of the 16
// bytes at `text` ends the token or is 80 hex or above.
inline bool token_ends_within(const unsigned char* text, std::size_t& length) {
  length = token_length(text);
  return length < 16;
}

// Nonzero when a byte of `word` is above 9: the first such one carries
// into its own top bit when 76 hex is added, or has it set already; the
// bytes before it carry nothing.
inline std::uint64_t above_nine(std::uint64_t word) {
  return ((word + each_byte(0x80 - 10)) | word) & each_byte(0x80);
}

// The `count` bytes before `stop`, 16 at most, with '0' taken off each, in
// text order: the eight last in `last`, those before them in `first`, and
// zero bytes before those. Masked by a table, not a branch on the count,
// as counts come mixed.
struct DigitWords {
  std::uint64_t first;
  std::uint64_t last;
};
inline DigitWords digit_words_before(const unsigned char* stop, std::size_t count) {
  static constexpr auto keep = [] {
    struct Masks {
      std::uint64_t last_eight[17];
      std::uint64_t first_eight[17];
    } masks{};
    auto last_bytes = [](unsigned bytes) {
      return bytes == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * bytes);
    };
    for (unsigned digits = 0; digits <= 16; ++digits) {
      masks.last_eight[digits] = last_bytes(digits < 8 ? digits : 8);
      masks.first_eight[digits] = last_bytes(digits < 8 ? 0 : digits - 8);
    }
    return masks;
  }();
  // XOR takes '0' off a digit with no borrow from the bytes around it,
  // and leaves any other byte above 9.
  return {(load_in_text_order(stop - 16) ^ each_byte('0')) & keep.first_eight[count],
          (load_in_text_order(stop - 8) ^ each_byte('0')) & keep.last_eight[count]};
}

// Whether the `count` bytes before `stop`, 16 at most, are all digits.
inline bool digits_before(const unsigned char* stop, std::size_t count) {
  DigitWords words = digit_words_before(stop, count);
  return (above_nine(words.first) | above_nine(words.last)) == 0;
}

// The value of the `count` digits before `stop`, 16 at most.
inline std::uint64_t value_of_digits_before(const unsigned char* stop, std::size_t count) {
  DigitWords words = digit_words_before(stop, count);
  return std::uint64_t{eight_digit_value(words.first)} * 100000000 + eight_digit_value(words.last);
}

}  // namespace word_at_a_time

#if defined(__SSE2__)
namespace sse2 {

inline __m128i load_16(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// How many of 16 bytes come before the first whose bit in `kept_bits`, as
// _mm_movemask_epi8 sets them, is clear.
inline unsigned count_kept(int kept_bits) {
  // The bits past the 16 stop the count there, so that it never looks at
  // zero (a count that needs no test for it).
  return static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(kept_bits)));
}

// Moved by 80 hex less '0', the digits are the 10 smallest signed bytes.
inline unsigned leading_digits(const unsigned char* text, unsigned sign_first) {
  __m128i moved = _mm_add_epi8(load_16(text), _mm_set1_epi8(static_cast<char>(0x80 - '0')));
  int digits =
      _mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + 10))));
  return count_kept(digits | static_cast<int>(sign_first));
}

// Each byte below 21 hex as signed, a blank or 80 hex and above, keeps its
// top bit when 21 hex is taken off with signed saturation: one operation.
inline unsigned token_stops(const unsigned char* text) {
  __m128i moved = _mm_subs_epi8(load_16(text), _mm_set1_epi8(0x21));
  return static_cast<unsigned>(_mm_movemask_epi8(moved));
}

inline std::size_t token_length(const unsigned char* text) {
  return static_cast<std::size_t>(__builtin_ctzll(token_stops(text) | 0x10000ull));
}

// Tested for none first, so that the count needs no bit set past the 16:
// one step less on the path from one value's place to the next, which
// bounds the viewer's steps (3 % of their time, bench/README.md).
inline bool token_ends_within(const unsigned char* text, std::size_t& length) {
  unsigned stops = token_stops(text);
  if (stops == 0) return false;
  length = static_cast<std::size_t>(__builtin_ctz(stops));
  return true;
}

// The 16 bytes before `stop` with '0' taken off each and all but the last
// `count` zero.
inline __m128i digits_before_vector(const unsigned char* stop, std::size_t count) {
  // Loaded at `count`, the last `count` of 16 bytes are kept.
  alignas(16) static constexpr unsigned char last_bytes[32] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return _mm_and_si128(_mm_sub_epi8(load_16(stop - 16), _mm_set1_epi8('0')),
                       load_16(last_bytes + count));
}

// A byte above 9, once '0' is taken off, carries into its top bit when 76
// hex is added with saturation.
inline bool digits_before(const unsigned char* stop, std::size_t count) {
  __m128i moved =
      _mm_adds_epu8(digits_before_vector(stop, count), _mm_set1_epi8(static_cast<char>(0x80 - 10)));
  return _mm_movemask_epi8(moved) == 0;
}

// All 16 bytes at once: fours, then eights by multiply-adds, the first
// eight digits' value in the low lane.
inline std::uint64_t value_of_digits_before(const unsigned char* stop, std::size_t count) {
  __m128i digits = digits_before_vector(stop, count);
  // Each four from its first and third digits, and its second and fourth.
  __m128i firsts = _mm_and_si128(digits, _mm_set1_epi16(0x00FF));
  __m128i seconds = _mm_srli_epi16(digits, 8);
  __m128i fours = _mm_add_epi32(_mm_madd_epi16(firsts, _mm_set1_epi32(10 << 16 | 1000)),
                                _mm_madd_epi16(seconds, _mm_set1_epi32(1 << 16 | 100)));
  __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00010000 | 10000));
  auto first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(eights, 1)));
  return std::uint64_t{first} * 100000000 + last;
}

}  // namespace sse2
namespace fastest = sse2;
#else
namespace fastest = word_at_a_time;
#endif

// Which bytes are a '-' (1) and which are not (0). Looked up, not
// compared: GCC puts a compare's result in a byte register, whose write
// waits on whatever last wrote the whole register. Where that was the
// conversion of the value before, each value's conversion waited on the
// last one's, and the viewer's steps took 40 % longer (bench/README.md).
inline constexpr auto minus_signs = [] {
  struct Table {
    bool of[256];
  } table{};
  table.of[static_cast<unsigned char>('-')] = true;
  return table;
}();

// Who tests that a byte that ends a token follows a plain decimal's
// digits: read_plain_decimal, or a caller that looks for a line end there
// first, as a CR or an LF ends a token (one test less a line).
enum class StopTest { made, left_to_caller };

// Converts a plain decimal at `text`: an optional '-' and digits, 15 bytes
// at most, ended by a byte that ends a token, whose value fits. Returns
// where the digits stop, or nullptr for anything else (no digit first,
// more bytes, a value out of range, or digits no blank ends), which only
// the token rules can tell; nothing is converted first then. With the
// stop's test left to the caller, digits that something else follows are
// converted too. plain_decimal_reach bytes from `text` and
// plain_decimal_back_reach bytes before it must be readable. `canonical`
// tells whether the bytes are the value's own number text (no leading
// zeros, no "-0"). No branch depends on the count or the sign; the tests
// that refuse are never taken on a plain decimal.
template <StopTest stop_test = StopTest::made>
inline const unsigned char* read_plain_decimal(const unsigned char* text, std::int32_t& value,
                                               bool& canonical) {
  unsigned negative = minus_signs.of[*text];
  // Where the token stops, and with it the next value's place, waits on
  // one load and the fewest steps after it; whether the bytes before the
  // stop are digits is checked apart, and nothing waits on that check.
  // Sizes, not 32-bit counts: the stop, the digits' masks and the position
  // are then reached with no widening step and the sign tested once.
  std::size_t length;
  if (!fastest::token_ends_within(text, length)) return nullptr;
  const unsigned char* stop = text + length;
  const unsigned char* digits = text + negative;
  std::size_t count = length - negative;
  // A stop at 80 hex or above leaves no byte that ends a token there.
  if (count == 0 || !fastest::digits_before(stop, count) ||
      (stop_test == StopTest::made && !ends_token(*stop))) {
    return nullptr;
  }
  std::uint64_t magnitude = fastest::value_of_digits_before(stop, count);
  // More than ten digits fit only with leading zeros, as the token rules
  // allow. The bound is fits_signed's, written out: through the call the
  // loop runs 3 instructions more per value (bench/instructions).
  if (magnitude > 2147483647u + negative) return nullptr;
  value = with_sign(magnitude, negative);
  canonical = digits[0] != '0' || (count == 1 && !negative);
  return stop;
}
static_assert(plain_decimal_reach == 16 && plain_decimal_back_reach == 16,
              "16 bytes ahead, 16 bytes before the stop");

// The last plain decimal read, so that writing that value again, as a
// program mostly does next, is a copy of its number text. `value`, `length`
// and `text` are always set together; `length` is not_own_text when the
// bytes were another form of the value ("007", "-0"), which a write must
// not copy. So whatever was read since, a write whose value equals `value`
// and whose length is a number text's writes that value's text. Per
// thread, like the I/O status.
//
// Set on every plain decimal, not on the canonical ones alone: with no
// branch around the stores, the compiler sees in the write just after it
// the value and the length it stored, and neither loads nor compares them.
inline constexpr std::uint32_t not_own_text = 0x40000000;
// Far above any pending count, so that write_integer_line's room test
// refuses it, and far from wrapping when one is added.
static_assert(not_own_text > 2 * stream_buffer_size && not_own_text < 0x80000000u);
struct LastNumberRead {
  std::int32_t value = 0;
  std::uint32_t length = 1;
  unsigned char text[number_text_copy] = {'0'};
};
extern constinit thread_local LastNumberRead last_number_read;

// Notes the plain decimal at `text`, read as `value`: `length` is its
// byte count when it is the value's number text, not_own_text when not.
// The number_text_copy bytes from `text` must be readable.
inline void remember_number_read(const unsigned char* text, std::size_t length,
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
// copy of the last number read when it is that value's own. The
// number_text_copy bytes from `place` must be writable.
inline std::size_t place_number_text(unsigned char* place, std::int32_t value) {
  const LastNumberRead& last = last_number_read;
  if (last.value == value && last.length <= max_number_text) [[likely]] {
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
// Read integer line at or past the block's last line end.
std::int32_t read_integer_line_at_edge(TextStream& stream);
void write_integer_at_edge(TextStream& stream, std::int32_t value);
void write_line_end_at_edge(TextStream& stream);
// Passes the full block on and moves what lies past it to the front.
void pass_full_block(TextStream& stream);

// A number after the block's last line end, where the inline reading
// stops, is told here too, with no call: the line's read goes out of line
// for it next. Only blanks, and the buffer's end, go out of line here.
inline bool end_of_numbers(TextStream& stream) {
  using text_stream_inline::ends_token;
  std::uint32_t position = stream.position;
  if (position < stream.lines_end) [[likely]] {
    if (!ends_token(stream.buffer[position])) [[likely]]
      return false;
  } else if (position < stream.filled && !ends_token(stream.buffer[position])) {
    return false;
  }
  return end_of_numbers_at_edge(stream);
}

namespace text_stream_inline {

// Reads a plain decimal at the position, where the buffer must hold a
// byte: where it stops when one lies whole there, nullptr when none does.
// Moves nothing. With the stop's test left to the caller, the digits read
// are remembered whatever follows them: the text remembered begins with
// the value's own digits all the same.
template <StopTest stop_test = StopTest::made>
inline const unsigned char* plain_decimal_in_buffer(TextStream& stream, std::int32_t& value) {
  const unsigned char* start = stream.buffer + stream.position;
  assert(start + plain_decimal_reach <= stream.buffer + sizeof stream.buffer &&
         start - plain_decimal_back_reach >= stream.buffer);
  bool canonical;
  const unsigned char* stop = read_plain_decimal<stop_test>(start, value, canonical);
  if (stop == nullptr) [[unlikely]]
    return nullptr;
  // The choice made here, not in the callee: GCC then sees the value and
  // length stored in the write after it (2.8 instructions a value fewer).
  remember_number_read(start, canonical ? static_cast<std::size_t>(stop - start) : not_own_text,
                       value);
  return stop;
}

// True, with the position past it, when a plain decimal lies whole at the
// position, where the buffer must hold a byte.
inline bool read_plain_decimal_in_buffer(TextStream& stream, std::int32_t& value) {
  const unsigned char* start = stream.buffer + stream.position;
  const unsigned char* stop = plain_decimal_in_buffer(stream, value);
  if (stop == nullptr) [[unlikely]]
    return false;
  // One addition from the position: the next value's place waits on no more.
  stream.position += static_cast<std::uint32_t>(stop - start);
  return true;
}

// Passes the line end at `at`, which is buffer[position]: true, with the
// position past it, for an LF or CR LF there; false for any other byte,
// past which the rest of the line goes on. The byte after `at` must be
// readable. CR LF first: it ends every line of a file the programs store,
// and of a console's input on Windows; an LF alone costs a test more.
// `at` is given, not worked out from the position: the caller has it at
// hand, and worked out here it costs each program 0.9 instructions a value.
inline bool pass_line_end(TextStream& stream, std::uint32_t position, const unsigned char* at) {
  if (std::memcmp(at, "\r\n", 2) == 0) [[likely]] {
    stream.position = position + 2;
    return true;
  }
  if (*at == '\n') {
    stream.position = position + 1;
    return true;
  }
  return false;
}

}  // namespace text_stream_inline

inline std::int32_t read_integer(TextStream& stream) {
  std::int32_t value;
  if (stream.position < stream.lines_end &&
      text_stream_inline::read_plain_decimal_in_buffer(stream, value)) [[likely]] {
    return value;
  }
  return read_integer_by_token_rules(stream);
}

// No CR or LF stands at `filled` (text_stream.h), and the byte after it is
// in the buffer: the bytes are looked at with no test of the position first.
inline void skip_rest_of_line(TextStream& stream) {
  std::uint32_t position = stream.position;
  if (!text_stream_inline::pass_line_end(stream, position, stream.buffer + position)) [[unlikely]]
    skip_rest_of_line_at_edge(stream);
}

namespace text_stream_inline {

// Reads a line that begins with a plain decimal at the position, where the
// buffer must hold a byte: true, with the position past the line, when the
// decimal lies whole there and a blank follows it; false, with nothing
// moved, when not. The line end is looked for where the number stops,
// with the position stored once.
[[gnu::always_inline]] inline bool read_plain_decimal_line(TextStream& stream,
                                                           std::int32_t& value) {
  std::uint32_t position = stream.position;
  const unsigned char* start = stream.buffer + position;
  const unsigned char* stop = plain_decimal_in_buffer<StopTest::left_to_caller>(stream, value);
  if (stop == nullptr) [[unlikely]]
    return false;
  position += static_cast<std::uint32_t>(stop - start);
  if (pass_line_end(stream, position, stop)) [[likely]]
    return true;
  if (!ends_token(*stop)) return false;
  stream.position = position;
  skip_rest_of_line_at_edge(stream);
  return true;
}

}  // namespace text_stream_inline

// [[gnu::always_inline]]: GCC leaves the pair out of line otherwise, and
// the loop then calls it for every value.
[[gnu::always_inline]] inline std::int32_t read_integer_line(TextStream& stream) {
  std::int32_t value;
  if (stream.position >= stream.lines_end) [[unlikely]]
    return read_integer_line_at_edge(stream);
  if (text_stream_inline::read_plain_decimal_line(stream, value)) [[likely]]
    return value;
  value = read_integer_by_token_rules(stream);
  skip_rest_of_line(stream);
  return value;
}

// In plain-append mode the buffer holds less than a block after every
// operation, so a number text always goes in where pending stands,
// reaching into the room behind at most, and the block is passed on once
// it is full: a test after the text, for a length the test before could
// only guess. A line end is two bytes, known before: the one that fills
// the block goes out of line, where it goes in the same way.
inline void write_integer(TextStream& stream, std::int32_t value) {
  using namespace text_stream_inline;
  std::uint32_t pending = stream.pending;
  if (pending < stream.plain_append_limit) [[likely]] {
    unsigned char* place = stream.buffer + pending;
    assert(place + number_text_copy <= stream.buffer + stream_buffer_size + stream_buffer_slack);
    pending = static_cast<std::uint32_t>(pending + place_number_text(place, value));
    stream.pending = pending;
    if (pending >= stream_buffer_size) [[unlikely]]
      pass_full_block(stream);
    return;
  }
  write_integer_at_edge(stream, value);
}

inline void write_line_end(TextStream& stream) {
  std::uint32_t pending = stream.pending;
  if (pending + 2 < stream.plain_append_limit) [[likely]] {
    // One store of a constant: the two bytes after the line end are past
    // pending, where anything may stand.
    assert(pending + 4 <= sizeof stream.buffer);
    std::memcpy(stream.buffer + pending, "\r\n\0", 4);
    stream.pending = pending + 2;
    return;
  }
  write_line_end_at_edge(stream);
}

// The common case needs the value's text at hand and room for it and the
// line end with a byte to spare, so that no block is passed on: it is then
// what write_integer and write_line_end do in their own common cases. In
// every other case they run.
inline void write_integer_line(TextStream& stream, std::int32_t value) {
  using namespace text_stream_inline;
  const LastNumberRead& last = last_number_read;
  if (last.value == value) [[likely]] {
    std::uint32_t pending = stream.pending;
    std::uint32_t length = last.length;
    std::uint32_t after = pending + length + 2;
    if (after < stream.plain_append_limit) [[likely]] {
      unsigned char* place = stream.buffer + pending;
      assert(place + number_text_copy <= stream.buffer + sizeof stream.buffer &&
             after + 2 <= sizeof stream.buffer);
      std::memcpy(place, last.text, sizeof last.text);
      std::memcpy(place + length, "\r\n\0", 4);
      stream.pending = after;
      return;
    }
  }
  write_integer(stream, value);
  write_line_end(stream);
}
