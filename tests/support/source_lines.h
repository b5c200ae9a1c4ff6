// From a failure location back to the statement in the source.
#pragma once

#include <string>
#include <utility>

namespace tally_test {

// Where addr2line (binutils) places `location`, as a report gives it, in
// `program`: the source file's path, resolved against the source folder,
// and the line, or {"", 0}. A foreign build's program is looked up with
// the tools that TALLY_TOOL_PREFIX names ("i686-w64-mingw32-").
std::pair<std::string, int> source_line(const std::string& program, const std::string& location);

// The number of the line of the source file `path` that carries the
// statement name `name` ("// @name" at its end), or -1.
int statement_line(const std::string& path, const std::string& name);

}  // namespace tally_test
