// The arguments both programs take: help and the version, shown at once on
// standard output, and any other argument refused on standard error with
// exit code 2; either way no file is opened, created or changed and no
// input is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>

#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

// Runs Tallywrite and Tallyread as real processes and compares exit code, both output streams and
// the working folder with what a table row predicts. Two tables, one of answered and one of
// refused arguments, feed the same parameterised test, which makes a new scratch directory for
// each launch. The row's Answer picks the checks on the streams, and its Platforms value skips
// rows meant for the other build. The expected version text is built from the licence file and the
// build's version macro. Two separate tests cover a lone "--" before a normal recording and the
// rendering of the manual pages.
enum class Answer { help, version, refusal };
enum class Platforms { all, windows, posix };

// Rows fill this by position, so a row that sets `platforms` must also give `refusal`, if only as
// "". `name` becomes the last part of the test's name, so it must be unique within its table and
// hold only letters, digits and underscores.
struct ArgumentCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  Answer answer;
  std::string refusal = "";  // the refusal's first line, without its end
  // An argument whose meaning differs between the builds gets one row for each: "/h" is an
  // unrecognized option on Windows and an extra operand on POSIX systems.
  Platforms platforms = Platforms::all;
};

// The iterator gives entries in no fixed order, so the names are sorted to let two listings of one
// folder compare equal. Subfolders are listed by name but not entered.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The path is relative to the source tree, whose root the build passes in as the string macro
// TALLY_SOURCE_DIR.
std::string source_file(const std::string& path) {
  return read_file(std::string(TALLY_SOURCE_DIR) + "/" + path);
}

// The holder and the year are those the licence gives.
std::string expected_version(const std::string& program) {
  std::string licence = source_file("LICENSE");
  std::smatch copyright;
  // The group takes everything after "(c) " up to the line's end, so year and holder come out as
  // one piece. Without a match the test is marked failed but goes on, and the group then reads as
  // an empty string.
  EXPECT_TRUE(std::regex_search(licence, copyright, std::regex("Copyright \\(c\\) ([^\n]+)")));
  EXPECT_TRUE(licence.starts_with("MIT License\n"));
  // TALLY_VERSION must be a string literal: the compiler joins it with the literals on both sides
  // before anything is added at run time.
  return program + " " TALLY_VERSION "\r\nCopyright (C) " + copyright[1].str() +
         "\r\nLicense MIT: <https://opensource.org/licenses/MIT>.\r\n";
}

void expect_help(const std::string& program, const std::string& output) {
  SCOPED_TRACE(output);
  EXPECT_TRUE(output.starts_with("Usage: " + program + " [--help | --version]\r\n"));
  EXPECT_TRUE(output.ends_with("\r\nFull documentation: man " + program +
                               ", and the README that comes with the program.\r\n"));
  // Only the two counts are compared: a single bare LF among CR LF pairs makes them differ.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'),
            std::count(output.begin(), output.end(), '\r'))
      << "every line ends with CR LF";
  // The CR LF and two spaces in front tie the match to an entry in the option list; the "--help"
  // in the usage line can't satisfy it.
  EXPECT_NE(output.find("\r\n  --help  "), std::string::npos);
  EXPECT_NE(output.find("\r\n  --version  "), std::string::npos);
  // Comparing two truth values checks both directions: "/?" must be listed under wine and must be
  // absent elsewhere.
  EXPECT_EQ(output.find("\r\n  /?  ") != std::string::npos, programs_run_under_wine());
  // A dot matches neither CR nor LF here, so each ".+" stays within its line. The closing CR LF
  // demands a blank line right after the last code: a line for code 3 in the help of Tallywrite
  // would fail the match.
  std::string exit_codes =
      "\r\nExit codes:\r\n  0  .+\r\n  1  .+\r\n  2  an argument was refused\r\n" +
      std::string(program == "Tallyread" ? "  3  .*Chyba otevitani.*\r\n" : "") + "\r\n";
  EXPECT_TRUE(std::regex_search(output, std::regex(exit_codes)));
}

// The fixture holds nothing; it exists so that both tables below can run the same test body.
class Arguments : public testing::TestWithParam<ArgumentCase> {};

