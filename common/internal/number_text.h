// Number tokens as read: the one place that holds their rules. Internal to
// the layer; the number text as written, and the plain decimal that the
// inline reading takes, are in text_stream_inline.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_stream.h"

// The longest number token read.
inline constexpr std::size_t max_number_token = 32;

namespace number_text_detail {

// Each byte's value as a hexadecimal digit, or 16 when it is none: one
// look-up in place of range tests, for both forms.
inline constexpr auto digit_values = [] {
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

// Adds the digits of `base` at `next` to `magnitude` and returns where they
// stop. One loop for both forms; the base is a constant in each.
template <unsigned base>
inline const unsigned char* add_digits(const unsigned char* next, std::uint64_t& magnitude) {
  for (unsigned digit; (digit = digit_values.of[*next]) < base; ++next) {
    magnitude = magnitude * base + digit;
  }
  return next;
}

// 'x' or 'X'.
inline bool is_hex_mark(unsigned char byte) { return (byte | 0x20) == 'x'; }

}  // namespace number_text_detail

// Reads a number token at `text` by the token rules: an optional '-' or
// '+', then decimal digits whose value with its sign fits 32 bits signed,
// or a prefix '$', 'x', 'X', '0x', '0X' and hexadecimal digits whose value
// is below 2^32, read as two's complement and negated modulo 2^32 by a
// '-'. Returns where the number stops, at the first byte that can't go on
// with it, or nullptr when the bytes there are no such number. The token
// is valid when a byte that ends a token stands at that stop and it is at
// most max_number_token bytes long. The bytes must hold a byte that is no
// digit of either form after the digits (a blank does).
inline const unsigned char* read_number_token(const unsigned char* text, std::int32_t& value) {
  using namespace number_text_detail;
  const unsigned char* next = text;
  bool negative = *next == '-';
  bool sign = negative || *next == '+';
  next += sign;
  bool one_byte_prefix = *next == '$' || is_hex_mark(*next);
  bool two_byte_prefix = *next == '0' && is_hex_mark(next[1]);
  bool hexadecimal = one_byte_prefix || two_byte_prefix;
  next += one_byte_prefix + 2 * two_byte_prefix;
  const unsigned char* digits = next;
  // Leading zeros add nothing, so only the digits after them count against
  // the most a value can have: 8 hexadecimal, 10 decimal.
  while (*next == '0') ++next;
  const unsigned char* significant = next;
  std::uint64_t magnitude = 0;
  if (hexadecimal) {
    next = add_digits<16>(next, magnitude);
    if (next == digits || next - significant > 8) return nullptr;
  } else {
    next = add_digits<10>(next, magnitude);
    if (next == digits || next - significant > 10) return nullptr;
    if (!text_stream_inline::fits_signed(magnitude, negative)) return nullptr;
  }
  value = text_stream_inline::with_sign(magnitude, negative);
  return next;
}

// Converts a whole number token of `length` bytes by the rules above.
// Returns false for an invalid token, leaving `value` unspecified.
bool parse_number_token(const unsigned char* token, std::size_t length, std::int32_t& value);
