// Number text: how a 32-bit signed integer is written and read as bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The longest number text written: "-2147483648".
inline constexpr std::size_t max_number_text = 11;
// The longest number token read.
inline constexpr std::size_t max_number_token = 32;

// Writes the decimal form of `value` to `out`: a '-' when negative, then the
// digits with no leading zeros, no '+', no blanks. Returns the byte count.
// `out` must have room for max_number_text bytes; those past the text may
// be overwritten.
std::size_t format_integer(std::int32_t value, char* out);

// Converts a whole number token of up to 32 bytes. Accepted: an optional
// '-' or '+', then decimal digits whose value with its sign fits 32 bits
// signed, or a prefix '$', 'x', 'X', '0x', '0X' and hexadecimal digits
// whose value is below 2^32, read as two's complement and negated modulo
// 2^32 by a '-'. Nothing may follow, and any byte above 7F makes it
// invalid. Returns false for an invalid token, leaving `value` unspecified.
bool parse_number_token(const unsigned char* token, std::size_t length, std::int32_t& value);

namespace number_text_detail {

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

// Two digits per step halve the divisions, the slow part of writing a number.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Each byte's value as a hexadecimal digit, or 16 when it is none: one
// look-up in place of three range tests.
inline constexpr auto hex_digit_values = [] {
  struct Table {
    unsigned char of[256];
  } table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.of[byte] = byte >= '0' && byte <= '9'   ? static_cast<unsigned char>(byte - '0')
                     : byte >= 'a' && byte <= 'f' ? static_cast<unsigned char>(byte - 'a' + 10)
                     : byte >= 'A' && byte <= 'F' ? static_cast<unsigned char>(byte - 'A' + 10)
                                                  : 16;
  }
  return table;
}();

// Adds the decimal, or hexadecimal, digits at `next` to `magnitude` and
// returns where they stop. The bytes must have a byte that is no digit.
inline const unsigned char* add_decimal_digits(const unsigned char* next,
                                               std::uint64_t& magnitude) {
  for (unsigned digit; (digit = *next - unsigned{'0'}) <= 9; ++next) {
    magnitude = magnitude * 10 + digit;  // a byte below '0' wraps to a large digit
  }
  return next;
}
inline const unsigned char* add_hex_digits(const unsigned char* next, std::uint64_t& magnitude) {
  for (unsigned digit; (digit = hex_digit_values.of[*next]) < 16; ++next) {
    magnitude = magnitude << 4 | digit;
  }
  return next;
}

// 'x' or 'X': the two bytes that one bit of case apart make 'x'.
inline bool is_hex_mark(unsigned char byte) { return (byte | 0x20) == 'x'; }

// How many bytes of a hexadecimal prefix ('$', 'x', 'X', "0x", "0X") lead
// `text`: 0 when there is none. The byte after a '0' must be readable.
inline unsigned hex_prefix_length(const unsigned char* text) {
  if (text[0] == '$' || is_hex_mark(text[0])) return 1;
  return text[0] == '0' && is_hex_mark(text[1]) ? 2 : 0;
}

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

}  // namespace number_text_detail

// Writes the one or two digits of `magnitude`, below 100, at `out` and
// returns their count: both bytes are put, and the count decides which of
// them belong to the text. The 2 bytes from `out` must be writable.
template <typename Byte>
inline std::size_t place_small_number_text(Byte* out, std::uint32_t magnitude) {
  bool two = magnitude >= 10;
  std::memcpy(out, number_text_detail::digit_pairs + magnitude * 2 + !two, 2);
  return 1 + two;
}

// Converts the number at `text` by the same rules and returns where it
// stops: at the first byte that can't go on with it, which the bytes must
// have (a blank does). nullptr when the bytes there are no number of those
// rules; the token's own end, not the stop, tells whether it is valid.
inline const unsigned char* scan_number_text(const unsigned char* next, std::int32_t& value) {
  using namespace number_text_detail;
  bool negative = *next == '-';
  next += negative || *next == '+';
  unsigned prefix = hex_prefix_length(next);
  bool hexadecimal = prefix != 0;
  next += prefix;
  const unsigned char* digits = next;
  // Leading zeros add nothing, so only the digits after them count against
  // the most a value can have: 8 hexadecimal, 10 decimal.
  while (*next == '0') ++next;
  const unsigned char* significant = next;
  std::uint64_t magnitude = 0;
  if (hexadecimal) {
    next = add_hex_digits(next, magnitude);
    if (next == digits || next - significant > 8) return nullptr;
    value = with_sign(magnitude, negative);
    return next;
  }
  next = add_decimal_digits(next, magnitude);
  if (next == digits || next - significant > 10 || !fits_signed(magnitude, negative))
    return nullptr;
  value = with_sign(magnitude, negative);
  return next;
}

