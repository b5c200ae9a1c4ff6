// The platform's own calls behind common/os.h, met through a real file: the
// sharing rules between two openings, the cut-back after a failed write,
// and the codes of a refused opening.
#include "os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace {

// Opens, writes, cuts and closes one real file through the os calls and checks handles, error
// codes and the bytes on disk. This fixture names the file without creating it and collects
// handles that TearDown closes. Sharing and Cut build on it and add a table row each: one tries
// pairs of openings, the other cuts at chosen positions. The remaining tests use the fixture
// directly.
class ScratchFile : public testing::Test {
 protected:
  // Runs before the members are destroyed, and also after a failed ASSERT, so the file is closed
  // before directory_ goes; Windows may refuse to delete a file still open.
  void TearDown() override {
    for (os::Handle handle : opened_) os::close(handle);
  }

  // Hands the handle to TearDown and returns it, so it can wrap an opening. An invalid handle
  // isn't collected. A test must not close a kept handle itself, or it would be closed twice.
  os::Handle keep(os::Handle handle) {
    if (handle != os::invalid_handle) opened_.push_back(handle);
    return handle;
  }
  void write_content(const std::string& bytes) { tally_test::write_file(path_, bytes); }
  std::string content() const { return tally_test::read_file(path_); }

  tally_test::ScratchDirectory directory_;
  // Initialised from directory_, which therefore has to be declared first.
  std::string path_ = directory_.file("mereni.txt");
  std::vector<os::Handle> opened_;
};

enum class Opening { reading, writing };

struct SharingCase {
  const char* name;
  Opening first;
  Opening second;
  bool second_allowed;
  // GoogleTest finds this by argument lookup and prints the name instead of the struct's raw
  // bytes.
  friend void PrintTo(const SharingCase& test, std::ostream* out) { *out << test.name; }
};

// ScratchFile already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Sharing : public ScratchFile, public testing::WithParamInterface<SharingCase> {
 protected:
  os::Handle open(Opening opening) {
    return keep(opening == Opening::reading ? os::open_for_reading(path_.c_str())
                                            : os::create_for_writing(path_.c_str()));
  }
};

TEST_P(Sharing, SecondOpeningFollowsTheRules) {
  write_content("12\r\n7\r\n");
  os::Handle first = open(GetParam().first);
  ASSERT_NE(first, os::invalid_handle) << os::last_error();
  // Read after the first opening, because a first opening for writing may itself change the
  // content; the refused one must leave what is there now.
  std::string held = content();

  os::Handle second = open(GetParam().second);
  if (GetParam().second_allowed) {
    EXPECT_NE(second, os::invalid_handle) << os::last_error();
  } else {
    EXPECT_EQ(second, os::invalid_handle);
    // Asked before content() opens the file again, which could replace the code.
    EXPECT_EQ(os::last_error(), os::error_sharing_violation);
    EXPECT_EQ(content(), held) << "a refused opening must not empty the file";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Openings, Sharing,
    testing::Values(SharingCase{"two_readers", Opening::reading, Opening::reading, true},
                    SharingCase{"writer_while_reading", Opening::reading, Opening::writing, false},
                    SharingCase{"reader_while_writing", Opening::writing, Opening::reading, false},
                    SharingCase{"two_writers", Opening::writing, Opening::writing, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScratchFile, ReleasedFileOpensAgain) {
  os::Handle writer = os::create_for_writing(path_.c_str());
  ASSERT_NE(writer, os::invalid_handle);
  // Closed here and so never passed to keep(). Without the close, the next opening would be
  // refused as in the row two_writers.
  ASSERT_TRUE(os::close(writer));
  EXPECT_NE(keep(os::create_for_writing(path_.c_str())), os::invalid_handle);
}

// The cut-back after a failed write, at the start of the file and past the
// positions that 32 bits hold, signed and unsigned: the file is first made
// that long, sparsely, by the same call.
struct CutCase {
  const char* name;
  std::int64_t start;
  friend void PrintTo(const CutCase& test, std::ostream* out) { *out << test.name; }
};

class Cut : public ScratchFile, public testing::WithParamInterface<CutCase> {};

TEST_P(Cut, TruncateCutsAndMovesTheWritePosition) {
  const std::int64_t start = GetParam().start;
  os::Handle writer = keep(os::create_for_writing(path_.c_str()));
  ASSERT_NE(writer, os::invalid_handle);
  ASSERT_TRUE(os::truncate(writer, start)) << os::last_error();
  // 4 + 3 + 1 bytes: two whole lines and the first byte of a third, as a write that stopped midway
  // would leave them.
  ASSERT_EQ(os::write(writer, "12\r\n7\r\n1", 8), 8);
  // Cuts behind "12" and its line end. Had the write position stayed at start + 8, the next 3
  // bytes would end at start + 11 and leave a gap, not at start + 7.
  ASSERT_TRUE(os::truncate(writer, start + 4)) << os::last_error();
  ASSERT_EQ(os::write(writer, "5\r\n", 3), 3);
  ASSERT_EQ(std::filesystem::file_size(path_), static_cast<std::uintmax_t>(start + 7));
  std::ifstream in(path_, std::ios::binary);
  in.seekg(start);
  // The question marks stay visible wherever fewer than 7 bytes could be read.
  std::string written(7, '?');
  in.read(written.data(), 7);
  EXPECT_EQ(written, "12\r\n5\r\n");
}

// The large starts lie 2 bytes below the 2 GiB and 4 GiB marks, so the 8-byte write crosses the
// mark and the cut at start + 4 falls 2 bytes past it.
INSTANTIATE_TEST_SUITE_P(Positions, Cut,
                         testing::Values(CutCase{"at_the_start", 0},
                                         CutCase{"past_2_gib", (std::int64_t{1} << 31) - 2},
                                         CutCase{"past_4_gib", (std::int64_t{1} << 32) - 2}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScratchFile, DiskFileIsNeitherConsoleNorPipe) {
  os::Handle writer = keep(os::create_for_writing(path_.c_str()));
  ASSERT_NE(writer, os::invalid_handle);
  EXPECT_EQ(os::file_type(writer), os::FileType::disk);
}

TEST_F(ScratchFile, RefusedOpeningsGiveTheSystemCode) {
  // The fixture has only named the file, so nothing exists at the path yet.
  EXPECT_EQ(os::open_for_reading(path_.c_str()), os::invalid_handle);
  EXPECT_EQ(os::last_error(), os::error_file_not_found);

  // Now a folder takes the file's name. A plain POSIX open() for reading would accept a folder,
  // but here both openings must be refused with the access code.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(os::open_for_reading(path_.c_str()), os::invalid_handle);
  EXPECT_EQ(os::last_error(), os::error_access_denied);
  EXPECT_EQ(os::create_for_writing(path_.c_str()), os::invalid_handle);
  EXPECT_EQ(os::last_error(), os::error_access_denied);
}

}  // namespace
