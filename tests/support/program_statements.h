// The checked statements of both program blocks, by the names their lines
// carry (a trailing "// @name"): what a failure location must name.
#pragma once

namespace tally_test::statements {

inline constexpr const char* recorder = "recorder/record.cpp";
inline constexpr const char* viewer = "viewer/show.cpp";

inline constexpr const char* create = "create";
inline constexpr const char* input_ends = "input_ends";
inline constexpr const char* read_step = "read_value";
inline constexpr const char* write_step = "store_value";
inline constexpr const char* close_file = "close_file";
inline constexpr const char* show_message = "show_message";
inline constexpr const char* wait_after_message = "wait_after_message";
inline constexpr const char* show_value = "show_value";
inline constexpr const char* file_is_output = "file_is_output";
inline constexpr const char* file_ends = "file_ends";
inline constexpr const char* wait = "wait";

}  // namespace tally_test::statements
