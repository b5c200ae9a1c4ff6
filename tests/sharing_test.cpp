// Programs running at the same time meet only in "mereni.txt": a recording
// holds it for itself, letting others only read it, and a viewer holds it
// from opening to closing, letting others only read it too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

long long file_size(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

void expect_refused_recorder(const Outcome& outcome) {
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(
      std::regex_match(outcome.error, std::regex(report_pattern("Tallywrite", "I/O error 32."))))
      << outcome.error;
}

class Sharing : public testing::Test {
 protected:
  Launch launch(const char* program, const std::string& input) const {
    return {.command = program_command(program), .directory = directory.path(), .input = input};
  }
  Outcome record(const std::string& input) { return run(launch("Tallywrite", input)); }
  Outcome view() { return run(launch("Tallyread", "\n")); }
  std::string measurements() const { return read_file(directory.file("mereni.txt")); }

  ScratchDirectory directory;
};

// 32 lines of 5 bytes: the first 128 bytes reach the file, the rest waits
// in the recorder.
TEST_F(Sharing, RecordingKeepsOtherProgramsOut) {
  write_file(directory.file("mereni.txt"), earlier_content);
  const std::string typed = lines_of("100", 32, "\n") + "7\n";
  RunningProgram recording(launch("Tallywrite", "7\n101\n"));
  recording.send(lines_of("100", 32, "\n"));
  ASSERT_TRUE(eventually([&] { return file_size(directory.file("mereni.txt")) == 128; }))
      << "the recording never wrote its first block";
  std::string held = measurements();

  expect_refused_recorder(record("5\n101\n"));
  EXPECT_EQ(measurements(), held);

  Outcome viewer = view();
  EXPECT_EQ(viewer.exit_code, 0);
  EXPECT_EQ(viewer.output, cannot_open);
  EXPECT_EQ(viewer.error, "");
  EXPECT_EQ(measurements(), held);

  Outcome first = recording.finish();
  EXPECT_EQ(first.exit_code, 0) << first.error;
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(measurements(), stored_after(typed));
}

// The viewer's output goes to a pipe that nobody reads: once the pipe is
// full, the viewer stops in a write with the rest of the file still to read.
TEST_F(Sharing, ViewerHeldInTheMiddleLetsOnlyReadersIn) {
  const std::vector<std::int64_t> values(40000, 100);
  const std::string stored = lines_of(values, "\r\n");
  const std::string shown = shown_for(values);
  write_file(directory.file("mereni.txt"), stored);
  RunningProgram stopped(launch("Tallyread", "\n"));
  ASSERT_GT(shown.size(), stopped.output_capacity() + 128);
  ASSERT_TRUE(eventually([&] { return stopped.output_waiting() == stopped.output_capacity(); }))
      << "the viewer never filled its output pipe";

  expect_refused_recorder(record("5\n101\n"));
  EXPECT_EQ(measurements(), stored);

  Outcome second_viewer = view();
  EXPECT_EQ(second_viewer.exit_code, 0) << second_viewer.error;
  EXPECT_EQ(second_viewer.output, shown);

  Outcome first = stopped.finish();
  EXPECT_EQ(first.exit_code, 0) << first.error;
  EXPECT_EQ(first.output, shown);
  EXPECT_EQ(first.error, "");
}

// The viewer lets the file go before it waits for Enter, so a recording
// can start while it waits. A native viewer is seen waiting; otherwise its
// first 128 bytes of output show that it has read the whole file.
TEST_F(Sharing, ViewerWaitingForEnterHoldsNothing) {
  const std::vector<std::int64_t> values(26, 100);
  write_file(directory.file("mereni.txt"), lines_of(values, "\r\n"));
  const std::string shown = shown_for(values);
  RunningProgram waiting(launch("Tallyread", "\n"));
  if (programs_run_natively()) {
    ASSERT_TRUE(eventually([&] { return waiting.descriptor_being_read() == 0; }));
  } else {
    ASSERT_GE(shown.size(), 128u);
    ASSERT_TRUE(eventually([&] { return waiting.output_waiting() >= 128; }));
  }
  Outcome recording;
  EXPECT_TRUE(eventually([&] {
    recording = record("5\n101\n");
    return recording.exit_code == 0;
  })) << recording.error;
  EXPECT_EQ(measurements(), stored_after("5\n"));

  Outcome viewer = waiting.finish();
  EXPECT_EQ(viewer.exit_code, 0);
  EXPECT_EQ(viewer.output, shown);
}

}  // namespace
}  // namespace tally_test
