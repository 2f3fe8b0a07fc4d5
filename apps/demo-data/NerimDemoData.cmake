# nerim_demo_data(<target> DESTINATION <dir> [SCRIPTS <dir-or-file>...] [LOCALE_DIR <dir>]
#                 [WITHOUT_ARCHIVE <name>...] [EXTRA_ARCHIVE <name>...]
#                 [LIB_WRONG_SIZE <file>] [LIB_WRONG_CRC <file>] [UPDATE_MARKER])
# A target that makes the data directory <dir> afresh with nerim-demo-data whenever its inputs
# change. SCRIPTS (default: the demo's own, apps/demo-data/scripts) go into the root archive and
# must hold "system.py"; the other options make the variants of end-to-end tests: a listed archive
# left out, an unlisted one added, a library file (path below "lib") one byte longer or with one
# byte changed, the update marker. <dir> must lie in the build tree: it is removed first.
function(nerim_demo_data target)
  cmake_parse_arguments(ARG "UPDATE_MARKER" "DESTINATION;LOCALE_DIR;LIB_WRONG_SIZE;LIB_WRONG_CRC"
    "SCRIPTS;WITHOUT_ARCHIVE;EXTRA_ARCHIVE" ${ARGN})
  if(NOT ARG_DESTINATION)
    message(FATAL_ERROR "nerim_demo_data(${target}): DESTINATION is required")
  endif()
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${ARG_DESTINATION}" NORMALIZE inside)
  if(NOT inside OR ARG_DESTINATION STREQUAL CMAKE_BINARY_DIR)
    message(FATAL_ERROR "nerim_demo_data(${target}): ${ARG_DESTINATION} is not below the build tree")
  endif()
  if(NOT ARG_SCRIPTS)
    set(ARG_SCRIPTS ${CMAKE_SOURCE_DIR}/apps/demo-data/scripts)
  endif()
  if(NOT ARG_LOCALE_DIR)
    set(ARG_LOCALE_DIR ${CMAKE_SOURCE_DIR}/apps/demo-data/locale)
  endif()

  set(options --pylib ${NERIM_PYLIB_BUILD_DIR} --locale-dir ${ARG_LOCALE_DIR})
  set(inputs ${NERIM_PYLIB_BUILD_DIR}.stamp)
  foreach(source ${ARG_SCRIPTS} ${ARG_LOCALE_DIR})
    if(IS_DIRECTORY ${source})
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
      list(APPEND inputs ${files})
    else()
      list(APPEND inputs ${source})
    endif()
  endforeach()
  foreach(source ${ARG_SCRIPTS})
    list(APPEND options --scripts ${source})
  endforeach()
  foreach(name ${ARG_WITHOUT_ARCHIVE})
    list(APPEND options --without-archive ${name})
  endforeach()
  foreach(name ${ARG_EXTRA_ARCHIVE})
    list(APPEND options --extra-archive ${name})
  endforeach()
  if(ARG_LIB_WRONG_SIZE)
    list(APPEND options --lib-wrong-size ${ARG_LIB_WRONG_SIZE})
  endif()
  if(ARG_LIB_WRONG_CRC)
    list(APPEND options --lib-wrong-crc ${ARG_LIB_WRONG_CRC})
  endif()
  if(ARG_UPDATE_MARKER)
    list(APPEND options --update-marker)
  endif()

  add_custom_command(OUTPUT ${ARG_DESTINATION}.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ARG_DESTINATION} ${ARG_DESTINATION}.stamp
    COMMAND nerim-demo-data ${options} ${ARG_DESTINATION}
    COMMAND ${CMAKE_COMMAND} -E touch ${ARG_DESTINATION}.stamp
    DEPENDS nerim-demo-data nerim_pylib_build ${inputs}
    COMMENT "Making the data directory ${ARG_DESTINATION}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_DESTINATION}.stamp)
endfunction()
