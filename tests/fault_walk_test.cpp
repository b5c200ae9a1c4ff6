// Every file and console call of both programs failed in turn, under strace:
// the first call of a kind, then the second, and so on until none is left,
// once for that call alone and once from that call on. Whatever fails, the
// program ends with its complete result or with the exact failure report,
// and "mereni.txt" keeps every stored line, whole and in order, and nothing
// else.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "failure_reports.h"
#include "launch.h"
#include "scratch_directory.h"
#include "system_call_trace.h"
#include "text_lines.h"

namespace tally_test {
namespace {

// A few hundred bytes of every form of input, typed to the recorder one
// line at a time, so that reads and writes meet many 128-byte seams, inside
// number texts too. A first line of `blanks` blanks moves the seams of the
// input.
std::vector<std::string> recording(int blanks = 0) {
  std::vector<std::string> lines;
  if (blanks > 0) lines.push_back(std::string(static_cast<std::size_t>(blanks), ' ') + "\n");
  for (int i = 0; i < 48; ++i) {
    long long magnitude = (i * 7919LL * 104729LL) % 2147483648LL;
    long long value = i % 3 == 0 ? -magnitude : i % 101;
    std::string text = std::to_string(value);
    switch (i % 6) {
      case 1:
        lines.push_back("  " + text + "\n");
        break;
      case 2:
        lines.push_back("\t" + text + " and more\r\n");
        break;
      case 4:
        lines.push_back("\n");
        lines.push_back(text + "\n");
        break;
      case 5:
        lines.push_back("+" + text + "\n");
        break;
      default:
        lines.push_back(text + "\n");
        break;
    }
  }
  lines.push_back("$1F\n");
  lines.push_back("101\n");  // ends the recording
  lines.push_back("5\n");    // never read
  return lines;
}

std::string typed_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// What the recorder stores of the lines whose line end it has read within
// the first `delivered` bytes.
std::string stored_within(const std::vector<std::string>& lines, long long delivered) {
  std::string typed;
  for (const std::string& line : lines) {
    if (static_cast<long long>(typed.size() + line.size()) > delivered) break;
    typed += line;
  }
  return stored_after(typed);
}

// `text` without the line that the offset `cut` falls inside.
std::string without_line_at(const std::string& text, long long cut) {
  std::size_t start = text.rfind('\n', static_cast<std::size_t>(cut - 1));
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t end = text.find('\n', static_cast<std::size_t>(cut));
  return text.substr(0, start) + text.substr(end + 1);
}

struct Trace {
  std::vector<SystemCall> calls;

  // The descriptor of "mereni.txt": whatever the program inherited decides it.
  int file() const {
    for (const SystemCall& call : calls) {
      if (call.name == "openat" && call.result >= 0) return static_cast<int>(call.result);
    }
    return -1;
  }

