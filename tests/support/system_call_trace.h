// Built programs run under strace with one kind of system call made to fail,
// and the calls they made, read back from strace's log.
#pragma once

#include <string>
#include <vector>

namespace tally_test {

// Fails the `when`th call of `system_call` with `error` (an errno name such
// as "EIO"); when `persisting`, every later call of it fails too. With no
// error it is not failed but held back for `delay_microseconds` first.
struct Injection {
  std::string system_call;
  std::string error;
  int when = 1;
  bool persisting = false;
  int delay_microseconds = 0;
};

// `command` run under strace with `injection`, the calls the layer makes
// written to `log`.
std::vector<std::string> under_strace(const std::vector<std::string>& command,
                                      const Injection& injection, const std::string& log);

struct SystemCall {
  std::string name;
  std::string first_argument;  // the descriptor, for every call but openat
  long long result = 0;
  bool injected = false;

  bool on(int descriptor) const { return first_argument == std::to_string(descriptor); }
};

// The calls in strace's log that returned, in order; a call strace shows
// unfinished or resumed, a signal or an exit line is passed over.
std::vector<SystemCall> read_trace(const std::string& log);

}  // namespace tally_test
