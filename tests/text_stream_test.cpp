// Text streams over real files, refills of any size and missing standard
// handles: what reaches the system and when, what a read takes and what it
// leaves, and the status each operation sets. On every build.
#include "text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exception.h"
#include "internal/program_end.h"
#include "internal/stream_buffer.h"
#include "io_status.h"
#include "line_reads.h"
#include "number_tokens.h"
#include "scratch_directory.h"
#include "system_double.h"
#include "text_lines.h"

namespace {

using tally_test::both_line_reads;
using tally_test::decimal_tokens;
using tally_test::hexadecimal_tokens;
using tally_test::invalid_tokens;
using tally_test::LineRead;
using tally_test::lines_of;
using tally_test::read_file;
using tally_test::read_line_value;
using tally_test::ScratchDirectory;
using tally_test::SystemDouble;
using tally_test::TokenCase;
using tally_test::write_file;
using Kind = SystemDouble::Kind;

// A stream on a file of its own in a fresh directory.
class FileStream : public testing::Test {
 protected:
  void SetUp() override { status_query(); }
  void TearDown() override {
    if (stream.mode != TextStream::Mode::closed) close(stream);
    status_query();
  }

  void open_holding(const std::string& bytes) {
    if (stream.mode != TextStream::Mode::closed) close(stream);
    write_file(path, bytes);
    bind(stream, path.c_str());
    open_for_reading(stream);
    ASSERT_EQ(status_query(), 0);
  }
  void create() {
    bind(stream, path.c_str());
    create_for_writing(stream);
    ASSERT_EQ(status_query(), 0);
  }
  // Every byte a fetch still yields.
  std::string left() {
    std::string bytes;
    for (int byte; (byte = fetch(stream)) != end_of_input;) bytes += static_cast<char>(byte);
    return bytes;
  }
  std::string on_disk() const { return read_file(path); }
  // What each read gave the layer, -1 for a failure, and each write's size.
  std::vector<std::int32_t> reads() const { return logged(Kind::read); }
  std::vector<std::int32_t> writes() const { return logged(Kind::write); }

  ScratchDirectory directory;
  std::string path = directory.file("mereni.txt");
  TextStream stream;
  // Passes every call on to the system.
  SystemDouble system;

