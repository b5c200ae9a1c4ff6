// The buffer mechanics under the text-stream operations. Internal to the
// layer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr int end_of_input = -1;  // what a fetch yields when no byte can be had
inline constexpr unsigned char end_of_data_mark = 0x1A;
// What follows the data of a refill in the buffer: no digit and no blank,
// so that a number running up to it is left to the token rules, which
// read it whole once the refill has kept it, or gather it.
inline constexpr unsigned char no_digit_mark = 0xFF;

// A blank byte, passed over before a number: 00 to 20 hex but the
// end-of-data mark, which ends the data before it can count as blank.
constexpr bool is_blank_byte(unsigned char byte) {
  return text_stream_inline::ends_token(byte) && byte != end_of_data_mark;
}

// The scan of blanks, in the two forms of text_stream_inline.h. Blanks are
// mostly one to four mixed bytes: counted with no branch per byte.
namespace text_stream_inline {
namespace word_at_a_time {

// How many of the 16 bytes at `bytes` lead as blank bytes: 16 when all
// are. A byte above 20 hex carries into its top bit when 5F is added, and
// no carry runs from a blank byte into the next.
inline unsigned leading_blanks(const unsigned char* bytes) {
  return count_before_stop(bytes, [](std::uint64_t word) {
    return ((word | (word + each_byte(0x5F))) & each_byte(0x80)) |
           zero_bytes(word ^ each_byte(end_of_data_mark));
  });
}

// The top bit set in each byte of `word` that is an LF, and in no other:
// a byte below 80 hex carries into its top bit when 7F is added unless it
// is 0, and no carry runs from one byte into the next. Exact in every byte,
// where zero_bytes is exact only up to the first: the last one is wanted.
inline std::uint64_t line_feeds(std::uint64_t word) {
  std::uint64_t differences = word ^ each_byte('\n');
  return ~(((differences & each_byte(0x7F)) + each_byte(0x7F)) | differences) & each_byte(0x80);
}

// Where the last line of the 16 bytes at `bytes` ends: just past their
// last LF, or 0 when they hold none. In text order the last byte is the
// highest.
inline unsigned last_line_end(const unsigned char* bytes) {
  if (std::uint64_t found = line_feeds(load_in_text_order(bytes + 8)); found != 0) {
    return 16 - static_cast<unsigned>(std::countl_zero(found)) / 8;
  }
  if (std::uint64_t found = line_feeds(load_in_text_order(bytes)); found != 0) {
    return 8 - static_cast<unsigned>(std::countl_zero(found)) / 8;
  }
  return 0;
}

}  // namespace word_at_a_time

#if defined(__SSE2__)
namespace sse2 {

inline unsigned leading_blanks(const unsigned char* bytes) {
  __m128i loaded = load_16(bytes);
  __m128i up_to_blank =
      _mm_cmpeq_epi8(_mm_subs_epu8(loaded, _mm_set1_epi8(0x20)), _mm_setzero_si128());
  __m128i mark = _mm_cmpeq_epi8(loaded, _mm_set1_epi8(end_of_data_mark));
  return count_kept(_mm_movemask_epi8(_mm_andnot_si128(mark, up_to_blank)));
}

inline unsigned last_line_end(const unsigned char* bytes) {
  auto feeds =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_16(bytes), _mm_set1_epi8('\n'))));
  return feeds == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(feeds));
}

}  // namespace sse2
#endif
}  // namespace text_stream_inline

// The blanks are looked at 16 bytes from a byte of the buffer or the mark
// after its data, which the room behind the buffer holds.
inline constexpr int leading_blanks_reach = 16;
static_assert(stream_buffer_size + leading_blanks_reach <=
              stream_buffer_size + stream_buffer_slack + 1);

// Empties the buffer, in either direction.
inline void empty_buffer(TextStream& stream) {
  stream.position = stream.filled = stream.lines_end = stream_buffer_empty_place;
  stream.buffer[stream_buffer_empty_place] = no_digit_mark;
  stream.pending = 0;
}

// Puts `stream` in `mode`; `line_flushed` counts only for writing.
inline void set_mode(TextStream& stream, TextStream::Mode mode, bool line_flushed = false) {
  stream.mode = mode;
  stream.line_flushed = mode == TextStream::Mode::writing && line_flushed;
  bool plain = mode == TextStream::Mode::writing && !line_flushed;
  stream.plain_append_limit = plain ? stream_buffer_size : 0;
}

// Opens a standard stream that is still closed, for reading or writing as
// its role says. False, with the stream left closed, when the system has no
// handle for it or can't tell what the handle is.
bool open_standard(TextStream& stream);

// Reads the next block, with the bytes still unread (kept_token_room at
// most) moved to just before it, so that a token the buffer's end cut lies
// whole. False when nothing came: the end of the data, or a failed read
// (status recorded); the unread bytes stay readable either way.
bool refill(TextStream& stream);

int fetch_after_buffer(TextStream& stream);

// The next byte, or end_of_input. An end-of-data mark is never consumed.
inline int fetch(TextStream& stream) {
  if (stream.position < stream.filled) [[likely]] {
    unsigned char byte = stream.buffer[stream.position];
    if (byte == end_of_data_mark) return end_of_input;
    ++stream.position;
    return byte;
  }
  return fetch_after_buffer(stream);
}

// Gives back the byte the last fetch yielded.
inline void push_back(TextStream& stream) { --stream.position; }

// Appends bytes for writing, passing every full 128 bytes to the system.
// False when nothing more could be written (status recorded).
bool put(TextStream& stream, const char* bytes, std::size_t count);

// Counts the `count` bytes just placed at buffer[pending], reaching into
// the room behind the buffer at most, as pending, and passes a block that
// is full on. False when that write failed (status recorded).
bool add_placed(TextStream& stream, std::size_t count);

// Passes buffer[0, count) to the system and keeps the rest pending. On a
// failed write the bytes are dropped, the status records the system's code
// and a file is cut back to its last whole line.
bool pass_to_system(TextStream& stream, std::size_t count);
