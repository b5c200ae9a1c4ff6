// The practical limit of a program that goes through its data a line at a
// time with 128-byte buffers (the steps are in line_copy.h). It makes the
// programs' own read and write calls: 128-byte reads until the end,
// 128-byte writes, the rest last.
//
//   line_copy crlf FILE   standard input to FILE, which it creates or
//                         empties and closes itself; each line ends CR LF
//   line_copy same        standard input to standard output, as it is
#include "line_copy.h"

#include <fcntl.h>
#include <unistd.h>

static int output = 1;

static long read_input(char* buffer, size_t size) { return (long)read(0, buffer, size); }
static long write_output(const char* bytes, size_t count) {
  return (long)write(output, bytes, count);
}

int main(int argc, char** argv) {
  int crlf = argc == 3 && strcmp(argv[1], "crlf") == 0;
  if (!crlf && !(argc == 2 && strcmp(argv[1], "same") == 0)) return 2;
  if (crlf && (output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) return 1;
  if (!copy_lines(crlf, read_input, write_output)) return 1;
  return close(output) == 0 ? 0 : 1;
}
