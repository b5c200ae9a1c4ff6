/*
 * Starts a program as a child with its standard streams on pipes, files or a pseudo-terminal, lets
 * a test steer and watch it, and collects its outcome. The constructor forks and prepares the
 * child; sending, reading and the queries through ioctl and /proc work on it while it lives.
 * finish feeds the stored input, drains both outputs and reaps the child, so whatever needs the
 * running child comes before it. The last functions run a program alone to get expected results,
 * and poll a condition against the clock.
 */
#include "launch.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "text_lines.h"

namespace tally_test {

std::vector<std::string> program_command(const std::string& program) {
  const char* directory = std::getenv("TALLY_PROGRAM_DIR");
  const char* launcher = std::getenv("TALLY_LAUNCHER");
  const char* suffix = std::getenv("TALLY_PROGRAM_SUFFIX");
  std::string path =
      std::string(directory ? directory : TALLY_BUILD_DIR) + "/" + program + (suffix ? suffix : "");
  std::vector<std::string> command;
  // An empty TALLY_LAUNCHER counts as none, as in programs_run_natively; otherwise the launcher
  // comes first and the program's path is its argument.
  if (launcher != nullptr && *launcher != '\0') command.push_back(launcher);
  command.push_back(path);
  return command;
}

int wait_scale() {
  const char* scale = std::getenv("TALLY_WAIT_SCALE");
  int factor = scale != nullptr ? std::atoi(scale) : 1;
  // atoi gives 0 for text that is no number, so a bad, zero or negative scale falls back to 1 and
  // no wait shrinks to nothing.
  return factor > 0 ? factor : 1;
}

bool programs_run_natively() {
  const char* launcher = std::getenv("TALLY_LAUNCHER");
  return launcher == nullptr || *launcher == '\0';
}

bool programs_run_under_wine() {
  const char* suffix = std::getenv("TALLY_PROGRAM_SUFFIX");
  return suffix != nullptr && std::string(suffix) == ".exe";
}

// Gives the first reason that applies, or "" when the launch can be tried. The order counts:
// native programs leave before the launcher's limits are looked at, and launchers other than wine
// before wine's.
std::string cannot_run_here(const Launch& launch) {
  // Opened as a file where there is none, the name would make one.
  if (launch.output_file == "/dev/full" && !std::filesystem::is_character_file("/dev/full")) {
    return "this machine has no /dev/full";
  }
  if (programs_run_natively()) return "";
  if (launch.file_size_signal_default) {
    return "the launcher's own writes meet the size limit before the program ignores SIGXFSZ";
  }
  if (!programs_run_under_wine()) {
    return launch.close_error ? "the launcher has no standard error to report on" : "";
  }
  // Wine hands a closed descriptor's number to a file of its own.
  if (launch.close_input || launch.close_output || launch.close_error) {
    return "under wine a closed standard handle is not closed";
  }
  if (launch.file_size_limit) return "wine reports a file size limit as a general failure";
  if (!launch.ignored_signals.empty()) return "wine has no POSIX signals to ignore";
  return "";
}

namespace {

// For the forked child only: _exit skips the exit handlers and buffered output inherited from the
// test process. Until the error pipe is placed on descriptor 2, the message goes to the test's own
// standard error.
void fail_in_child(const char* what) {
  dprintf(2, "launch: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

void place(int fd, int target) {
  // dup2 leaves close-on-exec off on the copy, so the standard descriptors survive execvp while
  // the original pipe ends close there.
  if (fd != target && dup2(fd, target) < 0) fail_in_child("dup2");
}

}  // namespace

Outcome run(const Launch& launch) { return RunningProgram(launch).finish(); }

RunningProgram::RunningProgram(const Launch& given)
    : input_(given.input), terminal_(given.terminal) {
  // A copy, because the block below may replace parts of the command.
  Launch launch = given;
  if (launch.user) {
    // The build may lie in a folder that only its owner can enter (a
    // home folder of mode 700).
    namespace fs = std::filesystem;
    // A member, so the folder lasts as long as this object and not just for the constructor.
    copies_ = std::make_unique<ScratchDirectory>();
    fs::permissions(copies_->path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    for (std::string& part : launch.command) {
      fs::path path = part;
      std::error_code not_a_file;
      // Options and bare names looked up in PATH stay as they are; the error_code keeps the check
      // from throwing on a part that is no file.
      if (!path.is_absolute() || !fs::is_regular_file(path, not_a_file)) continue;
      std::string copy = copies_->file(path.filename().string());
      fs::copy_file(path, copy);
      fs::permissions(copy,
                      fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec,
                      fs::perm_options::add);
      part = copy;
    }
  }
  int input_pipe[2], output_pipe[2], error_pipe[2];
  // Close-on-exec from the start, so that a program started later does not inherit these ends; a
  // stray copy of the input's write end would keep this child from seeing the end of its input.
  if (pipe2(input_pipe, O_CLOEXEC) || pipe2(output_pipe, O_CLOEXEC) ||
      pipe2(error_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  if (launch.output_unread) {
    // Closed before the fork, so no process holds a read end and the child's writes meet a broken
    // pipe.
    close(output_pipe[0]);
    output_pipe[0] = -1;
  }
  int terminal_master = -1, terminal = -1;
  if (terminal_) {
    termios mode{};
    if (openpty(&terminal_master, &terminal, nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(terminal, &mode) != 0) {
      throw std::runtime_error("openpty");
    }
    // Without OPOST the terminal does not turn "\n" into "\r\n"; without ECHO the typed input does
    // not come back among the output.
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(terminal, TCSANOW, &mode);
    fcntl(terminal_master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
  }
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    // Comes before the files are opened, so relative names of input and output files are looked up
    // in the launch's directory.
    if (chdir(launch.directory.c_str()) != 0) fail_in_child("chdir");
    // setsid has to come first: only a session leader can take a controlling terminal, which is
    // what brings the child its hang-up signal.
    if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) {
      fail_in_child("terminal");
    }
    if (!launch.input_file.empty()) {
      int fd = open(launch.input_file.c_str(), O_RDONLY);
      if (fd < 0) fail_in_child("input file");
      place(fd, 0);
    } else {
      place(terminal >= 0 ? terminal : input_pipe[0], 0);
    }
    if (!launch.output_file.empty()) {
      int fd = open(launch.output_file.c_str(),
                    O_WRONLY | O_CREAT | (launch.output_appended ? O_APPEND : O_TRUNC), 0644);
      if (fd < 0) fail_in_child("output file");
      place(fd, 1);
    } else {
      place(terminal >= 0 ? terminal : output_pipe[1], 1);
    }
    place(error_pipe[1], 2);
    // After the streams are placed, so that closing wins over whatever was put there. With
    // standard error closed, a failing exec shows only as exit code 127.
    if (launch.close_input) close(0);
    if (launch.close_output) close(1);
    if (launch.close_error) close(2);
    // Ignored signals stay ignored across execvp, whereas a handler would be reset.
    for (int ignored : launch.ignored_signals) signal(ignored, SIG_IGN);
    if (launch.no_wait) {
      // The flag belongs to the open file description; the test's ends of the pipes are
      // descriptions of their own and keep blocking.
      for (int fd : {0, 1}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // No core files from the signals that leave one.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (launch.file_size_limit) {
      // Ignored, the signal lets a write beyond the limit fail with EFBIG; by default it kills the
      // program.
      signal(SIGXFSZ, launch.file_size_signal_default ? SIG_DFL : SIG_IGN);
      rlimit limit{static_cast<rlim_t>(*launch.file_size_limit),
                   static_cast<rlim_t>(*launch.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.user) {
      // The user comes last, since giving up root also gives up the right to change groups. The
      // same number serves as group and user, and directory and files were opened with the old
      // rights.
      if (setgroups(0, nullptr) != 0 || setgid(*launch.user) != 0 || setuid(*launch.user) != 0) {
        fail_in_child("setuid");
      }
    }
    std::vector<char*> arguments;
    for (const std::string& part : launch.command)
      arguments.push_back(const_cast<char*>(part.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    // Reached only when execvp fails, as it does not return otherwise.
    fail_in_child("exec");
  }
  // Held open here, the child's end of an output pipe would keep finish from ever seeing the end
  // of that output.
  close(input_pipe[0]);
  close(output_pipe[1]);
  close(error_pipe[1]);
  input_fd_ = input_pipe[1];
  output_fd_ = output_pipe[0];
  error_fd_ = error_pipe[0];
  if (terminal_) {
    close(terminal);
    close(input_fd_);
    close(output_fd_);
    input_fd_ = terminal_master;
    // Input and output get a descriptor each for the same master, so ending the input does not
    // hang up the terminal while output is still being read.
    output_fd_ = fcntl(terminal_master, F_DUPFD_CLOEXEC, 0);
  }
}

void RunningProgram::end_input() {
  // At a terminal the input ends with Ctrl+D at the start of a line.
  if (terminal_) send("\x04");
  close(input_fd_);
  input_fd_ = -1;
}

RunningProgram::~RunningProgram() {
  for (int fd : {input_fd_, output_fd_, error_fd_}) {
    if (fd >= 0) close(fd);
  }
  // finish leaves -1 here, and kill with -1 would signal every process it is allowed to. SIGKILL
  // cannot be ignored, so the wait below comes to an end.
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// Stops quietly when the program no longer takes input: with SIGPIPE ignored, the write returns an
// error instead of ending the test process. The previous action is put back afterwards.
void RunningProgram::send(const std::string& input) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::size_t sent = 0;
  while (input_fd_ >= 0 && sent < input.size()) {
    ssize_t count = write(input_fd_, input.data() + sent, input.size() - sent);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    sent += static_cast<std::size_t>(count);
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

std::size_t RunningProgram::input_waiting() const {
  int count = 0;
  if (ioctl(input_fd_, FIONREAD, &count) != 0) return 0;
  return static_cast<std::size_t>(count);
}

void RunningProgram::interrupt(int signal) { kill(child_, signal); }

std::size_t RunningProgram::output_waiting() const {
  int count = 0;
  if (ioctl(output_fd_, FIONREAD, &count) != 0) return 0;
  return static_cast<std::size_t>(count);
}

std::size_t RunningProgram::output_capacity() const {
  // Fails on anything but a pipe, such as a terminal's master, and the capacity is then 0.
  int capacity = fcntl(output_fd_, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

std::string RunningProgram::read_output(std::size_t count, int seconds) {
  std::string output;
  while (output.size() < count) {
    pollfd ready{output_fd_, POLLIN, 0};
    // The limit is for each wait, not for the whole call: 5 seconds at a scale of 2 allow 10
    // seconds before every piece. On a timeout or at the end of the output, the caller gets fewer
    // than `count` bytes.
    if (poll(&ready, 1, seconds * wait_scale() * 1000) <= 0) break;
    char bytes[4096];
    // Never asks beyond `count`, so later output stays in the pipe for finish.
    ssize_t got = read(output_fd_, bytes, std::min(sizeof bytes, count - output.size()));
    if (got <= 0) break;
    output.append(bytes, static_cast<std::size_t>(got));
  }
  return output;
}

int RunningProgram::descriptor_being_read() const {
  std::ifstream call("/proc/" + std::to_string(child_) + "/syscall");
  long number = -1;
  std::string first_argument;
  // The file holds the number of the call the child is blocked in, then its arguments; for a
  // running child it holds a word instead, the extraction fails and the answer is -1.
  if (!(call >> number >> first_argument) || number != SYS_read) return -1;
  // A task only just woken still shows its call; asleep it names where.
  std::ifstream where("/proc/" + std::to_string(child_) + "/wchan");
  std::string function;
  if (!(where >> function) || function == "0") return -1;
  // The argument is written in hexadecimal with its prefix, so "0x0" gives 0, standard input.
  return static_cast<int>(std::stol(first_argument, nullptr, 16));
}

// Tells whether the child is blocked in poll or ppoll; some architectures have no poll call, hence
// the condition around the first test.
bool RunningProgram::waiting_until_ready() const {
  std::ifstream call("/proc/" + std::to_string(child_) + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// The rchar field adds up what the process's reads returned on any descriptor, so it includes
// files as well as standard input.
std::size_t RunningProgram::bytes_read() const {
  std::ifstream counts("/proc/" + std::to_string(child_) + "/io");
  std::string field;
  std::size_t count = 0;
  while (counts >> field && field != "rchar:") {
  }
  counts >> count;
  return count;
}

bool RunningProgram::ended() const {
  siginfo_t state{};
  // WNOWAIT leaves the ended child to be reaped by finish. With WNOHANG the call also succeeds
  // while the child still runs, but then si_pid stays 0, hence the comparison.
  return waitid(P_PID, static_cast<id_t>(child_), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         state.si_pid == child_;
}

void RunningProgram::hang_up() {
  if (!terminal_) return;
  // Both descriptors refer to the same master, and the terminal hangs up only when the last of
  // them is closed.
  for (int* fd : {&input_fd_, &output_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

long RunningProgram::peak_resident_kib() const {
  std::ifstream status("/proc/" + std::to_string(child_) + "/status");
  std::string field;
  long kib = -1;
  while (status >> field && field != "VmHWM:") {
  }
  // An ended child that is not yet reaped has no VmHWM line; the loop then leaves the stream
  // failed and kib stays -1.
  status >> kib;
  return kib;
}

Outcome RunningProgram::finish() {
  // Feed the input and drain both outputs together, so that no pipe fills.
  Outcome outcome;
  std::size_t fed = 0;
  // With nothing to feed, the input ends before the loop, which otherwise ends it only after a
  // write.
  if (input_.empty()) end_input();
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int open_outputs = (output_fd_ >= 0) + (error_fd_ >= 0);
  // A terminal whose program has ended may take no more input: a write that
  // waited for room there would wait for ever.
  if (terminal_) fcntl(input_fd_, F_SETFL, fcntl(input_fd_, F_GETFL) | O_NONBLOCK);
  while (open_outputs > 0 || input_fd_ >= 0) {
    // poll skips negative descriptors, so streams already closed can keep their places.
    pollfd fds[3] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}, {input_fd_, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char bytes[4096];
      ssize_t count = read(fds[i].fd, bytes, sizeof bytes);
      // The terminal's two descriptors share their status flags, so O_NONBLOCK set through the
      // input applies to this read too.
      if (count < 0 && errno == EAGAIN) continue;
      if (count > 0) {
        (i == 0 ? outcome.output : outcome.error).append(bytes, static_cast<std::size_t>(count));
      } else {
        // Zero is the end of a pipe; a terminal's master reports an error once the program's side
        // is closed, and that counts as the end as well.
        close(fds[i].fd);
        (i == 0 ? output_fd_ : error_fd_) = -1;
        --open_outputs;
      }
    }
    if (terminal_ && output_fd_ < 0 && input_fd_ >= 0) end_input();  // the program is gone
    if (input_fd_ >= 0 && fds[2].revents != 0) {
      ssize_t count = write(input_fd_, input_.data() + fed, input_.size() - fed);
      if (count < 0 && errno == EAGAIN) continue;
      if (count > 0) fed += static_cast<std::size_t>(count);
      // A program that stops reading early makes the write fail; that ends the input only, and the
      // outputs are still drained.
      if (count <= 0 || fed == input_.size()) end_input();
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // Tells the destructor that there is no child left to kill.
  child_ = -1;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

namespace {

// The programs' results, once for each input within a test.
std::string cached(std::map<std::string, std::string>& results, const std::string& input,
                   const std::function<std::string()>& result) {
  auto found = results.find(input);
  // The program runs only on a miss, and its result is complete before anything is stored.
  if (found == results.end()) found = results.emplace(input, result()).first;
  return found->second;
}

}  // namespace

std::string shown_for(const std::vector<std::int64_t>& values) {
  static std::map<std::string, std::string> results;
  std::string stored = lines_of(values, "\r\n");
  return cached(results, stored, [&] {
    // A folder of its own keeps this run away from the "mereni.txt" the calling test is working
    // on.
    ScratchDirectory directory;
    write_file(directory.file("mereni.txt"), stored);
    Outcome outcome = run(
        {.command = program_command("Tallyread"), .directory = directory.path(), .input = "\n"});
    EXPECT_EQ(outcome.exit_code, 0) << "Tallyread on its own: " << outcome.error;
    return outcome.output;
  });
}

std::string stored_after(const std::string& typed) {
  static std::map<std::string, std::string> results;
  return cached(results, typed, [&] {
    ScratchDirectory directory;
    Outcome outcome = run(
        {.command = program_command("Tallywrite"), .directory = directory.path(), .input = typed});
    EXPECT_EQ(outcome.exit_code, 0) << "Tallywrite on its own: " << outcome.error;
    return read_file(directory.file("mereni.txt"));
  });
}

bool eventually(const std::function<bool()>& condition, int seconds) {
  // By the clock: on a loaded machine each look at the condition takes long.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * wait_scale());
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    usleep(10000);
  }
  // A last look, so a condition that came true during the final sleep still counts.
  return condition();
}

}  // namespace tally_test
