// Runs commands one after another, round after round, and prints for each
// the median wall time and the peak resident memory the kernel counted.
//
//   measure ROUNDS COMMAND [; COMMAND ...]
//   COMMAND: [-C dir] [-i input] [-o output] [-r file] program [arguments]
//
// Standard input comes from `input` (default /dev/null) and standard output
// goes to `output` (default /dev/null), emptied before every run; `file`,
// when given, is removed before every run. The clock runs from just before
// the program is started to the end of the wait, so preparing a run is not
// counted. A fork, not a spawn: a spawned child would inherit the peak
// memory of this process. Output, one line per command:
//   median_ns minimum_ns median_max_rss_kb largest_max_rss_kb
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  const char* directory;
  const char* input;
  const char* output;
  const char* removed;
  char** argv;
  long long* nanoseconds;
  long* max_rss_kb;
} Command;

static void die(const char* what) {
  perror(what);
  exit(2);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// `name` as seen from the command's working directory.
static void in_directory(const Command* command, const char* name, char* path, size_t size) {
  if (command->directory != NULL && name[0] != '/') {
    snprintf(path, size, "%s/%s", command->directory, name);
  } else {
    snprintf(path, size, "%s", name);
  }
}

static int compare_long_long(const void* a, const void* b) {
  long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

static int compare_long(const void* a, const void* b) {
  long x = *(const long*)a, y = *(const long*)b;
  return (x > y) - (x < y);
}

static void run_once(Command* command, int round) {
  char path[4096];
  if (command->removed != NULL) {
    in_directory(command, command->removed, path, sizeof path);
    if (unlink(path) != 0 && errno != ENOENT) die(path);
  }
  int input = open(command->input, O_RDONLY | O_CLOEXEC);
  if (input < 0) die(command->input);
  in_directory(command, command->output, path, sizeof path);
  int output = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) die(path);

  long long start = now_ns();
  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    if (command->directory != NULL && chdir(command->directory) != 0) _exit(126);
    if (dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(126);
    execvp(command->argv[0], command->argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) die("wait4");
  long long end = now_ns();
  close(input);
  close(output);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "measure: %s ended with status %#x\n", command->argv[0], status);
    exit(2);
  }
  command->nanoseconds[round] = end - start;
  command->max_rss_kb[round] = usage.ru_maxrss;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measure ROUNDS COMMAND [; COMMAND ...]\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  if (rounds < 1) rounds = 1;
  Command commands[16];
  int count = 0;
  for (int i = 2; i < argc && count < 16;) {
    Command* command = &commands[count++];
    command->directory = NULL;
    command->input = "/dev/null";
    command->output = "/dev/null";
    command->removed = NULL;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
      if (strcmp(argv[i], "-C") == 0)
        command->directory = argv[i + 1];
      else if (strcmp(argv[i], "-i") == 0)
        command->input = argv[i + 1];
      else if (strcmp(argv[i], "-o") == 0)
        command->output = argv[i + 1];
      else if (strcmp(argv[i], "-r") == 0)
        command->removed = argv[i + 1];
      else
        break;
    }
    command->argv = &argv[i];
    while (i < argc && strcmp(argv[i], ";") != 0) ++i;
    if (i < argc) argv[i++] = NULL;  // ends this command's arguments
    command->nanoseconds = calloc((size_t)rounds, sizeof(long long));
    command->max_rss_kb = calloc((size_t)rounds, sizeof(long));
  }
  // Alternate, so that a slow spell of the machine hits every command alike.
  for (int round = 0; round < rounds; ++round) {
    for (int c = 0; c < count; ++c) run_once(&commands[c], round);
  }
  for (int c = 0; c < count; ++c) {
    qsort(commands[c].nanoseconds, (size_t)rounds, sizeof(long long), compare_long_long);
    qsort(commands[c].max_rss_kb, (size_t)rounds, sizeof(long), compare_long);
    printf("%lld %lld %ld %ld\n", commands[c].nanoseconds[rounds / 2], commands[c].nanoseconds[0],
           commands[c].max_rss_kb[rounds / 2], commands[c].max_rss_kb[rounds - 1]);
  }
  return 0;
}
