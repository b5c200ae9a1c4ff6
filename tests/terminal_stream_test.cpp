// A text stream on a terminal of this system, which the stream tables of
// every build can't have: a line-flushed stream passes each line on at its
// line end.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io_status.h"
#include "system_double.h"
#include "text_stream.h"

namespace {

using tally_test::SystemDouble;

// The size of each write the layer made.
std::vector<std::int32_t> writes(const SystemDouble& system) {
  std::vector<std::int32_t> sizes;
  for (const SystemDouble::Call& call : system.calls()) {
    if (call.kind == SystemDouble::Kind::write) sizes.push_back(call.size);
  }
  return sizes;
}

TEST(TerminalStream, GetsEachLineAtItsLineEnd) {
  status_query();
  SystemDouble system;
  TextStream stream;
  int controller = -1, terminal = -1;
  char terminal_name[128];
  ASSERT_EQ(openpty(&controller, &terminal, terminal_name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);

  bind(stream, terminal_name);
  create_for_writing(stream);
  ASSERT_EQ(status_query(), 0);
  write_integer(stream, 12);
  EXPECT_TRUE(writes(system).empty());
  write_line_end(stream);
  EXPECT_EQ(writes(system), std::vector<std::int32_t>{4});
  char shown[8] = {};
  std::size_t got = 0;
  while (got < 4) {
    ssize_t count = ::read(controller, shown + got, sizeof shown - got);
    ASSERT_GT(count, 0);
    got += static_cast<std::size_t>(count);
  }
  EXPECT_EQ(std::string(shown, got), "12\r\n");
  close(stream);
  ::close(terminal);
  ::close(controller);
}

}  // namespace
