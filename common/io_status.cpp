#include "io_status.h"

#include <cstring>

#include "exception.h"
#include "number_text.h"

namespace {
thread_local std::int32_t io_status = 0;
}

void record_failure(std::int32_t code) { io_status = code; }

std::int32_t status_query() {
  std::int32_t status = io_status;
  io_status = 0;
  return status;
}

const char* message_for_status(std::int32_t status, char* out) {
  switch (status) {
    case 2: return "File not found";
    case 3: return "Invalid file name";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: break;
  }
  static constexpr char prefix[] = "I/O error ";
  std::memcpy(out, prefix, sizeof prefix - 1);
  std::size_t length = sizeof prefix - 1 + format_integer(status, out + sizeof prefix - 1);
  out[length] = '\0';
  return out;
}

Exception::Exception(const char* message) {
  std::strncpy(message_, message, sizeof message_ - 1);
  message_[sizeof message_ - 1] = '\0';
}

EInOutError io_error(std::int32_t status, const void* return_address) {
  char text[24];
  EInOutError error(message_for_status(status, text), status);
  error.location = call_site(return_address);
  return error;
}

// Kept out of line so that its return address is a place in the caller.
__attribute__((noinline)) void check() {
  if (io_status == 0) [[likely]] return;
  throw io_error(status_query(), __builtin_return_address(0));
}
