#include "program.h"

#include <new>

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

}  // namespace

void run_program(void (*block)()) {
  os::start_process();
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
