#include "program.h"

#include <new>
#include <string_view>

#include "exception.h"
#include "internal/failure_report.h"
#include "internal/program_end.h"
#include "internal/stream_buffer.h"
#include "io_status.h"
#include "os.h"
#include "text_stream.h"

namespace {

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
[[noreturn]] __attribute__((noinline)) void normal_end(int exit_code) {
  status_query();
  if (!close_standard_streams()) failure_end(io_error(status_query(), __builtin_return_address(0)));
  os::exit_process(exit_code);
}

const Usage* program_usage = nullptr;

// The first `count` units of `text`, or all of them when it has fewer. Not
// substr, which may throw: that alone brings the standard library's
// exception and string code into each program, 65 KiB of its image.
template <typename Char>
std::basic_string_view<Char> first_units(std::basic_string_view<Char> text, std::size_t count) {
  return {text.data(), count < text.size() ? count : text.size()};
}

// Writes `text` to `stream`, each '\n' as the stream's line end.
void show_lines(TextStream& stream, std::u16string_view text) {
  for (;;) {
    std::size_t end = text.find(u'\n');
    write_text(stream, first_units(text, end));
    if (end == std::u16string_view::npos) return;
    write_line_end(stream);
    text.remove_prefix(end + 1);
  }
}

void show_lines(std::u16string_view text) { show_lines(standard_output(), text); }

int show_help() {
  const char16_t* name = program_usage->name;
  show_lines(u"Usage: ");
  show_lines(name);
  show_lines(u" [--help | --version]\n");
  show_lines(program_usage->summary);
  show_lines(u"\n  --help     show this help and end\n  --version  show the version and end\n");
  if (os::help_switch[0] != u'\0') {
    show_lines(u"  ");
    show_lines(os::help_switch);
    show_lines(u"         the same as --help\n");
  }
  show_lines(u"Any other argument is refused, and nothing else is done.\n\nExit codes:\n  0  ");
  show_lines(program_usage->normal_end);
  show_lines(
      u"\n  1  a step failed; the failure report is on standard error\n"
      u"  2  an argument was refused\n");
  show_lines(program_usage->own_exit_codes);
  show_lines(u"\nFull documentation: man ");
  show_lines(name);
  show_lines(u", and the README that comes with the program.\n");
  check();
  return normal_exit_code;
}

// The holder and the year as LICENSE names them.
int show_version() {
  show_lines(program_usage->name);
  show_lines(u" " TALLY_VERSION
             "\nCopyright (C) 2026 The Tally developers\n"
             "License MIT: <https://opensource.org/licenses/MIT>.\n");
  check();
  return normal_exit_code;
}

// Says on standard error what is wrong with an argument, in the words GNU
// tools use, and where help is; then ends before anything else is done.
// The argument's bytes go out as they came, in the system's ANSI code page.
[[noreturn]] void refuse(std::u16string_view what, std::string_view argument,
                         std::u16string_view after = u"'") {
  TextStream& error = standard_error();
  show_lines(error, program_usage->name);
  show_lines(error, u": ");
  show_lines(error, what);
  put(error, argument.data(), argument.size());
  show_lines(error, after);
  show_lines(error, u"\nTry '");
  show_lines(error, program_usage->name);
  show_lines(error, u" --help' for more information.\n");
  close_standard_streams();
  os::exit_process(refused_arguments_exit_code);
}

// An argument is ASCII text whenever it matches an option. No option is
// empty: an empty one is an option the platform lacks.
bool is_option(std::string_view argument, std::u16string_view option) {
  if (option.empty() || argument.size() != option.size()) return false;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (static_cast<unsigned char>(argument[i]) != option[i]) return false;
  }
  return true;
}

// Options start with '-', or on Windows with '/' as its own form of help
// does; "-" alone, as "/" alone, is an operand.
bool looks_like_option(std::string_view argument) {
  if (argument.size() < 2) return false;
  return argument[0] == '-' || (os::help_switch[0] != u'\0' &&
                                static_cast<unsigned char>(argument[0]) == os::help_switch[0]);
}

[[noreturn]] void refuse_option(std::string_view argument) {
  if (argument.starts_with("--")) {
    std::string_view named = first_units(argument, argument.find('='));
    if (named.size() < argument.size() &&
        (is_option(named, u"--help") || is_option(named, u"--version"))) {
      refuse(u"option '", named, u"' doesn't allow an argument");
    }
    refuse(u"unrecognized option '", argument);
  }
  // An option has two bytes at least (looks_like_option).
  if (argument[0] == '-') refuse(u"invalid option -- '", std::string_view(&argument[1], 1));
  refuse(u"unrecognized option '", argument);
}

// The block the arguments ask for instead of the program's own, or null.
// Every argument is looked at first: a bad one is refused wherever it
// stands, options before operands, as GNU tools report them; "--" ends the
// options, and all after it are operands, of which the programs take none.
int (*requested_block(int argc, char** argv))() {
  int (*requested)() = nullptr;
  const char* operand = nullptr;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (options_ended || !looks_like_option(argument)) {
      if (operand == nullptr) operand = argv[i];
    } else if (argument == "--") {
      options_ended = true;
    } else if (is_option(argument, u"--help") || is_option(argument, os::help_switch)) {
      if (requested == nullptr) requested = show_help;
    } else if (is_option(argument, u"--version")) {
      if (requested == nullptr) requested = show_version;
    } else {
      refuse_option(argument);
    }
  }
  if (operand != nullptr) refuse(u"extra operand '", operand);
  return requested;
}

}  // namespace

void run_program(int argc, char** argv, int (*block)(), const Usage& usage) {
  os::start_process();
  program_usage = &usage;
  if (int (*requested)() = requested_block(argc, argv)) block = requested;
  int exit_code = normal_exit_code;
  try {
    exit_code = block();
  } catch (const Exception& error) {
    failure_end(error);
  } catch (const std::bad_alloc&) {
    failure_end(Exception("Out of memory"));
  } catch (...) {
    failure_end(Exception("Unknown error"));
  }
  normal_end(exit_code);  // @normal_end
}
