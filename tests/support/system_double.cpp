/*
 * Answers each call made through os::calls from memory, from the platform's own table or with a
 * failure on purpose. The table's functions are static, so they find the test's object through
 * `current`, which the constructor sets and the destructor clears. Apart from last_error, each
 * call first goes through fails(), which counts it and decides whether it fails; the settings and
 * the handle's number then choose between memory and the system, and the outcome is logged. error_
 * carries the code to last_error, and when it is empty the system is asked instead.
 */
#include "system_double.h"

#include <algorithm>
#include <cstring>

namespace tally_test {

namespace {

// Null while no double lives. The table's functions use it unchecked, so none of them may be
// called after the destructor.
SystemDouble* current = nullptr;

// Far above any handle the system gives a test, so memory handles and the
// system's mix in one run.
constexpr os::Handle first_memory_handle = os::Handle{1} << 24;

// Not os::calls: while a double lives that points to the table below, and a call passed on through
// it would come straight back.
const os::Calls& system_calls() { return os::native_calls(); }

}  // namespace

struct SystemDouble::Table {
  using Kind = SystemDouble::Kind;

  // Counts the call; true when it is to fail on purpose.
  static bool fails(Kind kind) {
    SystemDouble& self = *current;
    ++self.made_;
    // Both counts go up whether or not a fault is set, since fail() aims from where they stand.
    int number = ++self.made_of_kind_[static_cast<int>(kind)];
    if (!self.fault_kind_) {
      number = self.made_;
    } else if (*self.fault_kind_ != kind) {
      return false;
    }
    bool hit = self.fault_at_ > 0 &&
               (number == self.fault_at_ || (self.persisting_ && number > self.fault_at_));
    if (hit) {
      ++self.faults_;
      self.error_ = self.code_;
    }
    return hit;
  }

  static void log(Call call) { current->calls_.push_back(call); }

  // Null for a system handle, a closed memory handle and a number not given out yet. The pointer
  // is into memory_handles_, so it holds only until the next open adds an entry.
  static MemoryHandle* memory(os::Handle handle) {
    std::vector<MemoryHandle>& handles = current->memory_handles_;
    if (handle < first_memory_handle) return nullptr;
    auto number = static_cast<std::size_t>(handle - first_memory_handle);
    return number < handles.size() && handles[number].content ? &handles[number] : nullptr;
  }

  static os::Handle open(Kind kind, const char* name) {
    SystemDouble& self = *current;
    os::Handle handle = os::invalid_handle;
    bool failed_on_purpose = fails(kind);
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (self.files_in_memory_) {
      auto file = self.files_.find(name);
      if (kind == Kind::create_for_writing) {
        // An existing file is emptied in place, so handles already open on it see the empty
        // content.
        file = self.files_.insert_or_assign(name, std::string()).first;
      }
      if (file == self.files_.end()) {
        self.error_ = os::error_file_not_found;
      } else {
        // The handle is the index of the entry about to be added. Three entries belong to the
        // standard streams, so the first file gets first_memory_handle + 3.
        handle = first_memory_handle + static_cast<os::Handle>(self.memory_handles_.size());
        // Keeping a pointer to the content works because a std::map leaves its elements in place
        // as others are added.
        self.memory_handles_.push_back({&file->second, 0, os::FileType::disk});
        self.error_ = 0;
      }
    } else {
      handle = kind == Kind::open_for_reading ? system_calls().open_for_reading(name)
                                              : system_calls().create_for_writing(name);
      self.error_.reset();
      if (handle != os::invalid_handle) self.opened_by_system_.insert(handle);
    }
    log({kind, handle, {}, 0, 0, handle == os::invalid_handle, failed_on_purpose});
    return handle;
  }
  static os::Handle open_for_reading(const char* name) {
    return open(Kind::open_for_reading, name);
  }
  static os::Handle create_for_writing(const char* name) {
    return open(Kind::create_for_writing, name);
  }

