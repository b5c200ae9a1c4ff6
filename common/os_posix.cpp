// POSIX stand-ins for the Windows calls the programs were designed on.
#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "os.h"

extern "C" const char __ehdr_start[];  // the linker's name for our image start

// File sizes and positions are 64-bit, as on Windows: a 32-bit build that
// lost _FILE_OFFSET_BITS=64 could open no file past 2 GiB.
static_assert(sizeof(off_t) == 8, "a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace os {
namespace {

thread_local ErrorCode saved_error = 0;

bool standard_closed[3] = {false, false, false};

ErrorCode windows_code(int error_number) {
  switch (error_number) {
    case ENOENT:
      return error_file_not_found;
    case ENOTDIR:
      return error_path_not_found;
    case EMFILE:
    case ENFILE:
      return error_too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
      return error_access_denied;
    case EBADF:
      return error_invalid_handle;
    case ENOMEM:
      return error_not_enough_memory;
    case EROFS:
      return error_write_protect;
    case ETXTBSY:
      return error_sharing_violation;
    case EAGAIN:
      return error_no_data;  // as a pipe in no-wait mode answers
    case EINVAL:
      return error_invalid_parameter;
    case EPIPE:
      return error_broken_pipe;
    case ENOSPC:
      return error_disk_full;
    case EBUSY:
      return error_busy;
    case ENAMETOOLONG:
      return error_filename_exceeds_range;
    case EFBIG:
      return error_file_too_large;
    case EIO:
      return error_io_device;
    case EDQUOT:
      return error_disk_quota_exceeded;
    default:
      return error_gen_failure;
  }
}

Handle fail(int error_number) {
  saved_error = windows_code(error_number);
  return invalid_handle;
}

// Interruptions. The handler only notes the signal, unless the program is
// waiting in a read: then nothing is half written and it can save at once.
// Otherwise the next read, or the end of the process, does it.
volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t waiting_in_read = 0;
void (*save_on_interruption)() = nullptr;

// Every signal whose default ends the process and that someone else sends.
// The faults the program raises on itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT) are left to their default: after one of them
// nothing the program holds can be trusted to be written. SIGPIPE and
// SIGXFSZ are ignored instead, so the write fails with its code.
sigset_t interruption_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                SIGXCPU, SIGIO}) {
    sigaddset(&signals, s);
  }
#ifdef SIGPWR
  sigaddset(&signals, SIGPWR);
#endif
#ifdef SIGSTKFLT
  sigaddset(&signals, SIGSTKFLT);
#endif
#ifdef SIGLOST
  sigaddset(&signals, SIGLOST);
#endif
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&signals, s);
#endif
  return signals;
}

[[noreturn]] void end_by_signal(int signal_number, bool save) {
  sigset_t all = interruption_signals();
  sigprocmask(SIG_BLOCK, &all, nullptr);
  if (save && save_on_interruption != nullptr) save_on_interruption();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  raise(signal_number);  // stays pending until unblocked
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + signal_number);
}

void note_interruption(int signal_number) {
  pending_signal = signal_number;
  if (waiting_in_read) end_by_signal(signal_number, true);
}

