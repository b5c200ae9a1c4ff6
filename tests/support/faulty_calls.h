// The operating-system interface with faults on purpose: the calls go to the
// platform's own, but from the `when`th call on (of any kind) one call, or
// every call, fails with a chosen Windows code, and reads may be held short.
// In-process, so it runs wherever the layer does, sanitized or under wine.
#pragma once

#include <cstdint>
#include <vector>

#include "os.h"

namespace tally_test {

class FaultyCalls {
 public:
  enum class Kind {
    open_for_reading,
    create_for_writing,
    read,
    write,
    close,
    truncate,
    file_type,
    standard_handle
  };
  struct Call {
    Kind kind;
    os::Handle handle;   // the handle it was given or gave
    std::int64_t bytes;  // read or written, even by a write that then failed
    bool failed_on_purpose;
  };

  // Installs itself as os::calls until destroyed. One at a time.
  FaultyCalls();
  ~FaultyCalls();
  FaultyCalls(const FaultyCalls&) = delete;
  FaultyCalls& operator=(const FaultyCalls&) = delete;

  // The `when`th call from now (1 is the next) fails with `code`; when
  // `persisting`, every call after it fails too.
  void fail(int when, os::ErrorCode code, bool persisting);
  // Each read asks the system for at most `size` bytes.
  void read_at_most(std::int32_t size) { read_limit_ = size; }
  // A write that fails on purpose first passes this many of its bytes on
  // (all but its last, at most), as a system does that fills up part way
  // through a call.
  void take_before_failing(std::int32_t bytes) { taken_before_failing_ = bytes; }

  const std::vector<Call>& calls() const { return calls_; }
  int faults() const;
  // Bytes that reads or writes of `kind` on `handle` moved before the first
  // fault, and in it.
  std::int64_t moved_before_fault(Kind kind, os::Handle handle) const;

 private:
  friend struct FaultyCallsAccess;
  bool next_fails();

  std::vector<Call> calls_;
  int when_ = 0;
  bool persisting_ = false;
  os::ErrorCode code_ = 0;
  std::int32_t read_limit_ = 0;
  std::int32_t taken_before_failing_ = 0;
  bool last_failed_on_purpose_ = false;
  const os::Calls* previous_ = nullptr;
};

}  // namespace tally_test
