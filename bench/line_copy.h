/* The steps of the line copy (line_copy.c), over any read and write of
 * 128-byte blocks, so that they can also be timed without the system
 * (without_system.cpp): each line is found with memchr and copied with
 * memcpy, and nothing is checked or converted. */
#ifndef TALLY_BENCH_LINE_COPY_H
#define TALLY_BENCH_LINE_COPY_H

#include <stddef.h>
#include <string.h>

/* Each returns the bytes moved, or a negative count on failure. */
typedef long (*line_copy_read)(char* buffer, size_t size);
typedef long (*line_copy_write)(const char* bytes, size_t count);

struct line_copy {
  line_copy_write write_block;
  char block[128 + 64]; /* room for a line end past a full block */
  size_t pending;
};

static int line_copy_put(struct line_copy* copy, const char* bytes, size_t count) {
  while (count > 0) {
    size_t room = 128 - copy->pending;
    size_t piece = count < room ? count : room;
    memcpy(copy->block + copy->pending, bytes, piece);
    copy->pending += piece;
    bytes += piece;
    count -= piece;
    if (copy->pending == 128) {
      if (copy->write_block(copy->block, 128) != 128) return 0;
      copy->pending = 0;
    }
  }
  return 1;
}

/* Copies until the end of the input, each line ended CR LF when `crlf`;
 * 1 when every call succeeded. */
static int copy_lines(int crlf, line_copy_read read_block, line_copy_write write_block) {
  struct line_copy copy;
  copy.write_block = write_block;
  copy.pending = 0;
  char input[128];
  for (;;) {
    long count = read_block(input, sizeof input);
    if (count < 0) return 0;
    if (count == 0) break;
    const char* next = input;
    const char* end = input + count;
    while (next < end) {
      const char* line_end = (const char*)memchr(next, '\n', (size_t)(end - next));
      if (line_end == NULL) { /* the line goes on in the next block */
        if (!line_copy_put(&copy, next, (size_t)(end - next))) return 0;
        break;
      }
      int put = crlf ? line_copy_put(&copy, next, (size_t)(line_end - next)) &&
                           line_copy_put(&copy, "\r\n", 2)
                     : line_copy_put(&copy, next, (size_t)(line_end + 1 - next));
      if (!put) return 0;
      next = line_end + 1;
    }
  }
  return copy.pending == 0 || write_block(copy.block, copy.pending) == (long)copy.pending;
}

#endif
