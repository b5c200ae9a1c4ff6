// Answers of the system that the programs pass on as they come: the same
// cases on the Linux build and on the Windows build under wine, where the
// answer may differ.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <regex>
#include <vector>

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

// Folders nested below `top` until the path is longer than PATH_MAX, each
// name within NAME_MAX: no call takes the whole path, so each step is made
// from the one above. Removed with what they hold when it goes.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& top) : path_length_(top.size()) {
    levels_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name(250, 'd');
    while (path_length_ <= PATH_MAX) {
      if (mkdirat(levels_.back(), name.c_str(), 0755) != 0) break;
      levels_.push_back(openat(levels_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      path_length_ += 1 + name.size();
    }
  }
  ~DeepFolder() {
    const std::string name(250, 'd');
    for (std::size_t level = levels_.size() - 1; level > 0; --level) {
      for (const char* file : {"Tallywrite", "Tallywrite.exe", "mereni.txt"}) {
        unlinkat(levels_[level], file, 0);
      }
      close(levels_[level]);
      unlinkat(levels_[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    close(levels_.front());
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  bool made() const { return path_length_ > PATH_MAX && levels_.back() >= 0; }
  int deepest() const { return levels_.back(); }
  std::size_t path_length() const { return path_length_; }

 private:
  std::vector<int> levels_;
  std::size_t path_length_;
};

// The report names the program's file however long the path it stands at.
TEST(LongProgramPath, ReportNamesTheProgram) {
  if (programs_run_under_wine()) {
    GTEST_SKIP() << "wine starts no program from a path this long (status c0000135)";
  }
  ScratchDirectory directory;
  DeepFolder deep(directory.path());
  ASSERT_TRUE(deep.made()) << "the folders could not be made";
  std::vector<std::string> command = program_command("Tallywrite");
  std::string program = command.back().substr(command.back().rfind('/') + 1);
  std::string image = read_file(command.back());
  int copy = openat(deep.deepest(), program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(write(copy, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(copy);
  std::string program_path_length = std::to_string(deep.path_length() + 1 + program.size());
  RecordProperty("program_path_length", program_path_length);

  // Started from its own folder, which is the working directory too.
  command.back() = "./" + program;
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(fchdir(deep.deepest()), 0);
  Outcome outcome = run({.command = command, .directory = ".", .input = "abc\n"});
  EXPECT_EQ(fchdir(back), 0);
  close(back);

  // A sanitizer's run-time warns first that it can't read the name either.
  std::string report = std::regex_replace(outcome.error, std::regex("^(==[0-9]+==.*\n)+"), "");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(
      std::regex_match(report, std::regex(report_pattern("Tallywrite", "Invalid numeric input."))))
      << "from a path of " << program_path_length << " bytes: " << report;
}

}  // namespace
}  // namespace tally_test
