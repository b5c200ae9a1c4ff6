/*
 * Swaps os::calls for a table of wrappers that either pass a call on to the platform or answer
 * with a failure. The wrappers are static functions without an object of their own, so they reach
 * the installed FaultyCalls through one file-level pointer. All but last_error log their call, and
 * the length of that log is also the counter that decides which call fails.
 */
#include "faulty_calls.h"

#include <algorithm>

namespace tally_test {

namespace {
// Set by the constructor and dereferenced unchecked by the wrappers, so they may run only while a
// FaultyCalls exists.
FaultyCalls* current = nullptr;
}

struct FaultyCallsAccess {
  using Kind = FaultyCalls::Kind;

  // Makes the call unless it is to fail; records it either way.
  template <typename Result, typename Native>
  static Result call(Kind kind, os::Handle handle, Result failure, Native native) {
    FaultyCalls& self = *current;
    // Decided before the push below, because next_fails numbers this call as the log's length plus
    // one.
    bool fails = self.next_fails();
    self.last_failed_on_purpose_ = fails;
    // A call failed on purpose never reaches the system: a close that fails this way leaves the
    // handle open.
    Result result = fails ? failure : native();
    self.calls_.push_back({kind, handle, 0, fails});
    return result;
  }

  static const os::Calls& native() { return os::native_calls(); }

  static os::Handle open_for_reading(const char* name) {
    os::Handle handle = call(Kind::open_for_reading, os::invalid_handle, os::invalid_handle,
                             [&] { return native().open_for_reading(name); });
    // The handle is known only now, so it replaces the placeholder just logged; after a fault it
    // stays invalid.
    current->calls_.back().handle = handle;
    return handle;
  }
  static os::Handle create_for_writing(const char* name) {
    os::Handle handle = call(Kind::create_for_writing, os::invalid_handle, os::invalid_handle,
                             [&] { return native().create_for_writing(name); });
    current->calls_.back().handle = handle;
    return handle;
  }
  static std::int32_t read(os::Handle handle, void* buffer, std::int32_t size) {
    std::int32_t limit = current->read_limit_;
    // A limit of 0 means none; with a limit of 3, a read of 10 bytes asks for 3.
    if (limit > 0 && size > limit) size = limit;
    std::int32_t count =
        call(Kind::read, handle, -1, [&] { return native().read(handle, buffer, size); });
    if (count > 0) current->calls_.back().bytes = count;
    return count;
  }
  static std::int32_t write(os::Handle handle, const void* data, std::int32_t size) {
    // A write that takes every byte has not failed, whatever it says.
    std::int32_t part = std::min(current->taken_before_failing_, size - 1);
    std::int32_t taken = call(Kind::write, handle, -1, [&] { return native().write(handle, data, size); });
    // For 10 bytes with 4 to take, part is 4; with 20 to take it is 9; a single byte gives 0 and
    // writes nothing. The caller sees a short count instead of -1. This native write bypasses
    // call(), so the log still gains one entry.
    if (taken < 0) taken = part > 0 ? native().write(handle, data, part) : 0;
    current->calls_.back().bytes = taken;
    return taken;
  }
  static bool close(os::Handle handle) {
    return call(Kind::close, handle, false, [&] { return native().close(handle); });
  }
  static bool truncate(os::Handle handle, std::int64_t length) {
    return call(Kind::truncate, handle, false, [&] { return native().truncate(handle, length); });
  }
  static os::FileType file_type(os::Handle handle) {
    return call(Kind::file_type, handle, os::FileType::unknown,
                [&] { return native().file_type(handle); });
  }
  static os::Handle standard_handle(os::StandardStream stream) {
    // The logged handle is the stream's number here, not the handle returned.
    return call(Kind::standard_handle, static_cast<os::Handle>(stream), os::invalid_handle,
                [&] { return native().standard_handle(stream); });
  }
  static os::ErrorCode last_error() {
    // Not logged, so asking for the code does not move the count towards the failing call.
    return current->last_failed_on_purpose_ ? current->code_ : native().last_error();
  }
};

namespace {
// Filled by position: open_for_reading and create_for_writing have the same signature, so swapping
// them would still compile.
constexpr os::Calls faulty_calls = {
    FaultyCallsAccess::open_for_reading,
    FaultyCallsAccess::create_for_writing,
    FaultyCallsAccess::read,
    FaultyCallsAccess::write,
    FaultyCallsAccess::close,
    FaultyCallsAccess::truncate,
    FaultyCallsAccess::file_type,
    FaultyCallsAccess::standard_handle,
    FaultyCallsAccess::last_error,
};
}  // namespace

FaultyCalls::FaultyCalls() : previous_(os::calls) {
  current = this;
  os::calls = &faulty_calls;
}

FaultyCalls::~FaultyCalls() {
  os::calls = previous_;
  current = nullptr;
}

void FaultyCalls::fail(int when, os::ErrorCode code, bool persisting) {
  // After 5 logged calls, a `when` of 1 gives 6, the number next_fails computes for the next call.
  when_ = static_cast<int>(calls_.size()) + when;
  code_ = code;
  persisting_ = persisting;
}

bool FaultyCalls::next_fails() {
  int number = static_cast<int>(calls_.size()) + 1;
  return when_ > 0 && (number == when_ || (persisting_ && number > when_));
}

int FaultyCalls::faults() const {
  int count = 0;
  for (const Call& call : calls_) count += call.failed_on_purpose;
  return count;
}

std::int64_t FaultyCalls::moved_before_fault(Kind kind, os::Handle handle) const {
  std::int64_t bytes = 0;
  for (const Call& call : calls_) {
    if (call.kind == kind && call.handle == handle) bytes += call.bytes;
    // Checked after the addition, so the fault's own bytes count; a fault of another kind or
    // handle ends the sum too.
    if (call.failed_on_purpose) break;
  }
  return bytes;
}

}  // namespace tally_test
