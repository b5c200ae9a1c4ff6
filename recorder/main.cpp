// Tallywrite: stores whole numbers typed one per line in "mereni.txt" until
// a value above 100 arrives or the input ends.
#include "program.h"
#include "record.h"

int main(int argc, char** argv) {
  run_program(
      argc, argv, record_measurements,
      {.name = u"Tallywrite",
       .summary = u"Empties the file mereni.txt in the current directory, then stores in it the\n"
                  u"whole numbers read from standard input, one per line, until a value above\n"
                  u"100 arrives or the input ends.\n",
       .normal_end = u"the recording ended with a value above 100 or the end of the input",
       .own_exit_codes = u""});
}
