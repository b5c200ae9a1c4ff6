// The error objects that reach the top level of a program.
#pragma once

#include <cstdint>

// The base of every error object. It holds its message by value, so raising
// one never allocates and copies stay whole.
class Exception {
 public:
  explicit Exception(const char* message);
  virtual ~Exception() = default;
  virtual const char* class_name() const { return "Exception"; }
  const char* message() const { return message_; }
  // Where the error was raised, as an address in the program image.
  const void* location = nullptr;

 private:
  char message_[64];
};

// The place of a call, given its return address. The return address may
// already belong to the next statement; the byte before it is the call's own,
// which a line table maps to the calling statement. A return into ARM's
// Thumb code has its lowest bit set; without it, no call is shorter than the
// two bytes back.
inline const void* call_site(const void* return_address) {
  auto address = reinterpret_cast<std::uintptr_t>(
      __builtin_extract_return_addr(const_cast<void*>(return_address)));
  return reinterpret_cast<const void*>((address & ~std::uintptr_t{1}) - 1);
}

// A failed input or output step, raised by the check.
class EInOutError : public Exception {
 public:
  EInOutError(const char* message, std::int32_t code) : Exception(message), error_code(code) {}
  const char* class_name() const override { return "EInOutError"; }
  std::int32_t error_code;
};

// The message text for a status, from the message table.
// Writes it to `out` (at least 24 bytes) when no fixed text matches.
const char* message_for_status(std::int32_t status, char* out);

// The I/O error for a nonzero `status`, located at the call whose return
// address is `return_address`.
EInOutError io_error(std::int32_t status, const void* return_address);
