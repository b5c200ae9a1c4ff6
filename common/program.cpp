#include "program.h"

#include <new>
#include <string_view>

#include "exception.h"
#include "internal/failure_report.h"
#include "internal/program_end.h"
#include "io_status.h"
#include "os.h"
#include "text_stream.h"

namespace {

constexpr int normal_exit_code = 0;
constexpr int failure_exit_code = 1;

[[noreturn]] void failure_end(const Exception& error) {
  // Standard output first, so what was shown stands ahead of the report.
  // The report names the failure that ended the program, not this one.
  close_standard_streams();
  keep_whole_lines();
  status_query();

  char module_name[261];
  module_name[os::module_file_name(module_name, sizeof module_name - 1)] = '\0';
  std::uint32_t offset = error.location ? os::image_offset(error.location) : 0;
  char report[max_failure_report];
  std::size_t length =
      format_failure_report(error.class_name(), module_name, offset, error.message(), report);
  os::Handle handle = os::standard_handle(os::StandardStream::error);
  if (handle != os::invalid_handle) {
    os::write(handle, report, static_cast<std::int32_t>(length));
    os::write(handle, "\r\n", 2);
  }
  os::exit_process(failure_exit_code);
}

// A failed write-out of standard output at the end means shown values were
// lost: that is a failure, not a normal end.
[[noreturn]] __attribute__((noinline)) void normal_end() {
  status_query();
  if (!close_standard_streams()) failure_end(io_error(status_query(), __builtin_return_address(0)));
  os::exit_process(normal_exit_code);
}

const Usage* program_usage = nullptr;

// Writes `text` to standard output, each '\n' as the stream's line end.
void show_lines(std::u16string_view text) {
  for (;;) {
    std::size_t end = text.find(u'\n');
    write_text(standard_output(), text.substr(0, end));
    if (end == std::u16string_view::npos) return;
    write_line_end(standard_output());
    text.remove_prefix(end + 1);
  }
}

void show_help() {
  show_lines(u"Usage: ");
  show_lines(program_usage->name);
  show_lines(u" [--help | --version]\n");
  show_lines(program_usage->summary);
  show_lines(u"\n  --help     show this help and end\n  --version  show the version and end\n");
  if (os::help_switch[0] != u'\0') {
    show_lines(u"  ");
    show_lines(os::help_switch);
    show_lines(u"         the same as --help\n");
  }
  check();
}

void show_version() {
  show_lines(program_usage->name);
  show_lines(u" " TALLY_VERSION "\n");
  check();
}

// An argument is ASCII text whenever it matches an option. No option is
// empty: an empty one is an option the platform lacks.
bool is_option(const char* argument, std::u16string_view option) {
  if (option.empty()) return false;
  std::size_t i = 0;
  for (; argument[i] != '\0'; ++i) {
    if (i == option.size() || static_cast<unsigned char>(argument[i]) != option[i]) return false;
  }
  return i == option.size();
}

// The block the arguments ask for instead of the program's own, or null.
void (*requested_block(int argc, char** argv))() {
  for (int i = 1; i < argc; ++i) {
    if (is_option(argv[i], u"--help") || is_option(argv[i], os::help_switch)) return show_help;
    if (is_option(argv[i], u"--version")) return show_version;
  }
  return nullptr;
}

}  // namespace

void run_program(int argc, char** argv, void (*block)(), const Usage& usage) {
  os::start_process();
  program_usage = &usage;
  if (void (*requested)() = requested_block(argc, argv)) block = requested;
  try {
    block();
  } catch (const Exception& error) {
    failure_end(error);
  } catch (const std::bad_alloc&) {
    failure_end(Exception("Out of memory"));
  } catch (...) {
    failure_end(Exception("Unknown error"));
  }
  normal_end();  // @normal_end
}
