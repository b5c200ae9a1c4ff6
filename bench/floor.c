// The system-call floor of a 128-byte buffer: reads standard input in
// 128-byte calls until its end and writes OUTPUT_BYTES bytes in 128-byte
// calls, keeping pace with the reading as a program that turns INPUT_BYTES
// into OUTPUT_BYTES does; the last write holds the rest. Nothing else
// happens per byte. The bytes go to standard output, or to FILE, which it
// creates or empties and closes itself, as the recorder does with its file.
//
//   floor INPUT_BYTES OUTPUT_BYTES [FILE]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static int output = 1;

static void write_block(const char* block, size_t size) {
  if (write(output, block, size) != (ssize_t)size) exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  if (argc == 4 && (output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) return 1;
  unsigned long long input_bytes = strtoull(argv[1], NULL, 10);
  unsigned long long output_bytes = strtoull(argv[2], NULL, 10);
  if (input_bytes == 0) input_bytes = 1;
  char block[128];
  unsigned long long read_so_far = 0, written = 0;
  for (;;) {
    ssize_t count = read(0, block, sizeof block);
    if (count < 0) return 1;
    if (count == 0) break;
    read_so_far += (unsigned long long)count;
    unsigned long long due = output_bytes * read_so_far / input_bytes;
    for (; written + sizeof block <= due; written += sizeof block) write_block(block, sizeof block);
  }
  for (; written + sizeof block <= output_bytes; written += sizeof block)
    write_block(block, sizeof block);
  if (written < output_bytes) write_block(block, (size_t)(output_bytes - written));
  return close(output) == 0 ? 0 : 1;
}
