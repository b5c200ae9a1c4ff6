// The I/O status, the check, the message table and the report text.
#include "io_status.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include "exception.h"
#include "internal/failure_report.h"

namespace {

// Drives the status functions through a fixture that reads the status away before and after each
// test, because a recorded code stays in its thread until something queries it. record_failure
// sets the code, status_query hands it back and leaves 0, and check turns a nonzero code into a
// thrown EInOutError. The two tables further down need none of that state: they pass values in and
// compare the text that comes back.
class IoStatus : public testing::Test {
 protected:
  void SetUp() override { status_query(); }
  void TearDown() override { status_query(); }
};

TEST_F(IoStatus, QueryReturnsTheCodeAndClearsIt) {
  EXPECT_EQ(status_query(), 0);
  record_failure(5);
  EXPECT_EQ(status_query(), 5);
  EXPECT_EQ(status_query(), 0);
}

TEST_F(IoStatus, LaterFailureOverwritesTheEarlierOne) {
  record_failure(106);
  record_failure(2);
  EXPECT_EQ(status_query(), 2);
}

TEST_F(IoStatus, BelongsToItsThread) {
  record_failure(106);
  // Starts at -1, so the 0 expected below can only come from the query in the other thread.
  std::int32_t seen_elsewhere = -1;
  std::thread([&] {
    seen_elsewhere = status_query();
    // Left unread on purpose: if threads shared one status, the last query here would give 32
    // instead of 106.
    record_failure(32);
  }).join();
  EXPECT_EQ(seen_elsewhere, 0);
  EXPECT_EQ(status_query(), 106);
}

TEST_F(IoStatus, CheckReturnsWhileNoFailureIsRecorded) {
  EXPECT_NO_THROW(check());
  EXPECT_EQ(status_query(), 0);
}

TEST_F(IoStatus, CheckRaisesTheErrorOfTheStatusAndClearsIt) {
  record_failure(106);
  try {
    check();
    FAIL() << "check returned";
  } catch (const Exception& error) {
    // Caught as the base by reference, which keeps the thrown type, so the cast shows which class
    // check really threw.
    const auto* io_error = dynamic_cast<const EInOutError*>(&error);
    ASSERT_NE(io_error, nullptr);
    EXPECT_EQ(io_error->error_code, 106);
    EXPECT_STREQ(error.message(), "Invalid numeric input");
    EXPECT_STREQ(error.class_name(), "EInOutError");
    EXPECT_NE(error.location, nullptr);
  }
  // Nothing has queried since the throw, so it was check that cleared the status.
  EXPECT_EQ(status_query(), 0);
}

TEST_F(IoStatus, CheckRaisesForMessagesOutsideTheTable) {
  record_failure(-7);
  try {
    check();
    FAIL() << "check returned";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code, -7);
    EXPECT_STREQ(error.message(), "I/O error -7");
  }
}

struct MessageCase {
  std::int32_t status;
  std::string message;
};

// GoogleTest finds this by argument type and names a failing row by its status.
void PrintTo(const MessageCase& row, std::ostream* out) { *out << row.status; }

class MessageTable : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTable, GivesTheTextOfTheStatus) {
  // The longest numbered text, "I/O error -2147483648", takes 21 characters and leaves room for a
  // terminator.
  char text[24];
  EXPECT_EQ(message_for_status(GetParam().status, text), GetParam().message);
}

// Seven codes have a text of their own; the rest, negatives and both ends of the range included,
// fall back to the number.
INSTANTIATE_TEST_SUITE_P(
    Statuses, MessageTable,
    testing::Values(MessageCase{2, "File not found"}, MessageCase{3, "Invalid file name"},
                    MessageCase{4, "Too many open files"}, MessageCase{5, "File access denied"},
                    MessageCase{100, "Read beyond end of file"}, MessageCase{101, "Disk full"},
                    MessageCase{106, "Invalid numeric input"}, MessageCase{1, "I/O error 1"},
                    MessageCase{32, "I/O error 32"}, MessageCase{103, "I/O error 103"},
                    MessageCase{104, "I/O error 104"}, MessageCase{105, "I/O error 105"},
                    MessageCase{112, "I/O error 112"}, MessageCase{-1, "I/O error -1"},
                    MessageCase{INT_MAX, "I/O error 2147483647"},
                    MessageCase{INT_MIN, "I/O error -2147483648"}));

struct ReportCase {
  const char* name;
  std::string class_name;
  std::string module;
  std::uint32_t offset;
  std::string message;
  std::string report;
};

class FailureReport : public testing::TestWithParam<ReportCase> {};

TEST_P(FailureReport, IsFormedByteForByte) {
  const ReportCase& row = GetParam();
  char out[max_failure_report];
  std::size_t length = format_failure_report(row.class_name.c_str(), row.module.c_str(), row.offset,
                                             row.message.c_str(), out);
  // Built from the returned length, so a missing or extra byte shows and no terminator is needed.
  EXPECT_EQ(std::string(out, length), row.report);
}

const std::string long_module(260, 'm');

// The offset is eight upper-case hex digits, so 16 gives 00000010. A full stop follows the message
// unless it is empty or already ends in one. The long module makes a report of 32 + 260 + 15 + 17
// = 324 bytes, which must fit uncut.
INSTANTIATE_TEST_SUITE_P(
    Reports, FailureReport,
    testing::Values(
        ReportCase{"invalid_number", "EInOutError", "Tallywrite", 0x1A2B, "Invalid numeric input",
                   "Exception EInOutError in module Tallywrite at 00001A2B.\r\n"
                   "Invalid numeric input.\r\n"},
        ReportCase{"upper_case_location", "EInOutError", "Tallyread.exe", 0xDEADBEEF,
                   "I/O error 32",
                   "Exception EInOutError in module Tallyread.exe at DEADBEEF.\r\n"
                   "I/O error 32.\r\n"},
        ReportCase{"message_ending_in_full_stop", "Exception", "Tallywrite", 0, "Done.",
                   "Exception Exception in module Tallywrite at 00000000.\r\nDone.\r\n"},
        ReportCase{"empty_message", "Exception", "Tallywrite", 0xFFFFFFFF, "",
                   "Exception Exception in module Tallywrite at FFFFFFFF.\r\n\r\n"},
        ReportCase{"longest_module_name", "EInOutError", long_module, 16, "File not found",
                   "Exception EInOutError in module " + long_module +
                       " at 00000010.\r\nFile not found.\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FailureReportLength, IsCutAtItsLimit) {
  // Twice the limit, so the message overruns the buffer however long the first line is.
  std::string message(2 * max_failure_report, 'x');
  char out[max_failure_report];
  std::size_t length = format_failure_report("EInOutError", "Tallywrite", 1, message.c_str(), out);
  std::string start = "Exception EInOutError in module Tallywrite at 00000001.\r\nxxx";
  ASSERT_EQ(length, max_failure_report);
  EXPECT_EQ(std::string(out, start.size()), start);
  // The cut takes the tail: the last byte is still message text, with no full stop, line end or
  // terminator squeezed in.
  EXPECT_EQ(out[length - 1], 'x');
}

}  // namespace
