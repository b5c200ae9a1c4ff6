/*
 * Converts 32-bit integers to decimal text and parses decimal or hexadecimal text back. Neither
 * direction touches the I/O status: the parser reports bad text through its result alone.
 */
#include "number_text.h"

std::size_t format_integer(std::int32_t value, char* out) {
  // The magnitude is unsigned so that -2147483648 has one.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  // Ten digits fit the largest magnitude, 2147483648. With a sign, `out` needs room for 11 bytes;
  // no terminating zero is written.
  char digits[10];
  std::size_t count = 0;
  // Digits come out lowest first and are reversed below; testing at the end lets 0 yield one
  // digit.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

namespace {

int hex_digit(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

}  // namespace

// `value` is written only on success. An empty token, or a sign or prefix with no digits after it,
// fails.
bool parse_number_token(const unsigned char* token, std::size_t length, std::int32_t& value) {
  const unsigned char* next = token;
  const unsigned char* end = token + length;
  bool negative = false;
  if (next != end && (*next == '-' || *next == '+')) negative = *next++ == '-';

  bool hexadecimal = false;
  if (next != end && (*next == '$' || *next == 'x' || *next == 'X')) {
    hexadecimal = true;
    ++next;
  } else if (end - next >= 2 && next[0] == '0' && (next[1] == 'x' || next[1] == 'X')) {
    hexadecimal = true;
    next += 2;
  }
  if (next == end) return false;

  if (hexadecimal) {
    std::uint64_t bits = 0;
    for (; next != end; ++next) {
      int digit = hex_digit(*next);
      if (digit < 0) return false;
      bits = bits << 4 | static_cast<unsigned>(digit);
      // Testing after each digit keeps `bits` under 2^36, so no token length can wrap it, and
      // leading zeros cost nothing.
      if (bits > 0xFFFFFFFFu) return false;
    }
    std::uint32_t word = static_cast<std::uint32_t>(bits);
    // All 32 bits are accepted, so $FFFFFFFF gives -1 and -$FFFFFFFF gives 1.
    if (negative) word = 0u - word;
    value = static_cast<std::int32_t>(word);
    return true;
  }

  // Decimal: the magnitude may reach 2^31 only with a '-'.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (; next != end; ++next) {
    if (*next < '0' || *next > '9') return false;
    magnitude = magnitude * 10 + (*next - '0');
    if (magnitude > limit) return false;
  }
  // Negating unsigned avoids signed overflow: magnitude 2147483648 maps to -2147483648.
  value = static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                             : static_cast<std::uint32_t>(magnitude));
  return true;
}
