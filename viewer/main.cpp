// Tallyread: shows the values stored in "mereni.txt", one per line, then
// waits for Enter.
#include <cstdint>

#include "io_status.h"
#include "program.h"
#include "text_stream.h"

namespace {

TextStream measurements;

void show_measurements() {
  bind(measurements, "mereni.txt");
  open_for_reading(measurements);
  if (status_query() != 0) {
    write_text(standard_output(), u"Chyba otevitani"); write_line_end(standard_output()); check();
    skip_rest_of_line(standard_input()); check();
    return;
  }
  for (;;) {
    bool no_more = end_of_numbers(measurements); check();
    if (no_more) break;
    std::int32_t value = read_integer(measurements); skip_rest_of_line(measurements);
    if (status_query() == 0) {
      write_integer(standard_output(), value); write_line_end(standard_output()); check();
    }
  }
  close(measurements); check();
  skip_rest_of_line(standard_input()); check();
}

}  // namespace

int main(int argc, char** argv) {
  run_program(argc, argv, show_measurements,
              {u"Tallyread",
               u"Shows the values stored in the file mereni.txt in the current directory, one\n"
               u"per line, then waits for Enter. Other arguments are ignored.\n"});
}
