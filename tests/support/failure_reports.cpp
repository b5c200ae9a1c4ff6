/*
 * Builds the pattern a failure report has to match and picks the location out of a report; both
 * expect eight upper-case hexadecimal digits, a full stop and CRLF.
 */
#include "failure_reports.h"

#include <cstdlib>
#include <regex>

namespace tally_test {

std::string report_pattern(const std::string& module, const std::string& message) {
  // Escapes what a regex would interpret: "32." becomes "32\.", so the dot matches only a dot.
  auto quote = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  const char* suffix = std::getenv("TALLY_PROGRAM_SUFFIX");
  return "Exception EInOutError in module " + quote(module + (suffix ? suffix : "")) +
         " at [0-9A-F]{8}\\.\r\n" + quote(message) + "\r\n\r\n";
}

std::string report_location(const std::string& report) {
  std::smatch match;
  if (std::regex_search(report, match, std::regex(" at ([0-9A-F]{8})\\.\r\n"))) return match[1];
  return "";
}

}  // namespace tally_test
