// A null OpenGL ES 3 / EGL driver for benchmarks and tests of drawing code: the entry points the
// Direct3D emulation calls, answering like a minimal conforming driver (names handed out and
// tracked, shaders that compile and link, buffers that map onto real memory, complete
// framebuffers, read-back of zeros) and drawing nothing, so that what a benchmark times is the
// caller's own work. Every call is counted.
//
// A binary links it in place of the system's EGL and GLES libraries (see nerim_use_null_gl in
// this folder's CMakeLists.txt); sources built that way see NERIM_NULL_GL defined as 1.
#pragma once

#include <cstdint>
#include <string>

namespace nerim::nullgl {

// Calls of every GL and EGL entry point since the process started.
uint64_t TotalCalls();
// GL calls (not EGL ones) made by a thread with no context current, since the process started.
uint64_t CallsWithoutContext();
// Calls of one entry point ("glDrawArrays", "eglSwapBuffers"); 0 for a name the driver lacks.
uint64_t Calls(const char* entryPoint);

// The path of a system GL or EGL library mapped into this process, or "" when none is: a binary
// on the null driver must not load one, or its figures would not be its own.
std::string SystemGlLibrary();

}  // namespace nerim::nullgl
