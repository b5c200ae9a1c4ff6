// Tallywrite ended from outside while it waits for input, from a pipe and at
// a terminal: it keeps every whole line entered and ends by that signal.
#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "launch.h"
#include "scratch_directory.h"
#include "text_lines.h"

namespace tally_test {
namespace {

enum class Input { pipe, terminal };
enum class Sending { kill, interrupt_key, hang_up };

struct Interruption {
  const char* name;
  Input input;
  Sending sending;
  int signal;
};

// Once it has ended the file holds what the whole lines store.
struct Moment {
  const char* name;
  std::string lines;       // whole lines entered
  std::string line_begun;  // then typed without its line end
  std::size_t on_disk;     // bytes of that in the file while it waits
};

class Interrupted : public testing::TestWithParam<std::tuple<Interruption, Moment>> {};

TEST_P(Interrupted, KeepsEveryWholeLineAndEndsByTheSignal) {
  if (!programs_run_natively()) {
    GTEST_SKIP() << "what the program waits in is watched from outside: a launcher hides it";
  }
  const auto& [interruption, moment] = GetParam();
  ScratchDirectory directory;
  std::string file = directory.file("mereni.txt");
  const std::string stored = stored_after(moment.lines);
  write_file(file, earlier_content);
  RunningProgram recorder({.command = program_command("Tallywrite"),
                           .directory = directory.path(),
                           .terminal = interruption.input == Input::terminal});
  ASSERT_TRUE(eventually([&] { return recorder.descriptor_being_read() == 0; }))
      << "it never waited for input";
  std::size_t read_before = recorder.bytes_read();

  recorder.send(moment.lines + moment.line_begun);
  // A terminal hands over only whole lines; a pipe hands over everything.
  std::size_t handed_over =
      moment.lines.size() + (interruption.input == Input::pipe ? moment.line_begun.size() : 0);
  // Once it has had every byte, the next read it waits in can only be its
  // wait for more.
  ASSERT_TRUE(eventually([&] {
    return recorder.bytes_read() - read_before == handed_over &&
           recorder.descriptor_being_read() == 0;
  })) << "it never took its input and waited again";
  ASSERT_EQ(read_file(file), stored.substr(0, moment.on_disk));

  switch (interruption.sending) {
    case Sending::kill:
      recorder.interrupt(interruption.signal);
      break;
    case Sending::interrupt_key:
      recorder.send("\x03");
      break;
    case Sending::hang_up:
      recorder.hang_up();
      break;
  }
  // Before finish ends the input: at a terminal that could hang it up too.
  ASSERT_TRUE(eventually([&] { return recorder.ended(); }));
  Outcome outcome = recorder.finish();

  EXPECT_EQ(outcome.signal, interruption.signal);
  EXPECT_EQ(outcome.exit_code, -1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(read_file(file), stored);
}

const Moment moments[] = {
    {"nothing_stored", "", "", 0},
    {"lines_in_the_buffer", "12\n-7\n100\n", "", 0},
    // 130 bytes stored: the first block is in the file and ends inside a line.
    {"just_after_a_block", lines_of("100", 26, "\n"), "", 128},
    {"inside_a_line", "12\n7\n", "4", 0},
};

std::string moment_name(const testing::TestParamInfo<std::tuple<Interruption, Moment>>& test) {
  return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    WhileWaiting, Interrupted,
    testing::Combine(
        testing::Values(Interruption{"pipe_sigint", Input::pipe, Sending::kill, SIGINT},
                        Interruption{"pipe_sigterm", Input::pipe, Sending::kill, SIGTERM},
                        Interruption{"pipe_sighup", Input::pipe, Sending::kill, SIGHUP},
                        Interruption{"terminal_ctrl_c", Input::terminal, Sending::interrupt_key,
                                     SIGINT},
                        Interruption{"terminal_sigterm", Input::terminal, Sending::kill, SIGTERM},
                        Interruption{"terminal_closed", Input::terminal, Sending::hang_up, SIGHUP}),
        testing::ValuesIn(moments)),
    moment_name);

// Every other signal whose default ends a process and that comes from
// outside; those that leave a core (SIGQUIT, SIGXCPU) still do.
std::vector<Interruption> other_ending_signals() {
  std::vector<Interruption> signals;
  for (auto [name, number] :
       std::initializer_list<std::pair<const char*, int>>{{"sigquit", SIGQUIT},
                                                          {"sigusr1", SIGUSR1},
                                                          {"sigusr2", SIGUSR2},
                                                          {"sigalrm", SIGALRM},
                                                          {"sigvtalrm", SIGVTALRM},
                                                          {"sigprof", SIGPROF},
                                                          {"sigxcpu", SIGXCPU},
                                                          {"sigpwr", SIGPWR},
                                                          {"sigstkflt", SIGSTKFLT},
                                                          {"sigio", SIGIO},
                                                          {"sigrtmin", SIGRTMIN},
                                                          {"sigrtmax", SIGRTMAX}}) {
    signals.push_back({name, Input::pipe, Sending::kill, number});
  }
  return signals;
}

INSTANTIATE_TEST_SUITE_P(EverySignal, Interrupted,
                         testing::Combine(testing::ValuesIn(other_ending_signals()),
                                          testing::ValuesIn(moments)),
                         moment_name);

// Started under nohup or in the background, a signal ignored from the start
// stays ignored: the recording goes on.
TEST(IgnoredInterruption, LeavesTheRecordingRunning) {
  ScratchDirectory directory;
  RunningProgram recorder({.command = program_command("Tallywrite"),
                           .directory = directory.path(),
                           .ignored_signals = {SIGHUP, SIGINT, SIGQUIT, SIGUSR1}});
  ASSERT_TRUE(eventually([&] { return recorder.descriptor_being_read() == 0; }));
  recorder.send("12\n");
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1}) recorder.interrupt(signal);
  recorder.send("7\n101\n");
  Outcome outcome = recorder.finish();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(read_file(directory.file("mereni.txt")), stored_after("12\n7\n"));
}

}  // namespace
}  // namespace tally_test
