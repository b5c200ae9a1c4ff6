// Tallywrite's steps. Each checked statement carries a name (// @name) by
// which its failure location is found.
#include "record.h"

#include <cstdint>

#include "io_status.h"
#include "program.h"
#include "text_stream.h"

namespace {

constexpr std::int32_t limit = 100;

TextStream measurements;  // alive for the whole run, so its lines outlast a failure

}  // namespace

// A statement and its check share one line, which the failure location names.
// clang-format off
int record_measurements() {
  bind(measurements, "mereni.txt");
  create_for_writing(measurements); check();  // @create
  for (;;) {
    bool input_ended = end_of_numbers(standard_input()); check();  // @input_ends
    if (input_ended) break;
    std::int32_t value = read_integer_line(standard_input()); check();  // @read_value
    if (value > limit) break;
    write_integer_line(measurements, value); check();  // @store_value
  }
  close(measurements); check();  // @close_file
  return normal_exit_code;
}
// clang-format on
