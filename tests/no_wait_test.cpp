// Standard streams inherited in no-wait mode, as a shell or a terminal
// multiplexer may leave them: both programs wait until the stream is ready,
// as for any other, and nothing is lost or reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

// Far more than a pipe or a terminal holds at once, so the stream is found
// not ready again and again.
std::vector<std::int64_t> many_values() {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 20000; ++i) values.push_back(100 - i * 7919 % 200001);
  return values;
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
  std::string typed = lines_of(many_values(), "\n") + "101\n";
  std::size_t first_part = typed.find('\n', typed.size() / 3) + 1;
  RunningProgram recorder({.command = program_command("Tallywrite"),
                           .directory = directory.path(),
                           .input = typed.substr(first_part),
                           .terminal = GetParam(),
                           .no_wait = true});
  // Nothing has come yet: it waits for the first part.
  ASSERT_TRUE(eventually([&] { return recorder.waiting_until_ready() || recorder.ended(); }));
  std::size_t read_before = recorder.bytes_read();
  recorder.send(typed.substr(0, first_part));
  // The rest comes only at `finish`: once it has read the first part, it
  // waits in the call that waits for more, and nothing can end that wait.
  EXPECT_TRUE(eventually([&] {
    return (recorder.bytes_read() - read_before == first_part && recorder.waiting_until_ready()) ||
           recorder.ended();
  })) << recorder.bytes_read() - read_before
      << " of " << first_part << " bytes read";
  EXPECT_TRUE(recorder.waiting_until_ready()) << "it did not wait for more input";
  Outcome outcome = recorder.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  std::string stored = read_file(directory.file("mereni.txt"));
  EXPECT_TRUE(stored == stored_after(typed)) << stored.size() << " bytes stored";
}

// Nothing is read from its output until it has filled it and must wait.
TEST_P(NoWaitStreams, ViewerShowsEveryValueOnNoWaitOutput) {
  ScratchDirectory directory;
  write_file(directory.file("mereni.txt"), lines_of(many_values(), "\r\n"));
  RunningProgram viewer({.command = program_command("Tallyread"),
                         .directory = directory.path(),
                         .input = "\n",
                         .terminal = GetParam(),
                         .no_wait = true});
  // Seen waiting once is enough: a terminal makes room again as it moves
  // what was written to its other end, and the wait ends for a while.
  bool waited = false;
  EXPECT_TRUE(eventually([&] {
    waited = viewer.waiting_until_ready();
    return waited || viewer.ended();
  }));
  EXPECT_TRUE(waited) << "it did not wait for room in its output";
  Outcome outcome = viewer.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.output == shown_for(many_values()))
      << outcome.output.size() << " bytes shown";
}

INSTANTIATE_TEST_SUITE_P(Streams, NoWaitStreams, testing::Bool(),
                         [](const auto& test) { return test.param ? "terminal" : "pipes"; });

}  // namespace
}  // namespace tally_test
