// Writes COUNT whole numbers, one per LF-ended line, that the recorder
// stores, then the line 101 that ends the recording. The values cover the
// whole stored range, -2147483648 to 100, with every length of number text
// alike common: the digit count is drawn first, then the value. The first
// two are the ends of the range.
//
//   generate COUNT > input.txt
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint64_t state = 0x9E3779B97F4A7C15u;

static uint64_t next_random(void) {  // xorshift64*: fixed seed, same file every run
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Du;
}

static int64_t draw_value(void) {
  static const int64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000,
                                   10000000, 100000000, 1000000000, 10000000000};
  int digits = 1 + (int)(next_random() % 10);
  int64_t low = digits == 1 ? 0 : powers[digits - 1];
  int64_t high = powers[digits] - 1;
  if (high > 2147483648) high = 2147483648;
  int64_t magnitude = low + (int64_t)(next_random() % (uint64_t)(high - low + 1));
  // Positive values above 100 would end the recording.
  if (magnitude > 100 || (next_random() & 1) || magnitude == 2147483648) return -magnitude;
  return magnitude;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  long long count = atoll(argv[1]);
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (long long i = 0; i < count; ++i) {
    int64_t value = i == 0 ? -2147483648LL : i == 1 ? 100 : draw_value();
    printf("%lld\n", (long long)value);
  }
  printf("101\n");
  return fflush(stdout) == 0 ? 0 : 1;
}
