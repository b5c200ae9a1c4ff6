/*
 * Replaces the os::calls table with functions that work on memory, so code going through that
 * table touches no real files. The constructor points current at the new object and installs the
 * table; the static functions have no object of their own and reach its input and output through
 * current. The destructor puts the earlier table back.
 */
#include "memory_calls.h"

#include <algorithm>
#include <cstring>

#include "os.h"

namespace tally_test {

namespace {
MemoryCalls* current = nullptr;
const os::Calls* previous = nullptr;
constexpr os::Handle file_handle = 3;
}  // namespace

struct MemoryCallsAccess {
  // With input "12345" and chunk sizes 2 and 1, successive reads deliver 2, 1, 2 and then 0 bytes,
  // the 0 meaning end of input.
  static std::int32_t read(os::Handle, void* buffer, std::int32_t size) {
    MemoryCalls& calls = *current;
    std::size_t count = std::min(static_cast<std::size_t>(size), calls.input_.size() - calls.next_);
    if (!calls.chunk_sizes_.empty()) {
      count = std::min(count, calls.chunk_sizes_[calls.chunk_++ % calls.chunk_sizes_.size()]);
    }
    std::memcpy(buffer, calls.input_.data() + calls.next_, count);
    calls.next_ += count;
    return static_cast<std::int32_t>(count);
  }
  static std::int32_t write(os::Handle, const void* data, std::int32_t size) {
    current->written.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    return size;
  }
};

namespace {

os::Handle open_file(const char*) { return file_handle; }
bool close_file(os::Handle) { return true; }
bool truncate_file(os::Handle, std::int64_t) { return true; }
os::FileType disk_file(os::Handle) { return os::FileType::disk; }
os::Handle standard_handle(os::StandardStream stream) { return static_cast<os::Handle>(stream); }
os::ErrorCode no_error() { return 0; }

constexpr os::Calls memory_calls = {
    open_file,  open_file,     MemoryCallsAccess::read, MemoryCallsAccess::write,
    close_file, truncate_file, disk_file,               standard_handle,
    no_error,
};

}  // namespace

MemoryCalls::MemoryCalls() {
  current = this;
  previous = os::calls;
  os::calls = &memory_calls;
}

MemoryCalls::~MemoryCalls() {
  os::calls = previous;
  current = nullptr;
}

// Keeps only a view of the input, so the caller's bytes must outlive the reads. Rewinds both
// positions but leaves written as it is.
void MemoryCalls::set_input(std::string_view input, std::vector<std::size_t> chunk_sizes) {
  input_ = input;
  chunk_sizes_ = std::move(chunk_sizes);
  next_ = 0;
  chunk_ = 0;
}

}  // namespace tally_test
