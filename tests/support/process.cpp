/*
 * Starts a program with fork and exec, wires its standard streams to pipes or files, and gathers
 * its output and how it ended. In run, the child sets up its directory, streams, limits and user
 * before exec, while the parent serves the pipes from one poll loop and collects the exit status
 * last. The rest are helpers for scratch folders, whole files and the text of failure reports.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tally_test {

// The launcher becomes one argument of its own and is not split at spaces. An empty launcher
// counts as none, since it would otherwise be executed as a program with an empty name.
std::vector<std::string> program_command(const std::string& program) {
  const char* directory = std::getenv("TALLY_PROGRAM_DIR");
  const char* launcher = std::getenv("TALLY_LAUNCHER");
  const char* suffix = std::getenv("TALLY_PROGRAM_SUFFIX");
  std::string path = std::string(directory ? directory : TALLY_BUILD_DIR) + "/" + program +
                     (suffix ? suffix : "");
  std::vector<std::string> command;
  if (launcher != nullptr && *launcher != '\0') command.push_back(launcher);
  command.push_back(path);
  return command;
}

bool programs_run_natively() {
  const char* launcher = std::getenv("TALLY_LAUNCHER");
  return launcher == nullptr || *launcher == '\0';
}

namespace {

// Ends the child with _exit, so that the stdio buffers and exit handlers copied from the test by
// fork don't run twice. The message reaches Outcome::error only once the error pipe is in place;
// before that it goes to the test's own standard error.
void fail_in_child(const char* what) {
  dprintf(2, "launch: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

void place(int fd, int target) {
  if (fd != target && dup2(fd, target) < 0) fail_in_child("dup2");
}

}  // namespace

Outcome run(const Launch& launch) {
  int input_pipe[2], output_pipe[2], error_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; dup2 makes copies without that
  // flag. A leaked write end would keep a reader from ever seeing the end.
  if (pipe2(input_pipe, O_CLOEXEC) || pipe2(output_pipe, O_CLOEXEC) ||
      pipe2(error_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    if (chdir(launch.directory.c_str()) != 0) fail_in_child("chdir");
    if (!launch.input_file.empty()) {
      int fd = open(launch.input_file.c_str(), O_RDONLY);
      if (fd < 0) fail_in_child("input file");
      place(fd, 0);
    } else {
      place(input_pipe[0], 0);
    }
    if (!launch.output_file.empty()) {
      int fd = open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) fail_in_child("output file");
      place(fd, 1);
    } else {
      place(output_pipe[1], 1);
    }
    place(error_pipe[1], 2);
    // Closed only after all three streams are placed, because open hands out the lowest free
    // number and could otherwise reuse one of these.
    if (launch.close_input) close(0);
    if (launch.close_output) close(1);
    if (launch.close_error) close(2);
    if (launch.file_size_limit) {
      // An ignored signal stays ignored across exec, so a write beyond the limit fails with EFBIG
      // instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(*launch.file_size_limit),
                   static_cast<rlim_t>(*launch.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.user) {
      // The order matters: once setuid has given up root, the groups can no longer be changed. The
      // directory and the redirected files were opened earlier with the test's own rights, but
      // exec runs with the new user's.
      if (setgroups(0, nullptr) != 0 || setgid(*launch.user) != 0 || setuid(*launch.user) != 0) {
        fail_in_child("setuid");
      }
    }
    std::vector<char*> arguments;
    for (const std::string& part : launch.command) arguments.push_back(const_cast<char*>(part.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    fail_in_child("exec");
  }
  // The parent must drop its copies of the child's ends, or the outputs would never report end of
  // file and the loop below would not finish.
  close(input_pipe[0]);
  close(output_pipe[1]);
  close(error_pipe[1]);

  // Feed the input and drain both outputs together, so that no pipe fills.
  Outcome outcome;
  std::size_t fed = 0;
  int input_fd = input_pipe[1];
  // With nothing to send, closing at once lets the program see the end of its input.
  if (launch.input.empty()) {
    close(input_fd);
    input_fd = -1;
  }
  // Writing to a program that has stopped reading would otherwise kill the test. This is set after
  // the fork, so the child doesn't inherit it, and undone after the loop.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int open_outputs = 2;
  while (open_outputs > 0 || input_fd >= 0) {
    // Rebuilt each round because finished descriptors become -1, which poll skips, leaving their
    // revents 0.
    pollfd fds[3] = {{output_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}, {input_fd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, including a bare hang-up, where read returns 0 and the stream
      // is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char bytes[4096];
      ssize_t count = read(fds[i].fd, bytes, sizeof bytes);
      if (count > 0) {
        (i == 0 ? outcome.output : outcome.error).append(bytes, static_cast<std::size_t>(count));
      } else {
        close(fds[i].fd);
        (i == 0 ? output_pipe[0] : error_pipe[0]) = -1;
        --open_outputs;
      }
    }
    if (input_fd >= 0 && fds[2].revents != 0) {
      ssize_t count = write(input_fd, launch.input.data() + fed, launch.input.size() - fed);
      if (count > 0) fed += static_cast<std::size_t>(count);
      // A failed write, as when the program has closed its input, drops the rest of the input
      // without failing the run.
      if (count <= 0 || fed == launch.input.size()) {
        close(input_fd);
        input_fd = -1;
      }
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 3 gives exit_code 3 and signal 0; death by SIGKILL leaves exit_code at -1 and sets
  // signal to 9.
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tally-XXXXXX").string();
  // mkdtemp overwrites the X's in place, hence the mutable string, and creates the folder for its
  // owner alone.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  // Tests also run programs as an unprivileged user here.
  chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// symlink_status looks at the link itself, so a dangling link counts as existing.
bool file_exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::string report_pattern(const std::string& module, const std::string& message) {
  auto quote = [](const std::string& text) {
    // Puts a backslash before each regex metacharacter, so "show.cpp" becomes "show\.cpp" and
    // matches only itself.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  return "Exception EInOutError in module " + quote(module) + " at [0-9A-F]{8}\\.\r\n" +
         quote(message) + "\r\n\r\n";
}

// Searches anywhere in the text and returns the first match: " at 0040A1B2." followed by CR LF
// gives "0040A1B2".
std::string report_location(const std::string& report) {
  std::smatch match;
  if (std::regex_search(report, match, std::regex(" at ([0-9A-F]{8})\\.\r\n"))) return match[1];
  return "";
}

}  // namespace tally_test
