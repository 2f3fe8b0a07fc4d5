// The entry points of the null driver, one list for the counters and eglGetProcAddress; each is
// defined in NullGles.cpp or NullEgl.cpp.
#pragma once

#include <atomic>
#include <cstdint>

// clang-format off
#define NERIM_NULL_GLES_ENTRIES(X)                                                                         \
  X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) X(glBindRenderbuffer)          \
  X(glBindSampler) X(glBindTexture) X(glBindVertexArray) X(glBlendEquation) X(glBlendFunc)                 \
  X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear)           \
  X(glClearColor) X(glClearDepthf) X(glClearStencil) X(glClientWaitSync) X(glColorMask)                   \
  X(glCompileShader) X(glCompressedTexSubImage2D) X(glCreateProgram) X(glCreateShader) X(glDeleteBuffers)  \
  X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteSamplers)                  \
  X(glDeleteShader) X(glDeleteSync) X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc)             \
  X(glDepthMask) X(glDepthRangef) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays)               \
  X(glDrawElements) X(glEnable) X(glEnableVertexAttribArray) X(glFenceSync) X(glFinish) X(glFlush)         \
  X(glFramebufferRenderbuffer)                                                                             \
  X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers)      \
  X(glGenSamplers) X(glGenTextures) X(glGenVertexArrays) X(glGenerateMipmap) X(glGetError)                 \
  X(glGetFloatv) X(glGetIntegerv) X(glGetProgramBinary) X(glGetProgramInfoLog) X(glGetProgramiv)           \
  X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString) X(glGetUniformLocation)                            \
  X(glInvalidateFramebuffer) X(glLinkProgram) X(glMapBufferRange) X(glPixelStorei) X(glPolygonOffset)      \
  X(glProgramBinary) X(glProgramParameteri) X(glReadPixels) X(glRenderbufferStorage)                       \
  X(glSamplerParameterf) X(glSamplerParameteri) X(glScissor) X(glShaderSource) X(glStencilFunc)            \
  X(glStencilMask) X(glStencilOp) X(glTexParameteri) X(glTexStorage2D) X(glTexSubImage2D) X(glUniform1f)   \
  X(glUniform1i) X(glUniform4f) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv)                \
  X(glUnmapBuffer) X(glUseProgram) X(glVertexAttribPointer) X(glViewport)

#define NERIM_NULL_EGL_ENTRIES(X)                                                                          \
  X(eglChooseConfig) X(eglCreateContext) X(eglCreatePbufferSurface) X(eglCreatePlatformWindowSurface)      \
  X(eglDestroyContext) X(eglDestroySurface) X(eglGetConfigAttrib) X(eglGetCurrentContext)                  \
  X(eglGetDisplay) X(eglGetError) X(eglGetPlatformDisplay) X(eglGetProcAddress) X(eglInitialize)           \
  X(eglMakeCurrent) X(eglQuerySurface) X(eglSwapBuffers) X(eglSwapInterval)
// clang-format on

namespace nerim::nullgl {

enum Entry : uint16_t {
#define NERIM_NULL_ENTRY_ENUM(name) k_##name,
  NERIM_NULL_GLES_ENTRIES(NERIM_NULL_ENTRY_ENUM) NERIM_NULL_EGL_ENTRIES(NERIM_NULL_ENTRY_ENUM)
#undef NERIM_NULL_ENTRY_ENUM
      kEntryCount
};

inline std::atomic<uint64_t> g_calls[kEntryCount];

// Whether the calling thread has a context current (eglMakeCurrent keeps it), and the GL calls made
// by threads that had none: GL belongs to the render thread, so the count stays 0.
inline thread_local bool t_contextCurrent = false;
inline std::atomic<uint64_t> g_callsWithoutContext{0};

// GL calls come from the one thread whose context is current, so a plain load and store is
// enough (no locked add on every call); EGL calls from other threads may at worst lose a count.
inline void Count(Entry entry) {
  if (entry < k_eglChooseConfig && !t_contextCurrent)
    g_callsWithoutContext.fetch_add(1, std::memory_order_relaxed);
  std::atomic<uint64_t>& calls = g_calls[entry];
  calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace nerim::nullgl
