#include "number_text.h"

#include <bit>
#include <cstring>

namespace {

// Two digits per step halve the divisions, the slow part of writing a number.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

std::size_t digit_count(std::uint32_t magnitude) {
  static constexpr std::uint32_t powers_of_ten[] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  // 1233 / 4096 is just above log10(2): the estimate is the count or one
  // less. Zero counts as one, so that it has its digit.
  std::uint32_t counted = magnitude | 1;
  std::size_t estimate = static_cast<std::size_t>(std::bit_width(counted)) * 1233 >> 12;
  return estimate + (counted >= powers_of_ten[estimate]);
}

}  // namespace

std::size_t format_integer(std::int32_t value, char* out) {
  // The magnitude is unsigned so that -2147483648 has one.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  std::size_t digits = digit_count(magnitude);
  std::size_t length = digits;
  if (value < 0) {
    *out++ = '-';
    ++length;
  }
  char* end = out + digits;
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

namespace {

// Adds the decimal digits at the front of [next, end) to `magnitude` and
// returns where they stop. Up to 10 digits can't overflow it.
const unsigned char* add_decimal_digits(const unsigned char* next, const unsigned char* end,
                                        std::uint64_t& magnitude) {
  for (; next != end; ++next) {
    unsigned digit = *next - unsigned{'0'};  // a byte below '0' wraps to a large value
    if (digit > 9) break;
    magnitude = magnitude * 10 + digit;
  }
  return next;
}

// The magnitude may reach 2^31 only with a '-'.
bool signed_value(std::uint64_t magnitude, bool negative, std::int32_t& value) {
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  value = static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                             : static_cast<std::uint32_t>(magnitude));
  return true;
}

int hex_digit(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

}  // namespace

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
      if (bits > 0xFFFFFFFFu) return false;
    }
    std::uint32_t word = static_cast<std::uint32_t>(bits);
    if (negative) word = 0u - word;
    value = static_cast<std::int32_t>(word);
    return true;
  }

  // Decimal. Past its leading zeros a number that fits has at most 10
  // digits, so one range check at the end does.
  while (end - next > 10 && *next == '0') ++next;
  if (end - next > 10) return false;
  std::uint64_t magnitude = 0;
  return add_decimal_digits(next, end, magnitude) == end && signed_value(magnitude, negative, value);
}

constinit thread_local RememberedNumberText remembered_number_text;
