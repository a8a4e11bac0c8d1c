# cmake -DCOMPILER=<c++> -DFLAGS=<flags> -DSOURCES=<files> -DALLOWED=<dirs> -P check_includes.cmake
# Fails when a source of a layer includes, by any path, a header of the
# project that lies outside the directories the layer may use. The compiler
# lists every header a source includes (-MM leaves out the system's), so a
# relative "../" path is caught as well as one found through the include
# directories.
foreach(var COMPILER SOURCES ALLOWED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_includes.cmake: ${var} is not set")
  endif()
endforeach()

set(violations "")
foreach(source IN LISTS SOURCES)
  execute_process(COMMAND ${COMPILER} ${FLAGS} -MM "${source}"
                  OUTPUT_VARIABLE deps ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the headers of ${source}:\n${errors}")
  endif()
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
  separate_arguments(deps UNIX_COMMAND "${deps}")
  list(REMOVE_AT deps 0)  # the source itself
  foreach(header IN LISTS deps)
    file(REAL_PATH "${header}" header)
    set(inside FALSE)
    foreach(dir IN LISTS ALLOWED)
      file(REAL_PATH "${dir}" dir)
      cmake_path(IS_PREFIX dir "${header}" NORMALIZE prefix)
      if(prefix)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      string(APPEND violations "  ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "headers outside the layer (allowed: ${ALLOWED}):\n${violations}")
endif()
list(LENGTH SOURCES count)
message(STATUS "${count} sources include only headers of ${ALLOWED}")
