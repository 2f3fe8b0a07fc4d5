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

# The script library of the data directories we make (the demo data and the end-to-end tests'
# variants), compiled, in the build tree; the table of expected library files is generated from it.
set(NERIM_PYLIB_BUILD_DIR ${CMAKE_BINARY_DIR}/pylib/lib)

# nerim_python_lib_build(): the target nerim_pylib_build that makes NERIM_PYLIB_BUILD_DIR (its
# stamp is ${NERIM_PYLIB_BUILD_DIR}.stamp). Defined on first use.
function(nerim_python_lib_build)
  if(NOT TARGET nerim_pylib_build)
    nerim_python_lib(nerim_pylib_build DESTINATION ${NERIM_PYLIB_BUILD_DIR} COMPILE)
  endif()
endfunction()

# nerim_python_lib_table(<output .cpp>): generates the source of PyLibFilesTable from the library
# of NERIM_PYLIB_BUILD_DIR. The lib tool packs with the test writers, so without the tests there is
# no library to describe and the table is empty (it then accepts every file).
function(nerim_python_lib_table output)
  if(NOT NERIM_BUILD_TESTS)
    file(CONFIGURE OUTPUT ${output} CONTENT
      "// No script library is made in this build: the table is empty.\n#include \"PyLibFilesTable.h\"\n\nconst std::vector<SPyLibFileEntry> PyLibFilesTable;\n")
    return()
  endif()
  nerim_python_lib_build()
  add_custom_command(OUTPUT ${output}
    COMMAND nerim-pylib-table ${NERIM_PYLIB_LIST} ${NERIM_PYLIB_BUILD_DIR} ${output}
    DEPENDS nerim-pylib-table nerim_pylib_build ${NERIM_PYLIB_BUILD_DIR}.stamp ${NERIM_PYLIB_LIST}
    COMMENT "Generating the script library table"
    VERBATIM)
endfunction()
