// Tallywrite as a user meets it: the bytes it stores, what it reports, how
// it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "program_statements.h"
#include "scratch_directory.h"
#include "source_lines.h"
#include "text_lines.h"

namespace tally_test {
namespace {

using namespace statements;

enum class InputFrom { pipe, file };

struct RecordingCase {
  const char* name;
  std::string input;
  std::string stored;
};

class Recording : public testing::TestWithParam<std::tuple<RecordingCase, InputFrom>> {};

TEST_P(Recording, StoresExactlyTheAcceptedValues) {
  const auto& [row, from] = GetParam();
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), earlier_content);
  Launch launch{.command = program_command("Tallywrite"), .directory = directory.path()};
  if (from == InputFrom::pipe) {
    launch.input = row.input;
  } else {
    write_file(directory.file("input"), row.input);
    launch.input_file = directory.file("input");
  }
  Outcome outcome = run(launch);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(read_file(directory.file("mereni.txt")), row.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Recording,
    testing::Combine(
        testing::Values(
            RecordingCase{"first_value_ends", "101\n", ""},
            RecordingCase{"two_values", "12\n7\n101\n", "12\r\n7\r\n"},
            RecordingCase{"limits", "100\n-5\n-2147483648\n2147483647\n",
                          "100\r\n-5\r\n-2147483648\r\n"},
            RecordingCase{"largest_value_ends", "2147483647\n5\n", ""},
            RecordingCase{"more_than_a_block", lines_of("100", 50, "\n") + "101\n",
                          lines_of("100", 50, "\r\n")},
            RecordingCase{"blank_lines_change_nothing", "\n  \t \n\r\n5\n\n101\n", "5\r\n"},
            RecordingCase{"first_token_of_a_line", "5 7\n 42 \n12 abc\n101\n", "5\r\n42\r\n12\r\n"},
            RecordingCase{"sign_and_leading_zeros", "+7\n007\n-0\n101\n", "7\r\n7\r\n0\r\n"},
            RecordingCase{"hexadecimal_forms", "$1F\n0x1F\n$FFFFFFFF\n-$1F\n$65\n5\n",
                          "31\r\n31\r\n-1\r\n-31\r\n"},
            RecordingCase{"lines_after_the_end_unread", "3\n4\n150\nabc\n", "3\r\n4\r\n"},
            RecordingCase{"lines_ended_by_cr_lf", "12\r\n7\r\n101\r\n", "12\r\n7\r\n"},
            RecordingCase{"value_across_the_first_refill", std::string(126, ' ') + "-12345\n101\n",
                          "-12345\r\n"},
            RecordingCase{"end_of_data_mark",
                          "5\n\x1A"
                          "7\n101\n",
                          "5\r\n"},
            RecordingCase{"input_ends_first", "1\n2\n3", "1\r\n2\r\n3\r\n"},
            RecordingCase{"input_ends_after_blank_lines", "1\n\n  \n", "1\r\n"},
            RecordingCase{"empty_input", "", ""}),
        testing::Values(InputFrom::pipe, InputFrom::file)),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) == InputFrom::pipe ? "_from_a_pipe" : "_from_a_file");
    });

enum class Before { some_content, read_only_file, folder, link_to_full_disk };

struct EndingCase {
  const char* name;
  Before before = Before::some_content;
  std::string input;
  bool unprivileged = false;
  bool close_input = false;
  bool close_output = false;
  bool close_error = false;
  std::optional<off_t> file_size_limit;
  int exit_code = 1;
  std::string message;              // the report's second line; none when empty
  const char* statement = nullptr;  // where the report must locate the failure
  // After the run mereni.txt holds what these lines store when typed alone,
  // or, when `kept`, what it held before.
  std::optional<std::string> stored_of;
  bool kept = false;
};

class Ending : public testing::TestWithParam<EndingCase> {};