  const SystemCall* fault() const {
    for (const SystemCall& call : calls) {
      if (call.injected) return &call;
    }
    return nullptr;
  }
  int faults() const {
    int count = 0;
    for (const SystemCall& call : calls) count += call.injected;
    return count;
  }
  // Bytes that reads or writes on `descriptor` moved before the first fault.
  long long moved_before_fault(const char* name, int descriptor) const {
    long long bytes = 0;
    for (const SystemCall& call : calls) {
      if (call.injected) break;
      if (call.name == name && call.on(descriptor) && call.result > 0) bytes += call.result;
    }
    return bytes;
  }
  bool made(const char* name, int descriptor, bool injected) const {
    for (const SystemCall& call : calls) {
      if (call.name == name && call.on(descriptor) && call.injected == injected &&
          (injected || call.result >= 0)) {
        return true;
      }
    }
    return false;
  }
  // The failed call came after the file was locked and before it was read:
  // one of the viewer's comparisons of the file with standard output.
  bool fault_in_comparison_with_output() const {
    bool locked = false;
    for (const SystemCall& call : calls) {
      if (call.injected) return locked;
      if (call.on(file()) && call.name == "flock") locked = call.result == 0;
      if (call.on(file()) && call.name == "read") return false;
    }
    return false;
  }
  std::string summary() const {
    std::ostringstream text;
    for (const SystemCall& call : calls) {
      text << call.name << "(" << call.first_argument << ")=" << call.result
           << (call.injected ? "!" : "") << " ";
    }
    return text.str();
  }
};

struct Fault {
  const char* program;
  const char* system_call;
  const char* error;
  // The report's message; none where the layer retries or passes over the
  // error and the run completes.
  const char* message;
  bool persisting;
};

std::string fault_name(const testing::TestParamInfo<Fault>& info) {
  return std::string(info.param.program) + "_" + info.param.system_call + "_" + info.param.error +
         (info.param.persisting ? "_from_then_on" : "_once");
}

// The report for the fault's own status, or for `other` where a later
// operation of the statement can replace it. A report that could not be
// written is missing.
void expect_report(const Outcome& outcome, const Fault& fault, const Trace& trace,
                   const char* other = nullptr) {
  EXPECT_EQ(outcome.exit_code, 1);
  if (trace.made("write", 2, true)) {
    EXPECT_EQ(outcome.error, "") << "the report could not be written";
    return;
  }
  auto reports = [&](const char* message) {
    return std::regex_match(outcome.error, std::regex(report_pattern(fault.program, message)));
  };
  EXPECT_TRUE(reports(fault.message) || (other != nullptr && reports(other))) << outcome.error;
}

// When the layer can't tell what the object it opened is, status 105.
const char* const not_open_for_output = "I/O error 105.";

// A failed refill ends a number token where it stands; when what was
// collected is no valid token, status 106 replaces the system's code.
bool cuts_token_invalid(const std::vector<std::string>& lines, long long cut) {
  static const std::regex token_form(R"([+-]?([0-9]+|(\$|x|X|0x|0X)[0-9A-Fa-f]+))");
  long long start = 0;
  for (const std::string& line : lines) {
    long long end = start + static_cast<long long>(line.size());
    if (cut > start && cut < end) {
      std::size_t token = line.find_first_not_of(" \t\r\n");
      std::size_t token_end = line.find_first_of(" \t\r\n", token);
      std::size_t at = static_cast<std::size_t>(cut - start);
      return token < at && at < token_end &&
             !std::regex_match(line.substr(token, at - token), token_form);
    }
    start = end;
  }
  return false;
}

class StraceFaultWalk : public testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    if (!programs_run_natively()) {
      GTEST_SKIP() << "strace follows native programs only";
    }
  }

  // Runs the program with the `when`th call failed. False once no call of
  // that kind was left to fail.
  bool run_with_fault(int when, const Launch& launch, Outcome& outcome, Trace& trace) {
    const Fault& fault = GetParam();
    std::string log = directory.file("trace");
    Launch traced = launch;
    traced.command = under_strace(program_command(fault.program),
                                  {fault.system_call, fault.error, when, fault.persisting}, log);
    outcome = run(traced);
    trace.calls = read_trace(log);
    if (trace.faults() == 0) {
      EXPECT_GT(when, 1) << "no call of " << fault.system_call << " was made at all";
      return false;
    }
    if (!fault.persisting) {
      EXPECT_EQ(trace.faults(), 1);
    }
    EXPECT_EQ(trace.fault()->name, fault.system_call);
    faults_injected += trace.faults();
    return true;
  }

  void TearDown() override { RecordProperty("faults_injected", faults_injected); }

  ScratchDirectory directory;
  int faults_injected = 0;
};

class RecorderFaultWalk : public StraceFaultWalk {};
class ViewerFaultWalk : public StraceFaultWalk {};

// Each walk is made with the seams at several places within the lines.
constexpr int seam_shifts[] = {0, 1, 2, 3, 4, 5, 6, 7};

