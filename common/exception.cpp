/*
 * Turns an I/O status into an error object. The text is either a literal or built in io_error's
 * local buffer, and the Exception constructor copies it, so nothing refers to that buffer after
 * the return.
 */
#include "exception.h"

#include <cstring>

#include "io_status.h"
#include "text_stream.h"

const char* message_for_status(std::int32_t status, char* out) {
  switch (status) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid file name";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case status_read_beyond_end:
      return "Read beyond end of file";
    case status_disk_full:
      return "Disk full";
    case status_invalid_numeric_input:
      return "Invalid numeric input";
    case status_input_is_output:
      return "Input file is standard output";
    default:
      break;
  }
  static constexpr char prefix[] = "I/O error ";
  std::memcpy(out, prefix, sizeof prefix - 1);
  // format_integer adds no terminator, hence the one below. The longest result is 10 bytes of
  // prefix, 11 of number and the terminator: 22 of the 24 bytes.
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
