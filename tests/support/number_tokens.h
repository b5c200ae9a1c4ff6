// The number tokens both ways of reading are held to: each with whether it
// is valid and, if so, its value.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

namespace tally_test {

// One row of the tables below: the exact bytes of a token and what reading it must give. Rejected
// tokens carry 0 in value, which is no expected result.
struct TokenCase {
  std::string token;
  bool valid;
  std::int32_t value;  // when valid
};

// GoogleTest finds this by argument type and names a failing row by its quoted token instead of
// dumping the struct's bytes.
inline void PrintTo(const TokenCase& row, std::ostream* out) { *out << '"' << row.token << '"'; }

// Decimal tokens must fit a signed 32-bit integer, and the range is lopsided: 2147483648 is valid
// only with a minus sign. Leading zeros never count towards overflow: 22 zeros before 2147483647
// make a token of 32 characters that still gives INT_MAX.
inline const TokenCase decimal_tokens[] = {
    TokenCase{"0", true, 0},
    TokenCase{"7", true, 7},
    TokenCase{"+7", true, 7},
    TokenCase{"007", true, 7},
    TokenCase{"-0", true, 0},
    TokenCase{"+0", true, 0},
    TokenCase{"-5", true, -5},
    TokenCase{"100", true, 100},
    TokenCase{"2147483647", true, INT_MAX},
    TokenCase{"+2147483647", true, INT_MAX},
    TokenCase{"-2147483648", true, INT_MIN},
    TokenCase{"2147483648", false, 0},
    TokenCase{"+2147483648", false, 0},
    TokenCase{"-2147483649", false, 0},
    TokenCase{"21474836470", false, 0},
    TokenCase{"99999999999999999999", false, 0},
    TokenCase{std::string(22, '0') + "2147483647", true, INT_MAX},
    TokenCase{"-" + std::string(20, '0') + "2147483648", true, INT_MIN}};
// Hexadecimal digits give a 32-bit pattern, not a magnitude, so $FFFFFFFF is -1. A minus sign then
// negates modulo 2^32: -$FFFFFFFF is 1, and -$80000000 stays INT_MIN. A value that needs a 33rd
// bit, such as $100000000, is invalid, while leading zeros are free.
inline const TokenCase hexadecimal_tokens[] = {
    TokenCase{"$1F", true, 31},
    TokenCase{"$1f", true, 31},
    TokenCase{"x1F", true, 31},
    TokenCase{"X1f", true, 31},
    TokenCase{"0x1F", true, 31},
    TokenCase{"0X1f", true, 31},
    TokenCase{"+$1F", true, 31},
    TokenCase{"-$1F", true, -31},
    TokenCase{"-x10", true, -16},
    TokenCase{"-0X10", true, -16},
    TokenCase{"$0", true, 0},
    TokenCase{"-$0", true, 0},
    TokenCase{"$aBcDeF", true, 0xABCDEF},
    TokenCase{"$7FFFFFFF", true, INT_MAX},
    TokenCase{"$FFFFFFFF", true, -1},
    TokenCase{"-$FFFFFFFF", true, 1},
    TokenCase{"$80000000", true, INT_MIN},
    TokenCase{"-$80000000", true, INT_MIN},
    TokenCase{"-$7FFFFFFF", true, -INT_MAX},
    TokenCase{"$000000001", true, 1},
    TokenCase{"0x" + std::string(22, '0') + "FFFFFFFF", true, -1},
    TokenCase{"$100000000", false, 0},
    TokenCase{"-$100000000", false, 0},
    TokenCase{"0x1FFFFFFFF", false, 0},
    TokenCase{"$FFFFFFFFF", false, 0}};
// Covers signs or prefixes without digits, doubled or misplaced ones, and stray bytes after good
// digits. Bytes from 0x80 up are negative where char is signed, so they catch digit tests that
// index or compare carelessly. The last row has 33 characters, one more than the longest valid
// rows above.
inline const TokenCase invalid_tokens[] = {
    TokenCase{"", false, 0}, TokenCase{"-", false, 0}, TokenCase{"+", false, 0},
    TokenCase{"$", false, 0}, TokenCase{"x", false, 0}, TokenCase{"X", false, 0},
    TokenCase{"0x", false, 0}, TokenCase{"0X", false, 0}, TokenCase{"-$", false, 0},
    TokenCase{"--5", false, 0}, TokenCase{"+-5", false, 0}, TokenCase{"-+5", false, 0},
    TokenCase{"0$1F", false, 0}, TokenCase{"00x5", false, 0}, TokenCase{"$-1", false, 0},
    TokenCase{"0x+1", false, 0}, TokenCase{"$$1", false, 0}, TokenCase{"0xx1", false, 0},
    TokenCase{"$1G", false, 0}, TokenCase{"1e3", false, 0}, TokenCase{"3.5", false, 0},
    TokenCase{"12abc", false, 0}, TokenCase{"abc", false, 0}, TokenCase{"5-", false, 0},
    TokenCase{"12\xE9", false, 0}, TokenCase{"\xC3\xA9", false, 0}, TokenCase{"\x80", false, 0},
    TokenCase{"$1\xFF", false, 0}, TokenCase{"1\x7F", false, 0},
    // One byte past the longest token, whatever its value.
    TokenCase{"$" + std::string(31, '0') + "1", false, 0}};
}  // namespace tally_test
