// The practical limit of a program that goes through its data a line at a
// time with 128-byte buffers: each line is found with memchr and copied,
// and nothing is checked or converted. It makes the programs' own read and
// write calls: 128-byte reads until the end, 128-byte writes, the rest last.
//
//   line_copy crlf FILE   standard input to FILE, which it creates or
//                         empties and closes itself; each line ends CR LF
//   line_copy same        standard input to standard output, as it is
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int output = 1;
static char block[128 + 64];  // room for a line end past a full block
static size_t pending;

static void put(const char* bytes, size_t count) {
  while (count > 0) {
    size_t room = 128 - pending;
    size_t piece = count < room ? count : room;
    memcpy(block + pending, bytes, piece);
    pending += piece;
    bytes += piece;
    count -= piece;
    if (pending == 128) {
      if (write(output, block, 128) != 128) exit(1);
      pending = 0;
    }
  }
}

int main(int argc, char** argv) {
  int crlf = argc == 3 && strcmp(argv[1], "crlf") == 0;
  if (!crlf && !(argc == 2 && strcmp(argv[1], "same") == 0)) return 2;
  if (crlf && (output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) return 1;
  char input[128];
  for (;;) {
    ssize_t count = read(0, input, sizeof input);
    if (count < 0) return 1;
    if (count == 0) break;
    const char* next = input;
    const char* end = input + count;
    while (next < end) {
      const char* line_end = memchr(next, '\n', (size_t)(end - next));
      if (line_end == NULL) {  // the line goes on in the next block
        put(next, (size_t)(end - next));
        break;
      }
      if (crlf) {
        put(next, (size_t)(line_end - next));
        put("\r\n", 2);
      } else {
        put(next, (size_t)(line_end + 1 - next));
      }
      next = line_end + 1;
    }
  }
  if (pending > 0 && write(output, block, pending) != (ssize_t)pending) return 1;
  return close(output) == 0 ? 0 : 1;
}
