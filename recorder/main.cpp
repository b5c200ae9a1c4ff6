// Tallywrite: stores whole numbers typed one per line in "mereni.txt" until
// a value above 100 arrives or the input ends.
#include <cstdint>

#include "io_status.h"
#include "program.h"
#include "text_stream.h"

namespace {

constexpr std::int32_t limit = 100;

TextStream measurements;  // alive for the whole run, so its lines outlast a failure

void record_measurements() {
  bind(measurements, "mereni.txt");
  create_for_writing(measurements); check();
  for (;;) {
    bool input_ended = end_of_numbers(standard_input()); check();
    if (input_ended) break;
    std::int32_t value = read_integer(standard_input()); skip_rest_of_line(standard_input()); check();
    if (value > limit) break;
    write_integer(measurements, value); write_line_end(measurements); check();
  }
  close(measurements); check();
}

}  // namespace

int main(int argc, char** argv) {
  run_program(argc, argv, record_measurements,
              {u"Tallywrite",
               u"Empties the file mereni.txt in the current directory, then stores in it the\n"
               u"whole numbers read from standard input, one per line, until a value above\n"
               u"100 arrives or the input ends. Other arguments are ignored.\n"});
}
