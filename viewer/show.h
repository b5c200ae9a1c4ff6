// The viewer's program block.
#pragma once

// Shows the values stored in "mereni.txt" on standard output, one per line,
// or "Chyba otevitani" when the file can't be opened, then waits for Enter.
// Returns the exit code: 0 after the values, 3 after the message, so that a
// script can tell there was nothing to show. A failed checked step raises
// EInOutError.
int show_measurements();
