// What the end of a program does to the streams: the top level's steps,
// never a program block's.
#pragma once

// Writes out the whole lines pending in the stream that was created for
// writing and is still open, if any. A failed write cuts the file back to
// its last whole line. Leaves the status as it was.
void keep_whole_lines();

// Closes the three standard streams, writing out what they hold; the
// system's handles stay open. False, with the status recorded, when a
// write-out failed.
bool close_standard_streams();
