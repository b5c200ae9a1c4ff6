// The Windows calls the programs were designed on.
#include "os.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {
namespace {

thread_local ErrorCode saved_error = 0;

UINT ansi_code_page = CP_ACP;

Handle fail() {
  saved_error = static_cast<ErrorCode>(GetLastError());
  return invalid_handle;
}

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Console interruptions arrive on a thread of their own. That thread saves
// only while the main thread waits in a read, when nothing is half written;
// otherwise the main thread does it at its next read or at its end.
enum Phase : LONG { running, waiting_in_read, interrupted, exiting };
volatile LONG phase = running;
void (*save_on_interruption)() = nullptr;

// What the system's own handler gives for every console event.
constexpr UINT interrupted_exit_code = 0xC000013A;  // STATUS_CONTROL_C_EXIT

[[noreturn]] void end_by_interruption() {
  if (save_on_interruption != nullptr) save_on_interruption();
  ExitProcess(interrupted_exit_code);
}

BOOL WINAPI note_interruption(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  for (;;) {
    LONG before = phase;
    if (before == interrupted || before == exiting) break;
    if (InterlockedCompareExchange(&phase, interrupted, before) == before) {
      if (before == waiting_in_read) end_by_interruption();
      break;
    }
  }
  // Returning would let the system end the process before the main thread
  // has saved; the main thread's end ends this thread too.
  Sleep(INFINITE);
  return TRUE;
}

// The bound names are narrow text in the ANSI code page.
Handle open_file(const char* name, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  wchar_t wide_name[32768];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 32768) == 0) return fail();
  HANDLE handle =
      CreateFileW(wide_name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail();
  return reinterpret_cast<Handle>(handle);
}

bool windows_same_file_as_output(Handle handle);

Handle windows_open_for_reading(const char* name) {
  Handle handle = open_file(name, GENERIC_READ, OPEN_EXISTING);
  // Standard output that writes this very file holds it for writing, so the
  // share mode refuses the opening. Opened letting that writer on, the file
  // is kept only when it is that output, for the reader to refuse it.
  if (handle == invalid_handle && saved_error == ERROR_SHARING_VIOLATION) {
    Handle shared =
        open_file(name, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (shared != invalid_handle && windows_same_file_as_output(shared)) return shared;
    if (shared != invalid_handle) CloseHandle(native(shared));
    saved_error = ERROR_SHARING_VIOLATION;
  }
  return handle;
}

// Windows checks the share modes before CREATE_ALWAYS empties the file, and
// a refused call creates none.
Handle windows_create_for_writing(const char* name) {
  return open_file(name, GENERIC_WRITE, CREATE_ALWAYS);
}

// A pipe in no-wait mode, which its other users may have set: the mode is
// theirs too, so it stays, and the wait is ours.
bool in_no_wait_mode(Handle handle) {
  DWORD state = 0;
  return GetNamedPipeHandleStateW(native(handle), &state, nullptr, nullptr, nullptr, nullptr, 0) &&
         (state & PIPE_NOWAIT) != 0;
}

std::int32_t windows_read(Handle handle, void* buffer, std::int32_t size) {
  for (;;) {
    if (InterlockedCompareExchange(&phase, waiting_in_read, running) == interrupted) {
      end_by_interruption();
    }
    DWORD count = 0;
    SetLastError(ERROR_SUCCESS);
    BOOL read = ReadFile(native(handle), buffer, static_cast<DWORD>(size), &count, nullptr);
    DWORD error = GetLastError();
    if (InterlockedCompareExchange(&phase, running, waiting_in_read) != waiting_in_read) {
      Sleep(INFINITE);  // the interruption's thread is saving and ends the process
    }
    if (!read && error == ERROR_NO_DATA && in_no_wait_mode(handle)) {
      Sleep(1);  // nothing in a no-wait pipe yet
      continue;
    }
    if (!read) {
      saved_error = static_cast<ErrorCode>(error);
      return -1;
    }
    // A console read cut short by Ctrl+C: its event is on the way.
    if (count == 0 && error == ERROR_OPERATION_ABORTED) continue;
    return static_cast<std::int32_t>(count);
  }
}

std::int32_t windows_write(Handle handle, const void* data, std::int32_t size) {
  const char* next = static_cast<const char*>(data);
  DWORD left = static_cast<DWORD>(size);
  while (left > 0) {
    DWORD count = 0;
    BOOL written = WriteFile(native(handle), next, left, &count, nullptr);
    // A call that fails part way on a full disk still took `count` bytes.
    next += count;
    left -= count;
    if (!written) {
      fail();
      break;
    }
    if (count == 0) Sleep(1);  // a no-wait pipe that is full
  }
  return size - static_cast<std::int32_t>(left);
}

bool windows_close(Handle handle) {
  if (CloseHandle(native(handle))) return true;
  fail();
  return false;
}

bool windows_truncate(Handle handle, std::int64_t length) {
  LARGE_INTEGER position;
  position.QuadPart = length;
  if (!SetFilePointerEx(native(handle), position, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(native(handle))) {
    fail();
    return false;
  }
  return true;
}

FileType windows_file_type(Handle handle) {
  switch (GetFileType(native(handle))) {
    case FILE_TYPE_CHAR:
      return FileType::character;
    case FILE_TYPE_PIPE:
      return FileType::pipe;
    case FILE_TYPE_UNKNOWN:
      // Unknown without an error is an object the system knows no better
      // name for; only an error means it can't tell.
      if (GetLastError() != NO_ERROR) {
        fail();
        return FileType::unknown;
      }
      return FileType::disk;
    default:
      return FileType::disk;
  }
}

Handle windows_standard_handle(StandardStream stream) {
  DWORD which = stream == StandardStream::input    ? STD_INPUT_HANDLE
                : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE;
  HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE) return fail();
  if (handle == nullptr) {
    saved_error = ERROR_INVALID_HANDLE;
    return invalid_handle;
  }
  return reinterpret_cast<Handle>(handle);
}

ErrorCode windows_last_error() { return saved_error; }

// A file is told by its volume and its index on it, whatever name or
// handle reaches it.
bool windows_same_file_as_output(Handle handle) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION file, written;
  return output != INVALID_HANDLE_VALUE && output != nullptr &&
         GetFileType(native(handle)) == FILE_TYPE_DISK && GetFileType(output) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(native(handle), &file) &&
         GetFileInformationByHandle(output, &written) &&
         file.dwVolumeSerialNumber == written.dwVolumeSerialNumber &&
         file.nFileIndexHigh == written.nFileIndexHigh &&
         file.nFileIndexLow == written.nFileIndexLow;
}

