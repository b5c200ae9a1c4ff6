// Answers of the system that the programs pass on as they come: the same
// cases on the Linux build and on the Windows build under wine, where the
// answer may differ.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "scratch_directory.h"

namespace tally_test {
namespace {

// Windows gives ERROR_NO_DATA for a write to a pipe nobody reads, and so
// does the Linux build; wine gives ERROR_PIPE_NOT_CONNECTED. Either is a
// failure, reported as it came.
TEST(PipeWithoutReader, ViewerReportsTheFailedWriteOut) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), "12\r\n7\r\n");
  Outcome outcome = run({.command = program_command("Tallyread"),
                         .directory = directory.path(),
                         .input = "\n",
                         .output_unread = true});
  EXPECT_EQ(outcome.exit_code, 1);
  std::string message = programs_run_under_wine() ? "I/O error 233." : "I/O error 232.";
  EXPECT_TRUE(std::regex_match(outcome.error, std::regex(report_pattern("Tallyread", message))))
      << outcome.error;
}

// Ctrl+C at the console while the recorder has read two whole lines and
// part of a third: the two stay, the part doesn't, and the process ends
// with STATUS_CONTROL_C_EXIT, of which a Linux parent sees the low byte.
// Wine turns SIGINT into that console event.
TEST(ConsoleInterruption, KeepsTheWholeLines) {
  if (!programs_run_under_wine()) GTEST_SKIP() << "the Linux build's signals: interruption_test";
  ScratchDirectory directory;
  RunningProgram recording(
      {.command = program_command("Tallywrite"), .directory = directory.path()});
  recording.send("12\n7\n3");
  ASSERT_TRUE(eventually([&] { return recording.input_waiting() == 0; }));
  recording.interrupt(SIGINT);
  // Its input stays open: an end of the input would end the recording too.
  ASSERT_TRUE(eventually([&] { return recording.ended(); }));
  Outcome outcome = recording.finish();

  EXPECT_EQ(outcome.exit_code, 0xC000013A & 0xFF) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(read_file(directory.file("mereni.txt")), stored_after("12\n7\n"));
}

}  // namespace
}  // namespace tally_test
