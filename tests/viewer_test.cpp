// Tallyread as a user meets it: the bytes it shows for what "mereni.txt"
// holds, its wait for Enter, where its output may go and how it ends when
// that output fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

using namespace std::string_literals;

Launch viewing(const ScratchDirectory& directory, Launch launch = {}) {
  launch.command = program_command("Tallyread");
  launch.directory = directory.path();
  return launch;
}

void expect_report(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(std::regex_match(outcome.error, std::regex(report_pattern("Tallyread", message))))
      << outcome.error;
}

// Cases print as their names.
template <typename Case>
requires requires(const Case& each) { each.name; }
void PrintTo(const Case& each, std::ostream* out) { *out << each.name; }

// Where the first difference stands, for contents too long to print.
std::string first_difference(const std::string& actual, const std::string& expected) {
  auto [at, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at - actual.begin());
}

struct ShowCase {
  const char* name;
  std::string stored;
  std::string shown;
};

class Showing : public testing::TestWithParam<ShowCase> {};

TEST_P(Showing, WritesExactlyTheValuesItCanRead) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), GetParam().stored);
  Outcome outcome = run(viewing(directory));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.output, GetParam().shown);
  EXPECT_EQ(read_file(directory.file("mereni.txt")), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, Showing,
    testing::Values(
        ShowCase{"empty_file", "", ""}, ShowCase{"as_recorded", "12\r\n7\r\n", "12\r\n7\r\n"},
        ShowCase{"line_feeds_only", "12\n7\n", "12\r\n7\r\n"},
        ShowCase{"empty_line_between", "12\r\n\r\n7\r\n", "12\r\n7\r\n"},
        ShowCase{"blank_line_between", "12\r\n \t \r\n7\r\n", "12\r\n7\r\n"},
        ShowCase{"invalid_line_between", "12\r\nabc\r\n7\r\n", "12\r\n7\r\n"},
        ShowCase{"empty_lines_after_the_last", "12\r\n\r\n\r\n", "12\r\n"},
        ShowCase{"spaces_after_the_last", "12\r\n   ", "12\r\n"},
        ShowCase{"only_blanks", " \r\n\t\r\n", ""},
        ShowCase{"no_final_line_end", "12\r\n7", "12\r\n7\r\n"},
        ShowCase{"carriage_return_alone", "12\r7\r", "12\r\n"},
        ShowCase{"mark_ends_the_data",
                 "12\r\n\x1a"
                 "7\r\n",
                 "12\r\n"},
        ShowCase{"mark_right_after_a_number",
                 "12\x1a"
                 "34\r\n",
                 "12\r\n"},
        ShowCase{"text_after_a_blank", "12 abc\r\n", "12\r\n"},
        ShowCase{"token_forms", "12abc\r\n1.5\r\n -5 \r\n007\r\n+3\r\n", "-5\r\n7\r\n3\r\n"},
        // Digits refused for what follows them, then their value in another form.
        ShowCase{"refused_digits_then_their_value", "12abc\r\n+12\r\n-5x\r\n-$5\r\n",
                 "12\r\n-5\r\n"},
        ShowCase{"hexadecimal_forms",
                 "$1F\r\nx1f\r\n0X1F\r\n-$1F\r\n$FFFFFFFF\r\n$80000000\r\n$100000000\r\n",
                 "31\r\n31\r\n31\r\n-31\r\n-1\r\n-2147483648\r\n"},
        ShowCase{"limits_and_one_past",
                 "2147483647\r\n2147483648\r\n-2147483648\r\n-2147483649\r\n",
                 "2147483647\r\n-2147483648\r\n"},
        ShowCase{"longest_token", std::string(30, '0') + "12\r\n", "12\r\n"},
        ShowCase{"overlong_token", std::string(31, '0') + "12\r\n5\r\n", "5\r\n"},
        ShowCase{"forty_nines", std::string(40, '9') + "\r\n", ""},
        ShowCase{"byte_order_mark",
                 "\xEF\xBB\xBF"
                 "12\r\n7\r\n",
                 "7\r\n"},
        ShowCase{"tab_and_nul_are_blank",
                 "\t7\t\r\n\0"
                 "8\r\n"s,
                 "7\r\n8\r\n"},
        ShowCase{"number_across_a_buffer_seam", std::string(126, ' ') + "12345\r\n", "12345\r\n"},
        // The look past a 32-byte token is the first byte of the next refill.
        ShowCase{
            "overlong_token_at_a_buffer_end",
            std::string(96, ' ') + std::string(32, '0') + "7\r\n" + std::string(32, '0') + "\r\n",
            "0\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Exit code 3: the same wait, but a script can tell that nothing was shown.
TEST(CannotOpen, ShowsTheMessageAndEndsWithItsOwnCode) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder named mereni.txt" : "no mereni.txt");
    ScratchDirectory directory;
    if (folder) {
      ASSERT_EQ(mkdir(directory.file("mereni.txt").c_str(), 0755), 0);
    }
    Outcome outcome = run(viewing(directory, {.input = "\n"}));
    EXPECT_EQ(outcome.exit_code, 3) << outcome.error;
    EXPECT_EQ(outcome.output, cannot_open);
    EXPECT_EQ(outcome.error, "");
  }
}

struct WaitCase {
  const char* name;
  Launch input;        // only the standard input is set
  std::string report;  // the message of the failure report, "" when none
};

class Waiting : public testing::TestWithParam<WaitCase> {};

TEST_P(Waiting, EndsOnceStandardInputGivesALineOrNothing) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), "12\r\n");
  write_file(directory.file("empty"), "");
  std::string lacking = cannot_run_here(GetParam().input);
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  Outcome outcome = run(viewing(directory, GetParam().input));
  EXPECT_EQ(outcome.output, shown_for({12}));
  if (GetParam().report.empty()) {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
  } else {
    expect_report(outcome, GetParam().report);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StandardInput, Waiting,
    testing::Values(WaitCase{"empty_file", {.input_file = "empty"}, ""},
                    WaitCase{"holding_lines", {.input = "typed and dropped\n5\n"}, ""},
                    WaitCase{"closed_pipe", {.input = ""}, ""},
                    WaitCase{"closed_handle", {.close_input = true}, "I/O error 104."}),
    [](const auto& test) { return std::string(test.param.name); });

