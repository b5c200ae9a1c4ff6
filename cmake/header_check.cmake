# Every header compiles on its own: each is the one include of a translation
# unit of its own, built with the rest. A header that leans on what its
# includer brought first fails the build here.
function(tally_check_headers target)
  set(units)
  foreach(header IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER ${header} unit)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_check/${unit}.cpp)
    set(content "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
    if(EXISTS ${unit})
      file(READ ${unit} present)
    endif()
    if(NOT present STREQUAL content)
      file(WRITE ${unit} ${content})
    endif()
    list(APPEND units ${unit})
  endforeach()
  add_library(${target} OBJECT ${units})
endfunction()
