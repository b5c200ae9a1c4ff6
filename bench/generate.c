// Writes COUNT whole numbers, one per line, that the recorder stores, then
// the line 101 that ends the recording; with EXPECTED, also the bytes the
// recorder stores for them. SHAPE says what the values and lines are like:
//
//   lengths  (the default) the whole stored range, -2147483648 to 100, with
//            every length of number text alike common: the digit count is
//            drawn first, then the value; the first two are the range's ends
//   wide     uniform in [-2^31, 100]: nearly all of ten digits and a sign
//   small    uniform in [0, 100]
//   messy    values as for small, written the ways people type them:
//            leading blanks and tabs, '+' signs, leading zeros, CR LF line
//            ends, blank lines, hexadecimal forms, words after the number
//
//   generate COUNT [SHAPE [EXPECTED]] > input.txt
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state = 0x9E3779B97F4A7C15u;

static uint64_t next_random(void) {  // xorshift64*: fixed seed, same file every run
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Du;
}

static int64_t draw_any_length(void) {
  static const int64_t powers[] = {1,       10,       100,       1000,       10000,      100000,
                                   1000000, 10000000, 100000000, 1000000000, 10000000000};
  int digits = 1 + (int)(next_random() % 10);
  int64_t low = digits == 1 ? 0 : powers[digits - 1];
  int64_t high = powers[digits] - 1;
  if (high > 2147483648) high = 2147483648;
  int64_t magnitude = low + (int64_t)(next_random() % (uint64_t)(high - low + 1));
  // Positive values above 100 would end the recording.
  if (magnitude > 100 || (next_random() & 1) || magnitude == 2147483648) return -magnitude;
  return magnitude;
}

static int64_t draw_between(int64_t low, int64_t high) {
  return low + (int64_t)(next_random() % (uint64_t)(high - low + 1));
}

// One line as a person might type `value`.
static void write_messy(FILE* out, int64_t value) {
  uint64_t choice = next_random();
  static const char* const blanks[] = {"", " ", "\t", "  \t "};
  static const char* const line_ends[] = {"\n", "\r\n"};
  if ((choice & 7) == 0) fputs(line_ends[(choice >> 3) & 1], out);  // a blank line first
  fputs(blanks[(choice >> 4) & 3], out);
  switch ((choice >> 6) % 6) {
    case 0:
      fprintf(out, "+%" PRId64, value);
      break;
    case 1:
      fprintf(out, "%03" PRId64, value);
      break;
    case 2:
      fprintf(out, "$%" PRIX64, value);
      break;
    case 3:
      fprintf(out, "0x%" PRIx64, value);
      break;
    case 4:
      fprintf(out, "%" PRId64 " kg", value);
      break;
    default:
      fprintf(out, "%" PRId64, value);
      break;
  }
  fputs(line_ends[(choice >> 9) & 1], out);
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return 2;
  long long count = atoll(argv[1]);
  const char* shape = argc > 2 ? argv[2] : "lengths";
  FILE* expected = argc > 3 ? fopen(argv[3], "wb") : NULL;
  if (argc > 3 && expected == NULL) return 1;
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (long long i = 0; i < count; ++i) {
    int64_t value;
    if (strcmp(shape, "wide") == 0) {
      value = draw_between(INT32_MIN, 100);
    } else if (strcmp(shape, "small") == 0 || strcmp(shape, "messy") == 0) {
      value = draw_between(0, 100);
    } else if (strcmp(shape, "lengths") == 0) {
      value = i == 0 ? -2147483648LL : i == 1 ? 100 : draw_any_length();
    } else {
      return 2;
    }
    if (strcmp(shape, "messy") == 0) {
      write_messy(stdout, value);
    } else {
      printf("%" PRId64 "\n", value);
    }
    if (expected != NULL) fprintf(expected, "%" PRId64 "\r\n", value);
  }
  printf("101\n");
  if (expected != NULL && fclose(expected) != 0) return 1;
  return fflush(stdout) == 0 ? 0 : 1;
}
