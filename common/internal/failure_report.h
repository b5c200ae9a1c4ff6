// The failure report: what a program writes to standard error when an error
// object reaches its top level.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t max_failure_report = 1024;

// Forms the report's two lines, each ended by CR LF:
//   Exception <class> in module <module> at <offset>.
//   <message><"." unless empty or already ending with one>
// <offset> is eight upper-case hexadecimal digits. The text is cut to
// max_failure_report bytes. Returns its length.
std::size_t format_failure_report(const char* class_name, const char* module_name,
                                  std::uint32_t offset, const char* message, char* out);
