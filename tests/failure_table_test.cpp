// Each checked statement of both programs, failed with each status that can
// reach it: the exact report, located at that statement, and exit code 1.
// The recorder's failures that its input alone brings about (no number, a
// closed standard input, a full device, a read-only file) are recorder_test's
// Ending table, which checks the stored lines of each too.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "program_statements.h"
#include "scratch_directory.h"
#include "source_lines.h"
#include "system_call_trace.h"
#include "text_lines.h"

namespace tally_test {
namespace {

using namespace statements;

// One row of the failure table: which program to run, with what files and streams, how one step is
// made to fail, and what the run must leave behind. Rows use designated initializers, so a row
// must keep the fields in this order and may leave out those whose default fits. A new field needs
// a default that means "nothing special", or the rows that omit it change meaning.
struct FailedStatement {
  // Becomes the last part of the test's name, so it holds just letters, digits and underscores and
  // is unique within its suite. Both suites may use the same one: close_fails appears in each,
  // told apart by the prefixes Recorder and Viewer.
  const char* name;
  // Passed both to program_command, to find what to run, and to report_pattern, as the name the
  // report must carry.
  const char* program;
  // The checked statement the report's location must name: its file and
  // its name there.
  const char* source;
  // The name in a "// @name" mark, not a line number, so the rows survive edits that move the
  // statement.
  const char* statement;
  // The report's wording for the status. One status can come from several causes, so the message
  // alone does not tell which step failed; the location check does.
  const char* message;
  // The third value picks the call that fails: with "read" and 2 the first refill succeeds and the
  // second fails. A fourth value of true makes the failure persist, and the test then accepts more
  // than one failed call. A row without an injection runs without strace.
  std::optional<Injection> injection;  // a system call failed under strace
  // No value means that the file does not exist when the program starts, which is how the viewer
  // rows reach their cannot_open message. An empty string would instead create an empty file.
  std::optional<std::string> file;     // "mereni.txt" before the run
  std::string input;
  bool close_input = false;
  bool close_output = false;
  // The row that reads its own output names "mereni.txt" here, so that the viewer's input and its
  // standard output are the same file.
  std::string output_file;  // standard output goes here, when set
  // Keeps what output_file already holds. The row that reads its own output needs this: its 12
  // must still be in the file when the viewer opens it. It also makes the test limit the file
  // size.
  bool output_appended = false;
  // Compared when shown has no value. A row that sets neither expects standard output to be empty,
  // so a failure that lets a stray value through is noticed.
  std::string output;                              // what standard output shows: a message
  // Takes precedence over output when set. In a row, {{12}} is a list holding the single value 12,
  // not twelve values.
  std::optional<std::vector<std::int64_t>> shown;  // or these values
  // An empty string is a real expectation, that nothing is left in the file; no value leaves the
  // content unchecked.
  std::optional<std::string> file_after;
  // Or the whole lines within this many bytes of what the input stores.
  std::optional<std::int64_t> file_after_within;
  // For a failure that comes after the data has reached the file: closing fails, yet the stored
  // lines must all be there.
  bool file_after_stores_input = false;  // or all that the input stores
};

// Carries no state of its own; each test makes its own directory and process, so rows can run in
// any order.
class FailureTable : public testing::TestWithParam<FailedStatement> {};

// Sets the scene in a fresh directory, runs the program once, then checks in turn that the fault
// fired, the exit code, the report, the output, the file and last the source line. The checks
// before the location are EXPECTs, so one run shows all of them that fail.
TEST_P(FailureTable, ReportsTheStatementAndItsStatus) {
  const FailedStatement& row = GetParam();
  // Rows that need no injection, such as closed streams and /dev/full, go on to the check of what
  // can run here.
  if (row.injection && !programs_run_natively()) {
    GTEST_SKIP() << "strace follows native programs only";
  }
  ScratchDirectory directory;
  if (row.file) write_file(directory.file("mereni.txt"), *row.file);
  // From a file, so that every refill gets what it asks for.
  write_file(directory.file("input"), row.input);
  // The paths in the launch lie in the scratch directory, while output_file is passed as the row
  // gives it. The program finds "mereni.txt" through its working directory, so that must be the
  // scratch directory too.
  Launch launch{.command = program_command(row.program),
                .directory = directory.path(),
                .input_file = directory.file("input"),
                .close_input = row.close_input,
                .close_output = row.close_output,
                .output_file = row.output_file,
                .output_appended = row.output_appended};
  // Output that is appended to what the program reads could grow without end.
  if (row.output_appended) launch.file_size_limit = 1 << 20;
  // Asked before strace is put in front of the command, so the answer concerns the program's own
  // launch. An empty string means that nothing is lacking.
  std::string lacking = cannot_run_here(launch);
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  std::string log = directory.file("trace");
  // The trace goes to a file of its own, which keeps strace's lines out of the standard error that
  // must match the report exactly.
  if (row.injection) launch.command = under_strace(launch.command, *row.injection, log);

  Outcome outcome = run(launch);

  if (row.injection) {
    // Counts the calls the trace marks as failed on purpose; each mark adds 1.
    int injected = 0;
    for (const SystemCall& call : read_trace(log)) injected += call.injected;
    // Without this, a call number that the program no longer reaches would show up just as a
    // puzzling mismatch further down.
    EXPECT_GT(injected, 0) << "the fault never fired";
    // A fault set for a single call must hit exactly one; more would mean that the row tests
    // another situation than it describes.
    if (!row.injection->persisting) {
      EXPECT_EQ(injected, 1);
    }
  }
  // strace ends with the exit code of the program it ran, so the same value is expected with and
  // without an injection.
  EXPECT_EQ(outcome.exit_code, 1);
  // regex_match must match the whole of standard error, not a part of it, so a second report or a
  // stray line fails the row.
  EXPECT_TRUE(std::regex_match(outcome.error, std::regex(report_pattern(row.program, row.message))))
      << outcome.error;
  EXPECT_EQ(outcome.output, row.shown ? shown_for(*row.shown) : row.output);
  // The three file checks are independent, and a row picks the one that suits it. A row with none
  // of them, as most viewer rows, leaves the file unchecked.
  if (row.file_after) {
    EXPECT_EQ(read_file(directory.file("mereni.txt")), *row.file_after);
  }
  if (row.file_after_within) {
    // The limit is in bytes of the stored form, with CR LF ends, not of the input. For
    // forty_values and 128 that leaves 18 lines of 7 bytes, 126 bytes in all: the 19th line would
    // end at byte 133.
    EXPECT_EQ(read_file(directory.file("mereni.txt")),
              whole_lines(stored_after(row.input), *row.file_after_within));
  }
  if (row.file_after_stores_input) {
    EXPECT_EQ(read_file(directory.file("mereni.txt")), stored_after(row.input));
  }
  // Turns the location in the report into a source file and line through the debug information.
  // The program itself is the last word of its command, which may have others before it.
  auto [path, line] =
      source_line(program_command(row.program).back(), report_location(outcome.error));
  // Stops here when there is no path, since the checks below need one to open the source file.
  ASSERT_NE(path, "") << "addr2line finds no line: a build without debug information?";
  // The debug information may hold a full path that depends on where the build was made, so just
  // its end is compared.
  EXPECT_TRUE(path.ends_with(row.source)) << path;
  // Looks the marked line up in the source at run time. This works because a statement, its check
  // and its mark share one line; splitting them over several lines would make the two numbers
  // differ.
  EXPECT_EQ(line, statement_line(path, row.statement)) << path << ":" << line;
}

// Forty values: more than one 128-byte block in the file.
const std::string forty_values = [] {
  std::string text;
  // Each value takes 6 bytes in the input and 7 in the file, where its line ends with CR LF: 280
  // bytes stored. The 19th line crosses byte 128 and causes the first write, the 37th crosses byte
  // 256 and causes the second. All values are below the limit of 100, so none ends the loop early.
  for (int i = 0; i < 40; ++i) text += std::to_string(-1000 - i) + "\n";
  return text;
}();
// A first value whose token goes on past the first refill of 128 bytes.
const std::string value_across_refill = std::string(126, ' ') + "12345\n101\n";

// The input "12\n101\n" stores one line of 4 bytes, which waits in the buffer, so its write fails
// at close_file; forty_values fills the buffer and fails at write_step. The create rows show the
// order of opening: a refused open or lock leaves the earlier content, while the failure to tell
// the object's kind comes when the file is already empty. In value_across_refill the first 128
// bytes end after "12", so end_of_numbers succeeds and the second read fails inside read_step.
INSTANTIATE_TEST_SUITE_P(
    Recorder, FailureTable,
    testing::Values(FailedStatement{.name = "create_refused",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = create,
                                    .message = "File access denied.",
                                    .injection = Injection{"openat", "EACCES"},
                                    .file = earlier_content,
                                    .input = "12\n101\n",
                                    .file_after = earlier_content},
                    FailedStatement{.name = "create_held_by_another",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = create,
                                    .message = "I/O error 32.",
                                    .injection = Injection{"flock", "EAGAIN"},
                                    .file = earlier_content,
                                    .input = "12\n101\n",
                                    .file_after = earlier_content},
                    FailedStatement{.name = "create_of_an_object_of_no_known_kind",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = create,
                                    .message = "I/O error 105.",
                                    .injection = Injection{"newfstatat", "EIO", 2},
                                    .file = earlier_content,
                                    .input = "12\n101\n",
                                    .file_after = ""},
                    FailedStatement{.name = "read_fails_before_a_value",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = input_ends,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"read", "EIO"},
                                    .input = "12\n101\n",
                                    .file_after = ""},
                    FailedStatement{.name = "read_fails_inside_a_value",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = read_step,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"read", "EIO", 2},
                                    .input = value_across_refill,
                                    .file_after = ""},
                    FailedStatement{.name = "write_to_a_full_disk",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = write_step,
                                    .message = "I/O error 112.",
                                    .injection = Injection{"write", "ENOSPC"},
                                    .input = forty_values,
                                    .file_after = ""},
                    FailedStatement{.name = "write_beyond_the_file_size_limit",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = write_step,
                                    .message = "I/O error 223.",
                                    .injection = Injection{"write", "EFBIG", 2},
                                    .input = forty_values,
                                    .file_after_within = 128},
                    FailedStatement{.name = "close_cannot_write_the_last_lines",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = close_file,
                                    .message = "I/O error 112.",
                                    .injection = Injection{"write", "ENOSPC"},
                                    .input = "12\n101\n",
                                    .file_after = ""},
                    FailedStatement{.name = "close_fails",
                                    .program = "Tallywrite",
                                    .source = recorder,
                                    .statement = close_file,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"close", "EIO"},
                                    .input = "12\n101\n",
                                    .file_after_stores_input = true}),
    [](const auto& test) { return std::string(test.param.name); });

