// A program's own steps with no system under them: the calls of the layer
// are served from memory, so the time measured is the user-space work on
// the values alone, with neither the kernel's part nor what each call
// costs the code after it.
//
//   without_system Tallywrite|Tallyread INPUT [RUNS [BESIDE]]
//   without_system crlf|same INPUT [RUNS]   the line copy's steps (line_copy.h)
//
// The recorder's standard input, or the viewer's "mereni.txt", delivers the
// bytes of INPUT in the 128-byte reads the layer asks for; every write is
// taken whole, and every handle is a disk file. The line copy gets the same
// reads and writes from memory. The steps run RUNS times (1 unless given),
// each from the start of INPUT with the standard streams closed between
// runs, as a program's end closes them. Prints the nanoseconds of the
// fastest run and the bytes each run wrote, the program's end included, on
// one line. Given BESIDE (crlf or same), each run of the program is
// followed by one of those steps on the same input, and the line gives
// both: the program's figures, then theirs. A step that fails, or a run
// that writes other bytes than the first, ends it with exit code 1.
//
// The fastest of a few runs in one process is the figure to compare by on
// a machine whose speed moves: what the steps cost is fixed, and whatever
// else the machine does only ever adds to it. Runs in turns compare two
// steps by the same moments of the machine: its speed moves over seconds,
// and the ratio of separate processes' figures moves with it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exception.h"
#include "internal/program_end.h"
#include "line_copy.h"
#include "os.h"
#include "record.h"
#include "show.h"

