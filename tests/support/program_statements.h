// The checked statements of both program blocks, as their source shows
// them: what a failure location must name.
#pragma once

namespace tally_test::statements {

inline constexpr const char* recorder = "recorder/main.cpp";
inline constexpr const char* viewer = "viewer/main.cpp";
inline constexpr const char* create = "create_for_writing(measurements); check();";
inline constexpr const char* input_ends = "end_of_numbers(standard_input()); check();";
inline constexpr const char* read_step =
    "read_integer(standard_input()); skip_rest_of_line(standard_input()); check();";
inline constexpr const char* write_step =
    "write_integer(measurements, value); write_line_end(measurements); check();";
inline constexpr const char* close_file = "close(measurements); check();";
inline constexpr const char* show_message = "write_text(standard_output(), u\"Chyba otevitani\")";
inline constexpr const char* show_value = "write_integer(standard_output(), value)";
inline constexpr const char* file_ends = "end_of_numbers(measurements); check();";
inline constexpr const char* wait = "skip_rest_of_line(standard_input()); check();";

}  // namespace tally_test::statements