// Advisory locks stand in for Windows share modes: a reader takes a shared
// lock, a writer an exclusive one, and neither waits.
bool lock(int fd, int operation) {
  int result;
  do result = flock(fd, operation | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// A lock that another holds is refused as Windows refuses a share mode.
Handle fail_to_share(int error_number) {
  if (error_number == EWOULDBLOCK) {
    saved_error = error_sharing_violation;
    return invalid_handle;
  }
  return fail(error_number);
}

Handle refuse_shared_use(int fd) {
  int error_number = errno;
  ::close(fd);
  return fail_to_share(error_number);
}

int open_retrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

Handle posix_open_for_reading(const char* name) {
  int fd = open_retrying(name, O_RDONLY);
  if (fd < 0) return fail(errno);
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    int error_number = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(error_number);
  }
  if (!lock(fd, LOCK_SH)) return refuse_shared_use(fd);
  return fd;
}

// A file that is missing is made under a name of its own beside it, locked,
// and only then given its name: no one can open it unlocked in between, and
// a refused lock leaves no file behind. A link never replaces what took the
// name meanwhile (EEXIST); a file system without hard links renames instead,
// which may not replace either. -1 with errno when it fails, the temporary
// name gone again.
int create_locked(const char* name) {
  const char* base = std::strrchr(name, '/');
  std::size_t folder_length = base == nullptr ? 0 : static_cast<std::size_t>(base + 1 - name);
  char temporary[4096];
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    int length = std::snprintf(temporary, sizeof temporary, "%.*s.%s.%ld-%u",
                               static_cast<int>(folder_length), name, name + folder_length,
                               static_cast<long>(getpid()), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
      errno = ENAMETOOLONG;
      return -1;
    }
    fd = open_retrying(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;  // EEXIST: a hundred left over by others
  bool named = false;
  if (lock(fd, LOCK_EX)) {
    named = link(temporary, name) == 0;
    if (!named && errno != EEXIST) {
      named = renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0;
      if (named) return fd;
    }
  }
  int error_number = errno;
  unlink(temporary);
  if (named) return fd;
  ::close(fd);
  errno = error_number;
  return -1;
}

Handle posix_create_for_writing(const char* name) {
  // An existing file is opened as it is and emptied only once it is held.
  int fd = open_retrying(name, O_WRONLY);
  if (fd < 0 && errno == ENOENT) {
    fd = create_locked(name);
    if (fd >= 0) return fd;  // new and empty
    // The name was taken meanwhile, or it is a link to a missing file, or the
    // file system has neither hard links nor a rename that replaces nothing:
    // whatever the name leads to is made and opened as before.
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) return fail_to_share(errno);
    fd = open_retrying(name, O_WRONLY | O_CREAT, 0666);
  }
  if (fd < 0) return fail(errno);
  if (!lock(fd, LOCK_EX)) return refuse_shared_use(fd);
  // Only a regular file has a length to empty; a device or a pipe is
  // written as it is, as Windows does. An empty file is left as it is:
  // emptying it anyway would make ext4 start writing it out on the close.
  struct stat status;
  if (fstat(fd, &status) != 0 ||
      (S_ISREG(status.st_mode) && status.st_size > 0 && ftruncate(fd, 0) != 0)) {
    int error_number = errno;
    ::close(fd);
    return fail(error_number);
  }
  return fd;
}

// A terminal whose other end is gone. (It no longer answers as a terminal.)
[[gnu::noinline]] bool hung_up(int fd) {
  struct stat status;
  pollfd state{fd, POLLIN, 0};
  return fstat(state.fd, &status) == 0 && S_ISCHR(status.st_mode) && poll(&state, 1, 0) == 1 &&
         (state.revents & POLLHUP) != 0;
}

// A descriptor left in no-wait mode by whoever shares it gives EAGAIN until
// it is ready. Its mode is theirs too, so it stays; the wait is ours.
// False when the wait itself failed (errno says why); a signal ends it early.
[[gnu::noinline]] bool wait_until_ready(int fd, short event) {
  pollfd state{fd, event, 0};
  return poll(&state, 1, -1) >= 0 || errno == EINTR;
}

// After a read that failed with `error_number`: true when it is to be
// tried again, after an interruption or once the data is ready. Apart, so
// that a read that succeeds keeps few registers.
[[gnu::noinline]] bool read_again_after(int fd, int error_number) {
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    if (wait_until_ready(fd, POLLIN)) return true;  // still waiting in the read
    error_number = errno;
  }
  waiting_in_read = 0;
  if (error_number == EIO && hung_up(fd)) {
    // The terminal was closed: its SIGHUP may come only after this read
    // has failed, and the run ends as that signal ends it either way.
    end_by_signal(SIGHUP, true);
  }
  if (error_number == EINTR) return true;
  saved_error = windows_code(error_number);
  return false;
}

std::int32_t posix_read(Handle handle, void* buffer, std::int32_t size) {
  int fd = static_cast<int>(handle);
  for (;;) {
    waiting_in_read = 1;
    if (pending_signal != 0) end_by_signal(pending_signal, true);
    ssize_t count = ::read(fd, buffer, static_cast<size_t>(size));
    if (count >= 0) {
      waiting_in_read = 0;
      return static_cast<std::int32_t>(count);
    }
    if (!read_again_after(fd, errno)) return -1;
  }
}

// Goes on with a write whose last call took `count` bytes (-1: none, with
// errno saying why) until all of them are taken or a call fails. Apart, so
// that a write taken whole at once keeps few registers.
[[gnu::noinline]] std::int32_t write_rest(int fd, const char* next, std::size_t left,
                                          ssize_t count) {
  std::size_t asked = left;
  for (;;) {
    if (count >= 0) {
      next += count;
      left -= static_cast<std::size_t>(count);
      if (left == 0) break;
    } else {
      int error_number = errno;
      // Once it is ready, the write is tried again as after an interruption.
      if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
        error_number = wait_until_ready(fd, POLLOUT) ? EINTR : errno;
      }
      if (error_number != EINTR) {
        // Windows reports a pipe without a reader as a pipe being closed.
        saved_error = error_number == EPIPE ? error_no_data : windows_code(error_number);
        break;
      }
      // A write stuck on a pipe or a device: nothing can be saved cleanly.
      if (pending_signal != 0) end_by_signal(pending_signal, false);
    }
    // A file size limit takes what fits and refuses only the next call.
    count = ::write(fd, next, left);
  }
  return static_cast<std::int32_t>(asked - left);
}