// With the file there and without it; standard input stays open, so a
// program that waited for it would not end.
TEST_P(Arguments, AreAnsweredAtOnceAndLeaveTheFileAlone) {
  const ArgumentCase& row = GetParam();
  // The tables hold the rows of both builds, so the choice is made here. GTEST_SKIP returns from
  // the test, and no program is started.
  if (row.platforms == Platforms::windows && !programs_run_under_wine()) {
    GTEST_SKIP() << "a case of the Windows programs";
  }
  if (row.platforms == Platforms::posix && programs_run_under_wine()) {
    GTEST_SKIP() << "a case of the programs for POSIX systems";
  }
  const std::string& stored = earlier_content;
  // A year back is far from the present, so even a rewrite with the very same bytes would show as
  // a changed time.
  const auto long_ago =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (bool file_there : {true, false}) {
    SCOPED_TRACE(file_there ? "mereni.txt there" : "no mereni.txt");
    ScratchDirectory directory;
    std::string file = directory.file("mereni.txt");
    if (file_there) {
      write_file(file, stored);
      // Set after the content, since writing the file would move its time to the present again.
      std::filesystem::last_write_time(file, long_ago);
    }
    // Listed after mereni.txt is in place and before the launch, so any difference later comes
    // from the program's run.
    std::vector<std::string> before = names_in(directory.path());
    Launch launch{.command = program_command(row.program), .directory = directory.path()};
    // The command from program_command ends with the program itself, after any launcher, so the
    // arguments have to go at the very end.
    launch.command.insert(launch.command.end(), row.arguments.begin(), row.arguments.end());
    RunningProgram program(launch);
    // This has to come before finish(): the program must be seen to end by itself. EXPECT rather
    // than ASSERT lets a failing run go on and show its exit code and streams as well.
    EXPECT_TRUE(eventually([&] { return program.ended(); })) << "it waits for its input";
    Outcome outcome = program.finish();

    switch (row.answer) {
      case Answer::help:
        EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        expect_help(row.program, outcome.output);
        break;
      case Answer::version:
        EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        // The whole text is compared, so an extra line fails as much as a missing one.
        EXPECT_EQ(outcome.output, expected_version(row.program));
        break;
      case Answer::refusal:
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_EQ(outcome.output, "");
        // Both lines must match to the byte. For the row "operand" they are "Tallywrite: extra
        // operand 'foo'" and "Try 'Tallywrite --help' for more information.", each ended by CR LF.
        EXPECT_EQ(outcome.error, std::string(row.program) + ": " + row.refusal + "\r\nTry '" +
                                     row.program + " --help' for more information.\r\n");
        break;
    }
    // The names show a file created, removed or renamed; a rewrite in place leaves them equal,
    // which is why content and time are compared next.
    EXPECT_EQ(names_in(directory.path()), before);
    if (file_there) {
      EXPECT_EQ(read_file(file), stored);
      EXPECT_EQ(std::filesystem::last_write_time(file), long_ago);
    }
  }
}

// Rows that must succeed. With "--version --help --version" the first option decides and the
// version is shown; a "--" after "--help" changes nothing. The Windows rows pass an empty refusal
// only to reach the platforms field.
INSTANTIATE_TEST_SUITE_P(
    Answered, Arguments,
    testing::Values(
        ArgumentCase{"recorder_help", "Tallywrite", {"--help"}, Answer::help},
        ArgumentCase{"recorder_version", "Tallywrite", {"--version"}, Answer::version},
        ArgumentCase{"viewer_help", "Tallyread", {"--help"}, Answer::help},
        ArgumentCase{"viewer_version", "Tallyread", {"--version"}, Answer::version},
        ArgumentCase{
            "recorder_windows_help", "Tallywrite", {"/?"}, Answer::help, "", Platforms::windows},
        ArgumentCase{
            "viewer_windows_help", "Tallyread", {"/?"}, Answer::help, "", Platforms::windows},
        ArgumentCase{"first_option_decides",
                     "Tallywrite",
                     {"--version", "--help", "--version"},
                     Answer::version},
        ArgumentCase{"end_of_options_before_none", "Tallyread", {"--help", "--"}, Answer::help}),
    [](const auto& test) { return std::string(test.param.name); });

