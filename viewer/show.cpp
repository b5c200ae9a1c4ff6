// Tallyread's steps. Each checked statement carries a name (// @name) by
// which its failure location is found.
#include "show.h"

#include <cstddef>
#include <cstdint>

#include "io_status.h"
#include "program.h"
#include "text_stream.h"

namespace {

constexpr int file_not_opened_exit_code = 3;

// A processor matches a load to the stores still in flight before it by the
// address's place within a span of this size first: one whose place
// matches waits for the store, even at another address (4 KiB on x86).
constexpr std::size_t load_store_alias_span = 4096;

}  // namespace

// A statement and its check share one line, which the failure location names.
// clang-format off
int show_measurements() {
  // On the stack: each read waits on the position the read before stored,
  // and a processor that renames memory (AMD's since Zen 2) gives a load
  // through the stack pointer what was stored there at once, where a load
  // from a fixed address waits for the store (the steps some 6 % faster,
  // bench/README.md). At the start of its own span of load_store_alias_span
  // bytes, so that where it lies against standard output's buffer and the
  // last number read is the same in every run: the stack's place in that
  // span changes from run to run, and in one run in seven it put the
  // stream where its loads matched the loop's stores in their low bits and
  // waited on them, the steps 5 to 27 % slower (bench/README.md). Nothing
  // uses it once the call is left: only a file being written is written out
  // at a failure end.
  alignas(load_store_alias_span) TextStream measurements;
  bind(measurements, "mereni.txt");
  open_for_reading(measurements);
  if (status_query() != 0) {
    write_text(standard_output(), u"Chyba otevitani"); write_line_end(standard_output()); check();  // @show_message
    skip_rest_of_line(standard_input()); check();  // @wait_after_message
    return file_not_opened_exit_code;
  }
  refuse_if_standard_output(measurements); check();  // @file_is_output
  for (;;) {
    bool no_more = end_of_numbers(measurements); check();  // @file_ends
    if (no_more) break;
    std::int32_t value = read_integer_line(measurements);
    if (status_query() == 0) {
      write_integer_line(standard_output(), value); check();  // @show_value
    }
  }
  close(measurements); check();  // @close_file
  skip_rest_of_line(standard_input()); check();  // @wait
  return normal_exit_code;
}
// clang-format on