  static std::int32_t read(os::Handle handle, void* buffer, std::int32_t size) {
    SystemDouble& self = *current;
    if (!self.read_sizes_.empty()) {
      // A read that then fails on purpose has used up its turn as well. With sizes {2, 7} and the
      // second read failing, the limits run 2, 7 (failed), 2, 7.
      size = std::min(size, self.read_sizes_[self.next_read_size_++ % self.read_sizes_.size()]);
    }
    bool failed_on_purpose = fails(Kind::read);
    std::int32_t count = -1;
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (MemoryHandle* open = memory(handle)) {
      // Negative when the file was cut or emptied through another handle; the clamp below turns
      // that into 0, the end of the data.
      std::int64_t left = static_cast<std::int64_t>(open->content->size()) - open->position;
      count = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, size));
      if (count > 0) {
        std::memcpy(buffer, open->content->data() + open->position,
                    static_cast<std::size_t>(count));
        open->position += count;
      }
      self.error_ = 0;
    } else {
      count = system_calls().read(handle, buffer, size);
      self.error_.reset();
    }
    std::int32_t moved = std::max(count, 0);
    self.read_bytes_ += moved;
    log({Kind::read, handle, {}, size, moved, count < 0, failed_on_purpose});
    return count;
  }

  // Passes the bytes on, to memory or the system: how many were taken.
  static std::int32_t pass(os::Handle handle, const void* data, std::int32_t size) {
    MemoryHandle* open = memory(handle);
    if (open == nullptr) {
      current->error_.reset();
      return system_calls().write(handle, data, size);
    }
    std::string& content = *open->content;
    auto at = static_cast<std::size_t>(open->position);
    auto count = static_cast<std::size_t>(size);
    // The file may have become shorter than this handle's position; the gap is filled with zero
    // bytes.
    if (content.size() < at) content.resize(at);
    // Overwrites what is there and appends the rest: 5 bytes at position 8 of a 10-byte file
    // replace 2 and leave 13.
    content.replace(at, std::min(count, content.size() - at), static_cast<const char*>(data),
                    count);
    open->position += size;
    current->error_ = 0;
    return size;
  }

  static std::int32_t write(os::Handle handle, const void* data, std::int32_t size) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::write);
    std::int32_t taken;
    if (failed_on_purpose) {
      // A write that takes every byte has not failed, whatever it says.
      std::int32_t part = std::clamp(self.taken_before_failing_, 0, std::max(size - 1, 0));
      taken = part > 0 ? pass(handle, data, part) : 0;
      // Set again because pass() has just overwritten the code that fails() put there.
      self.error_ = self.code_;
    } else {
      taken = pass(handle, data, size);
    }
    std::int32_t moved = std::max(taken, 0);
    self.written_bytes_ += moved;
    // A short count from the system is logged as failed too, but not as failed on purpose.
    log({Kind::write, handle, {}, size, moved, taken < size, failed_on_purpose});
    return taken;
  }

  static bool close(os::Handle handle) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::close);
    bool closed = false;
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (MemoryHandle* open = memory(handle)) {
      // The standard handles stay, as the system's do.
      if (open->type == os::FileType::disk) open->content = nullptr;
      closed = true;
      self.error_ = 0;
    } else if (handle >= first_memory_handle) {
      // A memory handle closed before, or a number never given out: refused here, so that the
      // system is not asked about it.
      self.error_ = os::error_invalid_handle;
    } else {
      closed = system_calls().close(handle);
      self.error_.reset();
      // Otherwise close_left_open would close the number again, when the system may have given it
      // to another file.
      self.opened_by_system_.erase(handle);
    }
    log({Kind::close, handle, {}, 0, 0, !closed, failed_on_purpose});
    return closed;
  }

  static bool truncate(os::Handle handle, std::int64_t length) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::truncate);
    bool cut = false;
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (MemoryHandle* open = memory(handle)) {
      if (open->type == os::FileType::disk) {
        open->content->resize(static_cast<std::size_t>(length));
        // The next write through this handle goes on at the cut.
        open->position = length;
        cut = true;
        self.error_ = 0;
      } else {
        self.error_ = os::error_invalid_handle;
      }
    } else {
      cut = system_calls().truncate(handle, length);
      self.error_.reset();
    }
    log({Kind::truncate, handle, {}, 0, 0, !cut, failed_on_purpose});
    return cut;
  }

  static os::FileType file_type(os::Handle handle) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::file_type);
    os::FileType type = os::FileType::unknown;
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (self.reported_type_) {
      // Goes before both memory and the system, but not before a fault.
      type = *self.reported_type_;
      self.error_ = 0;
    } else if (MemoryHandle* open = memory(handle)) {
      type = open->type;
      self.error_ = 0;
    } else {
      type = system_calls().file_type(handle);
      self.error_.reset();
    }
    log({Kind::file_type, handle, {}, 0, 0, type == os::FileType::unknown, failed_on_purpose});
    return type;
  }

  static os::Handle standard_handle(os::StandardStream stream) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::standard_handle);
    os::Handle handle = os::invalid_handle;
    if (failed_on_purpose) {
      // Nothing reaches memory or the system.
    } else if (self.standard_handles_removed_) {
      self.error_ = os::error_invalid_handle;
    } else if (self.standard_streams_in_memory_) {
      // The stream's value is its index in memory_handles_ and standard_, so input, output and
      // error must be 0, 1 and 2.
      handle = first_memory_handle + static_cast<os::Handle>(stream);
      self.error_ = 0;
    } else {
      handle = system_calls().standard_handle(stream);
      self.error_.reset();
    }
    log({Kind::standard_handle, handle, stream, 0, 0, handle == os::invalid_handle,
         failed_on_purpose});
    return handle;
  }

  // A call that fails on purpose can't tell, as the system's may not.
  static bool same_file_as_output(os::Handle handle) {
    SystemDouble& self = *current;
    bool failed_on_purpose = fails(Kind::same_file_as_output);
    bool same = false;
    // A memory file is no file of the system's, and output kept in memory is none either, so the
    // answer is no without asking.
    if (!failed_on_purpose && memory(handle) == nullptr && !self.standard_streams_in_memory_) {
      same = system_calls().same_file_as_output(handle);
    }
    log({Kind::same_file_as_output, handle, {}, 0, 0, false, failed_on_purpose});
    return same;
  }

  // Neither counted nor logged, so asking for the code doesn't shift the call at which a fault is
  // due.
  static os::ErrorCode last_error() {
    return current->error_ ? *current->error_ : system_calls().last_error();
  }
};

