// Tallywrite as a user meets it: the bytes it stores, what it reports, how
// it ends.
#include <gtest/gtest.h>

#include <regex>

#include "process.h"

namespace tally_test {
namespace {

struct RecordingCase {
  const char* name;
  std::string input;
  std::string stored;
};

class Recording : public testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, StoresExactlyTheAcceptedValues) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), "earlier content\r\n");
  Outcome outcome = run({.command = program_command("Tallywrite"),
                         .directory = directory.path(),
                         .input = GetParam().input});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(read_file(directory.file("mereni.txt")), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Recording,
    testing::Values(
        RecordingCase{"first_value_ends", "101\n", ""},
        RecordingCase{"two_values", "12\n7\n101\n", "12\r\n7\r\n"},
        RecordingCase{"limits", "100\n-5\n-2147483648\n2147483647\n", "100\r\n-5\r\n-2147483648\r\n"},
        RecordingCase{"input_ends_first", "1\n2\n3", "1\r\n2\r\n3\r\n"},
        RecordingCase{"empty_input", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RecorderFailure, LineWithoutNumberReportsAndKeepsEarlierLines) {
  ScratchDirectory directory;
  Outcome outcome = run({.command = program_command("Tallywrite"),
                         .directory = directory.path(),
                         .input = "12\nabc\n"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(std::regex_match(outcome.error,
                               std::regex(report_pattern("Tallywrite", "Invalid numeric input."))))
      << outcome.error;
  EXPECT_EQ(read_file(directory.file("mereni.txt")), "12\r\n");
}

}  // namespace
}  // namespace tally_test
