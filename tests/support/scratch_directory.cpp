/*
 * Provides scratch folders, a scoped change of working directory and whole-file helpers using
 * standard C++ alone. Both classes do their work in the constructor, which throws on failure, and
 * undo it in the destructor, which ignores errors.
 */
#include "scratch_directory.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tally_test {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  // create_directory returns false for a name already taken, which leads to another number; other
  // errors throw at once.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("tally-" + std::to_string(seed()));
    // Created, not found: a folder that is there already may be another test's.
    if (fs::create_directory(candidate)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("no scratch directory could be created");
  // Set explicitly because the process's umask may have narrowed the permissions at creation.
  fs::permissions(path_, fs::perms::all);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::file(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

// The old directory is saved before the change. It is process-wide state, so nested objects must
// end in reverse order.
WorkingDirectory::WorkingDirectory(const std::string& directory) : previous_(fs::current_path()) {
  fs::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool file_exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

}  // namespace tally_test