// Filled by position: the order must be that of the members of os::Calls, which is not the order
// of Kind.
const os::Calls SystemDouble::table = {
    Table::open_for_reading,
    Table::create_for_writing,
    Table::read,
    Table::write,
    Table::close,
    Table::truncate,
    Table::file_type,
    Table::standard_handle,
    Table::last_error,
    Table::same_file_as_output,
};

SystemDouble::SystemDouble() : previous_(os::calls) {
  current = this;
  os::calls = &table;
}

SystemDouble::~SystemDouble() {
  close_left_open();
  os::calls = previous_;
  current = nullptr;
}

void SystemDouble::close_left_open() {
  // Straight to the system, so these closes are not logged or counted and no fault can stop them.
  for (os::Handle handle : opened_by_system_) system_calls().close(handle);
  opened_by_system_.clear();
}

void SystemDouble::keep_files_in_memory() { files_in_memory_ = true; }

void SystemDouble::put_file(const std::string& name, std::string content) {
  // A handle already open on this name reads the new content from its old position.
  files_[name] = std::move(content);
}

std::string SystemDouble::file(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? "" : found->second;
}

void SystemDouble::keep_standard_streams_in_memory(std::string input) {
  standard_streams_in_memory_ = true;
  standard_[0] = std::move(input);
  for (int stream = 0; stream < 3; ++stream) {
    // The entries point into this object, which can't be copied, so the pointers hold as long as
    // it lives.
    memory_handles_[static_cast<std::size_t>(stream)] = {&standard_[stream], 0,
                                                         os::FileType::character};
  }
}

void SystemDouble::fail(int when, os::ErrorCode code, bool persisting, std::optional<Kind> kind) {
  // Turns "from now" into a count since installation: after 5 calls, 2 of them reads, `when` 1
  // gives 3 for reads and 6 for calls of any kind.
  fault_at_ = (kind ? made_of_kind_[static_cast<int>(*kind)] : made_) + when;
  fault_kind_ = kind;
  persisting_ = persisting;
  code_ = code;
}

void SystemDouble::hold_reads_short(std::vector<std::int32_t> sizes) {
  read_sizes_ = std::move(sizes);
  next_read_size_ = 0;
}

const SystemDouble::Call* SystemDouble::first_fault() const {
  for (const Call& call : calls_) {
    if (call.failed_on_purpose) return &call;
  }
  return nullptr;
}

std::int64_t SystemDouble::moved(Kind kind) const {
  // Running totals, which forget_calls leaves alone, unlike the sum over the log below.
  return kind == Kind::read ? read_bytes_ : kind == Kind::write ? written_bytes_ : 0;
}

std::int64_t SystemDouble::moved_before_fault(Kind kind, os::Handle handle) const {
  std::int64_t bytes = 0;
  for (const Call& call : calls_) {
    if (call.kind == kind && call.handle == handle) bytes += call.moved;
    // Tested after adding, so the fault's own bytes count: a write of 128, then one failing after
    // 72, give 200. A fault on another handle or of another kind ends the sum too.
    if (call.failed_on_purpose) break;
  }
  return bytes;
}

}  // namespace tally_test
