// Runs a built program as a real process, the way a user or a script would,
// and collects what it left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace tally_test {

// The program under test: the native build's, or another build's run
// through a launcher such as wine. TALLY_PROGRAM_DIR and TALLY_LAUNCHER
// name them; by default the programs of this build run directly.
std::vector<std::string> program_command(const std::string& program);
bool programs_run_natively();
// The programs are the Windows build's (TALLY_PROGRAM_SUFFIX .exe), run
// under wine.
bool programs_run_under_wine();

// How long a test waits for a program to get somewhere before it fails:
// long enough for a loaded machine, short enough that a broken behaviour
// fails the suite at once. An emulator or valgrind runs the programs many
// times slower: TALLY_WAIT_SCALE, which their builds set, multiplies it.
inline constexpr int default_wait_seconds = 5;
int wait_scale();

struct Launch {
  std::vector<std::string> command;
  std::string directory;     // working directory; must exist
  std::string input;         // standard input, through a pipe (at `finish`)
  std::string input_file;    // or from this file, when set
  bool close_input = false;  // start with the handle closed
  bool close_output = false;
  bool close_error = false;
  std::string output_file;       // standard output to this file, when set
  bool output_appended = false;  // appended to, as `>>` does, not emptied first
  bool output_unread = false;    // or to a pipe whose reader is gone already
  // Run as this user and group, when set: the program (and a launcher
  // named by its path) as copies in a folder that user can reach.
  std::optional<uid_t> user;
  std::optional<off_t> file_size_limit;   // RLIMIT_FSIZE, with SIGXFSZ ignored
  bool file_size_signal_default = false;  // or with SIGXFSZ left at its default
  std::vector<int> ignored_signals;       // ignored from the start, as nohup does
  // Standard input and output (unless a file is named for them) on a
  // pseudo-terminal that is the program's controlling terminal, without
  // echo or output processing, so the bytes read back are the program's.
  bool terminal = false;
  // Standard input and output (pipes or the terminal) in no-wait mode, as a
  // shell or a multiplexer may leave them.
  bool no_wait = false;
};

// Why `launch` can't run here as asked, or "" when it can: what this
// machine lacks (a /dev/full to write to), or what it can't set up for the
// programs under their launcher (wine, valgrind) that it sets up for
// programs run directly.
std::string cannot_run_here(const Launch& launch);

struct Outcome {
  std::string output;  // standard output, unless redirected to a file
  std::string error;
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
};

Outcome run(const Launch& launch);

// A program started and left running, its standard input open, until
// `finish`. Only `read_output` reads its output before then, so a program
// that writes more than a pipe holds stops in that write.
class RunningProgram {
 public:
  explicit RunningProgram(const Launch& launch);
  ~RunningProgram();  // kills it if it still runs
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Writes to its standard input now.
  void send(const std::string& input);
  // Bytes sent to its standard input that it has not read yet.
  std::size_t input_waiting() const;
  // Sends it `signal`; under wine SIGINT reaches it as Ctrl+C.
  void interrupt(int signal);
  // Standard output written by the program and not read yet, and how much
  // that pipe holds at most.
  std::size_t output_waiting() const;
  std::size_t output_capacity() const;
  // Reads its standard output until `count` bytes have come, or none came
  // for `seconds` (scaled as `eventually` scales them).
  std::string read_output(std::size_t count, int seconds = default_wait_seconds);
  // The descriptor it is blocked reading from, or -1 when it is not.
  int descriptor_being_read() const;
  // True while it waits for a stream to become ready to read or write, as
  // it does on a stream in no-wait mode.
  bool waiting_until_ready() const;
  // The bytes its reads have delivered so far, from whatever they read.
  std::size_t bytes_read() const;
  // Closes the far end of its terminal, as closing a terminal window does.
  void hang_up();
  // True once it has ended; `finish` still collects it.
  bool ended() const;
  // The most memory it has held resident so far, in KiB. (The peak that
  // wait4 gives counts the memory of the forking test too.)
  long peak_resident_kib() const;
  // Sends `launch.input`, closes standard input, collects what it writes
  // and waits for its end.
  Outcome finish();

 private:
  void end_input();

  std::unique_ptr<ScratchDirectory> copies_;  // for another user
  std::string input_;
  bool terminal_ = false;
  pid_t child_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
};

// The bytes of each program's output and file are stated once, in its own
// table (viewer_test.cpp's Showing, recorder_test.cpp's Recording). Every
// other test compares what it gets with these, the programs' results when
// nothing else happens, and so states only its own promise.
//
// What the viewer shows of a "mereni.txt" that holds `values`, one a line.
std::string shown_for(const std::vector<std::int64_t>& values);
// What "mereni.txt" holds after the recorder took the lines `typed` (each
// with its line end) and then the end of its input.
std::string stored_after(const std::string& typed);

// Waits until `condition` holds, for at most `seconds` times the wait
// scale; false if it never did.
bool eventually(const std::function<bool()>& condition, int seconds = default_wait_seconds);

}  // namespace tally_test
