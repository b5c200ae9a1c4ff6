// Tallyread: shows the values stored in "mereni.txt", one per line, then
// waits for Enter.
#include "program.h"
#include "show.h"

int main(int argc, char** argv) {
  run_program(
      argc, argv, show_measurements,
      {.name = u"Tallyread",
       .summary = u"Shows the values stored in the file mereni.txt in the current directory, one\n"
                  u"per line, then waits for Enter. When the file can't be opened it shows\n"
                  u"\"Chyba otevitani\" instead and waits in the same way.\n",
       .normal_end = u"the values were shown",
       .own_exit_codes = u"  3  the file could not be opened: \"Chyba otevitani\" was shown\n"});
}