// A run that fails, or meets a missing standard handle: its exact report,
// exit code and file, and addr2line names the failed check's line.
TEST_P(Ending, ReportsExactlyAndKeepsOnlyWholeStoredLines) {
  const EndingCase& row = GetParam();
  ScratchDirectory directory;
  std::string file = directory.file("mereni.txt");
  switch (row.before) {
    case Before::some_content:
      write_file(file, earlier_content);
      break;
    case Before::read_only_file:
      write_file(file, earlier_content);
      std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
      break;
    case Before::folder:
      std::filesystem::create_directory(file);
      break;
    case Before::link_to_full_disk:
      if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "this machine has no /dev/full";
      }
      std::filesystem::create_symlink("/dev/full", file);
      break;
  }
  Launch launch{.command = program_command("Tallywrite"),
                .directory = directory.path(),
                .input = row.input,
                .close_input = row.close_input,
                .close_output = row.close_output,
                .close_error = row.close_error,
                .file_size_limit = row.file_size_limit};
  std::string lacking = cannot_run_here(launch);
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  // Root may write a read-only file: the run is then another user's.
  if (row.unprivileged && geteuid() == 0) launch.user = 65534;

  Outcome outcome = run(launch);

  // The machine may have no such user, or a launcher it may not run.
  if (launch.user && outcome.exit_code == 127 && outcome.error.starts_with("launch: ")) {
    GTEST_SKIP() << "the program cannot run as user " << *launch.user << ": " << outcome.error;
  }
  EXPECT_EQ(outcome.exit_code, row.exit_code) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  if (row.message.empty()) {
    EXPECT_EQ(outcome.error, "");
  } else {
    EXPECT_TRUE(
        std::regex_match(outcome.error, std::regex(report_pattern("Tallywrite", row.message))))
        << outcome.error;
  }
  switch (row.before) {
    case Before::folder:
      EXPECT_TRUE(std::filesystem::is_directory(file));
      break;
    case Before::link_to_full_disk:
      EXPECT_TRUE(std::filesystem::is_symlink(file));
      break;
    default:
      EXPECT_EQ(read_file(file), row.kept ? earlier_content : stored_after(*row.stored_of));
  }
  if (!row.message.empty()) {
    auto [path, line] =
        source_line(program_command("Tallywrite").back(), report_location(outcome.error));
    EXPECT_TRUE(path.ends_with(recorder)) << path;
    EXPECT_EQ(line, statement_line(path, row.statement)) << path << ":" << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Ending,
    testing::Values(EndingCase{.name = "no_number_on_the_first_line",
                               .input = "abc\n12\n101\n",
                               .message = "Invalid numeric input.",
                               .statement = read_step,
                               .stored_of = ""},
                    // 780 bytes: six blocks are in the file, the last ending inside a
                    // line, and the rest waits in the buffer.
                    EndingCase{.name = "no_number_after_several_blocks",
                               .input = lines_of("-2147483648", 60, "\n") + "12abc\n101\n",
                               .message = "Invalid numeric input.",
                               .statement = read_step,
                               .stored_of = lines_of("-2147483648", 60, "\n")},
                    EndingCase{.name = "value_beyond_the_range",
                               .input = "5\n2147483648\n101\n",
                               .message = "Invalid numeric input.",
                               .statement = read_step,
                               .stored_of = "5\n"},
                    // Cut after 32 bytes it would read as 0: the whole run is no number.
                    EndingCase{.name = "thirty_two_zeros_then_42",
                               .input = "5\n" + std::string(32, '0') + "42\n101\n",
                               .message = "Invalid numeric input.",
                               .statement = read_step,
                               .stored_of = "5\n"},
                    EndingCase{.name = "read_only_file",
                               .before = Before::read_only_file,
                               .input = "12\n101\n",
                               .unprivileged = true,
                               .message = "File access denied.",
                               .statement = create,
                               .kept = true},
                    EndingCase{.name = "folder_in_the_way",
                               .before = Before::folder,
                               .input = "12\n101\n",
                               .message = "File access denied.",
                               .statement = create},
                    // A character device takes each line as it ends: the first
                    // line's write fails. (A disk file's full 128-byte block fails in
                    // the failure table.)
                    EndingCase{.name = "full_disk",
                               .before = Before::link_to_full_disk,
                               .input = "12\n101\n",
                               .message = "I/O error 112.",
                               .statement = write_step},
                    EndingCase{.name = "standard_input_closed",
                               .close_input = true,
                               .message = "I/O error 104.",
                               .statement = input_ends,
                               .stored_of = ""},
                    EndingCase{.name = "standard_output_closed",
                               .input = "5\n101\n",
                               .close_output = true,
                               .exit_code = 0,
                               .stored_of = "5\n"},
                    // The report has nowhere to go, and above all not into the file.
                    EndingCase{.name = "standard_error_closed",
                               .input = lines_of("12", 30, "\n") + "abc\n",
                               .close_error = true,
                               .stored_of = lines_of("12", 30, "\n")}),
    [](const auto& test) { return std::string(test.param.name); });