TEST_P(RecorderFaultWalk, KeepsEveryStoredLineWhole) {
  const Fault& fault = GetParam();
  for (int shift : seam_shifts) {
    SCOPED_TRACE("seams moved by " + std::to_string(shift));
    std::vector<std::string> lines = recording(shift);
    std::string complete = stored_within(lines, 1 << 30);
    write_file(directory.file("input"), typed_text(lines));
    std::string file = directory.file("mereni.txt");
    for (int when = 1;; ++when) {
      SCOPED_TRACE("call " + std::to_string(when));
      write_file(file, earlier_content);
      Outcome outcome;
      Trace trace;
      bool fired = run_with_fault(
          when, {.directory = directory.path(), .input_file = directory.file("input")}, outcome,
          trace);
      SCOPED_TRACE(trace.summary());
      std::string stored = read_file(file);
      if (!fired || fault.message == nullptr) {
        EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(stored, complete);
      } else {
        const SystemCall& failed = *trace.fault();
        long long read_from_input = trace.moved_before_fault("read", 0);
        expect_report(outcome, fault, trace,
                      failed.name == "newfstatat" ? not_open_for_output
                      : failed.name == "read" && cuts_token_invalid(lines, read_from_input)
                          ? "Invalid numeric input."
                          : nullptr);
        if (!trace.made("read", 0, false)) {
          // The file could not be created; nothing was read.
          EXPECT_EQ(stored, trace.made("ftruncate", trace.file(), false) ? "" : earlier_content);
        } else if (failed.name == "write" && failed.on(trace.file())) {
          // The bytes of the failed write are dropped, and the file is cut
          // back to its last whole line.
          EXPECT_EQ(stored, whole_lines(complete, trace.moved_before_fault("write", trace.file())));
        } else {
          EXPECT_EQ(stored, stored_within(lines, read_from_input));
        }
      }
      EXPECT_EQ(outcome.output, "");
      // The viewer shows every line that is left: each is a whole number
      // text.
      Outcome shown = run({.command = program_command("Tallyread"), .directory = directory.path()});
      EXPECT_EQ(shown.exit_code, 0);
      EXPECT_EQ(shown.output, shown_for(values_of(stored)));
      if (!fired || testing::Test::HasFailure()) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RecorderFaultWalk,
    testing::Values(Fault{"Tallywrite", "openat", "EACCES", "File access denied.", false},
                    Fault{"Tallywrite", "openat", "EACCES", "File access denied.", true},
                    Fault{"Tallywrite", "openat", "EINTR", nullptr, false},
                    Fault{"Tallywrite", "flock", "EAGAIN", "I/O error 32.", false},
                    Fault{"Tallywrite", "flock", "EAGAIN", "I/O error 32.", true},
                    Fault{"Tallywrite", "newfstatat", "EIO", "I/O error 1117.", false},
                    Fault{"Tallywrite", "newfstatat", "EIO", "I/O error 1117.", true},
                    Fault{"Tallywrite", "ftruncate", "EIO", "I/O error 1117.", false},
                    Fault{"Tallywrite", "ftruncate", "EIO", "I/O error 1117.", true},
                    Fault{"Tallywrite", "read", "EIO", "I/O error 1117.", false},
                    Fault{"Tallywrite", "read", "EIO", "I/O error 1117.", true},
                    Fault{"Tallywrite", "read", "EINTR", nullptr, false},
                    Fault{"Tallywrite", "write", "ENOSPC", "I/O error 112.", false},
                    Fault{"Tallywrite", "write", "ENOSPC", "I/O error 112.", true},
                    Fault{"Tallywrite", "write", "EINTR", nullptr, false},
                    Fault{"Tallywrite", "close", "EIO", "I/O error 1117.", false},
                    Fault{"Tallywrite", "close", "EIO", "I/O error 1117.", true},
                    Fault{"Tallywrite", "close", "EINTR", nullptr, false}),
    fault_name);

TEST_P(ViewerFaultWalk, ShowsStoredValuesOrReportsExactly) {
  const Fault& fault = GetParam();
  // What the viewer puts after a value's text.
  const std::string line_end = shown_for({0}).substr(1);
  for (int shift : seam_shifts) {
    SCOPED_TRACE("seams moved by " + std::to_string(shift));
    // A first line of `shift` ones moves the seams of the file.
    std::string first_line =
        shift > 0 ? std::string(static_cast<std::size_t>(shift), '1') + "\r\n" : "";
    std::string content = first_line + stored_within(recording(), 1 << 30);
    std::string shown = shown_for(values_of(content));
    std::string file = directory.file("mereni.txt");
    write_file(file, content);
    for (int when = 1;; ++when) {
      SCOPED_TRACE("call " + std::to_string(when));
      Outcome outcome;
      Trace trace;
      bool fired =
          run_with_fault(when, {.directory = directory.path(), .input = "\n"}, outcome, trace);
      SCOPED_TRACE(trace.summary());
      if (!fired || fault.message == nullptr) {
        EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.output, shown);
      } else {
        const SystemCall& failed = *trace.fault();
        long long read_from_file = trace.moved_before_fault("read", trace.file());
        if (failed.name == "newfstatat" && trace.fault_in_comparison_with_output() &&
            !fault.persisting) {
          // It can't be told that the file is standard output: it is read.
          EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
          EXPECT_EQ(outcome.output, content);
        } else if (failed.name == "openat" || failed.name == "flock" ||
                   (failed.name == "newfstatat" && failed.on(trace.file()))) {
          // The file can't be opened: the message, unless standard output
          // can't be opened either.
          if (outcome.exit_code == 3) {
            EXPECT_EQ(outcome.output, cannot_open);
            EXPECT_EQ(outcome.error, "");
          } else {
            expect_report(outcome, fault, trace, not_open_for_output);
            EXPECT_EQ(outcome.output, "");
          }
        } else if (failed.name == "newfstatat") {
          // Standard output can't be opened for the first value; its line end
          // opens it when the failure is a single one.
          expect_report(outcome, fault, trace, not_open_for_output);
          EXPECT_EQ(outcome.output, fault.persisting ? "" : line_end);
        } else if (failed.name == "read" && failed.on(trace.file())) {
          if (outcome.exit_code == 0) {
            // A single failed refill inside a line drops that line alone.
            EXPECT_FALSE(fault.persisting);
            EXPECT_EQ(outcome.output,
                      shown_for(values_of(without_line_at(content, read_from_file))));
          } else {
            expect_report(outcome, fault, trace);
            EXPECT_EQ(outcome.output, shown_for(values_of(whole_lines(content, read_from_file))));
          }
        } else if (failed.name == "write" && failed.on(1)) {
          // The failed block is dropped. When it ended inside a number text,
          // the line end that follows in the same statement is still put, and
          // written out at the end unless writing fails for good.
          expect_report(outcome, fault, trace);
          std::size_t written = static_cast<std::size_t>(trace.moved_before_fault("write", 1));
          std::size_t block_end = written + 128;
          bool line_end_follows = !fault.persisting && block_end <= shown.size() &&
                                  line_end.find(shown[block_end - 1]) == std::string::npos;
          EXPECT_EQ(outcome.output, shown.substr(0, written) + (line_end_follows ? line_end : ""));
        } else {
          // The close, or the wait for Enter: every value is shown first.
          expect_report(outcome, fault, trace);
          EXPECT_EQ(outcome.output, shown);
        }
      }
      EXPECT_EQ(read_file(file), content);
      if (!fired || testing::Test::HasFailure()) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ViewerFaultWalk,
    testing::Values(Fault{"Tallyread", "openat", "EACCES", "File access denied.", false},
                    Fault{"Tallyread", "openat", "EACCES", "File access denied.", true},
                    Fault{"Tallyread", "openat", "EINTR", nullptr, false},
                    Fault{"Tallyread", "flock", "EAGAIN", "I/O error 32.", false},
                    Fault{"Tallyread", "flock", "EAGAIN", "I/O error 32.", true},
                    Fault{"Tallyread", "flock", "EINTR", nullptr, false},
                    Fault{"Tallyread", "newfstatat", "EIO", "I/O error 1117.", false},
                    Fault{"Tallyread", "newfstatat", "EIO", "I/O error 1117.", true},
                    Fault{"Tallyread", "read", "EIO", "I/O error 1117.", false},
                    Fault{"Tallyread", "read", "EIO", "I/O error 1117.", true},
                    Fault{"Tallyread", "read", "EINTR", nullptr, false},
                    Fault{"Tallyread", "write", "ENOSPC", "I/O error 112.", false},
                    Fault{"Tallyread", "write", "ENOSPC", "I/O error 112.", true},
                    Fault{"Tallyread", "write", "EINTR", nullptr, false},
                    Fault{"Tallyread", "close", "EIO", "I/O error 1117.", false},
                    Fault{"Tallyread", "close", "EIO", "I/O error 1117.", true},
                    Fault{"Tallyread", "close", "EINTR", nullptr, false}),
    fault_name);

}  // namespace
}  // namespace tally_test
