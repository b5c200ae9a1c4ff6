// The failure report as the end-to-end tests match it.
#pragma once

#include <string>

namespace tally_test {

// The failure report for `message`, with the location as a pattern of
// eight upper-case hexadecimal digits, for std::regex_match. `module` is
// the program as program_command names it; the report names its file, so
// under wine with its extension (TALLY_PROGRAM_SUFFIX).
std::string report_pattern(const std::string& module, const std::string& message);

// The location field of a failure report, or "" when there is none.
std::string report_location(const std::string& report);

}  // namespace tally_test