// The words GNU tools use; an option is refused before an operand.
INSTANTIATE_TEST_SUITE_P(
    Refused, Arguments,
    testing::Values(
        ArgumentCase{"short_h", "Tallywrite", {"-h"}, Answer::refusal, "invalid option -- 'h'"},
        ArgumentCase{"short_V", "Tallyread", {"-V"}, Answer::refusal, "invalid option -- 'V'"},
        ArgumentCase{
            "short_question_mark", "Tallywrite", {"-?"}, Answer::refusal, "invalid option -- '?'"},
        ArgumentCase{"long_with_one_dash",
                     "Tallywrite",
                     {"-help"},
                     Answer::refusal,
                     "invalid option -- 'h'"},
        ArgumentCase{"mistyped_version",
                     "Tallywrite",
                     {"--verison"},
                     Answer::refusal,
                     "unrecognized option '--verison'"},
        ArgumentCase{"upper_case_help",
                     "Tallyread",
                     {"--HELP"},
                     Answer::refusal,
                     "unrecognized option '--HELP'"},
        ArgumentCase{"longer_than_version",
                     "Tallyread",
                     {"--versions"},
                     Answer::refusal,
                     "unrecognized option '--versions'"},
        ArgumentCase{"help_with_a_value",
                     "Tallyread",
                     {"--help=all"},
                     Answer::refusal,
                     "option '--help' doesn't allow an argument"},
        ArgumentCase{"version_with_an_empty_value",
                     "Tallywrite",
                     {"--version="},
                     Answer::refusal,
                     "option '--version' doesn't allow an argument"},
        ArgumentCase{"operand", "Tallywrite", {"foo"}, Answer::refusal, "extra operand 'foo'"},
        ArgumentCase{"dash_alone", "Tallyread", {"-"}, Answer::refusal, "extra operand '-'"},
        ArgumentCase{"empty", "Tallywrite", {""}, Answer::refusal, "extra operand ''"},
        ArgumentCase{"bad_option_after_help",
                     "Tallywrite",
                     {"--help", "--bogus"},
                     Answer::refusal,
                     "unrecognized option '--bogus'"},
        ArgumentCase{"bad_option_before_version",
                     "Tallyread",
                     {"--bogus", "--version"},
                     Answer::refusal,
                     "unrecognized option '--bogus'"},
        ArgumentCase{"operand_after_help",
                     "Tallyread",
                     {"--help", "foo"},
                     Answer::refusal,
                     "extra operand 'foo'"},
        ArgumentCase{"option_before_operand",
                     "Tallywrite",
                     {"foo", "bar", "-x", "--y"},
                     Answer::refusal,
                     "invalid option -- 'x'"},
        ArgumentCase{"option_after_end_of_options",
                     "Tallywrite",
                     {"--", "--help"},
                     Answer::refusal,
                     "extra operand '--help'"},
        ArgumentCase{"windows_switch",
                     "Tallywrite",
                     {"/h"},
                     Answer::refusal,
                     "unrecognized option '/h'",
                     Platforms::windows},
        ArgumentCase{"slash_operand",
                     "Tallywrite",
                     {"/h"},
                     Answer::refusal,
                     "extra operand '/h'",
                     Platforms::posix},
        ArgumentCase{"windows_help_elsewhere",
                     "Tallyread",
                     {"/?"},
                     Answer::refusal,
                     "extra operand '/?'",
                     Platforms::posix}),
    [](const auto& test) { return std::string(test.param.name); });

// "--" alone ends the options and names no operand: the recording goes on
// as without it.
TEST(EndOfOptions, AloneChangesNothing) {
  ScratchDirectory directory;
  // 12 is a value to store; 101 lies above the limit of 100, so it ends the recording and isn't
  // stored itself.
  Launch launch{.command = program_command("Tallywrite"),
                .directory = directory.path(),
                .input = "12\n101\n"};
  launch.command.push_back("--");
  Outcome outcome = run(launch);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  // The expected content is what typing 12 alone stores, so neither "--" nor 101 may leave a trace
  // in the file.
  EXPECT_EQ(read_file(directory.file("mereni.txt")), stored_after("12\n"));
}

// The pages read in a clone before install, as README tells: they name the
// version and render without a warning from man or groff.
TEST(ManualPages, NameTheVersionAndRenderWithoutWarnings) {
  if (!programs_run_natively()) GTEST_SKIP() << "the pages are the same for every build";
  ScratchDirectory directory;
  for (std::string page : {"Tallywrite", "Tallyread"}) {
    SCOPED_TRACE(page);
    std::string path = std::string(TALLY_SOURCE_DIR) + "/doc/" + page + ".1";
    std::string text = source_file("doc/" + page + ".1");
    // The title in the .TH line is in capitals: for Tallywrite the search is for ".TH TALLYWRITE 1
    // ".
    std::string upper = page;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_NE(text.find(".TH " + upper + " 1 "), std::string::npos);
    // The escaped quotes belong to the page's text, where they hold name and version together as
    // one argument of .TH.
    EXPECT_NE(text.find(" \"Tally " TALLY_VERSION "\" "), std::string::npos)
        << "the .TH line names another version";
    // Each command is taken by copy because it is changed below. For groff, -ww turns on all
    // warnings and -z drops the formatted page, leaving just the diagnostics.
    for (std::vector<std::string> renderer :
         {std::vector<std::string>{"man", "--warnings", "-l", path},
          std::vector<std::string>{"groff", "-man", "-ww", "-z", path}}) {
      // Running through env fixes the locale whatever the caller's is. It also moves the
      // renderer's name to index 2, which the messages below rely on.
      renderer.insert(renderer.begin(), {"env", "LC_ALL=C.UTF-8"});
      Outcome outcome = run({.command = renderer, .directory = directory.path()});
      // env exits with 127 when it can't find the command. The skip leaves the whole test,
      // including renderers and pages not yet tried.
      if (outcome.exit_code == 127) GTEST_SKIP() << renderer[2] << " is not installed";
      EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
      // A warning goes to standard error and need not change the exit code, so both are checked.
      EXPECT_EQ(outcome.error, "") << renderer[2];
    }
  }
}

}  // namespace
}  // namespace tally_test
