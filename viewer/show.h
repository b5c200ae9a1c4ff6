// The viewer's program block.
#pragma once

// Shows the values stored in "mereni.txt" on standard output, one per line,
// or "Chyba otevitani" when the file can't be opened, then waits for Enter.
// A failed checked step raises EInOutError.
void show_measurements();
