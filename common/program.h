// The top level of a program: start-up, the program block, and its end.
#pragma once

// The exit codes the top level gives; a block may return one of its own
// from 3 on for an end that is no failure of a step.
inline constexpr int normal_exit_code = 0;
inline constexpr int failure_exit_code = 1;
inline constexpr int refused_arguments_exit_code = 2;

// What a program says of itself when asked.
struct Usage {
  const char16_t* name;        // as the user types it
  const char16_t* summary;     // what it does; lines end with '\n'
  const char16_t* normal_end;  // what exit code 0 tells, one line without its end
  // The block's own exit codes from 3 on, one line each as "  N  meaning\n".
  const char16_t* own_exit_codes;
};

// Runs `block` once. Returning from it is the normal end: the standard
// streams are closed and the process ends with the exit code it returned.
// An error object leaving it is the failure end: standard output is written
// out, the stream being written keeps its whole lines, the failure report
// goes to standard error and the exit code is 1.
//
// The program takes options only: --help, the platform's own form of it,
// and --version, which show their text on standard output instead of the
// block, the first of them deciding. Any other argument, wherever it
// stands, is refused before anything else happens: a line naming it on
// standard error and exit code 2.
[[noreturn]] void run_program(int argc, char** argv, int (*block)(), const Usage& usage);
