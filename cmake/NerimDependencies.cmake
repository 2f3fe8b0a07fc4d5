# Dependencies come from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)

# The system's EGL and GLES libraries link into every binary except those on the null driver,
# wherever in their dependencies the libraries come from (the emulation links them publicly).
# nerim_use_null_gl (tests/support/nullgl) sets NERIM_NULL_GL on an executable.
foreach(gl PkgConfig::EGL PkgConfig::GLESV2)
  get_target_property(libraries ${gl} INTERFACE_LINK_LIBRARIES)
  set_property(TARGET ${gl} PROPERTY INTERFACE_LINK_LIBRARIES
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:NERIM_NULL_GL>>>:${libraries}>")
endforeach()

pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
# fmt (Debian's libfmt-dev): the shop add-on's names and paths.
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)

# CPython 2.7 (from Debian 11), linked statically: the script host defines the interpreter's path
# functions (Py_GetPath and its siblings) itself, and with the static archive the linker takes
# those instead of the interpreter's own search. The game thread sets the interpreter's flags.
pkg_check_modules(PYTHON27 REQUIRED python-2.7)
find_file(NERIM_PYTHON27_ARCHIVE libpython2.7.a
  PATHS /usr/lib/python2.7/config-${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/python2.7/config
  NO_DEFAULT_PATH REQUIRED)
find_library(NERIM_UTIL_LIBRARY util REQUIRED)
add_library(nerim_python27 STATIC IMPORTED GLOBAL)
add_library(nerim::python27 ALIAS nerim_python27)
set_target_properties(nerim_python27 PROPERTIES
  IMPORTED_LOCATION ${NERIM_PYTHON27_ARCHIVE}
  INTERFACE_INCLUDE_DIRECTORIES "${PYTHON27_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;${CMAKE_DL_LIBS};${NERIM_UTIL_LIBRARY};m;ZLIB::ZLIB")
include(${CMAKE_CURRENT_LIST_DIR}/NerimPythonLib.cmake)

# miniaudio (from Debian 13): one header and no pkg-config file. Its implementation is compiled once,
# in the target nerim::miniaudio (client/sound), which the sound engine and the voice engine link.
find_path(NERIM_MINIAUDIO_INCLUDE_DIR miniaudio.h REQUIRED)
# libFLAC++: the voice engine's codec.
pkg_check_modules(FLACXX REQUIRED IMPORTED_TARGET flac++)

if(NERIM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(NERIM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
