// The one door to the operating system. Every system call the layer makes
// goes through `os::calls`, a table that tests may point at a wrapper to
// fail any call on purpose. Errors are Windows system error codes on every
// platform; the POSIX implementation maps errno to the code Windows gives
// for the same failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// A file or console handle: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle invalid_handle = -1;

// A Windows system error code; 0 means none.
using ErrorCode = std::int32_t;

inline constexpr ErrorCode error_file_not_found = 2;
inline constexpr ErrorCode error_path_not_found = 3;
inline constexpr ErrorCode error_too_many_open_files = 4;
inline constexpr ErrorCode error_access_denied = 5;
inline constexpr ErrorCode error_invalid_handle = 6;
inline constexpr ErrorCode error_not_enough_memory = 8;
inline constexpr ErrorCode error_write_protect = 19;
inline constexpr ErrorCode error_gen_failure = 31;
inline constexpr ErrorCode error_sharing_violation = 32;
inline constexpr ErrorCode error_invalid_parameter = 87;
inline constexpr ErrorCode error_broken_pipe = 109;
inline constexpr ErrorCode error_disk_full = 112;
inline constexpr ErrorCode error_busy = 170;
inline constexpr ErrorCode error_filename_exceeds_range = 206;
inline constexpr ErrorCode error_file_too_large = 223;
inline constexpr ErrorCode error_no_data = 232;  // a write to a pipe nobody reads
inline constexpr ErrorCode error_io_device = 1117;
inline constexpr ErrorCode error_disk_quota_exceeded = 1295;

enum class StandardStream { input, output, error };
enum class FileType { unknown, disk, character, pipe };

// The system calls. Each failing call leaves its code for `last_error`.
struct Calls {
  // Opens an existing file for reading; others may read it too, but the
  // opening fails while anyone holds it for writing.
  Handle (*open_for_reading)(const char* name);
  // Opens the file for writing, creating it if missing; others may only
  // read it meanwhile. Empties or names it only once it is held, so a
  // refused call leaves the folder as it was: no new file, an old one whole.
  Handle (*create_for_writing)(const char* name);
  // Reads up to `size` bytes, waiting while the handle has none ready: the
  // count, 0 at the end of the data, or -1.
  std::int32_t (*read)(Handle handle, void* buffer, std::int32_t size);
  // Writes all `size` bytes, however many calls it takes, waiting while the
  // handle is not ready. Returns how many bytes the system took: `size`, or
  // fewer when a call failed. Those taken before the failure have reached
  // the file.
  std::int32_t (*write)(Handle handle, const void* data, std::int32_t size);
  bool (*close)(Handle handle);
  // Cuts the file to `length` bytes and moves the write position there.
  bool (*truncate)(Handle handle, std::int64_t length);
  // `unknown` only when the type can't be told; `last_error` says why.
  FileType (*file_type)(Handle handle);
  // The process's standard handle, or `invalid_handle` when it has none.
  Handle (*standard_handle)(StandardStream stream);
  ErrorCode (*last_error)();
  // True when `handle` is the very disk file that standard output writes;
  // false for anything else, a console, a pipe or a device, and when it
  // can't be told.
  bool (*same_file_as_output)(Handle handle);
};

// The platform's own table.
const Calls& native_calls();

// The table in use. Tests and the benchmark may swap it; the programs never do.
extern const Calls* calls;

inline Handle open_for_reading(const char* name) { return calls->open_for_reading(name); }
inline Handle create_for_writing(const char* name) { return calls->create_for_writing(name); }
inline std::int32_t read(Handle handle, void* buffer, std::int32_t size) {
  return calls->read(handle, buffer, size);
}
inline std::int32_t write(Handle handle, const void* data, std::int32_t size) {
  return calls->write(handle, data, size);
}
inline bool close(Handle handle) { return calls->close(handle); }
inline bool truncate(Handle handle, std::int64_t length) { return calls->truncate(handle, length); }
inline FileType file_type(Handle handle) { return calls->file_type(handle); }
inline Handle standard_handle(StandardStream stream) { return calls->standard_handle(stream); }
inline ErrorCode last_error() { return calls->last_error(); }
inline bool same_file_as_output(Handle handle) { return calls->same_file_as_output(handle); }

// Process services, not swappable: they run before and after the program.

// Makes the process ready: standard handles that were closed at start stay
// closed to the program (so no file ever takes their number), a write to a
// pipe without a reader or past the file size limit fails instead of
// killing the process, and the code pages are read once.
void start_process();

// Calls `save` when the user or the system asks the process to end (Ctrl+C,
// a kill, a closed terminal, any signal whose default is to end it), at a
// moment when no write is half done, then ends the process the way the
// platform's default would. `save` must only use the calls above.
void on_interruption(void (*save)());

// Ends the process with `exit_code`. A pending interruption ends it the
// platform's way instead.
[[noreturn]] void exit_process(int exit_code);

// The running program's file name, the part after the last path separator,
// in the console's encoding; at most `capacity` bytes. Returns the length.
std::size_t module_file_name(char* out, std::size_t capacity);

// Offset of `address` from the start of the program image that holds it.
std::uint32_t image_offset(const void* address);

// The platform's own way to ask a program for help besides --help ("/?" on
// Windows), or "" when it has none.
extern const char16_t help_switch[];

// Converts UTF-16 text to the system's ANSI code page (UTF-8 on POSIX).
// Returns the byte count, at most `capacity`.
std::size_t to_ansi(const char16_t* text, std::size_t length, char* out, std::size_t capacity);

}  // namespace os
