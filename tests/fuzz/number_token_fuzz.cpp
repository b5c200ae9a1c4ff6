// The number-token parser against a reading of the token rules of its own:
// what one accepts, with its value, the other accepts, and what one rejects
// the other rejects. The token is also read from a stream, where a run of
// more than 32 non-blank bytes is no number at all.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "internal/number_text.h"
#include "io_status.h"
#include "system_double.h"
#include "text_stream.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The rules, read as a sign, a form, then digits of that form, with the
// limits checked on the digit count and by the C library's conversion.
std::optional<std::int32_t> token_value(std::string token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.erase(0, 1);
  }
  std::size_t prefix = 0;
  if (token.starts_with("0x") || token.starts_with("0X")) {
    prefix = 2;
  } else if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X')) {
    prefix = 1;
  }
  std::string digits = token.substr(prefix);
  bool hexadecimal = prefix > 0;
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!(hexadecimal ? is_hex_digit(c) : is_digit(c))) return std::nullopt;
  }
  std::size_t first = digits.find_first_not_of('0');
  std::string significant = first == std::string::npos ? "0" : digits.substr(first);
  if (significant.size() > (hexadecimal ? 8u : 10u)) return std::nullopt;
  unsigned long long magnitude = std::strtoull(significant.c_str(), nullptr, hexadecimal ? 16 : 10);
  if (hexadecimal) {
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? ~bits + 1 : bits);
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  long long value =
      negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return static_cast<std::int32_t>(value);
}

bool holds_blank_or_mark(const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (c <= 0x20) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 40) return 0;
  std::string token(reinterpret_cast<const char*>(data), size);

  std::optional<std::int32_t> expected = token_value(token);
  if (size <= max_number_token) {
    std::int32_t value = 0;
    bool valid = parse_number_token(data, size, value);
    if (valid != expected.has_value()) std::abort();
    if (valid && value != *expected) std::abort();
  }

  // Read from a stream, as both programs read.
  if (holds_blank_or_mark(token)) return 0;
  tally_test::SystemDouble system;
  system.keep_files_in_memory();
  system.put_file("mereni.txt", token + "\r\n");
  TextStream stream;
  bind(stream, "mereni.txt");
  open_for_reading(stream);
  status_query();
  std::int32_t value = read_integer(stream);
  std::int32_t status = status_query();
  bool valid = size <= max_number_token && expected.has_value();
  if (status != (valid ? 0 : 106)) std::abort();
  if (valid && value != *expected) std::abort();
  // A valid value is written back as its number text, which reads the same.
  if (valid) {
    char text[max_number_text];
    std::size_t length = format_integer(value, text);
    if (std::string(text, length) != std::to_string(value)) std::abort();
  }
  return 0;
}
