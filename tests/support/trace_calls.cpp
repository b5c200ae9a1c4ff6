// Lists the calls of an strace log as read_trace reads them, for scripts
// that count them (bench/run): one line a call, its name, first argument
// and result, and "injected" after a call that strace failed.
//
//   trace_calls LOG
#include <cstdio>

#include "system_call_trace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trace_calls LOG\n");
    return 2;
  }
  for (const tally_test::SystemCall& call : tally_test::read_trace(argv[1])) {
    std::printf("%s %s %lld%s\n", call.name.c_str(), call.first_argument.c_str(), call.result,
                call.injected ? " injected" : "");
  }
  return std::ferror(stdout) ? 1 : 0;
}
