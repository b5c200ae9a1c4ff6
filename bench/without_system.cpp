// A program's own steps with no system under them: the calls of the layer
// are served from memory, so the time measured is the user-space work on
// the values alone, with neither the kernel's part nor what each call
// costs the code after it.
//
//   without_system Tallywrite|Tallyread INPUT
//
// The recorder's standard input, or the viewer's "mereni.txt", delivers the
// bytes of INPUT in the 128-byte reads the layer asks for; every write is
// taken whole, and every handle is a disk file. Prints the nanoseconds the
// steps took and the bytes written in all, the program's end included, on
// one line. A step that fails ends it with exit code 1.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exception.h"
#include "internal/program_end.h"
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

}  // namespace

int main(int argc, char** argv) {
  bool recorder = argc == 3 && std::strcmp(argv[1], "Tallywrite") == 0;
  bool viewer = argc == 3 && std::strcmp(argv[1], "Tallyread") == 0;
  if (!recorder && !viewer) {
    std::fputs("usage: without_system Tallywrite|Tallyread INPUT\n", stderr);
    return 2;
  }
  if (!load(argv[2])) {
    std::perror(argv[2]);
    return 2;
  }
  data_handle = recorder ? standard_handles[0] : measurement_file;
  os::calls = &memory_calls;
  auto start = std::chrono::steady_clock::now();
  try {
    if (recorder) {
      record_measurements();
    } else {
      show_measurements();
    }
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "without_system: %s failed: %s (%d)\n", argv[1], error.message(),
                 static_cast<int>(error.error_code));
    return 1;
  }
  auto end = std::chrono::steady_clock::now();
  close_standard_streams();  // the viewer's last lines, as its end writes them
  std::printf("%lld %lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()),
              static_cast<long long>(bytes_written));
  return 0;
}
