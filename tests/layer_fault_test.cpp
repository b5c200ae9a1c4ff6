// The layer's file work with each call to the system failed in turn, in
// process: the first call, then the second, and so on until none is left,
// once for that call alone and once from that call on. Writing keeps every
// stored line whole; reading shows each value once, in order, or drops
// just the one it was reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "internal/program_end.h"
#include "io_status.h"
#include "support/faulty_calls.h"
#include "text_stream.h"

namespace {

using tally_test::FaultyCalls;
using Kind = FaultyCalls::Kind;

constexpr os::ErrorCode failure_code = os::error_io_device;
constexpr std::int32_t not_open_for_output = 105;

// Values of every length, so that blocks end inside number texts.
std::vector<std::int32_t> stored_values() {
  std::vector<std::int32_t> values;
  for (int i = 0; i < 60; ++i) values.push_back(i % 3 == 0 ? -1 - i * 35791393 : i);
  return values;
}

std::string lines_of(const std::vector<std::int32_t>& values) {
  std::string text;
  for (std::int32_t value : values) text += std::to_string(value) + "\r\n";
  return text;
}

class ScratchFile {
 public:
  ScratchFile()
      : directory_(std::filesystem::temp_directory_path() /
                   ("tally-fault-" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(directory_);
    path_ = (directory_ / "mereni.txt").string();
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  const char* path() const { return path_.c_str(); }
  std::string content() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void write(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

// The stream outlives each run, as the programs' own does: the layer keeps
// its whole lines at the end of a failed run.
TextStream measurements;

// What a failed run leaves open, the process would close at its end.
void release(const FaultyCalls& calls, os::Handle handle) {
  bool still_open = measurements.mode != TextStream::Mode::closed;
  for (const FaultyCalls::Call& call : calls.calls()) {
    if (call.kind == Kind::close && call.handle == handle && call.failed_on_purpose)
      still_open = true;
  }
  if (still_open && handle != os::invalid_handle) os::native_calls().close(handle);
  measurements.mode = TextStream::Mode::closed;
}

struct Walk {
  bool persisting;
  std::int32_t read_limit;  // 0: each read gets all it asks for
};

template <typename Param>
class FaultWalk : public testing::TestWithParam<Param> {
 protected:
  void TearDown() override { testing::Test::RecordProperty("faults_injected", faults_injected); }
  int faults_injected = 0;
};
struct WritingWalk {
  bool persisting;
  bool part_way;  // failing writes first take part of their bytes
};
class WritingFaultWalk : public FaultWalk<WritingWalk> {};
class ReadingFaultWalk : public FaultWalk<Walk> {};

// The recorder's statements, each followed by the check: the status that
// ended the run early, or 0.
std::int32_t record(const std::vector<std::int32_t>& values) {
  create_for_writing(measurements);
  if (std::int32_t status = status_query()) return status;
  for (std::int32_t value : values) {
    write_integer(measurements, value);
    write_line_end(measurements);
    if (std::int32_t status = status_query()) return status;
  }
  close(measurements);
  return status_query();
}

// A failing write may first hand the system part of its block: every count
// it can take is tried, so each seam between blocks is crossed at every byte.
TEST_P(WritingFaultWalk, KeepsEveryStoredLineWhole) {
  std::vector<std::int32_t> values = stored_values();
  std::string complete = lines_of(values);
  std::int32_t most_taken = GetParam().part_way ? stream_buffer_size - 1 : 0;
  for (int when = 1;; ++when) {
    for (std::int32_t taken = 0; taken <= most_taken; ++taken) {
      SCOPED_TRACE("call " + std::to_string(when) + ", " + std::to_string(taken) +
                   " bytes taken");
      ScratchFile file;
      bind(measurements, file.path());
      status_query();
      FaultyCalls calls;
      calls.fail(when, failure_code, GetParam().persisting);
      calls.take_before_failing(taken);
      std::int32_t status = record(values);
      if (status != 0) keep_whole_lines();  // the failure end
      os::Handle handle = calls.calls().front().handle;
      release(calls, handle);
      std::string content = file.content();
      if (calls.faults() == 0) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(content, complete);
        return;
      }
      faults_injected += calls.faults();
      const FaultyCalls::Call* fault = nullptr;
      for (const FaultyCalls::Call& call : calls.calls()) {
        if (call.failed_on_purpose && fault == nullptr) fault = &call;
      }
      EXPECT_EQ(status, fault->kind == Kind::file_type ? not_open_for_output : failure_code);
      if (fault->kind == Kind::write) {
        // What reached the file stays, cut back to its last whole line;
        // when the system refuses the cut-back too, it stays as it went out.
        auto reached = static_cast<std::size_t>(calls.moved_before_fault(Kind::write, handle));
        bool cut_back_refused = false;
        for (const FaultyCalls::Call& call : calls.calls()) {
          cut_back_refused =
              cut_back_refused || (call.kind == Kind::truncate && call.failed_on_purpose);
        }
        std::size_t whole = reached == 0 ? 0 : complete.rfind('\n', reached - 1) + 1;
        EXPECT_EQ(content, complete.substr(0, cut_back_refused ? reached : whole));
      } else if (fault->kind == Kind::close) {
        EXPECT_EQ(content, complete);
      } else {
        EXPECT_EQ(content, "");  // it could not be created
      }
      if (HasFailure()) return;
      if (fault->kind != Kind::write) break;  // no bytes to take part of
    }
  }
}

// The viewer's statements: the values shown, and the status of the check
// that ended the run early, or 0. `opened` is false when the file could not
// be opened.
struct Shown {
  bool opened = true;
  std::vector<std::int32_t> values;
  std::int32_t failure = 0;
};

Shown show() {
  Shown shown;
  open_for_reading(measurements);
  if (status_query() != 0) {
    shown.opened = false;
    return shown;
  }
  for (;;) {
    bool no_more = end_of_numbers(measurements);
    if ((shown.failure = status_query()) != 0) return shown;
    if (no_more) break;
    std::int32_t value = read_integer(measurements);
    skip_rest_of_line(measurements);
    if (status_query() == 0) shown.values.push_back(value);
  }
  close(measurements);
  shown.failure = status_query();
  return shown;
}

TEST_P(ReadingFaultWalk, ShowsEachValueOnceInOrder) {
  std::vector<std::int32_t> values = stored_values();
  std::string content = lines_of(values);
  ScratchFile file;
  file.write(content);
  for (int when = 1;; ++when) {
    SCOPED_TRACE("call " + std::to_string(when));
    bind(measurements, file.path());
    status_query();
    FaultyCalls calls;
    calls.read_at_most(GetParam().read_limit);
    calls.fail(when, failure_code, GetParam().persisting);
    Shown shown = show();
    os::Handle handle = calls.calls().front().handle;
    release(calls, handle);
    if (calls.faults() == 0) {
      EXPECT_TRUE(shown.opened);
      EXPECT_EQ(shown.values, values);
      EXPECT_EQ(shown.failure, 0);
      break;
    }
    faults_injected += calls.faults();
    const FaultyCalls::Call* fault = nullptr;
    for (const FaultyCalls::Call& call : calls.calls()) {
      if (call.failed_on_purpose && fault == nullptr) fault = &call;
    }
    if (fault->kind == Kind::open_for_reading) {
      EXPECT_FALSE(shown.opened);
    } else if (fault->kind == Kind::close) {
      EXPECT_EQ(shown.values, values);
      EXPECT_EQ(shown.failure, failure_code);
    } else {
      // A failed refill: the lines read in full before it are shown; the
      // one it fell inside is dropped; the rest follow unless the failure
      // persists or met the test for the end, whose check ends the run.
      std::int64_t delivered = calls.moved_before_fault(Kind::read, handle);
      std::size_t whole = 0;
      for (std::size_t end = 0;
           (end = content.find('\n', end)) < static_cast<std::size_t>(delivered); ++end) {
        ++whole;
      }
      std::vector<std::int32_t> before(values.begin(), values.begin() + static_cast<long>(whole));
      if (shown.failure != 0) {
        EXPECT_EQ(shown.failure, failure_code);
        EXPECT_EQ(shown.values, before);
      } else {
        EXPECT_FALSE(GetParam().persisting);
        std::vector<std::int32_t> expected = values;
        expected.erase(expected.begin() + static_cast<long>(whole));
        EXPECT_EQ(shown.values, expected);
      }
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
                         testing::Values(Walk{false, 0}, Walk{true, 0}, Walk{false, 5},
                                         Walk{true, 5}),
                         [](const auto& test) {
                           return std::string(test.param.persisting ? "from_then_on" : "once") +
                                  (test.param.read_limit ? "_short_reads" : "");
                         });

}  // namespace