 private:
  std::vector<std::int32_t> logged(Kind kind) const {
    std::vector<std::int32_t> counts;
    for (const SystemDouble::Call& call : system.calls()) {
      if (call.kind != kind) continue;
      counts.push_back(kind == Kind::write ? call.size : call.failed ? -1 : call.moved);
    }
    return counts;
  }
};

// Writing.

struct WriteCase {
  const char* name;
  void (*write)(TextStream&);
  std::string bytes;
  bool utf8_only = false;  // the bytes are those of UTF-8
};

class Written : public FileStream, public testing::WithParamInterface<WriteCase> {};

// Text beyond ASCII is put in the system's ANSI code page: the cases that
// spell out its bytes give them in UTF-8, the code page here on POSIX.
bool ansi_is_utf8() {
  char bytes[8];
  return std::string(bytes, os::to_ansi(u"\u20AC", 1, bytes, sizeof bytes)) == "\xE2\x82\xAC";
}

TEST_P(Written, PutsExactlyTheseBytes) {
  if (GetParam().utf8_only && !ansi_is_utf8()) GTEST_SKIP() << "the ANSI code page is not UTF-8";
  create();
  GetParam().write(stream);
  close(stream);
  EXPECT_EQ(status_query(), 0);
  EXPECT_EQ(on_disk(), GetParam().bytes);
}

std::u16string text_with_pair_at(std::size_t position) {
  std::u16string text(position, u'a');
  return text + u"\U0001F600" + u"b";
}

// The pair converted as one character, whatever the code page makes of it.
std::string pair_in_ansi() {
  char bytes[8];
  return std::string(bytes, os::to_ansi(u"\U0001F600", 2, bytes, sizeof bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Written,
    testing::Values(WriteCase{"integers",
                              [](TextStream& s) {
                                for (std::int32_t value : {0, 5, -5, 100, INT_MAX, INT_MIN}) {
                                  write_integer(s, value);
                                  write_line_end(s);
                                }
                              },
                              "0\r\n5\r\n-5\r\n100\r\n2147483647\r\n-2147483648\r\n"},
                    WriteCase{"integers_without_line_ends",
                              [](TextStream& s) {
                                write_integer(s, 12);
                                write_integer(s, -7);
                              },
                              "12-7"},
                    WriteCase{"measurement_file_example",
                              [](TextStream& s) {
                                for (std::int32_t value : {12, -7, 100}) {
                                  write_integer(s, value);
                                  write_line_end(s);
                                }
                              },
                              "\x31\x32\x0D\x0A\x2D\x37\x0D\x0A\x31\x30\x30\x0D\x0A"},
                    WriteCase{"text_and_line_end",
                              [](TextStream& s) {
                                write_text(s, u"Chyba otevitani");
                                write_line_end(s);
                              },
                              "Chyba otevitani\r\n"},
                    WriteCase{"text_beyond_ascii",
                              [](TextStream& s) { write_text(s, u"\u010Cesky \u20AC"); },
                              "\xC4\x8C"
                              "esky \xE2\x82\xAC",
                              true},
                    // Text goes to the code page a piece at a time; a pair of surrogates
                    // where one piece ends must stay one character.
                    WriteCase{"surrogate_pair_where_a_piece_ends",
                              [](TextStream& s) { write_text(s, text_with_pair_at(63)); },
                              std::string(63, 'a') + pair_in_ansi() + "b"},
                    WriteCase{"empty_text", [](TextStream& s) { write_text(s, u""); }, ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct SeamCase {
  int buffered;
  std::vector<std::int32_t> writes_at_line_end;
  std::vector<std::int32_t> writes_at_close;
};

void PrintTo(const SeamCase& row, std::ostream* out) { *out << row.buffered << " bytes buffered"; }

class BufferSeam : public FileStream, public testing::WithParamInterface<SeamCase> {};

// A line end put after `buffered` bytes: the system sees whole 128-byte
// blocks as the buffer fills, and the rest only when the file is closed.
TEST_P(BufferSeam, PassesEveryFull128BytesInOneWrite) {
  const SeamCase& row = GetParam();
  std::string text(static_cast<std::size_t>(row.buffered), '7');
  create();
  write_text(stream, std::u16string(text.begin(), text.end()));
  EXPECT_EQ(on_disk(), "");
  EXPECT_TRUE(writes().empty());

  write_line_end(stream);
  std::string all = text + "\r\n";
  EXPECT_EQ(writes(), row.writes_at_line_end);
  EXPECT_EQ(on_disk(), row.writes_at_line_end.empty() ? "" : all.substr(0, 128));

  system.forget_calls();
  close(stream);
  EXPECT_EQ(writes(), row.writes_at_close);
  EXPECT_EQ(on_disk(), all);
  EXPECT_EQ(status_query(), 0);
}

INSTANTIATE_TEST_SUITE_P(LineEnd, BufferSeam,
                         testing::Values(SeamCase{125, {}, {127}}, SeamCase{126, {128}, {}},
                                         SeamCase{127, {128}, {1}}));

// Write integer then write line end, in one call or in two: the same bytes
// reach the system in the same writes wherever the buffer stands, for a
// value whose text was just read, one read in another form, one not read,
// and on a line-flushed stream. The value is read as the programs read it,
// after the test for the end: from its line, and ended by the end of the
// data, which the token rules read.
TEST(WriteLine, PutsWhatWriteIntegerAndWriteLineEndPut) {
  SystemDouble system;
  system.keep_files_in_memory();
  struct Put {
    std::vector<std::int32_t> writes;  // at the statement
    std::string file;                  // once closed
    bool operator==(const Put&) const = default;
  };
  auto put = [&](bool paired, int buffered, const std::string& read_as, bool read_at_end,
                 std::int32_t value, os::FileType type) {
    system.report_file_type(os::FileType::disk);
    system.put_file("read.txt", read_at_end ? read_as : read_as + "\r\n");
    TextStream in;
    bind(in, "read.txt");
    open_for_reading(in);
    end_of_numbers(in);
    read_integer_line(in);
    close(in);
    system.report_file_type(type);
    TextStream out;
    bind(out, "out.txt");
    create_for_writing(out);
    write_text(out, std::u16string(static_cast<std::size_t>(buffered), u'7'));
    system.forget_calls();
    if (paired) {
      write_integer_line(out, value);
    } else {
      write_integer(out, value);
      write_line_end(out);
    }
    Put result;
    for (const SystemDouble::Call& call : system.calls()) {
      if (call.kind == Kind::write) result.writes.push_back(call.size);
    }
    close(out);
    result.file = system.file("out.txt");
    return result;
  };
  status_query();
  for (os::FileType type : {os::FileType::disk, os::FileType::character}) {
    for (int buffered = 0; buffered <= stream_buffer_size + 2; ++buffered) {
      for (auto [read_as, value] : {std::pair<std::string, std::int32_t>{"7", 7},
                                    {"-2147483648", INT_MIN},
                                    {"1234567890", 1234567890},
                                    {"007", 7},
                                    {"-0", 0},
                                    // Longer than any plain decimal.
                                    {"00000000000000000007", 7},
                                    {"$FF", 255},
                                    {"12", 13}}) {
        for (bool read_at_end : {false, true}) {
          SCOPED_TRACE(std::to_string(value) + " after \"" + read_as + "\" was read" +
                       (read_at_end ? " up to the end of the data, " : ", ") +
                       std::to_string(buffered) + " bytes buffered" +
                       (type == os::FileType::character ? ", line-flushed" : ""));
          Put two = put(false, buffered, read_as, read_at_end, value, type);
          EXPECT_EQ(put(true, buffered, read_as, read_at_end, value, type), two);
          EXPECT_EQ(two.file, std::string(static_cast<std::size_t>(buffered), '7') +
                                  std::to_string(value) + "\r\n");
        }
      }
    }
  }
  EXPECT_EQ(status_query(), 0);
}

TEST_F(FileStream, WriteThatFailsPartWayKeepsTheWholeLinesThatReachedTheFile) {
  create();
  // A disk with room for 200 bytes: the second block fails after 72.
  constexpr std::size_t room = 200;
  system.fail(2, os::error_disk_full, false, Kind::write);
  system.take_before_failing(static_cast<std::int32_t>(room) - stream_buffer_size);
  std::string entered;
  while (entered.size() < 30 * 13 && status_query() == 0) {
    write_integer(stream, INT_MIN);
    write_line_end(stream);
    entered += "-2147483648\r\n";
  }
  // The second block fails part way: the statement that filled it is the
  // one that fails, and the file keeps every whole line of the 200 bytes
  // the system took.
  EXPECT_EQ(entered.size(), 20u * 13);
  EXPECT_EQ(on_disk(), entered.substr(0, entered.rfind('\n', room - 1) + 1));
}

TEST_F(FileStream, CloseThatCannotWriteLeavesTheFileOpen) {
  create();
  write_integer(stream, 12);
  write_line_end(stream);
  system.fail(1, os::error_disk_full, true, Kind::write);
  close(stream);
  EXPECT_EQ(status_query(), os::error_disk_full);
  EXPECT_EQ(stream.mode, TextStream::Mode::writing);
  close(stream);
  EXPECT_EQ(status_query(), 0);
  EXPECT_EQ(stream.mode, TextStream::Mode::closed);
  EXPECT_EQ(on_disk(), "");
}

TEST_F(FileStream, CreatingAnObjectOfUnknownKindFailsWith105) {
  system.report_file_type(os::FileType::unknown);
  bind(stream, path.c_str());
  create_for_writing(stream);
  EXPECT_EQ(status_query(), 105);
  EXPECT_EQ(stream.mode, TextStream::Mode::closed);
}

struct KeepCase {
  const char* name;
  std::vector<std::int32_t> lines;
  std::string before;  // on disk before the whole lines are kept
  std::string after;
};

class WholeLinesKept : public FileStream, public testing::WithParamInterface<KeepCase> {};

// At the failure end: the pending whole lines go out, a started one does
// not, and the status stays what it was.
TEST_P(WholeLinesKept, WritesOutPendingWholeLinesOnly) {
  create();
  for (std::int32_t value : GetParam().lines) {
    write_integer(stream, value);
    write_line_end(stream);
  }
  write_integer(stream, 55);
  EXPECT_EQ(on_disk(), GetParam().before);
  record_failure(106);
  keep_whole_lines();
  EXPECT_EQ(status_query(), 106);
  EXPECT_EQ(on_disk(), GetParam().after);
}

std::vector<std::int32_t> hundreds(int count) { return std::vector<std::int32_t>(count, 100); }

INSTANTIATE_TEST_SUITE_P(Pending, WholeLinesKept,
                         testing::Values(KeepCase{"none", {}, "", ""},
                                         KeepCase{"two", {12, 7}, "", "12\r\n7\r\n"},
                                         // 130 bytes: the first block ends inside the last line.
                                         KeepCase{"after_a_block", hundreds(26),
                                                  lines_of("100", 26, "\r\n").substr(0, 128),
                                                  lines_of("100", 26, "\r\n")}),
                         [](const auto& test) { return std::string(test.param.name); });

// Reading.

struct ReadCase {
  const char* name;
  std::string bytes;
  std::int32_t value;      // read_integer's result
  std::int32_t status;     // and the status it set
  std::string after_read;  // what read_integer leaves
  std::string after_skip;  // what skip_rest_of_line then leaves
  bool end_after_skip;     // end_of_data then
};

class Read : public FileStream, public testing::WithParamInterface<ReadCase> {};

TEST_P(Read, TakesOneTokenAndLeavesTheRest) {
  const ReadCase& row = GetParam();
  open_holding(row.bytes);
  std::int32_t value = read_integer(stream);
  EXPECT_EQ(status_query(), row.status);
  if (row.status == 0) {
    EXPECT_EQ(value, row.value);
  }
  EXPECT_EQ(left(), row.after_read);

  // Then the line's rest, in two calls or in one: the same value, status
  // and rest either way.
  for (LineRead how : both_line_reads) {
    SCOPED_TRACE(tally_test::name_of(how));
    open_holding(row.bytes);
    value = read_line_value(stream, how);
    EXPECT_EQ(status_query(), row.status);
    if (row.status == 0) {
      EXPECT_EQ(value, row.value);
    }
    bool at_end = end_of_data(stream);
    EXPECT_EQ(left(), row.after_skip);
    EXPECT_EQ(at_end, row.end_after_skip);
  }
}

const std::string zeros_32(32, '0');

INSTANTIATE_TEST_SUITE_P(
    Bytes, Read,
    testing::Values(
        ReadCase{"line", "12\r\n", 12, 0, "\r\n", "", true},
        ReadCase{"blank_lines_first", "  \r\n\r\n 42 abc\r\n", 42, 0, " abc\r\n", "", true},
        ReadCase{"next_line_stays", "12\r\n34\r\n", 12, 0, "\r\n34\r\n", "34\r\n", false},
        ReadCase{"lines_ended_by_lf", "\n\n5\n6\n", 5, 0, "\n6\n", "6\n", false},
        ReadCase{"second_token_ignored", "5 7\r\n", 5, 0, " 7\r\n", "", true},
        ReadCase{"text_after_blank", "12 abc", 12, 0, " abc", "", true},
        ReadCase{"text_joined", "12abc\r\n", 0, 106, "\r\n", "", true},
        ReadCase{"text_first", "abc 12\r\n", 0, 106, " 12\r\n", "", true},
        ReadCase{"tab_and_nul_are_blank",
                 std::string("\t\0"
                             "7\t\r\n",
                             6),
                 7, 0, "\t\r\n", "", true},
        ReadCase{"control_bytes_are_blank",
                 "\x01\x1F\x20"
                 "8\x7F",
                 0, 106, "", "", true},
        ReadCase{"cr_alone_ends_no_line", "-5\rX\r\n9\r\n", -5, 0, "\rX\r\n9\r\n", "9\r\n", false},
        ReadCase{"line_after_cr_is_consumed", "12\r7\r\n", 12, 0, "\r7\r\n", "", true},
        ReadCase{"hexadecimal", "$FFFFFFFF\r\n", -1, 0, "\r\n", "", true},
        ReadCase{"most_negative", "-2147483648\r\n", INT_MIN, 0, "\r\n", "", true},
        ReadCase{"beyond_the_range", "2147483648\r\n", 0, 106, "\r\n", "", true},
        ReadCase{"byte_above_7f", "12\xE9\r\n", 0, 106, "\r\n", "", true},
        ReadCase{"no_line_end", "12", 12, 0, "", "", true},
        ReadCase{"empty", "", 0, 0, "", "", true},
        ReadCase{"only_a_line_end", "\r\n", 0, 0, "", "", true},
        ReadCase{"only_blanks", "  \t ", 0, 0, "", "", true},
        ReadCase{"mark_first",
                 "\x1A"
                 "12\r\n",
                 0, 0, "", "", true},
        ReadCase{"mark_after_token",
                 "12\x1A"
                 "34\r\n",
                 12, 0, "", "", true},
        ReadCase{"mark_on_a_later_line", "12 x\x1A\r\n5\r\n", 12, 0, " x", "", true},
        ReadCase{"token_of_32_bytes", std::string(31, '0') + "7\r\n", 7, 0, "\r\n", "", true},
        // A run of more than 32 non-blank bytes is never cut into a value.
        ReadCase{"33_digits", std::string(33, '1') + "\r\n", 0, 106, "1\r\n", "", true},
        ReadCase{"32_zeros_then_42", zeros_32 + "42\r\n", 0, 106, "42\r\n", "", true},
        ReadCase{"38_zeros_then_42", zeros_32 + "00000042\r\n5\r\n", 0, 106, "00000042\r\n5\r\n",
                 "5\r\n", false},
        ReadCase{"32_bytes_then_mark", zeros_32 + "\x1A", 0, 0, "", "", true}),
    [](const auto& test) { return std::string(test.param.name); });

struct EndCase {
  const char* name;
  std::string bytes;
  bool end_of_data;
  bool end_of_numbers;
};

class EndOfData : public FileStream, public testing::WithParamInterface<EndCase> {};

TEST_P(EndOfData, TellsTheEndWithoutTakingAnything) {
  open_holding(GetParam().bytes);
  EXPECT_EQ(end_of_data(stream), GetParam().end_of_data);
  EXPECT_EQ(end_of_data(stream), GetParam().end_of_data);
  EXPECT_EQ(left(), GetParam().bytes.substr(0, GetParam().bytes.find('\x1A')));

  open_holding(GetParam().bytes);
  EXPECT_EQ(end_of_numbers(stream), GetParam().end_of_numbers);
  EXPECT_EQ(end_of_data(stream), GetParam().end_of_numbers);
  EXPECT_EQ(status_query(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, EndOfData,
                         testing::Values(EndCase{"empty", "", true, true},
                                         EndCase{"number", "12\r\n", false, false},
                                         EndCase{"blank_then_number", " 12", false, false},
                                         EndCase{"line_end", "\r\n", false, true},
                                         EndCase{"blanks", "  \t", false, true},
                                         EndCase{"mark",
                                                 "\x1A"
                                                 "12\r\n",
                                                 true, true},
                                         EndCase{"blanks_then_mark",
                                                 " \r\n\x1A"
                                                 "12",
                                                 false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileStream, EndOfTheDataIsFinal) {
  open_holding("");
  EXPECT_EQ(read_integer(stream), 0);
  write_file(path, "42\r\n");
  EXPECT_EQ(read_integer(stream), 0);
  skip_rest_of_line(stream);
  EXPECT_TRUE(end_of_data(stream));
  EXPECT_TRUE(end_of_numbers(stream));
  EXPECT_EQ(status_query(), 0);
  EXPECT_EQ(reads(), std::vector<std::int32_t>{0});
}

TEST_F(FileStream, FailedRefillSetsItsCodeAndTheNextFetchAsksAgain) {
  open_holding("42\r\n");
  system.fail(1, os::error_io_device, false, Kind::read);
  EXPECT_EQ(read_integer(stream), 0);
  EXPECT_EQ(status_query(), os::error_io_device);
  EXPECT_EQ(read_integer(stream), 42);
  EXPECT_EQ(status_query(), 0);
  EXPECT_EQ(reads(), (std::vector<std::int32_t>{-1, 4}));
}

TEST_F(FileStream, FailedRefillEndsACutTokenWithoutAskingAgain) {
  open_holding("12");
  system.hold_reads_short({2});
  system.fail(2, os::error_io_device, false, Kind::read);
  EXPECT_EQ(read_integer(stream), 12);
  EXPECT_EQ(status_query(), os::error_io_device);
  EXPECT_EQ(reads(), (std::vector<std::int32_t>{2, -1}));
  EXPECT_TRUE(end_of_numbers(stream));
  EXPECT_EQ(reads(), (std::vector<std::int32_t>{2, -1, 0}));
}

TEST_F(FileStream, BrokenPipeIsTheEndOfTheData) {
  open_holding("42\r\n");
  system.fail(1, os::error_broken_pipe, false, Kind::read);
  EXPECT_EQ(read_integer(stream), 0);
  EXPECT_TRUE(end_of_data(stream));
  EXPECT_EQ(status_query(), 0);
  EXPECT_EQ(reads(), std::vector<std::int32_t>{-1});
}

struct ChunkCase {
  const char* name;
  std::vector<std::string> chunks;    // each delivered by a read of its own
  std::optional<std::int32_t> value;  // what the line's read gives; none for an invalid token
  std::int32_t status;                // the later failure's code when two come
  std::vector<std::int32_t> reads;    // made for the line
  // The second read fails, and when `persisting` every one after it; the
  // next line's value follows a failure that does not persist.
  bool second_read_fails = false;
  bool persisting = false;
  std::int32_t next_value = 0;
};

constexpr std::int32_t io_error = os::error_io_device;

// A stream whose refills get one chunk each, as from a pipe whose writer
// hands over one chunk at a time.
class ChunkFed : public FileStream, public testing::WithParamInterface<ChunkCase> {
 protected:
  void feed(const std::vector<std::string>& chunks) {
    std::string bytes;
    std::vector<std::int32_t> sizes;
    for (const std::string& chunk : chunks) {
      bytes += chunk;
      sizes.push_back(static_cast<std::int32_t>(chunk.size()));
    }
    open_holding(bytes);
    system.hold_reads_short(sizes);
  }
};

// Each line is read as both programs read it, after the test for the end
// of the numbers, which makes the first read: the line's read then meets
// the block's end where the refill left it. A failed refill ends the line
// with what came of it, and each way of reading the line asks for the
// same reads and leaves the same place.
TEST_P(ChunkFed, LineIsReadAsTheRefillsBringIt) {
  const ChunkCase& row = GetParam();
  for (LineRead how : both_line_reads) {
    SCOPED_TRACE(tally_test::name_of(how));
    system.forget_calls();
    feed(row.chunks);
    if (row.second_read_fails) system.fail(2, io_error, row.persisting, Kind::read);
    ASSERT_FALSE(end_of_numbers(stream));
    std::int32_t value = read_line_value(stream, how);
    EXPECT_EQ(status_query(), row.status);
    if (row.value) {
      EXPECT_EQ(value, *row.value);
    }
    EXPECT_EQ(reads(), row.reads);
    if (row.second_read_fails && !row.persisting) {
      EXPECT_FALSE(end_of_numbers(stream));
      EXPECT_EQ(read_line_value(stream, how), row.next_value);
      EXPECT_EQ(status_query(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, ChunkFed,
    testing::Values(
        ChunkCase{"digits_split", {"  12", "34\n"}, 1234, 0, {4, 3}},
        ChunkCase{"sign_split", {"-", "5\n"}, -5, 0, {1, 2}},
        ChunkCase{"at_the_128_byte_seam", {std::string(125, ' ') + "12345\n"}, 12345, 0, {128, 3}},
        ChunkCase{"line_end_split", {"7\r", "\n"}, 7, 0, {2, 1}},
        ChunkCase{"ended_by_the_end_of_data", {"42"}, 42, 0, {2, 0}},
        ChunkCase{"ended_by_the_mark", {"42", "\x1A"}, 42, 0, {2, 1}},
        // The mark ends the data before the block's end: nothing is read.
        ChunkCase{"mark_before_the_cut", {"42\x1A", "9\n"}, 42, 0, {3}},
        // A cut token's bytes are kept before the next refill's, up to 16.
        ChunkCase{"cut_twice", {"-1", "2", "3\n"}, -123, 0, {2, 1, 2}},
        ChunkCase{"fifteen_kept", {std::string(13, '0') + "12", "3\n"}, 123, 0, {15, 2}},
        ChunkCase{"sixteen_kept", {std::string(14, '0') + "12", "3\n"}, 123, 0, {16, 2}},
        ChunkCase{"more_than_are_kept", {std::string(17, '0') + "12", "3\n"}, 123, 0, {19, 2}},
        ChunkCase{"other_form_cut", {"+1", "2\n"}, 12, 0, {2, 2}},
        // The look past a 32-byte token needs a refill of its own.
        ChunkCase{"32_bytes_then_line_end", {std::string(31, '0') + "9", "\n"}, 9, 0, {32, 1}},
        ChunkCase{"overlong_across_refills",
                  {std::string(20, '0'), std::string(12, '0') + "42\n"},
                  std::nullopt,
                  106,
                  {20, 15}},
        // The line's value is what came before the failed refill, and the
        // rest of the line is passed after it.
        ChunkCase{"failed_in_the_digits",
                  {"12", "34\r\n9\r\n"},
                  12,
                  io_error,
                  {2, -1, 2, 5},
                  true,
                  false,
                  9},
        ChunkCase{"failed_in_the_digits_from_then_on",
                  {"-1", "2\r\n"},
                  -1,
                  io_error,
                  {2, -1, -1},
                  true,
                  true},
        ChunkCase{
            "failed_between_cr_and_lf", {"7\r", "\n9\r\n"}, 7, io_error, {2, -1}, true, false, 9},
        ChunkCase{"failed_between_cr_and_lf_from_then_on",
                  {"7\r", "\n"},
                  7,
                  io_error,
                  {2, -1},
                  true,
                  true},
        // The token is refused before the refill is asked for.
        ChunkCase{"failed_after_an_invalid_token",
                  {"7x\r", "\n9\r\n"},
                  std::nullopt,
                  io_error,
                  {3, -1},
                  true,
                  false,
                  9}),
    [](const auto& test) { return std::string(test.param.name); });

// What the programs' loop saw: the status after each test for the end,
// each line's status and value (0 with a status), and each read's count
// (-1 for a failure).
struct LoopOutcome {
  std::vector<std::int32_t> seen;
  std::vector<std::int32_t> reads;
  bool faulted = false;
  bool operator==(const LoopOutcome&) const = default;
};

void PrintTo(const LoopOutcome& outcome, std::ostream* out) {
  *out << "seen" << testing::PrintToString(outcome.seen) << " reads"
       << testing::PrintToString(outcome.reads);
}

// The programs' loop over lines of every kind, many of them cut by a
// block's end, with each read in turn failing, once or from then on, and
// the refills given whole blocks or a few bytes: both ways of reading a
// line see the same values, statuses and ends, and ask for the same reads.
TEST(FailedReadAnywhere, BothWaysOfReadingALineAgree) {
  const char* kinds[] = {"12\r\n",    "-7\r\n",       "+5\r\n",       "007\r\n", "-2147483648\r\n",
                         "  42 kg\n", "7x\r\n",       "\r\n",         "$1F\r\n", "99999999999\r\n",
                         "-0\r\n",    "2147483647\n", "123456\r7\r\n"};
  constexpr std::size_t line_count = 60;
  std::string lines;
  for (std::size_t line = 0; line < line_count; ++line) lines += kinds[line * 7 % std::size(kinds)];
  auto run = [&](LineRead how, std::int32_t chunk, int when, bool persisting) {
    SystemDouble system;
    system.keep_files_in_memory();
    system.put_file("mereni.txt", lines);
    system.hold_reads_short({chunk});
    system.fail(when, io_error, persisting, Kind::read);
    TextStream stream;
    bind(stream, "mereni.txt");
    open_for_reading(stream);
    LoopOutcome outcome;
    // Each pass but the end's takes a line at least: a bound, not a count.
    for (std::size_t pass = 0; pass <= line_count; ++pass) {
      bool ended = end_of_numbers(stream);
      outcome.seen.push_back(status_query());
      if (ended) break;
      std::int32_t value = read_line_value(stream, how);
      std::int32_t status = status_query();
      outcome.seen.push_back(status);
      outcome.seen.push_back(status == 0 ? value : 0);
    }
    close(stream);
    for (const SystemDouble::Call& call : system.calls()) {
      if (call.kind == Kind::read) outcome.reads.push_back(call.failed ? -1 : call.moved);
    }
    outcome.faulted = system.first_fault() != nullptr;
    return outcome;
  };
  for (std::int32_t chunk : {stream_buffer_size, 7, 13}) {
    for (bool persisting : {false, true}) {
      for (int when = 1;; ++when) {
        SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes, read " + std::to_string(when) +
                     (persisting ? " failing from then on" : " failing"));
        LoopOutcome two_calls = run(LineRead::two_calls, chunk, when, persisting);
        ASSERT_EQ(run(LineRead::pair, chunk, when, persisting), two_calls);
        if (!two_calls.faulted) break;
      }
    }
  }
}

// Every token of the number tables, wherever it stands in the buffer, in
// it, at its end or across the seam, reads as the tables say, its form
// converted where it lies or gathered, and leaves its line end behind. The
// blanks before it are passed over first, as both programs do.
TEST(TokenInStream, ReadsAsTheTablesSayWhereverItStands) {
  SystemDouble system;
  system.keep_files_in_memory();
  for (const auto& table :
       {std::span<const TokenCase>(decimal_tokens), std::span<const TokenCase>(hexadecimal_tokens),
        std::span<const TokenCase>(invalid_tokens)}) {
    for (const TokenCase& row : table) {
      if (row.token.empty()) continue;  // no token at all: the next line's number is read
      for (std::size_t place = 0; place <= stream_buffer_size + 8; ++place) {
        for (const char* line_end : {"\r\n", " kg\n"}) {
          SCOPED_TRACE('"' + row.token + "\" after " + std::to_string(place) + " blanks, then \"" +
                       line_end + '"');
          // Lines behind, so that the buffer is full wherever the token is.
          system.put_file("mereni.txt", std::string(place, place % 2 ? '\t' : ' ') + row.token +
                                            line_end + lines_of("5", 40, "\r\n"));
          for (LineRead how : both_line_reads) {
            SCOPED_TRACE(tally_test::name_of(how));
            TextStream stream;
            bind(stream, "mereni.txt");
            open_for_reading(stream);
            ASSERT_FALSE(end_of_numbers(stream));
            std::int32_t value = read_line_value(stream, how);
            ASSERT_EQ(status_query(), row.valid ? 0 : 106);
            if (row.valid) {
              EXPECT_EQ(value, row.value);
            }
            EXPECT_EQ(read_integer(stream), 5);
            close(stream);
            ASSERT_EQ(status_query(), 0);
          }
        }
      }
    }
  }
}

// The scans of 16 bytes, in each form the build has, count what a look at
// one byte after another counts, whatever bytes follow the first stop, the
// check of the digits before a stop tells every other byte, and the last
// line end is where a look back from the end finds an LF.
TEST(SixteenByteScans, CountWhatAByteAtATimeCounts) {
  using namespace text_stream_inline;
  const unsigned char alphabet[] = {'0',  '5', '9',  '/',  ':',  '-',  '+',  ' ',  '\t', '\n',
                                    '\r', 'x', 0x00, 0x1A, 0x20, 0x21, 0x7F, 0x80, 0xA0, 0xFF};
  auto count_while = [](const unsigned char* bytes, auto keeps, unsigned limit = 16) {
    unsigned count = 0;
    while (count < limit && keeps(bytes[count])) ++count;
    return count;
  };
  auto is_digit = [](unsigned char byte) { return byte >= '0' && byte <= '9'; };
  unsigned state = 12345;
  for (int round = 0; round < 20000; ++round) {
    // Runs of one kind of byte first, so that every count up to 16 comes.
    unsigned char bytes[16];
    unsigned char lead = alphabet[round % sizeof alphabet];
    unsigned run = round / static_cast<int>(sizeof alphabet) % 17;
    for (unsigned at = 0; at < 16; ++at) {
      state = state * 1103515245 + 12345;
      bytes[at] = at < run ? lead : alphabet[(state >> 16) % sizeof alphabet];
    }
    unsigned digits = count_while(bytes, is_digit);
    // A '-' first counts as a digit when the caller says the sign is there.
    unsigned sign_first = bytes[0] == '-';
    unsigned signed_digits = sign_first ? 1 + count_while(bytes + 1, is_digit, 15) : digits;
    unsigned blanks = count_while(bytes, is_blank_byte);
    // A token's bytes as the inline reading scans them: 21 to 7F hex.
    unsigned token =
        count_while(bytes, [](unsigned char byte) { return byte > 0x20 && byte < 0x80; });
    bool last_are_digits = std::all_of(bytes + 16 - run, bytes + 16, is_digit);
    unsigned last_line_end = 16;
    while (last_line_end > 0 && bytes[last_line_end - 1] != '\n') --last_line_end;
    // The last `run` bytes made digits: their value, whatever is before.
    unsigned char tail[16];
    std::copy(std::begin(bytes), std::end(bytes), tail);
    std::uint64_t value = 0;
    for (unsigned at = 16 - run; at < 16; ++at) {
      if (!is_digit(tail[at])) tail[at] = static_cast<unsigned char>('0' + at % 10);
      value = value * 10 + (tail[at] - '0');
    }
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(bytes), 16));
    EXPECT_EQ(word_at_a_time::leading_digits(bytes, 0), digits);
    EXPECT_EQ(word_at_a_time::leading_digits(bytes, sign_first), signed_digits);
    EXPECT_EQ(word_at_a_time::leading_blanks(bytes), blanks);
    EXPECT_EQ(word_at_a_time::value_of_digits_before(tail + 16, run), value);
    EXPECT_EQ(word_at_a_time::token_length(bytes), token);
    std::size_t length = 99;
    EXPECT_EQ(word_at_a_time::token_ends_within(bytes, length), token < 16);
    if (token < 16) {
      EXPECT_EQ(length, token);
    }
    EXPECT_EQ(word_at_a_time::digits_before(bytes + 16, run), last_are_digits);
    EXPECT_EQ(word_at_a_time::last_line_end(bytes), last_line_end);
#if defined(__SSE2__)
    EXPECT_EQ(sse2::leading_digits(bytes, 0), digits);
    EXPECT_EQ(sse2::leading_digits(bytes, sign_first), signed_digits);
    EXPECT_EQ(sse2::leading_blanks(bytes), blanks);
    EXPECT_EQ(sse2::value_of_digits_before(tail + 16, run), value);
    EXPECT_EQ(sse2::token_length(bytes), token);
    length = 99;
    EXPECT_EQ(sse2::token_ends_within(bytes, length), token < 16);
    if (token < 16) {
      EXPECT_EQ(length, token);
    }
    EXPECT_EQ(sse2::digits_before(bytes + 16, run), last_are_digits);
    EXPECT_EQ(sse2::last_line_end(bytes), last_line_end);
#endif
  }
}

// Wrong modes and missing standard handles.

enum class Target {
  closed_file,
  file_open_for_writing,
  file_open_for_reading,
  standard_input_without_handle,
  standard_output_without_handle,
  standard_output_of_unknown_kind,
  standard_error_without_handle,
};

struct ModeCase {
  const char* name;
  Target target;
  std::int32_t (*operation)(TextStream&);
  std::int32_t status;
  std::int32_t result;
};

class WrongMode : public FileStream, public testing::WithParamInterface<ModeCase> {
 protected:
  TextStream& target() {
    switch (GetParam().target) {
      case Target::closed_file:
        bind(stream, path.c_str());
        return stream;
      case Target::file_open_for_writing:
        // A line end waits in the buffer, which no reading may take for its
        // own bytes.
        create();
        write_line_end(stream);
        return stream;
      case Target::file_open_for_reading:
        open_holding("12\r\n");
        return stream;
      case Target::standard_input_without_handle:
        system.remove_standard_handles();
        return standard_input();
      case Target::standard_output_without_handle:
        system.remove_standard_handles();
        return standard_output();
      case Target::standard_output_of_unknown_kind:
        system.report_file_type(os::FileType::unknown);
        return standard_output();
      case Target::standard_error_without_handle:
        system.remove_standard_handles();
        return standard_error();
    }
    return stream;
  }
};

TEST_P(WrongMode, SetsItsStatusAndMovesNoBytes) {
  TextStream& subject = target();
  EXPECT_EQ(GetParam().operation(subject), GetParam().result);
  EXPECT_EQ(status_query(), GetParam().status);
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(reads().empty());
  EXPECT_EQ(on_disk(), GetParam().target == Target::file_open_for_reading ? "12\r\n" : "");
  if (&subject != &stream) {
    EXPECT_EQ(subject.mode, TextStream::Mode::closed);
  }
}

std::int32_t do_read_integer(TextStream& s) { return read_integer(s); }
std::int32_t do_skip_rest_of_line(TextStream& s) {
  skip_rest_of_line(s);
  return 0;
}
std::int32_t do_end_of_data(TextStream& s) { return end_of_data(s); }
std::int32_t do_end_of_numbers(TextStream& s) { return end_of_numbers(s); }
std::int32_t do_write_integer(TextStream& s) {
  write_integer(s, 5);
  return 0;
}
std::int32_t do_write_text(TextStream& s) {
  write_text(s, u"Chyba otevitani");
  return 0;
}
std::int32_t do_write_line_end(TextStream& s) {
  write_line_end(s);
  return 0;
}
std::int32_t do_close(TextStream& s) {
  close(s);
  return 0;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WrongMode,
    testing::Values(
        ModeCase{"read_closed_file", Target::closed_file, do_read_integer, 104, 0},
        ModeCase{"skip_closed_file", Target::closed_file, do_skip_rest_of_line, 104, 0},
        ModeCase{"end_test_closed_file", Target::closed_file, do_end_of_data, 104, true},
        ModeCase{"write_closed_file", Target::closed_file, do_write_integer, 105, 0},
        ModeCase{"text_to_closed_file", Target::closed_file, do_write_text, 105, 0},
        ModeCase{"line_end_to_closed_file", Target::closed_file, do_write_line_end, 103, 0},
        ModeCase{"close_closed_file", Target::closed_file, do_close, 103, 0},
        ModeCase{"read_file_being_written", Target::file_open_for_writing, do_read_integer, 104, 0},
        ModeCase{"end_test_file_being_written", Target::file_open_for_writing, do_end_of_data, 104,
                 true},
        ModeCase{"skip_file_being_written", Target::file_open_for_writing, do_skip_rest_of_line,
                 104, 0},
        ModeCase{"write_file_being_read", Target::file_open_for_reading, do_write_integer, 105, 0},
        ModeCase{"line_end_to_file_being_read", Target::file_open_for_reading, do_write_line_end,
                 105, 0},
        ModeCase{"read_closed_standard_input", Target::standard_input_without_handle,
                 do_read_integer, 104, 0},
        ModeCase{"numbers_end_closed_standard_input", Target::standard_input_without_handle,
                 do_end_of_numbers, 104, true},
        ModeCase{"skip_closed_standard_input", Target::standard_input_without_handle,
                 do_skip_rest_of_line, 104, 0},
        ModeCase{"write_closed_standard_output", Target::standard_output_without_handle,
                 do_write_integer, 105, 0},
        ModeCase{"line_end_to_closed_standard_output", Target::standard_output_without_handle,
                 do_write_line_end, 105, 0},
        ModeCase{"write_standard_output_of_unknown_kind", Target::standard_output_of_unknown_kind,
                 do_write_text, 105, 0},
        ModeCase{"line_end_to_closed_standard_error", Target::standard_error_without_handle,
                 do_write_line_end, 105, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The status rules, as the operations meet them.

TEST_F(FileStream, ValidReadLeavesAnEarlierStatus) {
  open_holding("42\r\n");
  record_failure(2);
  EXPECT_EQ(read_integer(stream), 42);
  EXPECT_EQ(status_query(), 2);
}

TEST_F(FileStream, FailedReadReplacesAnEarlierStatus) {
  open_holding("abc\r\n");
  record_failure(2);
  read_integer(stream);
  EXPECT_EQ(status_query(), 106);
}

TEST_F(FileStream, SkipAfterAnInvalidTokenStillConsumesTheLine) {
  open_holding("abc def\r\n12\r\n");
  read_integer(stream);
  skip_rest_of_line(stream);
  EXPECT_EQ(read_integer(stream), 12);
  EXPECT_EQ(status_query(), 106);
}

TEST_F(FileStream, WritingGoesOnWhateverTheStatus) {
  create();
  record_failure(106);
  write_integer(stream, 5);
  write_line_end(stream);
  close(stream);
  EXPECT_EQ(status_query(), 106);
  EXPECT_EQ(on_disk(), "5\r\n");
}

TEST_F(FileStream, CheckReportsTheLastFailureOfItsStatement) {
  open_holding("abc\r\n");
  TextStream closed;
  bind(closed, "never-opened.txt");
  read_integer(stream);
  write_line_end(closed);
  try {
    check();
    FAIL() << "check returned";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code, 103);
  }
}

}  // namespace