// The number of the failed read picks the step: for "12\r\n" the first gets the data, the second
// looks for the end of the file (file_ends), and the third waits on standard input. Without the
// file the wait is already the first. In the last row the 4 bytes of output stay in the 128-byte
// buffer until the program ends, so the failure is located in common/program.cpp, not at
// show_value.
INSTANTIATE_TEST_SUITE_P(
    Viewer, FailureTable,
    testing::Values(FailedStatement{.name = "message_to_closed_output",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = show_message,
                                    .message = "I/O error 105.",
                                    .input = "\n",
                                    .close_output = true},
                    FailedStatement{.name = "message_to_a_full_device",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = show_message,
                                    .message = "I/O error 112.",
                                    .input = "\n",
                                    .output_file = "/dev/full"},
                    FailedStatement{.name = "value_to_closed_output",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = show_value,
                                    .message = "I/O error 105.",
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .close_output = true},
                    FailedStatement{.name = "value_to_output_of_no_known_kind",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = show_value,
                                    .message = "I/O error 105.",
                                    .injection = Injection{"newfstatat", "EIO", 2, true},
                                    .file = "12\r\n",
                                    .input = "\n"},
                    FailedStatement{.name = "value_to_a_full_device",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = show_value,
                                    .message = "I/O error 112.",
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .output_file = "/dev/full"},
                    FailedStatement{.name = "reading_its_own_output",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = file_is_output,
                                    .message = "Input file is standard output.",
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .output_file = "mereni.txt",
                                    .output_appended = true,
                                    .file_after = "12\r\n"},
                    FailedStatement{.name = "refill_fails",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = file_ends,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"read", "EIO", 2},
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .shown = {{12}}},
                    FailedStatement{.name = "close_fails",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = close_file,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"close", "EIO"},
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .shown = {{12}}},
                    FailedStatement{.name = "wait_after_message_on_closed_input",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = wait_after_message,
                                    .message = "I/O error 104.",
                                    .close_input = true,
                                    .output = cannot_open},
                    FailedStatement{.name = "wait_after_message_fails",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = wait_after_message,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"read", "EIO"},
                                    .input = "\n",
                                    .output = cannot_open},
                    FailedStatement{.name = "wait_after_values_on_closed_input",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = wait,
                                    .message = "I/O error 104.",
                                    .file = "12\r\n",
                                    .close_input = true,
                                    .shown = {{12}}},
                    FailedStatement{.name = "wait_after_values_fails",
                                    .program = "Tallyread",
                                    .source = viewer,
                                    .statement = wait,
                                    .message = "I/O error 1117.",
                                    .injection = Injection{"read", "EIO", 3},
                                    .file = "12\r\n",
                                    .input = "\n",
                                    .shown = {{12}}},
                    FailedStatement{.name = "values_cannot_be_written_out_at_the_end",
                                    .program = "Tallyread",
                                    .source = "common/program.cpp",
                                    .statement = "normal_end",
                                    .message = "I/O error 112.",
                                    .injection = Injection{"write", "ENOSPC"},
                                    .file = "12\r\n",
                                    .input = "\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// What the system says reaches the report as the code Windows gives for the
// same failure. Every opening fails: a missing file is made anew.
struct SystemFailure {
  // The system's name for the error, given to strace and also used as the test's name, so each may
  // appear once in the list.
  const char* error;
  // Several errors may share a message: EACCES, EPERM and EISDIR all end as "File access denied."
  const char* message;
};

class SystemCodes : public testing::TestWithParam<SystemFailure> {};

// Checks how an error is translated, not where it is reported: the location is left to the table
// above. Creating the file is the recorder's first step, so no value is read.
TEST_P(SystemCodes, ReachTheReportAsWindowsGivesThem) {
  if (!programs_run_natively()) {
    GTEST_SKIP() << "strace follows native programs only";
  }
  ScratchDirectory directory;
  // The injection starts at the first openat and persists. If just one call failed, ENOENT would
  // lead to a second attempt that makes the file, and the run would succeed.
  Outcome outcome =
      run({.command = under_strace(program_command("Tallywrite"),
                                   {"openat", GetParam().error, 1, true}, directory.file("trace")),
           .directory = directory.path(),
           .input = "12\n101\n"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(
      std::regex_match(outcome.error, std::regex(report_pattern("Tallywrite", GetParam().message))))
      << outcome.error;
}

// Errors with a wording of their own come out as text, the others as "I/O error" and the number. A
// change to the translation of system errors needs its row here changed or added.
INSTANTIATE_TEST_SUITE_P(
    Errors, SystemCodes,
    testing::Values(
        SystemFailure{"ENOENT", "File not found."}, SystemFailure{"ENOTDIR", "Invalid file name."},
        SystemFailure{"EMFILE", "Too many open files."},
        SystemFailure{"ENFILE", "Too many open files."},
        SystemFailure{"EACCES", "File access denied."},
        SystemFailure{"EPERM", "File access denied."},
        SystemFailure{"EISDIR", "File access denied."}, SystemFailure{"EBADF", "I/O error 6."},
        SystemFailure{"ENOMEM", "I/O error 8."}, SystemFailure{"EROFS", "I/O error 19."},
        SystemFailure{"ETXTBSY", "I/O error 32."}, SystemFailure{"EINVAL", "I/O error 87."},
        SystemFailure{"ENOSPC", "I/O error 112."}, SystemFailure{"EBUSY", "I/O error 170."},
        SystemFailure{"ENAMETOOLONG", "I/O error 206."}, SystemFailure{"EFBIG", "I/O error 223."},
        SystemFailure{"EIO", "I/O error 1117."}, SystemFailure{"EDQUOT", "I/O error 1295."},
        SystemFailure{"ELOOP", "I/O error 31."}),
    [](const auto& test) { return std::string(test.param.error); });

}  // namespace
}  // namespace tally_test