namespace {

constexpr os::Handle standard_handles[] = {0, 1, 2};
constexpr os::Handle measurement_file = 3;

std::vector<unsigned char> data;
std::size_t data_read = 0;
os::Handle data_handle = 0;  // the handle that delivers the data
std::int64_t bytes_written = 0;

os::Handle open_file(const char*) { return measurement_file; }

std::int32_t read_data(os::Handle handle, void* buffer, std::int32_t size) {
  if (handle != data_handle) return 0;  // the viewer's wait for Enter: the end
  std::size_t count = data.size() - data_read;
  if (count > static_cast<std::size_t>(size)) count = static_cast<std::size_t>(size);
  std::memcpy(buffer, data.data() + data_read, count);
  data_read += count;
  return static_cast<std::int32_t>(count);
}

std::int32_t take_bytes(os::Handle, const void*, std::int32_t size) {
  bytes_written += size;
  return size;
}

constexpr os::Calls memory_calls = {
    .open_for_reading = open_file,
    .create_for_writing = open_file,
    .read = read_data,
    .write = take_bytes,
    .close = [](os::Handle) { return true; },
    .truncate = [](os::Handle, std::int64_t) { return true; },
    .file_type = [](os::Handle) { return os::FileType::disk; },
    .standard_handle =
        [](os::StandardStream stream) { return standard_handles[static_cast<int>(stream)]; },
    .last_error = []() -> os::ErrorCode { return 0; },
    .same_file_as_output = [](os::Handle) { return false; },
};

long read_for_line_copy(char* buffer, std::size_t size) {
  return read_data(data_handle, buffer, static_cast<std::int32_t>(size));
}

long write_for_line_copy(const char*, std::size_t count) {
  bytes_written += static_cast<std::int64_t>(count);
  return static_cast<long>(count);
}

bool load(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  unsigned char piece[1 << 16];
  for (std::size_t count; (count = std::fread(piece, 1, sizeof piece, file)) > 0;) {
    data.insert(data.end(), piece, piece + count);
  }
  bool read_whole = std::ferror(file) == 0;
  std::fclose(file);
  return read_whole;
}

enum class Steps { recorder, viewer, crlf_copy, same_copy };

// Runs the steps once from the start of the data: the nanoseconds they
// took, or -1 when one failed.
std::int64_t run_steps(Steps steps, const char* name) {
  data_read = 0;
  bytes_written = 0;
  auto start = std::chrono::steady_clock::now();
  try {
    switch (steps) {
      case Steps::recorder:
        record_measurements();
        break;
      case Steps::viewer:
        show_measurements();
        break;
      case Steps::crlf_copy:
      case Steps::same_copy:
        if (!copy_lines(steps == Steps::crlf_copy, read_for_line_copy, write_for_line_copy)) {
          return -1;
        }
        break;
    }
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "without_system: %s failed: %s (%d)\n", name, error.message(),
                 static_cast<int>(error.error_code));
    return -1;
  }
  auto end = std::chrono::steady_clock::now();
  close_standard_streams();  // the viewer's last lines, as its end writes them
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

// The fastest run of some steps and the bytes each of their runs wrote.
struct Fastest {
  std::int64_t nanoseconds = -1;
  std::int64_t bytes = -1;
};

// Runs `steps` once more into `fastest`: false when a step failed or the
// run wrote other bytes than the first.
bool run_into(Fastest& fastest, Steps steps, const char* name, long run) {
  std::int64_t took = run_steps(steps, name);
  if (took < 0) return false;
  if (fastest.bytes < 0) fastest.bytes = bytes_written;
  if (bytes_written != fastest.bytes) {
    std::fprintf(stderr, "without_system: run %ld of %s wrote %lld bytes, the first %lld\n",
                 run + 1, name, static_cast<long long>(bytes_written),
                 static_cast<long long>(fastest.bytes));
    return false;
  }
  if (fastest.nanoseconds < 0 || took < fastest.nanoseconds) fastest.nanoseconds = took;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr struct {
    const char* name;
    Steps steps;
  } known_steps[] = {{"Tallywrite", Steps::recorder},
                     {"Tallyread", Steps::viewer},
                     {"crlf", Steps::crlf_copy},
                     {"same", Steps::same_copy}};
  auto find_steps = [&](const char* name) -> const Steps* {
    for (const auto& known : known_steps) {
      if (std::strcmp(name, known.name) == 0) return &known.steps;
    }
    return nullptr;
  };
  const Steps* steps = argc >= 3 && argc <= 5 ? find_steps(argv[1]) : nullptr;
  const Steps* beside = argc == 5 ? find_steps(argv[4]) : nullptr;
  char* runs_end = nullptr;
  long runs = argc >= 4 ? std::strtol(argv[3], &runs_end, 10) : 1;
  bool program = steps != nullptr && (*steps == Steps::recorder || *steps == Steps::viewer);
  bool copy_beside = argc < 5 || (beside != nullptr && program &&
                                  (*beside == Steps::crlf_copy || *beside == Steps::same_copy));
  if (steps == nullptr || !copy_beside || runs < 1 || (runs_end != nullptr && *runs_end != '\0')) {
    std::fputs(
        "usage: without_system Tallywrite|Tallyread INPUT [RUNS [crlf|same]]\n"
        "       without_system crlf|same INPUT [RUNS]\n",
        stderr);
    return 2;
  }
  if (!load(argv[2])) {
    std::perror(argv[2]);
    return 2;
  }
  data_handle = *steps == Steps::viewer ? measurement_file : standard_handles[0];
  os::calls = &memory_calls;
  Fastest fastest;
  Fastest fastest_beside;
  for (long run = 0; run < runs; ++run) {
    if (!run_into(fastest, *steps, argv[1], run)) return 1;
    if (beside != nullptr && !run_into(fastest_beside, *beside, argv[4], run)) return 1;
  }
  std::printf("%lld %lld", static_cast<long long>(fastest.nanoseconds),
              static_cast<long long>(fastest.bytes));
  if (beside != nullptr) {
    std::printf(" %lld %lld", static_cast<long long>(fastest_beside.nanoseconds),
                static_cast<long long>(fastest_beside.bytes));
  }
  std::printf("\n");
  return 0;
}
