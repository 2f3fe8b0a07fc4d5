# The script library "lib" of a data directory, made from Debian's Python 2.7 library by
# scripts/make-pylib.sh. NERIM_PYLIB_LIST is the one list of its files: the script copies what
# it names, and the table of expected library files is generated from it.
set(NERIM_PYLIB_LIST ${CMAKE_SOURCE_DIR}/scripts/pylib/files.txt)
set(NERIM_PYLIB_SOURCE /usr/lib/python2.7 CACHE PATH "Debian's Python 2.7 library (libpython2.7-stdlib)")

# The script's native half (byte-compiling with the client's interpreter, packing with the
# archive writer). Defined on first use: the archive writer belongs to the test support.
function(_nerim_pylib_tool)
  if(TARGET nerim_pylib)
    return()
  endif()
  add_executable(nerim_pylib ${CMAKE_SOURCE_DIR}/scripts/pylib/nerim_pylib.cpp)
  target_link_libraries(nerim_pylib PRIVATE nerim::python27 nerim::test_writers nerim::test_upcalls)
  set_target_properties(nerim_pylib PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/scripts)
endfunction()

# nerim_python_lib(<target> DESTINATION <dir> [COMPILE] [ARCHIVE <file>])
# A target that makes the "lib" directory <dir> (sources, or ".pyc" files with COMPILE) and,
# with ARCHIVE, an archive holding it as "lib/...".
function(nerim_python_lib target)
  cmake_parse_arguments(ARG "COMPILE" "DESTINATION;ARCHIVE" "" ${ARGN})
  if(NOT ARG_DESTINATION)
    message(FATAL_ERROR "nerim_python_lib(${target}): DESTINATION is required")
  endif()
  _nerim_pylib_tool()
  set(options --source ${NERIM_PYLIB_SOURCE} --tool $<TARGET_FILE:nerim_pylib>)
  set(outputs ${ARG_DESTINATION}.stamp)
  if(ARG_COMPILE)
    list(APPEND options --compile)
  endif()
  if(ARG_ARCHIVE)
    list(APPEND options --archive ${ARG_ARCHIVE})
    list(APPEND outputs ${ARG_ARCHIVE})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-pylib.sh ${options} ${ARG_DESTINATION}
    COMMAND ${CMAKE_COMMAND} -E touch ${ARG_DESTINATION}.stamp
    DEPENDS nerim_pylib ${NERIM_PYLIB_LIST} ${CMAKE_SOURCE_DIR}/scripts/make-pylib.sh
    COMMENT "Making the script library ${ARG_DESTINATION}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
