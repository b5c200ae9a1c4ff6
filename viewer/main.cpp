// Tallyread: shows the values stored in "mereni.txt", one per line, then
// waits for Enter.
#include "program.h"
#include "show.h"

int main() { run_program(show_measurements); }
