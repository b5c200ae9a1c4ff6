// Tallywrite: stores whole numbers typed one per line in "mereni.txt" until
// a value above 100 arrives or the input ends.
#include "program.h"
#include "record.h"

int main() { run_program(record_measurements); }
