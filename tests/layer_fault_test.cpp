// Both program blocks run in process with each call to the system failed in
// turn: the first call, then the second, and so on until none is left, once
// for that call alone and once from that call on. Around each run stand the
// top level's end steps. Writing keeps every stored line whole; reading
// shows each value once, in order, or drops just the one it was reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exception.h"
#include "internal/program_end.h"
#include "io_status.h"
#include "record.h"
#include "scratch_directory.h"
#include "show.h"
#include "system_double.h"
#include "text_lines.h"
#include "text_stream.h"

namespace {

using tally_test::SystemDouble;
using Kind = SystemDouble::Kind;

constexpr os::ErrorCode failure_code = os::error_io_device;

// Values of every length, so that blocks end inside number texts.
std::vector<std::int64_t> stored_values() {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 60; ++i) values.push_back(i % 3 == 0 ? -1 - i * 35791393 : i);
  return values;
}

std::vector<std::int64_t> first(const std::vector<std::int64_t>& values, std::size_t count) {
  return {values.begin(), values.begin() + static_cast<long>(count)};
}

std::size_t line_ends_in(const std::string& text, std::int64_t length) {
  return static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<long>(length), '\n'));
}

// What the top level does around a block (common/program.cpp) short of the
// report and the exit, in a process whose standard streams are fresh: the
// status that ended the run, or 0.
std::int32_t run_as_program(int (*block)()) {
  standard_input() = TextStream(TextStream::Role::standard_input);
  standard_output() = TextStream(TextStream::Role::standard_output);
  standard_error() = TextStream(TextStream::Role::standard_error);
  status_query();
  std::int32_t status = 0;
  try {
    block();
    status_query();
    if (close_standard_streams()) return 0;
    status = status_query();
  } catch (const EInOutError& error) {
    status = error.error_code;
  }
  close_standard_streams();
  keep_whole_lines();
  status_query();
  return status;
}

// What the viewer block shows of a file of `values`, and what the recorder
// block stores of the lines `typed`, when no call fails. Their bytes are the
// programs' own tables' to state; the walks compare with these.
std::string shown_without_faults(const std::vector<std::int64_t>& values) {
  SystemDouble system;
  system.keep_files_in_memory();
  system.put_file("mereni.txt", tally_test::lines_of(values, "\r\n"));
  system.keep_standard_streams_in_memory("\n");
  run_as_program(show_measurements);
  system.close_left_open();
  return system.standard_output();
}

std::string stored_without_faults(const std::string& typed) {
  SystemDouble system;
  system.keep_files_in_memory();
  system.keep_standard_streams_in_memory(typed);
  run_as_program(record_measurements);
  system.close_left_open();
  return system.file("mereni.txt");
}

bool cut_back_refused(const SystemDouble& system) {
  return std::ranges::any_of(system.calls(), [](const SystemDouble::Call& call) {
    return call.kind == Kind::truncate && call.failed_on_purpose;
  });
}

// The blocks open "mereni.txt" in the working directory: a scratch one.
template <typename Param>
class SystemDoubleFaultWalk : public testing::TestWithParam<Param> {
 protected:
  void TearDown() override { testing::Test::RecordProperty("faults_injected", faults_injected); }

  // Runs `block` under `system` as its program would, to the process's end.
  std::int32_t run(int (*block)(), SystemDouble& system) {
    std::int32_t status = run_as_program(block);
    system.close_left_open();
    faults_injected += system.faults();
    return status;
  }

  tally_test::ScratchDirectory directory;
  tally_test::WorkingDirectory inside{directory.path()};
  std::string file = directory.file("mereni.txt");
  int faults_injected = 0;
};

struct WritingWalk {
  bool persisting;
  bool part_way;  // failing writes first take part of their bytes
};
struct ReadingWalk {
  bool persisting;
  std::int32_t read_limit;  // 0: each read gets all it asks for
};
class WritingFaultWalk : public SystemDoubleFaultWalk<WritingWalk> {};
class ReadingFaultWalk : public SystemDoubleFaultWalk<ReadingWalk> {};