constexpr Calls windows_calls = {
    windows_open_for_reading,
    windows_create_for_writing,
    windows_read,
    windows_write,
    windows_close,
    windows_truncate,
    windows_file_type,
    windows_standard_handle,
    windows_last_error,
    windows_same_file_as_output,
};

// The program image that holds `address`: its allocation base.
HMODULE image_of(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) == 0) return nullptr;
  return static_cast<HMODULE>(region.AllocationBase);
}

}  // namespace

const Calls& native_calls() { return windows_calls; }
const Calls* calls = &windows_calls;

// A closed standard handle is already closed to the program here, and a
// pipe without a reader fails the write; only the code page is to be read.
// Number tokens are never decoded with it: every ANSI code page keeps the
// bytes 00 to 7F as ASCII, and a byte of 80 hex or above makes any token
// invalid, whatever character it stands for.
void start_process() { ansi_code_page = GetACP(); }

void on_interruption(void (*save)()) {
  if (save_on_interruption == nullptr) SetConsoleCtrlHandler(note_interruption, TRUE);
  save_on_interruption = save;
}

void exit_process(int exit_code) {
  if (InterlockedExchange(&phase, exiting) == interrupted) end_by_interruption();
  ExitProcess(static_cast<UINT>(exit_code));
}

std::size_t module_file_name(char* out, std::size_t capacity) {
  wchar_t path[32768];
  DWORD length =
      GetModuleFileNameW(image_of(reinterpret_cast<const void*>(&module_file_name)), path, 32768);
  if (length == 0 || length >= 32768) return 0;
  DWORD start = length;
  while (start > 0 && path[start - 1] != L'\\') --start;
  int count = static_cast<int>(length - start);
  if (count > 260) count = 260;
  // A name that doesn't fit is cut by whole characters.
  for (; count > 0; --count) {
    int bytes = WideCharToMultiByte(CP_OEMCP, 0, path + start, count, out,
                                    static_cast<int>(capacity), nullptr, nullptr);
    if (bytes > 0) return static_cast<std::size_t>(bytes);
  }
  return 0;
}

std::uint32_t image_offset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(image_of(address)));
}

const char16_t help_switch[] = u"/?";

std::size_t to_ansi(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
  if (length == 0) return 0;
  int bytes = WideCharToMultiByte(ansi_code_page, 0, reinterpret_cast<const wchar_t*>(text),
                                  static_cast<int>(length), out, static_cast<int>(capacity),
                                  nullptr, nullptr);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

}  // namespace os
