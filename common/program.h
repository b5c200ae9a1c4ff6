// The top level of a program: start-up, the program block, and its end.
#pragma once

// Runs `block` once. Returning from it is the normal end: the standard
// streams are closed and the process ends with exit code 0. An error object
// leaving it is the failure end: standard output is written out, the stream
// being written keeps its whole lines, the failure report goes to standard
// error and the exit code is 1.
[[noreturn]] void run_program(void (*block)());
