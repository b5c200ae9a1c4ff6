// Folders and files for a test to work in. Standard C++ only, so that the
// unit tests of every build, the win32 one under wine too, use the same.
#pragma once

#include <filesystem>
#include <string>

namespace tally_test {

// A fresh empty folder in the system's temporary folder, removed with its
// content when it goes. Every user may write in it: end-to-end tests also
// run the programs as an unprivileged one.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Makes `directory` the working directory while it lives; the one before
// comes back when it goes.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// The bytes of the file, "" when it is missing.
std::string read_file(const std::string& path);
// Creates or empties the file and writes `bytes` to it.
void write_file(const std::string& path, const std::string& bytes);
// True when anything, even a dangling link, has that name.
bool file_exists(const std::string& path);

}  // namespace tally_test
