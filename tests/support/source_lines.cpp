#include "source_lines.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace tally_test {

namespace {

std::string first_line_of(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[4096] = {};
  bool answered = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return answered ? line : "";
}

}  // namespace

std::pair<std::string, int> source_line(const std::string& program, const std::string& location) {
  // A foreign build's programs are read with its own tools.
  const char* prefix = std::getenv("TALLY_TOOL_PREFIX");
  std::string tools = prefix ? prefix : "";
  // The offset counts from the image's start; its addresses from where it
  // is linked to load: a Windows image's ImageBase, an ELF image's first
  // segment (0 for a position-independent one).
  // No report, no location: the caller's expectations say what went wrong.
  if (!std::regex_match(location, std::regex("[0-9A-Fa-f]{1,16}"))) return {"", 0};
  std::string header =
      first_line_of(tools + "objdump -p '" + program + "' | grep -m 1 -E 'ImageBase|LOAD '");
  std::smatch base;
  if (!std::regex_search(header, base, std::regex(R"((?:ImageBase\s+|vaddr 0x)([0-9a-fA-F]+))"))) {
    return {"", 0};
  }
  char address[24];
  std::snprintf(address, sizeof address, "%llx",
                std::stoull(base[1], nullptr, 16) + std::stoull(location, nullptr, 16));
  std::string command = tools + "addr2line -e '" + program + "' 0x" + address;
  std::smatch match;
  std::string text = first_line_of(command);
  if (!std::regex_search(text, match, std::regex(R"(^(.*):(\d+))"))) return {"", 0};
  // The debug information names sources relative to the source folder.
  std::filesystem::path file = match[1].str();
  if (file.is_relative()) file = std::filesystem::path(TALLY_SOURCE_DIR) / file;
  return {file.lexically_normal().string(), std::stoi(match[2])};
}

int statement_line(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  std::string mark = "// @" + name;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.ends_with(mark)) return number;
  }
  return -1;
}

}  // namespace tally_test
