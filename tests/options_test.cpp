// The options both programs take: help and the version, shown at once on
// standard output with no file opened, created or changed; any other
// argument is ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

enum class Shows { help, version };

struct OptionCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  Shows shows;
  bool windows_only = false;
};

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void expect_answer(const OptionCase& row, const std::string& output) {
  if (row.shows == Shows::version) {
    EXPECT_EQ(output, std::string(row.program) + " " TALLY_VERSION "\r\n");
    return;
  }
  EXPECT_TRUE(
      output.starts_with("Usage: " + std::string(row.program) + " [--help | --version]\r\n"))
      << output;
  EXPECT_TRUE(output.ends_with("\r\n")) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'),
            std::count(output.begin(), output.end(), '\r'))
      << "every line ends with CR LF: " << output;
  EXPECT_NE(output.find("  --version  "), std::string::npos) << output;
  EXPECT_EQ(output.find("  /?  ") != std::string::npos, programs_run_under_wine()) << output;
}

class Option : public testing::TestWithParam<OptionCase> {};

// With the file there and without it; standard input stays open, so a
// program that waited for it would not end.
TEST_P(Option, AnswersAtOnceAndLeavesTheFileAlone) {
  const OptionCase& row = GetParam();
  if (row.windows_only && !programs_run_under_wine()) GTEST_SKIP() << "an option on Windows only";
  const std::string& stored = earlier_content;
  const auto long_ago =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (bool file_there : {true, false}) {
    SCOPED_TRACE(file_there ? "mereni.txt there" : "no mereni.txt");
    ScratchDirectory directory;
    std::string file = directory.file("mereni.txt");
    if (file_there) {
      write_file(file, stored);
      std::filesystem::last_write_time(file, long_ago);
    }
    std::vector<std::string> before = names_in(directory.path());
    Launch launch{.command = program_command(row.program), .directory = directory.path()};
    launch.command.insert(launch.command.end(), row.arguments.begin(), row.arguments.end());
    RunningProgram program(launch);
    EXPECT_TRUE(eventually([&] { return program.ended(); })) << "it waits for its input";
    Outcome outcome = program.finish();

    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    expect_answer(row, outcome.output);
    EXPECT_EQ(names_in(directory.path()), before);
    if (file_there) {
      EXPECT_EQ(read_file(file), stored);
      EXPECT_EQ(std::filesystem::last_write_time(file), long_ago);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Option,
    testing::Values(OptionCase{"recorder_help", "Tallywrite", {"--help"}, Shows::help},
                    OptionCase{"recorder_version", "Tallywrite", {"--version"}, Shows::version},
                    OptionCase{"viewer_help", "Tallyread", {"--help"}, Shows::help},
                    OptionCase{"viewer_version", "Tallyread", {"--version"}, Shows::version},
                    OptionCase{"recorder_windows_help", "Tallywrite", {"/?"}, Shows::help, true},
                    OptionCase{"viewer_windows_help", "Tallyread", {"/?"}, Shows::help, true},
                    OptionCase{"first_option_decides",
                               "Tallywrite",
                               {"extra", "--version", "--help"},
                               Shows::version}),
    [](const auto& test) { return std::string(test.param.name); });

// Near misses of the options are no options: the recording goes on as
// without them.
TEST(OtherArguments, AreIgnored) {
  std::vector<std::string> arguments = {"--verbose",  "--HELP", "--versions",
                                        "--help=all", "-h",     ""};
  if (!programs_run_under_wine()) arguments.push_back("/?");
  ScratchDirectory directory;
  Launch launch{.command = program_command("Tallywrite"),
                .directory = directory.path(),
                .input = "12\n101\n"};
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  Outcome outcome = run(launch);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(read_file(directory.file("mereni.txt")), stored_after("12\n"));
}

}  // namespace
}  // namespace tally_test
