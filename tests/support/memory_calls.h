// The operating-system interface over memory: every file and standard
// stream reads the same input, in chunks of the sizes given, and every
// write lands in one string. For tests of the layer that need no files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tally_test {

class MemoryCalls {
 public:
  // Installs itself as os::calls until destroyed. One at a time.
  MemoryCalls();
  ~MemoryCalls();
  MemoryCalls(const MemoryCalls&) = delete;
  MemoryCalls& operator=(const MemoryCalls&) = delete;

  // What reads deliver: `input` from the start, each read at most the next
  // of `chunk_sizes` (used in turn, over and over; empty means no limit).
  void set_input(std::string_view input, std::vector<std::size_t> chunk_sizes = {});

  // How many bytes reads have delivered so far.
  std::size_t delivered() const { return next_; }

  std::string written;

 private:
  friend struct MemoryCallsAccess;
  std::string_view input_;
  std::vector<std::size_t> chunk_sizes_;
  std::size_t next_ = 0;
  std::size_t chunk_ = 0;
};

}  // namespace tally_test
