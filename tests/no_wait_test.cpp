// Standard streams inherited in no-wait mode, as a shell or a terminal
// multiplexer may leave them: both programs wait until the stream is ready,
// as for any other, and nothing is lost or reported.
#include <gtest/gtest.h>

#include <string>

#include "launch.h"
#include "scratch_directory.h"

namespace tally_test {
namespace {

// Far more than a pipe or a terminal holds at once, so the stream is found
// not ready again and again.
std::string many_values(const std::string& line_end) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += std::to_string(100 - i * 7919 % 200001) + line_end;
  return lines;
}

// The parameter: on a terminal, or on pipes.
class NoWaitStreams : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!programs_run_natively())
      GTEST_SKIP() << "what the program waits in is watched from outside";
  }
};

// Part of the input first: once it is taken, the recorder must wait on the
// empty stream, then take the rest.
TEST_P(NoWaitStreams, RecorderStoresEveryLineFromNoWaitInput) {
  ScratchDirectory directory;
  std::string typed = many_values("\n") + "101\n";
  std::size_t first_part = typed.find('\n', typed.size() / 3) + 1;
  RunningProgram recorder({.command = program_command("Tallywrite"),
                           .directory = directory.path(),
                           .input = typed.substr(first_part),
                           .terminal = GetParam(),
                           .no_wait = true});
  recorder.send(typed.substr(0, first_part));
  EXPECT_TRUE(eventually([&] { return recorder.waiting_until_ready() || recorder.ended(); }));
  EXPECT_TRUE(recorder.waiting_until_ready()) << "it did not wait for more input";
  Outcome outcome = recorder.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  std::string stored = read_file(directory.file("mereni.txt"));
  EXPECT_TRUE(stored == many_values("\r\n")) << stored.size() << " bytes stored";
}

// Nothing is read from its output until it has filled it and must wait.
TEST_P(NoWaitStreams, ViewerShowsEveryValueOnNoWaitOutput) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), many_values("\r\n"));
  RunningProgram viewer({.command = program_command("Tallyread"),
                         .directory = directory.path(),
                         .input = "\n",
                         .terminal = GetParam(),
                         .no_wait = true});
  EXPECT_TRUE(eventually([&] { return viewer.waiting_until_ready() || viewer.ended(); }));
  EXPECT_TRUE(viewer.waiting_until_ready()) << "it did not wait for room in its output";
  Outcome outcome = viewer.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.output == many_values("\r\n")) << outcome.output.size() << " bytes shown";
}

INSTANTIATE_TEST_SUITE_P(Streams, NoWaitStreams, testing::Bool(),
                         [](const auto& test) { return test.param ? "terminal" : "pipes"; });

}  // namespace
}  // namespace tally_test
