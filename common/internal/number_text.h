// Number text: how a 32-bit signed integer is written and read as bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest number text written: "-2147483648".
inline constexpr std::size_t max_number_text = 11;
// The longest number token read.
inline constexpr std::size_t max_number_token = 32;

// Writes the decimal form of `value` to `out`: a '-' when negative, then the
// digits with no leading zeros, no '+', no blanks. Returns the byte count.
std::size_t format_integer(std::int32_t value, char* out);

// Converts a whole number token. Accepted: an optional '-' or '+', then
// decimal digits whose value with its sign fits 32 bits signed, or a prefix
// '$', 'x', 'X', '0x', '0X' and hexadecimal digits whose value is below
// 2^32, read as two's complement and negated modulo 2^32 by a '-'. Nothing
// may follow, and any byte above 7F makes it invalid. Returns false for an
// invalid token, leaving `value` unspecified.
bool parse_number_token(const unsigned char* token, std::size_t length, std::int32_t& value);

// The common case of a number token, fast: an optional '-' and 1 to 10
// decimal digits whose value fits. Converts it at the front of [text, end)
// and returns where the digits stop, or nullptr when the bytes there are no
// such number. Whether the byte at the stop ends the token is the caller's
// to judge; if it doesn't, only parse_number_token can tell.
const unsigned char* parse_plain_decimal(const unsigned char* text, const unsigned char* end,
                                         std::int32_t& value);
