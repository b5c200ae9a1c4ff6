// The operating system as a test wants it, installed as os::calls while it
// lives. Calls go to the platform's own unless the test keeps the files or
// the standard streams in memory; on top of either, calls may fail on
// purpose, reads may be held short and handles misreported. Every call is
// logged. In process, so it runs wherever the layer does: sanitized,
// fuzzed or under wine.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os.h"

namespace tally_test {

class SystemDouble {
 public:
  enum class Kind {
    open_for_reading,
    create_for_writing,
    read,
    write,
    close,
    truncate,
    file_type,
    standard_handle,
    same_file_as_output
  };
  struct Call {
    Kind kind;
    os::Handle handle;                         // the handle it was given or gave
    std::optional<os::StandardStream> stream;  // standard_handle: the one asked for
    std::int32_t size = 0;                     // reads and writes: the bytes asked for
    std::int32_t moved = 0;  // and the bytes read or taken, even by a write that then failed
    bool failed = false;     // it returned a failure
    bool failed_on_purpose = false;
  };

  // Installs itself as os::calls until destroyed. One at a time.
  SystemDouble();
  // Puts the table before back, after close_left_open.
  ~SystemDouble();
  SystemDouble(const SystemDouble&) = delete;
  SystemDouble& operator=(const SystemDouble&) = delete;

  // From now on files are opened by name in memory and no real file is
  // touched. They are disk files; no sharing rules apply.
  void keep_files_in_memory();
  void put_file(const std::string& name, std::string content);
  // The content of a memory file, "" when there is none of that name.
  std::string file(const std::string& name) const;

  // From now on the standard streams are in memory: standard input delivers
  // `input`, then its end; what is written to standard output collects in
  // standard_output(), what goes to standard error is taken and kept apart.
  // All three are consoles (character devices).
  void keep_standard_streams_in_memory(std::string input);
  const std::string& standard_output() const { return standard_[1]; }

  // The `when`th call from now (1 is the next), counting only calls of
  // `kind` when one is given, fails with `code`; when `persisting`, every
  // later call (of `kind`) fails too. A failed call does nothing, but see
  // take_before_failing. Replaces the fault set before.
  void fail(int when, os::ErrorCode code, bool persisting, std::optional<Kind> kind = {});
  // A write that fails on purpose first passes min(bytes, size - 1) of its
  // bytes on and returns that count, as a system does that fills up part
  // way through a call.
  void take_before_failing(std::int32_t bytes) { taken_before_failing_ = bytes; }
  // Each read asks for at most the next of `sizes`, taken in turn over and
  // over; none lifts the limit.
  void hold_reads_short(std::vector<std::int32_t> sizes);
  // Every handle is said to be of `type`.
  void report_file_type(os::FileType type) { reported_type_ = type; }
  // The process has no standard handles: asking for one fails with code 6.
  void remove_standard_handles() { standard_handles_removed_ = true; }

  // Closes the system's handles opened through it and not closed since, as
  // the end of a process does.
  void close_left_open();

  const std::vector<Call>& calls() const { return calls_; }
  // Empties the log; faults keep their count.
  void forget_calls() { calls_.clear(); }
  int faults() const { return faults_; }
  // The first call in the log that failed on purpose, or null.
  const Call* first_fault() const;
  // Bytes that all reads, or all writes, moved since it was installed.
  std::int64_t moved(Kind kind) const;
  // Bytes that reads or writes of `kind` on `handle` moved before the first
  // fault in the log, and in it.
  std::int64_t moved_before_fault(Kind kind, os::Handle handle) const;

 private:
  struct Table;
  static const os::Calls table;
  struct MemoryHandle {
    std::string* content;  // null: not open
    std::int64_t position;
    os::FileType type;
  };

  std::vector<Call> calls_;
  const os::Calls* previous_;
  std::optional<os::ErrorCode> error_;  // the last call's code; none: ask the system

  // Calls so far, in all and of each kind.
  int made_ = 0;
  int made_of_kind_[static_cast<int>(Kind::same_file_as_output) + 1] = {};
  int fault_at_ = 0;
  std::optional<Kind> fault_kind_;
  bool persisting_ = false;
  os::ErrorCode code_ = 0;
  int faults_ = 0;
  std::int32_t taken_before_failing_ = 0;
  std::vector<std::int32_t> read_sizes_;
  std::size_t next_read_size_ = 0;
  std::optional<os::FileType> reported_type_;
  bool standard_handles_removed_ = false;
  std::int64_t read_bytes_ = 0;
  std::int64_t written_bytes_ = 0;

  bool files_in_memory_ = false;
  bool standard_streams_in_memory_ = false;
  std::map<std::string, std::string> files_;
  std::string standard_[3];
  // By number from the first memory handle; the standard streams' first.
  std::vector<MemoryHandle> memory_handles_ = std::vector<MemoryHandle>(3);
  std::set<os::Handle> opened_by_system_;
};

}  // namespace tally_test
