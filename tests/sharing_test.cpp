// Programs running at the same time meet only in "mereni.txt": a recording
// holds it for itself, letting others only read it, and a viewer holds it
// from opening to closing, letting others only read it too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "failure_reports.h"
#include "launch.h"
#include "scratch_directory.h"
#include "system_call_trace.h"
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
  EXPECT_EQ(viewer.exit_code, 3);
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

// Every name in the folder with its bytes.
std::map<std::string, std::string> folder_content(const std::string& folder) {
  std::map<std::string, std::string> content;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    content[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return content;
}

// A call of the recorder's opening answered as a reader holding the file
// answers the lock (EAGAIN), interrupted (EINTR), or failed otherwise, in
// a folder with the file or without.
struct OpeningAnswer {
  const char* name;
  Injection injection;
  std::optional<std::string> earlier;  // "mereni.txt" before the run
  const char* message;                 // the report; none when the recording goes on
};

void PrintTo(const OpeningAnswer& answer, std::ostream* out) { *out << answer.name; }

class OpeningAnswered : public testing::TestWithParam<OpeningAnswer> {};

// A refused recording leaves the folder as it was: no new file, an old one
// with all its bytes, nothing of its own. An interrupted call is made again.
TEST_P(OpeningAnswered, RecordingRefusedLeavesTheFolderAsItWas) {
  if (!programs_run_natively()) GTEST_SKIP() << "strace follows native programs only";
  const OpeningAnswer& answer = GetParam();
  ScratchDirectory directory, logs;
  if (answer.earlier) write_file(directory.file("mereni.txt"), *answer.earlier);
  auto before = folder_content(directory.path());
  Outcome outcome = run(
      {.command = under_strace(program_command("Tallywrite"), answer.injection, logs.file("trace")),
       .directory = directory.path(),
       .input = "5\n101\n"});
  std::vector<SystemCall> calls = read_trace(logs.file("trace"));
  EXPECT_TRUE(std::ranges::any_of(calls, [](const SystemCall& call) { return call.injected; }))
      << "the fault never fired";
  if (answer.message != nullptr) {
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(
        std::regex_match(outcome.error, std::regex(report_pattern("Tallywrite", answer.message))))
        << outcome.error;
    EXPECT_EQ(folder_content(directory.path()), before);
  } else {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(folder_content(directory.path()),
              (std::map<std::string, std::string>{{"mereni.txt", stored_after("5\n")}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, OpeningAnswered,
    testing::Values(
        OpeningAnswer{"held_new_file", {"flock", "EAGAIN"}, std::nullopt, "I/O error 32."},
        OpeningAnswer{"held_old_file", {"flock", "EAGAIN"}, earlier_content, "I/O error 32."},
        OpeningAnswer{"interrupted_new_file", {"flock", "EINTR"}, std::nullopt, nullptr},
        OpeningAnswer{"interrupted_old_file", {"flock", "EINTR"}, earlier_content, nullptr},
        // The new file can be given its name neither way: it is gone again.
        OpeningAnswer{
            "new_file_not_named", {"link,renameat2", "EIO"}, std::nullopt, "I/O error 1117."},
        // A file system without hard links: it is renamed into place.
        OpeningAnswer{"new_file_renamed", {"link", "EPERM"}, std::nullopt, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// The recorder's lock call held back for two seconds: a viewer started as
// soon as a new "mereni.txt" is there finds it held already, never empty
// and free.
TEST_F(Sharing, NewFileIsHeldFromItsFirstMoment) {
  if (!programs_run_natively()) GTEST_SKIP() << "strace follows native programs only";
  ScratchDirectory logs;
  Launch slow_lock = launch("Tallywrite", "5\n101\n");
  slow_lock.command =
      under_strace(slow_lock.command, {.system_call = "flock", .delay_microseconds = 2'000'000},
                   logs.file("trace"));
  RunningProgram recording(slow_lock);
  ASSERT_TRUE(eventually([&] { return file_exists(directory.file("mereni.txt")); }));
  EXPECT_EQ(view().output, cannot_open);

  Outcome recorded = recording.finish();
  EXPECT_EQ(recorded.exit_code, 0) << recorded.error;
  EXPECT_EQ(measurements(), stored_after("5\n"));
}

}  // namespace
}  // namespace tally_test
