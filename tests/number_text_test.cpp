// Number text both ways: the bytes a value is written as, and which tokens
// read back as which value.
#include "internal/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "number_tokens.h"
#include "text_stream.h"

namespace {

using tally_test::decimal_tokens;
using tally_test::hexadecimal_tokens;
using tally_test::invalid_tokens;
using tally_test::TokenCase;
using text_stream_inline::read_plain_decimal;

class NumberToken : public testing::TestWithParam<TokenCase> {};

TEST_P(NumberToken, IsReadAsItsValueOrRefused) {
  const TokenCase& row = GetParam();
  std::int32_t value = 12345;
  bool valid = parse_number_token(reinterpret_cast<const unsigned char*>(row.token.data()),
                                  row.token.size(), value);
  ASSERT_EQ(valid, row.valid);
  if (valid) {
    EXPECT_EQ(value, row.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Decimal, NumberToken, testing::ValuesIn(decimal_tokens));

INSTANTIATE_TEST_SUITE_P(Hexadecimal, NumberToken, testing::ValuesIn(hexadecimal_tokens));

INSTANTIATE_TEST_SUITE_P(Invalid, NumberToken, testing::ValuesIn(invalid_tokens));

// The inline reading of the common case (an optional '-' and digits, 15
// bytes at most, all of which it must take) agrees with the token rules
// for every token above and those at its limit, at every place in a
// buffer, whether a blank ends it there or the data ends with it (the
// stream marks that place with a byte that is no digit), and whatever
// lies in the room behind.
TEST(PlainDecimal, AgreesWithTheTokenRulesWhereverItStands) {
  std::vector<TokenCase> tokens;
  for (const auto& table :
       {std::span<const TokenCase>(decimal_tokens), std::span<const TokenCase>(hexadecimal_tokens),
        std::span<const TokenCase>(invalid_tokens)}) {
    tokens.insert(tokens.end(), table.begin(), table.end());
  }
  for (int i = 0; i <= 100; ++i) tokens.push_back({std::to_string(i), true, i});
  // 15 bytes, the most the inline reading takes, and 16, which it leaves.
  for (std::size_t zeros : {13u, 14u, 15u}) {
    tokens.push_back({std::string(zeros, '0') + "7", true, 7});
    tokens.push_back({"-" + std::string(zeros, '0') + "7", true, -7});
  }
  for (const TokenCase& row : tokens) {
    bool plain = !row.token.empty() && row.token.size() <= 15 &&
                 row.token.find_first_not_of("-0123456789") == std::string::npos &&
                 row.token.find('-', 1) == std::string::npos && row.token != "-";
    for (std::size_t place = 0; place + row.token.size() + 1 <= stream_buffer_size; ++place) {
      for (bool blank_follows : {true, false}) {
        for (char behind : {'7', ' '}) {
          SCOPED_TRACE('"' + row.token + "\" at " + std::to_string(place));
          unsigned char buffer[sizeof TextStream::buffer];
          std::fill(std::begin(buffer), std::end(buffer), static_cast<unsigned char>(behind));
          unsigned char* data = buffer + stream_buffer_front;
          std::copy(row.token.begin(), row.token.end(), data + place);
          const unsigned char* token_end = data + place + row.token.size();
          buffer[token_end - buffer] = blank_follows ? '\r' : 0xFF;
          std::int32_t value = 12345;
          bool canonical = false;
          const unsigned char* stop = read_plain_decimal(data + place, value, canonical);
          if (stop == nullptr) {
            // Refused: the caller then asks the full rules, or gathers the
            // token where the data ends with it.
            EXPECT_FALSE(plain && row.valid && blank_follows)
                << "refused a plain decimal that fits";
            continue;
          }
          ASSERT_TRUE(blank_follows) << "took digits that no blank ends";
          ASSERT_EQ(stop, token_end) << "read past the token";
          ASSERT_TRUE(row.valid);
          EXPECT_EQ(value, row.value);
          EXPECT_EQ(canonical, row.token == std::to_string(row.value));
        }
      }
    }
  }
}

struct FormatCase {
  std::int32_t value;
  std::string text;
};

void PrintTo(const FormatCase& row, std::ostream* out) { *out << row.value; }

class NumberText : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberText, IsTheDecimalFormWithNothingAround) {
  char out[max_number_text + 8];
  std::fill(std::begin(out), std::end(out), '#');
  std::size_t length = format_integer(GetParam().value, out);
  EXPECT_EQ(std::string(out, length), GetParam().text);
  // Bytes past the text within its room are free; none beyond it is touched.
  EXPECT_EQ(out[max_number_text], '#');
}

INSTANTIATE_TEST_SUITE_P(Values, NumberText,
                         testing::Values(FormatCase{0, "0"}, FormatCase{5, "5"},
                                         FormatCase{-5, "-5"}, FormatCase{10, "10"},
                                         FormatCase{100, "100"}, FormatCase{-1, "-1"},
                                         FormatCase{1000000000, "1000000000"},
                                         FormatCase{INT_MAX, "2147483647"},
                                         FormatCase{INT_MIN, "-2147483648"}));

}  // namespace
