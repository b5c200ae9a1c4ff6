/*
 * Builds the report by appending pieces to the caller's buffer through one bounded cursor, which
 * drops whatever passes the limit. No terminator is written, so the returned length alone marks
 * the end.
 */
#include "failure_report.h"

namespace {

struct ReportText {
  char* out;
  std::size_t length = 0;
  void add(const char* text) {
    while (*text != '\0' && length < max_failure_report) out[length++] = *text++;
  }
};

}  // namespace

std::size_t format_failure_report(const char* class_name, const char* module_name,
                                  std::uint32_t offset, const char* message, char* out) {
  char hex[9];
  // Fills from the right, lowest four bits first: 0x1A2B becomes 00001A2B.
  for (int i = 7; i >= 0; --i, offset >>= 4) hex[i] = "0123456789ABCDEF"[offset & 0xF];
  hex[8] = '\0';
  ReportText text{out};
  text.add("Exception ");
  text.add(class_name);
  text.add(" in module ");
  text.add(module_name);
  text.add(" at ");
  text.add(hex);
  text.add(".\r\n");
  text.add(message);
  std::size_t message_length = 0;
  while (message[message_length] != '\0') ++message_length;
  if (message_length > 0 && message[message_length - 1] != '.') text.add(".");
  text.add("\r\n");
  return text.length;
}