// Under a file size limit the system takes the bytes that fit and refuses
// the rest: the file keeps the longest run of whole entered lines that fits,
// and the statement whose write met the limit is reported.
// The limit, and whether SIGXFSZ is at its default action or ignored.
class UnderFileSizeLimit : public testing::TestWithParam<std::tuple<off_t, bool>> {};

TEST_P(UnderFileSizeLimit, KeepsTheLongestRunOfWholeLinesThatFits) {
  const auto [limit, signal_default] = GetParam();
  // Lines of 13, 3, 5 and 5 bytes, so limits fall on and beside line ends.
  std::string typed;
  for (int i = 0; i < 20; ++i) typed += lines_of({-2147483648, 7, 100, -12}, "\n");
  std::string entered = stored_after(typed);
  auto size = static_cast<std::size_t>(limit);
  ASSERT_LT(size, entered.size());
  std::string fits = whole_lines(entered, limit);
  // The first write whose end lies past the limit: a full block, or the
  // rest that closing writes out.
  std::size_t blocks_end = entered.size() / 128 * 128;
  const char* failed = (size / 128 + 1) * 128 <= blocks_end ? write_step : close_file;

  ScratchDirectory directory;
  Launch launch{.command = program_command("Tallywrite"),
                .directory = directory.path(),
                .input = typed + "101\n",
                .file_size_limit = limit,
                .file_size_signal_default = signal_default};
  std::string lacking = cannot_run_here(launch);
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  Outcome outcome = run(launch);

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(
      std::regex_match(outcome.error, std::regex(report_pattern("Tallywrite", "I/O error 223."))))
      << outcome.error;
  EXPECT_EQ(read_file(directory.file("mereni.txt")), fits);
  auto [path, line] =
      source_line(program_command("Tallywrite").back(), report_location(outcome.error));
  EXPECT_EQ(line, statement_line(path, failed)) << path << ":" << line;
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderFileSizeLimit,
                         testing::Combine(testing::Values<off_t>(0, 1, 127, 128, 129, 254, 255, 256,
                                                                 257, 500, 514, 515),
                                          testing::Bool()),
                         [](const auto& test) {
                           return "limit_" + std::to_string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "_signal_at_default"
                                                           : "_signal_ignored");
                         });

// An upgrade replaces the program file while it runs: the report still
// names it as it was started, without the system's mark for a removed file.
TEST(ReplacedProgram, ReportNamesItAsStarted) {
  if (!programs_run_natively()) GTEST_SKIP() << "the program file is the launcher's concern";
  ScratchDirectory directory;
  std::string program = directory.file("Tallywrite");
  std::filesystem::copy_file(program_command("Tallywrite").back(), program);
  RunningProgram recorder({.command = {program}, .directory = directory.path()});
  ASSERT_TRUE(eventually([&] { return recorder.descriptor_being_read() == 0; }));
  std::filesystem::copy_file(program, program + ".new");
  std::filesystem::rename(program + ".new", program);
  recorder.send("abc\n");
  Outcome outcome = recorder.finish();
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(std::regex_match(outcome.error,
                               std::regex(report_pattern("Tallywrite", "Invalid numeric input."))))
      << outcome.error;
}

}  // namespace
}  // namespace tally_test
