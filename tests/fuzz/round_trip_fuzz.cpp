// Values written as number texts and read back: the file holds exactly the
// decimal lines, and reading it, in chunks of any size, gives every value
// back in order and then the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io_status.h"
#include "system_double.h"
#include "text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int32_t> values;
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data + at, 4);
    values.push_back(static_cast<std::int32_t>(bits));
  }
  // What is left over chooses the chunk sizes of the reads.
  std::vector<std::int32_t> chunk_sizes;
  for (std::size_t at = size - size % 4; at < size; ++at) {
    chunk_sizes.push_back(data[at] % stream_buffer_size + 1);
  }

  tally_test::SystemDouble system;
  system.keep_files_in_memory();
  TextStream file;
  bind(file, "mereni.txt");
  status_query();
  create_for_writing(file);
  std::string expected;
  for (std::int32_t value : values) {
    write_integer(file, value);
    write_line_end(file);
    expected += std::to_string(value) + "\r\n";
  }
  close(file);
  if (status_query() != 0 || system.file("mereni.txt") != expected) std::abort();

  system.hold_reads_short(chunk_sizes);
  open_for_reading(file);
  for (std::int32_t value : values) {
    if (end_of_numbers(file)) std::abort();
    std::int32_t read = read_integer(file);
    skip_rest_of_line(file);
    if (status_query() != 0 || read != value) std::abort();
  }
  if (!end_of_numbers(file) || !end_of_data(file)) std::abort();
  close(file);
  return 0;
}
