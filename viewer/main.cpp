// Tallyread: shows the values stored in "mereni.txt", one per line, then
// waits for Enter.
#include "program.h"
#include "show.h"

int main(int argc, char** argv) {
  run_program(argc, argv, show_measurements,
              {u"Tallyread",
               u"Shows the values stored in the file mereni.txt in the current directory, one\n"
               u"per line, then waits for Enter. Other arguments are ignored.\n"});
}
