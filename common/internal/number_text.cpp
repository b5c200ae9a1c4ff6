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
  std::size_t negative = value < 0;
  *out = '-';
  out += negative;
  if (magnitude < 100) {
    // One or two digits, as most values are: both bytes are put, and the
    // count decides which of them belong to the text.
    bool two = magnitude >= 10;
    std::memcpy(out, digit_pairs + magnitude * 2 + !two, 2);
    return negative + 1 + two;
  }
  std::size_t digits = digit_count(magnitude);
  std::size_t length = digits + negative;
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

// Each byte's value as a hexadecimal digit, or 16 when it is none: one
// look-up in place of three range tests.
constexpr auto hex_digit_values = [] {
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
    // Past its leading zeros a value below 2^32 has at most 8 digits, so
    // one range check at the end does, as for decimals.
    while (end - next > 8 && *next == '0') ++next;
    if (end - next > 8) return false;
    std::uint64_t bits = 0;
    for (; next != end; ++next) {
      unsigned digit = hex_digit_values.of[*next];
      if (digit > 15) return false;
      bits = bits << 4 | digit;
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