// A failing write may first hand the system part of its block: every count
// it can take is tried, so each seam between blocks is crossed at every byte.
TEST_P(WritingFaultWalk, KeepsEveryStoredLineWhole) {
  std::vector<std::int64_t> values = stored_values();
  std::string typed = tally_test::lines_of(values, "\n");
  // What the first n values store, for every n.
  std::vector<std::string> stored_of_first;
  for (std::size_t count = 0; count <= values.size(); ++count) {
    stored_of_first.push_back(
        stored_without_faults(tally_test::lines_of(first(values, count), "\n")));
  }
  const std::string& complete = stored_of_first.back();
  std::int32_t most_taken = GetParam().part_way ? stream_buffer_size - 1 : 0;
  for (int when = 1;; ++when) {
    for (std::int32_t taken = 0; taken <= most_taken; ++taken) {
      SCOPED_TRACE("call " + std::to_string(when) + ", " + std::to_string(taken) + " bytes taken");
      std::filesystem::remove(file);
      SystemDouble system;
      system.keep_standard_streams_in_memory(typed);
      system.fail(when, failure_code, GetParam().persisting);
      system.take_before_failing(taken);
      std::int32_t status = run(record_measurements, system);
      std::string content = tally_test::read_file(file);
      const SystemDouble::Call* fault = system.first_fault();
      if (fault == nullptr) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(content, complete);
        return;
      }
      os::Handle handle = system.calls().front().handle;
      auto reached = system.moved_before_fault(Kind::write, handle);
      switch (fault->kind) {
        case Kind::write:
          // What reached the file stays, cut back to its last whole line;
          // when the system refuses the cut-back too, it stays as it went out.
          EXPECT_EQ(status, failure_code);
          EXPECT_EQ(content,
                    complete.substr(0, cut_back_refused(system)
                                           ? static_cast<std::size_t>(reached)
                                           : tally_test::whole_lines(complete, reached).size()));
          break;
        case Kind::read: {
          // The values whose line end arrived are stored; a refill that cut
          // a token after its sign leaves no number at all. From then on
          // nothing more reaches the file than the blocks before.
          std::int64_t delivered = system.moved_before_fault(Kind::read, fault->handle);
          const std::string& arrived = stored_of_first[line_ends_in(typed, delivered)];
          bool cut_after_sign =
              delivered > 0 && typed[static_cast<std::size_t>(delivered - 1)] == '-';
          EXPECT_EQ(status, cut_after_sign && !GetParam().persisting ? status_invalid_numeric_input
                                                                     : failure_code);
          if (!GetParam().persisting) {
            EXPECT_EQ(content, arrived);
          } else {
            EXPECT_EQ(content,
                      arrived.substr(0, cut_back_refused(system)
                                            ? static_cast<std::size_t>(reached)
                                            : tally_test::whole_lines(arrived, reached).size()));
          }
          break;
        }
        case Kind::close:
          EXPECT_EQ(status, failure_code);
          EXPECT_EQ(content, complete);
          break;
        case Kind::standard_handle:
          EXPECT_EQ(status, status_not_open_for_input);
          EXPECT_EQ(content, "");
          break;
        default:
          // It could not be created, or not be told a file.
          EXPECT_EQ(status,
                    fault->kind == Kind::file_type ? status_not_open_for_output : failure_code);
          EXPECT_EQ(content, "");
      }
      if (HasFailure()) return;
      if (fault->kind != Kind::write) break;  // no bytes to take part of
    }
  }
}

