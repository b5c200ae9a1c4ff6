// The recorder's program block.
#pragma once

// Stores whole numbers read from standard input, one per line, in
// "mereni.txt" until a value above 100 arrives or the input ends. A failed
// step raises EInOutError.
void record_measurements();
