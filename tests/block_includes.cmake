# A program block sees the layer through its public headers, and of the
# layer's own parts only the inline half of the text streams:
#   cmake -DCOMPILER=... -DSOURCE_DIR=... -DBLOCK=recorder/record.cpp -P block_includes.cmake
execute_process(COMMAND ${COMPILER} -std=c++20 -MM -I ${SOURCE_DIR}/common ${SOURCE_DIR}/${BLOCK}
                OUTPUT_VARIABLE dependencies RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BLOCK}: the compiler could not list its headers")
endif()
string(REGEX MATCHALL "[^ \\\\\n]+/internal/[^ \\\\\n]+" internal "${dependencies}")
list(FILTER internal EXCLUDE REGEX "/internal/text_stream_inline\\.h$")
if(internal)
  message(FATAL_ERROR "${BLOCK} sees internal headers of the layer: ${internal}")
endif()
message(STATUS "${BLOCK}: no internal header but the inline half of the text streams")
