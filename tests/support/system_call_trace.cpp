#include "system_call_trace.h"

#include <fstream>
#include <regex>

namespace tally_test {

namespace {
// Every call of the layer's file and console work, and the calls injected
// into, which strace tampers with only when it traces them. Strings are not
// shown, so no argument can hold text that looks like a result.
constexpr const char* traced_calls = "openat,flock,newfstatat,ftruncate,lseek,read,write,close";
}  // namespace

std::vector<std::string> under_strace(const std::vector<std::string>& command,
                                      const Injection& injection, const std::string& log) {
  std::string when = std::to_string(injection.when) + (injection.persisting ? "+" : "");
  std::string tampering = injection.error.empty()
                              ? "delay_enter=" + std::to_string(injection.delay_microseconds)
                              : "error=" + injection.error;
  std::vector<std::string> traced = {
      "strace", "-qq",
      "-s",     "0",
      "-o",     log,
      "-e",     std::string("trace=") + traced_calls + "," + injection.system_call,
      "-e",     "signal=none",
      "-e",     "inject=" + injection.system_call + ":" + tampering + ":when=" + when,
      "--"};
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}

std::vector<SystemCall> read_trace(const std::string& log) {
  // A log of several processes (strace -f) starts each line with the
  // process id.
  static const std::regex line_form(R"(^(?:\d+ +)?(\w+)\(([^,)]*).*\) += (-?\d+)(.*)$)");
  std::vector<SystemCall> calls;
  std::ifstream in(log);
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (!std::regex_match(line, match, line_form)) continue;
    calls.push_back({match[1], match[2], std::stoll(match[3]),
                     match[4].str().find("(INJECTED)") != std::string::npos});
  }
  return calls;
}

}  // namespace tally_test