// A byte that ends a token: a blank, or the end-of-data mark (1A hex).
inline bool ends_token(unsigned char byte) { return byte <= 0x20; }

// The common case of a number token, fast: an optional '-' and 1 to 10
// decimal digits whose value fits. Converts it at the front of `text` and
// returns where the digits stop, or nullptr when the bytes there are no
// such number or no blank ends them (then only the token rules can tell,
// and the work of converting is not done first). The bytes must be
// followed by one that is no digit, and 17 bytes from `text` must be
// readable, whatever lies behind that byte. `canonical` tells whether
// the bytes are the value's own number text.
inline const unsigned char* parse_plain_decimal(const unsigned char* text, std::int32_t& value,
                                                bool& canonical) {
  using namespace number_text_detail;
  bool negative = *text == '-';
  const unsigned char* digits = text + negative;
  std::uint64_t first = load_in_text_order(digits);
  std::uint64_t first_stops = non_digits(first);
  unsigned count;
  std::uint64_t magnitude;
  if (first_stops != 0) [[likely]] {
    count = leading_count(first_stops);  // no more than fits
    if (count == 0) [[unlikely]]
      return nullptr;
    if (!ends_token(digits[count])) [[unlikely]]
      return nullptr;
    // The digits moved to the top, so that zeros lead.
    magnitude = eight_digit_value((first - each_byte('0')) << (64 - 8 * count));
  } else {
    std::uint64_t second = load_in_text_order(digits + 8);
    std::uint64_t second_stops = non_digits(second);
    unsigned tail = second_stops != 0 ? leading_count(second_stops) : 8;
    if (tail > 2 || !ends_token(digits[8 + tail])) return nullptr;  // more than ten digits, or more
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
  // Leading zeros and "-0" are forms of their own.
  canonical = digits[0] != '0' || (count == 1 && !negative);
  return digits + count;
}

// The forms people type besides the plain decimal, fast: a '+' before up
// to ten decimal digits, and a hexadecimal prefix before up to eight. The
// value at the front of `text` and where it stops, or nullptr when the
// bytes there are none of these forms, have more digits (leading zeros
// among them) or no blank behind; the token rules then tell. The bytes
// must have a byte that is no digit.
inline const unsigned char* parse_typed_form(const unsigned char* text, std::int32_t& value) {
  using namespace number_text_detail;
  std::uint64_t magnitude = 0;
  if (text[0] == '+') {
    const unsigned char* digits = text + 1;
    const unsigned char* next = add_decimal_digits(digits, magnitude);
    if (next == digits || next - digits > 10 || !fits_signed(magnitude, false) ||
        !ends_token(*next)) {
      return nullptr;
    }
    value = with_sign(magnitude, false);
    return next;
  }
  unsigned prefix = hex_prefix_length(text);
  if (prefix == 0) return nullptr;
  const unsigned char* digits = text + prefix;
  const unsigned char* next = add_hex_digits(digits, magnitude);
  if (next == digits || next - digits > 8 || !ends_token(*next)) return nullptr;
  value = with_sign(magnitude, false);
  return next;
}

// The number text of the last value read in its own form, kept so that
// writing that value again is a copy: a value read is mostly written next.
struct RememberedNumberText {
  std::int32_t value = 0;
  std::uint32_t length = 1;
  unsigned char text[16] = {'0'};
};
extern constinit thread_local RememberedNumberText remembered_number_text;

// Notes that the `length` bytes at `text` are the number text of `value`;
// the 16 bytes from `text` must be readable.
inline void remember_number_text(const unsigned char* text, std::size_t length,
                                 std::int32_t value) {
  RememberedNumberText& memo = remembered_number_text;
  memo.value = value;
  memo.length = static_cast<std::uint32_t>(length);
  __builtin_memcpy(memo.text, text, sizeof memo.text);
}

// Writes the number text of `value` at `place` and returns its length: a
// copy of the remembered text when it is that value's. The 16 bytes from
// `place` must be writable.
inline std::size_t place_number_text(unsigned char* place, std::int32_t value) {
  const RememberedNumberText& memo = remembered_number_text;
  if (memo.value == value) {
    std::memcpy(place, memo.text, sizeof memo.text);
    return memo.length;
  }
  // Read in another form, such as "+7" or "007": mostly a small value.
  if (static_cast<std::uint32_t>(value) < 100) return place_small_number_text(place, value);
  return format_integer(value, reinterpret_cast<char*>(place));
}
