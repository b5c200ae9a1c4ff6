// Number text both ways: the bytes a value is written as, and which tokens
// read back as which value.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "internal/number_text.h"

namespace {

struct TokenCase {
  std::string token;
  bool valid;
  std::int32_t value;  // when valid
};

void PrintTo(const TokenCase& row, std::ostream* out) { *out << '"' << row.token << '"'; }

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

const TokenCase decimal_tokens[] = {TokenCase{"0", true, 0}, TokenCase{"7", true, 7}, TokenCase{"+7", true, 7},
                    TokenCase{"007", true, 7}, TokenCase{"-0", true, 0}, TokenCase{"+0", true, 0},
                    TokenCase{"-5", true, -5}, TokenCase{"100", true, 100},
                    TokenCase{"2147483647", true, INT_MAX},
                    TokenCase{"+2147483647", true, INT_MAX},
                    TokenCase{"-2147483648", true, INT_MIN},
                    TokenCase{"2147483648", false, 0}, TokenCase{"+2147483648", false, 0},
                    TokenCase{"-2147483649", false, 0}, TokenCase{"21474836470", false, 0},
                    TokenCase{"99999999999999999999", false, 0},
                    TokenCase{std::string(22, '0') + "2147483647", true, INT_MAX},
                    TokenCase{"-" + std::string(20, '0') + "2147483648", true, INT_MIN}};
INSTANTIATE_TEST_SUITE_P(Decimal, NumberToken, testing::ValuesIn(decimal_tokens));

const TokenCase hexadecimal_tokens[] = {TokenCase{"$1F", true, 31}, TokenCase{"$1f", true, 31},
                    TokenCase{"x1F", true, 31}, TokenCase{"X1f", true, 31},
                    TokenCase{"0x1F", true, 31}, TokenCase{"0X1f", true, 31},
                    TokenCase{"+$1F", true, 31}, TokenCase{"-$1F", true, -31},
                    TokenCase{"-x10", true, -16}, TokenCase{"-0X10", true, -16},
                    TokenCase{"$0", true, 0}, TokenCase{"-$0", true, 0},
                    TokenCase{"$aBcDeF", true, 0xABCDEF},
                    TokenCase{"$7FFFFFFF", true, INT_MAX},
                    TokenCase{"$FFFFFFFF", true, -1}, TokenCase{"-$FFFFFFFF", true, 1},
                    TokenCase{"$80000000", true, INT_MIN}, TokenCase{"-$80000000", true, INT_MIN},
                    TokenCase{"-$7FFFFFFF", true, -INT_MAX},
                    TokenCase{"$000000001", true, 1},
                    TokenCase{"0x" + std::string(22, '0') + "FFFFFFFF", true, -1},
                    TokenCase{"$100000000", false, 0}, TokenCase{"-$100000000", false, 0},
                    TokenCase{"0x1FFFFFFFF", false, 0}, TokenCase{"$FFFFFFFFF", false, 0}};
INSTANTIATE_TEST_SUITE_P(Hexadecimal, NumberToken, testing::ValuesIn(hexadecimal_tokens));

const TokenCase invalid_tokens[] = {TokenCase{"", false, 0}, TokenCase{"-", false, 0}, TokenCase{"+", false, 0},
                    TokenCase{"$", false, 0}, TokenCase{"x", false, 0}, TokenCase{"X", false, 0},
                    TokenCase{"0x", false, 0}, TokenCase{"0X", false, 0},
                    TokenCase{"-$", false, 0}, TokenCase{"--5", false, 0},
                    TokenCase{"+-5", false, 0}, TokenCase{"-+5", false, 0},
                    TokenCase{"0$1F", false, 0}, TokenCase{"00x5", false, 0},
                    TokenCase{"$-1", false, 0}, TokenCase{"0x+1", false, 0},
                    TokenCase{"$$1", false, 0}, TokenCase{"0xx1", false, 0},
                    TokenCase{"$1G", false, 0}, TokenCase{"1e3", false, 0},
                    TokenCase{"3.5", false, 0}, TokenCase{"12abc", false, 0},
                    TokenCase{"abc", false, 0}, TokenCase{"5-", false, 0},
                    TokenCase{"12\xE9", false, 0}, TokenCase{"\xC3\xA9", false, 0},
                    TokenCase{"\x80", false, 0}, TokenCase{"$1\xFF", false, 0},
                    TokenCase{"1\x7F", false, 0}};
INSTANTIATE_TEST_SUITE_P(Invalid, NumberToken, testing::ValuesIn(invalid_tokens));

// The word-at-a-time reading of the common case (a '-' and up to ten
// digits) agrees with the token rules for every token above, at every
// place in a buffer, whether a blank ends it there or the data ends with
// it (the stream marks that place with a byte that is no digit), and
// whatever lies in the room behind.
TEST(PlainDecimal, AgreesWithTheTokenRulesWhereverItStands) {
  std::vector<TokenCase> tokens;
  for (const auto& table : {std::span<const TokenCase>(decimal_tokens),
                            std::span<const TokenCase>(hexadecimal_tokens),
                            std::span<const TokenCase>(invalid_tokens)}) {
    tokens.insert(tokens.end(), table.begin(), table.end());
  }
  for (int i = 0; i <= 100; ++i) tokens.push_back({std::to_string(i), true, i});
  for (const TokenCase& row : tokens) {
    bool plain = !row.token.empty() && row.token.size() <= 11 &&
                 row.token.find_first_not_of("-0123456789") == std::string::npos &&
                 row.token.find('-', 1) == std::string::npos && row.token != "-";
    for (std::size_t place = 0; place + row.token.size() + 1 <= 128; ++place) {
      for (bool blank_follows : {true, false}) {
        for (char behind : {'7', ' '}) {
          SCOPED_TRACE('"' + row.token + "\" at " + std::to_string(place));
          unsigned char buffer[128 + 32];
          std::fill(std::begin(buffer), std::end(buffer), static_cast<unsigned char>(behind));
          std::copy(row.token.begin(), row.token.end(), buffer + place);
          const unsigned char* token_end = buffer + place + row.token.size();
          buffer[token_end - buffer] = blank_follows ? '\r' : 0xFF;
          std::int32_t value = 12345;
          bool canonical = false;
          const unsigned char* stop = parse_plain_decimal(buffer + place, value, canonical);
          if (stop == nullptr || stop < token_end) {
            // Refused, or stopped inside: the caller then asks the full rules.
            EXPECT_FALSE(plain && row.valid) << "refused a plain decimal that fits";
            continue;
          }
          ASSERT_EQ(stop, token_end) << "read past the data";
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
