/*
 * Converts between 32-bit integers and their text. Writing sizes the number first and then fills
 * it backwards in digit pairs; reading copies the token and leaves the rules to read_number_token.
 */
#include "internal/number_text.h"

#include <bit>
#include <cstring>

#include "text_stream.h"

using text_stream_inline::digit_pairs;
using text_stream_inline::place_small_number_text;

namespace {

std::size_t digit_count(std::uint32_t magnitude) {
  static constexpr std::uint32_t powers_of_ten[] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  // 1233 / 4096 is just above log10(2): the estimate is the count or one
  // less. Zero counts as one, so that it has its digit.
  std::uint32_t counted = magnitude | 1;
  // For 99 and 100 the width is 7 and 7 * 1233 >> 12 is 2; comparing with 100 then gives 2 and 3
  // digits.
  std::size_t estimate = static_cast<std::size_t>(std::bit_width(counted)) * 1233 >> 12;
  return estimate + (counted >= powers_of_ten[estimate]);
}

}  // namespace

std::size_t format_integer(std::int32_t value, char* out) {
  // The magnitude is unsigned so that -2147483648 has one.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // The '-' is stored for every value; when there is no sign, `out` stays put and the first digit
  // overwrites it.
  std::size_t negative = value < 0;
  *out = '-';
  out += negative;
  if (magnitude < 100) return negative + place_small_number_text(out, magnitude);
  std::size_t digits = digit_count(magnitude);
  std::size_t length = digits + negative;
  char* end = out + digits;
  // 12345 places 45, then 23, and leaves 1 for the single-digit branch.
  while (magnitude >= 100) {
    end -= 2;
    std::memcpy(end, digit_pairs + magnitude % 100 * 2, 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(end - 2, digit_pairs + magnitude * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
}

bool parse_number_token(const unsigned char* token, std::size_t length, std::int32_t& value) {
  if (length > max_number_token) return false;
  unsigned char text[max_number_token + 1];
  std::memcpy(text, token, length);
  // The blank stops the digit scan inside the buffer. A token such as "12a" stops early and an
  // empty one gives nullptr, so neither equals the end.
  text[length] = ' ';
  return read_number_token(text, value) == text + length;
}