TEST_P(ReadingFaultWalk, ShowsEachValueOnceInOrder) {
  std::vector<std::int64_t> values = stored_values();
  // What the first n values show, and all but the nth, for every n; what
  // the viewer puts after a value's text.
  std::vector<std::string> shown_of_first, shown_without;
  for (std::size_t count = 0; count <= values.size(); ++count) {
    shown_of_first.push_back(shown_without_faults(first(values, count)));
    if (count < values.size()) {
      std::vector<std::int64_t> others = values;
      others.erase(others.begin() + static_cast<long>(count));
      shown_without.push_back(shown_without_faults(others));
    }
  }
  const std::string line_end = shown_without_faults({0}).substr(1);
  std::string content = tally_test::lines_of(values, "\r\n");
  tally_test::write_file(file, content);
  for (int when = 1;; ++when) {
    SCOPED_TRACE("call " + std::to_string(when));
    SystemDouble system;
    // Enter for the wait; standard output is a console, so each value
    // reaches it at its line end.
    system.keep_standard_streams_in_memory("\n");
    if (GetParam().read_limit > 0) system.hold_reads_short({GetParam().read_limit});
    system.fail(when, failure_code, GetParam().persisting);
    std::int32_t status = run(show_measurements, system);
    const std::string& shown = system.standard_output();
    const SystemDouble::Call* fault = system.first_fault();
    if (fault == nullptr) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(shown, shown_of_first.back());
      break;
    }
    os::Handle handle = system.calls().front().handle;
    bool on_output =
        fault->kind == Kind::file_type ||
        (fault->kind == Kind::standard_handle && fault->stream == os::StandardStream::output);
    if (fault->kind == Kind::open_for_reading) {
      // The message, unless standard output can't be opened either.
      EXPECT_EQ(status, GetParam().persisting ? status_not_open_for_output : 0);
      EXPECT_EQ(shown, GetParam().persisting ? "" : tally_test::cannot_open);
    } else if (fault->kind == Kind::read && fault->handle == handle) {
      // A failed refill: the lines read in full before it are shown; the
      // one it fell inside is dropped; the rest follow unless the failure
      // persists or met the test for the end, whose check ends the run.
      std::size_t whole = line_ends_in(content, system.moved_before_fault(Kind::read, handle));
      if (status != 0) {
        EXPECT_EQ(status, failure_code);
        EXPECT_EQ(shown, shown_of_first[whole]);
      } else {
        EXPECT_FALSE(GetParam().persisting);
        EXPECT_EQ(shown, shown_without[whole]);
      }
    } else if (fault->kind == Kind::same_file_as_output) {
      // It can't be told that the file is standard output, so it is read;
      // the failures after it end the run at the first refill.
      EXPECT_EQ(status, GetParam().persisting ? failure_code : 0);
      EXPECT_EQ(shown, GetParam().persisting ? "" : content);
    } else if (on_output) {
      // Standard output can't be opened for the first value; its line end
      // opens it when the failure is a single one.
      EXPECT_EQ(status, status_not_open_for_output);
      EXPECT_EQ(shown, GetParam().persisting ? "" : line_end);
    } else if (fault->kind == Kind::write) {
      // Each line is a write of its own: the failed one and all after it
      // are missing.
      auto written = static_cast<std::size_t>(
          std::ranges::count_if(system.calls(), [&](const SystemDouble::Call& call) {
            return call.kind == Kind::write && &call < fault;
          }));
      EXPECT_EQ(status, failure_code);
      EXPECT_EQ(shown, shown_of_first[written]);
    } else {
      // The close, or the wait for Enter: every value is shown first.
      EXPECT_EQ(status,
                fault->kind == Kind::standard_handle ? status_not_open_for_input : failure_code);
      EXPECT_EQ(shown, shown_of_first.back());
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WritingFaultWalk,
                         testing::Values(WritingWalk{false, false}, WritingWalk{true, false},
                                         WritingWalk{false, true}, WritingWalk{true, true}),
                         [](const auto& test) {
                           return std::string(test.param.persisting ? "from_then_on" : "once") +
                                  (test.param.part_way ? "_part_way" : "");
                         });

INSTANTIATE_TEST_SUITE_P(Faults, ReadingFaultWalk,
                         testing::Values(ReadingWalk{false, 0}, ReadingWalk{true, 0},
                                         ReadingWalk{false, 5}, ReadingWalk{true, 5}),
                         [](const auto& test) {
                           return std::string(test.param.persisting ? "from_then_on" : "once") +
                                  (test.param.read_limit ? "_short_reads" : "");
                         });

}  // namespace
