// The reader over a byte stream delivered in chunks of any size from 1 to
// 128, and shifted by leading blanks: every value, status and end that the
// programs' loop sees is the same as when each refill gets all it asks for,
// read integer and skip rest of line give what their pair in one call
// gives, and every pass moves forward.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io_status.h"
#include "line_reads.h"
#include "system_double.h"
#include "text_stream.h"

namespace {

struct Pass {
  bool end_of_data;
  std::int32_t value;
  std::int32_t status;
  bool operator==(const Pass&) const = default;
};

// The viewer's loop, which the recorder's read steps follow too: the test
// for the end, then read integer and skip rest of line, in two calls or in
// one, then the status.
std::vector<Pass> read_all(const tally_test::SystemDouble& system, tally_test::LineRead how) {
  std::int64_t delivered_before = system.moved(tally_test::SystemDouble::Kind::read);
  TextStream stream;
  bind(stream, "mereni.txt");
  open_for_reading(stream);
  status_query();
  std::vector<Pass> passes;
  std::int64_t consumed = 0;
  for (;;) {
    bool at_end = end_of_data(stream);
    if (end_of_numbers(stream)) break;
    std::int32_t value = tally_test::read_line_value(stream, how);
    std::int32_t status = status_query();
    passes.push_back({at_end, status == 0 ? value : 0, status});
    std::int64_t now = system.moved(tally_test::SystemDouble::Kind::read) - delivered_before -
                       (stream.filled - stream.position);
    if (now <= consumed) std::abort();  // a pass that moved nothing
    consumed = now;
  }
  if (!end_of_data(stream)) std::abort();
  if (read_integer(stream) != 0 || status_query() != 0) std::abort();
  close(stream);
  return passes;
}

}  // namespace

// The first byte says how many chunk sizes follow; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t sizes = data[0] % 16 + 1;
  if (size < 1 + sizes) return 0;
  std::vector<std::int32_t> chunk_sizes;
  for (std::size_t i = 1; i <= sizes; ++i) chunk_sizes.push_back(data[i] % stream_buffer_size + 1);
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + sizes, size - 1 - sizes);

  tally_test::SystemDouble system;
  system.keep_files_in_memory();
  system.put_file("mereni.txt", std::string(bytes));
  using tally_test::LineRead;
  std::vector<Pass> whole = read_all(system, LineRead::two_calls);
  if (read_all(system, LineRead::pair) != whole) std::abort();
  for (LineRead how : tally_test::both_line_reads) {
    system.hold_reads_short(chunk_sizes);
    if (read_all(system, how) != whole) std::abort();
  }
  // The same bytes behind up to 127 blanks, which change no value: every
  // token comes to stand at every place before and across a block's seam.
  std::string shifted = std::string(data[1] % stream_buffer_size, ' ') + std::string(bytes);
  system.put_file("mereni.txt", shifted);
  for (LineRead how : tally_test::both_line_reads) {
    if (read_all(system, how) != whole) std::abort();
  }
  return 0;
}
