// The top level of a program: start-up, the program block, and its end.
#pragma once

// What a program says of itself when asked.
struct Usage {
  const char16_t* name;     // as the user types it
  const char16_t* summary;  // what it does; lines end with '\n'
};

// Runs `block` once. Returning from it is the normal end: the standard
// streams are closed and the process ends with exit code 0. An error object
// leaving it is the failure end: standard output is written out, the stream
// being written keeps its whole lines, the failure report goes to standard
// error and the exit code is 1.
//
// Arguments that ask for help (--help, or the platform's own form) or for
// the version (--version) get that on standard output instead of the block,
// the first of them deciding; any other argument is ignored.
[[noreturn]] void run_program(int argc, char** argv, void (*block)(), const Usage& usage);