// The program's state is read from /proc, so these run the native build only.
class AtTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!programs_run_natively()) GTEST_SKIP() << "reads the state of a native process";
  }

  // All is on the screen; the viewer waits for Enter and ends only then.
  static void expect_ends_after_enter(RunningProgram& viewer, int exit_code = 0) {
    ASSERT_TRUE(eventually([&] { return viewer.descriptor_being_read() == 0; }))
        << "the viewer never waited for Enter";
    EXPECT_EQ(viewer.output_waiting(), 0u);
    viewer.send("\r");
    Outcome outcome = viewer.finish();
    EXPECT_EQ(outcome.exit_code, exit_code) << outcome.error;
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.error, "");
  }

  ScratchDirectory directory;
};

// A pipe in place of the file hands the viewer one line at a time: each
// line must be on the screen while the viewer waits for the next.
TEST_F(AtTerminal, EachValueShowsAsSoonAsItsLineIsRead) {
  std::string path = directory.file("mereni.txt");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  RunningProgram viewer(viewing(directory, {.terminal = true}));
  int file = -1;
  ASSERT_TRUE(eventually([&] { return (file = open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  for (std::int64_t value : {12, -7, 100}) {
    std::string line = lines_of({value}, "\r\n");
    ASSERT_EQ(write(file, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string shown = shown_for({value});
    EXPECT_EQ(viewer.read_output(shown.size()), shown);
    EXPECT_TRUE(eventually([&] { return viewer.descriptor_being_read() > 2; }))
        << "the viewer is not waiting for the file's next line";
  }
  close(file);
  expect_ends_after_enter(viewer);
}

TEST_F(AtTerminal, MessageShowsBeforeTheWait) {
  RunningProgram viewer(viewing(directory, {.terminal = true}));
  EXPECT_EQ(viewer.read_output(cannot_open.size()), cannot_open);
  expect_ends_after_enter(viewer, 3);
}

// More than one 128-byte block, and a last part that fills none.
TEST(OutputTarget, FileAndPipeGetWhatATerminalGets) {
  ScratchDirectory directory;
  std::vector<std::int64_t> values;
  for (int value = -400; value <= 400; value += 17) values.push_back(value);
  std::string stored = lines_of(values, "\r\n");
  write_file(directory.file("mereni.txt"), stored);
  ASSERT_NE(stored.size() % 128, 0u);
  std::string shown = shown_for(values);

  Outcome piped = run(viewing(directory));
  EXPECT_EQ(piped.exit_code, 0) << piped.error;
  EXPECT_EQ(piped.output, shown);

  Outcome filed = run(viewing(directory, {.output_file = "shown.txt"}));
  EXPECT_EQ(filed.exit_code, 0) << filed.error;
  EXPECT_EQ(read_file(directory.file("shown.txt")), shown);

  if (programs_run_natively()) {
    RunningProgram at_terminal(viewing(directory, {.terminal = true}));
    EXPECT_EQ(at_terminal.read_output(shown.size()), shown);
    at_terminal.send("\r");
    Outcome outcome = at_terminal.finish();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_EQ(outcome.output, "");
  }
}

struct OutputFailureCase {
  const char* name;
  bool file_present;
  Launch output;  // only the standard output is set
  std::string report;
};

class OutputFailure : public testing::TestWithParam<OutputFailureCase> {};

TEST_P(OutputFailure, EndsWithTheReport) {
  ScratchDirectory directory;
  if (GetParam().file_present) write_file(directory.file("mereni.txt"), "12\r\n7\r\n");
  Launch launch = viewing(directory, GetParam().output);
  launch.input = "\n";
  std::string lacking = cannot_run_here(launch);
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  expect_report(run(launch), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    StandardOutput, OutputFailure,
    testing::Values(
        OutputFailureCase{
            "values_to_a_full_disk", true, {.output_file = "/dev/full"}, "I/O error 112."},
        OutputFailureCase{
            "message_to_a_full_disk", false, {.output_file = "/dev/full"}, "I/O error 112."},
        // Less than a block: the one write is the write-out at the end.
        OutputFailureCase{"write_out_at_the_end_refused",
                          true,
                          {.output_file = "shown.txt", .file_size_limit = 0},
                          "I/O error 223."},
        // SIGXFSZ left at its default must not end the viewer unreported.
        OutputFailureCase{
            "write_out_refused_with_the_size_signal_at_default",
            true,
            {.output_file = "shown.txt", .file_size_limit = 0, .file_size_signal_default = true},
            "I/O error 223."},
        OutputFailureCase{"closed_handle", true, {.close_output = true}, "I/O error 105."}),
    [](const auto& test) { return std::string(test.param.name); });

// Standard output appended to the very file the viewer reads, under its own
// name or another: it would read back what it shows, without end.
struct OwnOutputCase {
  const char* name;
  const char* output_file;
  bool refused;
};

class OwnOutput : public testing::TestWithParam<OwnOutputCase> {};

TEST_P(OwnOutput, RefusedBeforeAnythingIsRead) {
  ScratchDirectory directory;
  // More than a block, so that the viewer writes while it reads.
  std::string stored;
  for (int value = 0; value < 40; ++value) stored += std::to_string(value) + "\r\n";
  write_file(directory.file("mereni.txt"), stored);
  ASSERT_EQ(link(directory.file("mereni.txt").c_str(), directory.file("second_name").c_str()), 0);
  write_file(directory.file("enter"), "\n");
  Launch launch = viewing(directory, {.input_file = directory.file("enter"),
                                      .output_file = GetParam().output_file,
                                      .output_appended = true});
  if (programs_run_under_wine() && GetParam().refused) {
    // Appended to by a Windows shell, as a user does it: wine can tell
    // neither the share mode nor the volume of a handle it made of a
    // Linux descriptor.
    std::string program = "Z:" + launch.command.back();
    std::replace(program.begin(), program.end(), '/', '\\');
    launch.command = {launch.command.front(), "cmd", "/c",
                      program + " >> " + GetParam().output_file};
    launch.output_file.clear();
  }
  RunningProgram viewer(launch);
  // A viewer that reads what it writes would fill the disk: it is stopped.
  eventually([&] {
    return viewer.ended() || std::filesystem::file_size(directory.file("mereni.txt")) > 1 << 20;
  });
  ASSERT_TRUE(viewer.ended()) << "the viewer reads back what it writes";
  Outcome outcome = viewer.finish();
  std::string after = read_file(directory.file("mereni.txt"));
  if (GetParam().refused) {
    expect_report(outcome, "Input file is standard output.");
    EXPECT_TRUE(after == stored) << first_difference(after, stored);
  } else {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(after, stored);
  }
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, OwnOutput,
                         testing::Values(OwnOutputCase{"the_file_itself", "mereni.txt", true},
                                         OwnOutputCase{"its_second_name", "second_name", true},
                                         OwnOutputCase{"the_null_device", "/dev/null", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Every value the recorder stores, -2147483648 to 100, in lists long enough
// to cross many 128-byte seams of both programs' buffers.
TEST(RoundTrip, ViewerShowsExactlyWhatTheRecorderStored) {
  std::mt19937 generator(20261221);
  std::uniform_int_distribution<std::int32_t> any_value(std::numeric_limits<std::int32_t>::min(),
                                                        100);
  std::uniform_int_distribution<int> any_shift(0, 31);
  for (int length : {1, 13, 300, 5000}) {
    SCOPED_TRACE(std::to_string(length) + " values");
    std::vector<std::int64_t> values;
    auto add = [&](std::int32_t value) { values.push_back(value); };
    add(std::numeric_limits<std::int32_t>::min());
    // A shift keeps a value in range and gives number texts of every length.
    for (int i = 2; i < length; ++i) add(any_value(generator) >> any_shift(generator));
    if (length > 1) add(100);

    ScratchDirectory directory;
    Outcome recorded = run({.command = program_command("Tallywrite"),
                            .directory = directory.path(),
                            .input = lines_of(values, "\n") + "101\n"});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.error;
    Outcome viewed = run(viewing(directory));
    EXPECT_EQ(viewed.exit_code, 0) << viewed.error;
    std::string shown = shown_for(values);
    EXPECT_TRUE(viewed.output == shown) << first_difference(viewed.output, shown);
  }
}

// The peak is read while the viewer waits for Enter, when it has shown the
// whole file.
TEST(LargeFile, ShownWholeWithoutMoreMemory) {
  if (!programs_run_natively()) GTEST_SKIP() << "reads the memory of a native process";
  auto peak_resident_kib = [](int lines) {
    ScratchDirectory directory;
    std::vector<std::int64_t> values;
    for (int line = 0; line < lines; ++line) {
      values.push_back(static_cast<std::int32_t>(line * 2654435761u));
    }
    write_file(directory.file("mereni.txt"), lines_of(values, "\r\n"));
    RunningProgram viewer(viewing(directory, {.input = "\n", .output_file = "shown.txt"}));
    EXPECT_TRUE(eventually([&] { return viewer.descriptor_being_read() == 0; }))
        << "the viewer never waited for Enter";
    long peak = viewer.peak_resident_kib();
    Outcome outcome = viewer.finish();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    std::string shown = read_file(directory.file("shown.txt"));
    std::string expected = shown_for(values);
    EXPECT_TRUE(shown == expected) << first_difference(shown, expected);
    return peak;
  };
  long small = peak_resident_kib(1000);
  long large = peak_resident_kib(3'000'000);
  RecordProperty("peak_resident_kib_for_1000_lines", std::to_string(small));
  RecordProperty("peak_resident_kib_for_3_million_lines", std::to_string(large));
  EXPECT_GT(small, 0);
  EXPECT_LE(large, small + 256) << "peak resident KiB: " << small << " for 1000 lines, " << large
                                << " for 3 million";
}

// A file past 2 GiB, as the 32-bit builds must open and read it too: a
// value that straddles the 2^31st byte and one beyond it, after blanks
// (a sparse run of zero bytes) that take no disk space.
TEST(LargeFile, ValuesPastTwoGibibytesShown) {
  // Reading those 2 GiB takes half a minute under an emulator and more
  // under valgrind: beside the native run, only the 32-bit builds need it.
  const char* bits = std::getenv("TALLY_PROGRAM_BITS");
  if (!programs_run_natively() && (bits == nullptr || std::string(bits) != "32")) {
    GTEST_SKIP()
        << "only a 32-bit build's file positions can stop at 2 GiB; the native run shows it";
  }
  ScratchDirectory directory;
  const std::string values = "123\r\n-7\r\n";
  const std::filesystem::path file = directory.file("mereni.txt");
  {
    std::ofstream out(file, std::ios::binary);
    out.seekp((std::streamoff{1} << 31) - 2);
    out << values;
  }
  ASSERT_EQ(std::filesystem::file_size(file), (std::uintmax_t{1} << 31) - 2 + values.size());
  Outcome outcome = run(viewing(directory));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.output, shown_for({123, -7}));
}

}  // namespace
}  // namespace tally_test
