// The recorder's program block.
#pragma once

// Stores whole numbers read from standard input, one per line, in
// "mereni.txt" until a value above 100 arrives or the input ends, and
// returns the exit code 0. A failed step raises EInOutError.
int record_measurements();