std::int32_t posix_write(Handle handle, const void* data, std::int32_t size) {
  if (size <= 0) return 0;
  int fd = static_cast<int>(handle);
  ssize_t count = ::write(fd, data, static_cast<std::size_t>(size));
  if (count == size) return size;
  return write_rest(fd, static_cast<const char*>(data), static_cast<std::size_t>(size), count);
}

bool posix_close(Handle handle) {
  // Linux frees the descriptor even when close reports EINTR: never retry.
  if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return true;
  saved_error = windows_code(errno);
  return false;
}

bool posix_truncate(Handle handle, std::int64_t length) {
  int fd = static_cast<int>(handle);
  if (ftruncate(fd, length) != 0 || lseek(fd, length, SEEK_SET) < 0) {
    saved_error = windows_code(errno);
    return false;
  }
  return true;
}

FileType posix_file_type(Handle handle) {
  struct stat status;
  if (fstat(static_cast<int>(handle), &status) != 0) {
    saved_error = windows_code(errno);
    return FileType::unknown;
  }
  if (S_ISCHR(status.st_mode)) return FileType::character;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FileType::pipe;
  return FileType::disk;
}

Handle posix_standard_handle(StandardStream stream) {
  int fd = static_cast<int>(stream);
  if (standard_closed[fd]) {
    saved_error = error_invalid_handle;
    return invalid_handle;
  }
  return fd;
}

ErrorCode posix_last_error() { return saved_error; }

bool posix_same_file_as_output(Handle handle) {
  struct stat file, output;
  return !standard_closed[1] && fstat(static_cast<int>(handle), &file) == 0 &&
         fstat(1, &output) == 0 && S_ISREG(file.st_mode) && file.st_dev == output.st_dev &&
         file.st_ino == output.st_ino;
}

constexpr Calls posix_calls = {
    posix_open_for_reading,
    posix_create_for_writing,
    posix_read,
    posix_write,
    posix_close,
    posix_truncate,
    posix_file_type,
    posix_standard_handle,
    posix_last_error,
    posix_same_file_as_output,
};

}  // namespace

const Calls& native_calls() { return posix_calls; }
const Calls* calls = &posix_calls;

void start_process() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      standard_closed[fd] = true;
      // Fill the gap so no file the program opens can take this number.
      ::open("/dev/null", O_RDWR);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void on_interruption(void (*save)()) {
  save_on_interruption = save;
  struct sigaction action {};
  action.sa_handler = note_interruption;
  action.sa_mask = interruption_signals();
  action.sa_flags = 0;  // no SA_RESTART: a blocked read must come back to us
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&action.sa_mask, s) != 1) continue;
    // A signal ignored at start (nohup, a job started in the background)
    // stays ignored, as the one who started us asked.
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void exit_process(int exit_code) {
  if (pending_signal != 0) end_by_signal(pending_signal, true);
  _exit(exit_code);
}

std::size_t module_file_name(char* out, std::size_t capacity) {
  // The kernel gives the link only while the path fits in PATH_MAX (4096
  // bytes with its end), and ENAMETOOLONG past that, however large the
  // buffer; then the name the program was started by stands in for it.
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  const char* name = path;
  if (length > 0) {
    // A program file replaced while it runs (an upgrade) reads back with the
    // kernel's mark; the name it was started as is the one without.
    static constexpr char deleted_mark[] = " (deleted)";
    constexpr ssize_t mark_length = sizeof deleted_mark - 1;
    struct stat image;
    if (length > mark_length &&
        std::memcmp(path + length - mark_length, deleted_mark, mark_length) == 0 &&
        stat("/proc/self/exe", &image) == 0 && image.st_nlink == 0) {
      length -= mark_length;
    }
  } else {
    name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (name == nullptr) return 0;
    length = static_cast<ssize_t>(std::strlen(name));
  }
  std::size_t start = static_cast<std::size_t>(length);
  while (start > 0 && name[start - 1] != '/') --start;
  std::size_t count = static_cast<std::size_t>(length) - start;
  if (count > capacity) count = capacity;
  std::memcpy(out, name + start, count);
  return count;
}

std::uint32_t image_offset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(__ehdr_start));
}

const char16_t help_switch[] = u"";

std::size_t to_ansi(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
  std::size_t count = 0;
  auto emit = [&](unsigned char byte) {
    if (count < capacity) out[count++] = static_cast<char>(byte);
  };
  for (std::size_t i = 0; i < length; ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (code < 0x80) {
      emit(static_cast<unsigned char>(code));
    } else if (code < 0x800) {
      emit(static_cast<unsigned char>(0xC0 | (code >> 6)));
      emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      emit(static_cast<unsigned char>(0xE0 | (code >> 12)));
      emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else {
      emit(static_cast<unsigned char>(0xF0 | (code >> 18)));
      emit(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    }
  }
  return count;
}

}  // namespace os
