// Runs a built program as a real process, the way a user or a script would,
// and collects what it left behind.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tally_test {

// The program under test: the native build's, or another build's run
// through a launcher such as wine. TALLY_PROGRAM_DIR and TALLY_LAUNCHER
// name them; by default the programs of this build run directly.
std::vector<std::string> program_command(const std::string& program);
bool programs_run_natively();

struct Launch {
  std::vector<std::string> command;
  std::string directory;        // working directory; must exist
  std::string input;            // standard input, through a pipe
  std::string input_file;       // or from this file, when set
  bool close_input = false;     // start with the handle closed
  bool close_output = false;
  bool close_error = false;
  std::string output_file;      // standard output to this file, when set
  std::optional<uid_t> user;    // run as this user and group, when set
  std::optional<off_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

struct Outcome {
  std::string output;  // standard output, unless redirected to a file
  std::string error;
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
};

Outcome run(const Launch& launch);

// A fresh empty directory, removed with its content when it goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// The failure report for `message`, with the location as a pattern of
// eight upper-case hexadecimal digits, for std::regex_match.
std::string report_pattern(const std::string& module, const std::string& message);

// The location field of a failure report, or "" when there is none.
std::string report_location(const std::string& report);

}  // namespace tally_test
