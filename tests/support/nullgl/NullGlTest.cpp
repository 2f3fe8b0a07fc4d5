// The null driver's contract as the emulation and the benchmarks rely on it, and a Direct3D 8
// device created and drawing on it without a GL error.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "NerimHost.h"
#include "NullGl.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "d3d8.h"
#include "zd3d_egl.h"

namespace {

using nerim::nullgl::Calls;
using nerim::nullgl::TotalCalls;

// The compile status is not looked at here; a shader that fails shows up in the link status of its
// program.
GLuint CompileShader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

GLuint LinkProgram(const char* vertex, const char* fragment) {
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex);
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // A shader deleted while attached lives until its program is deleted, so the program alone is
  // left for the caller to free.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

GLint LinkStatus(GLuint program) {
  // Starts at a value that is neither GL_TRUE nor GL_FALSE, so a query that writes nothing fails
  // either expectation.
  GLint linked = -1;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked;
}

// Holds one of each kind the location test asks about: a matrix, an array, a uniform that is
// declared but not read, one shared with the fragment shader, and an input. The shared uFog is
// highp in both stages because GLSL ES wants the same precision on both sides, while the fragment
// shader's default is mediump.
constexpr const char* kVertex =
    "#version 300 es\n"
    "uniform mat4 uMVP;\n"
    "uniform vec4 uLD[8], uUnused;\n"
    "uniform highp vec4 uFog;\n"
    "in vec4 aPos;\n"
    "void main() { gl_Position = uMVP * aPos + uLD[2] + uFog; }\n";
constexpr const char* kFragment =
    "#version 300 es\nprecision mediump float;\n"
    "uniform highp vec4 uFog;\n"
    "uniform sampler2D uS0;\n"
    "out vec4 oC;\n"
    "void main() { oC = texture(uS0, vec2(0.5)) * uFog.x; }\n";

TEST(NullGl, NoSystemGlLibraryIsMapped) {
  EXPECT_EQ(nerim::nullgl::SystemGlLibrary(), "");
}

TEST(NullGl, CountsEachCallByEntryPoint) {
  // The counters run for the whole process and other tests add to them, so only differences are
  // compared.
  const uint64_t total = TotalCalls();
  const uint64_t draws = Calls("glDrawArrays");
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFlush();
  EXPECT_EQ(Calls("glDrawArrays"), draws + 2);
  // Two draws and one flush make 3; reading the counters does not count as a call.
  EXPECT_EQ(TotalCalls(), total + 3);
  EXPECT_EQ(Calls("glNoSuchCall"), 0u);
}

TEST(NullGl, ProcAddressesAreTheDriversOwn) {
  EXPECT_EQ(eglGetProcAddress("glDrawElements"), reinterpret_cast<void (*)()>(&glDrawElements));
  EXPECT_EQ(eglGetProcAddress("eglSwapBuffers"), reinterpret_cast<void (*)()>(&eglSwapBuffers));
  EXPECT_EQ(eglGetProcAddress("glDrawArraysIndirect"), nullptr);
}

TEST(NullGl, UniformsThatAShaderReadsHaveLocations) {
  const GLuint program = LinkProgram(kVertex, kFragment);
  ASSERT_EQ(LinkStatus(program), GL_TRUE);
  struct Case {
    const char* name;
    bool found;
  };
  // uLD has 8 elements: the bare name and [0] both name the first, [7] is the last and [8] is past
  // the end. uUnused is declared but not read, and aPos is an input and not a uniform, so neither
  // has a location.
  const Case cases[] = {{"uMVP", true},    {"uLD", true},      {"uLD[0]", true}, {"uLD[7]", true},
                        {"uLD[8]", false}, {"uFog", true},     {"uS0", true},    {"uUnused", false},
                        {"aPos", false},   {"uMissing", false}};
  std::vector<GLint> seen;
  for (const Case& c : cases) {
    const GLint location = glGetUniformLocation(program, c.name);
    EXPECT_EQ(location >= 0, c.found) << c.name;
    if (location >= 0) seen.push_back(location);
  }
  // Elements of an array have consecutive locations, so element 3 lies 3 after the array's own
  // location.
  EXPECT_EQ(glGetUniformLocation(program, "uLD[3]"), glGetUniformLocation(program, "uLD") + 3);
  EXPECT_NE(glGetUniformLocation(program, "uMVP"), glGetUniformLocation(program, "uFog"));
  // Asking for a name that is not there gives -1 and raises no error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgram(program);
}

TEST(NullGl, ShadersWithoutAnEntryPointDoNotLink) {
  // The vertex source is a version line with no main, while the fragment shader is complete, so
  // the failure comes from the vertex side.
  const GLuint program = LinkProgram("#version 300 es\n", kFragment);
  EXPECT_EQ(LinkStatus(program), GL_FALSE);
  EXPECT_EQ(glGetUniformLocation(program, "uFog"), -1);
  // Asking an unlinked program for a location is an error as well as -1; reading it here also
  // clears it for the tests that follow.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  glDeleteProgram(program);
}

TEST(NullGl, ProgramBinariesRoundTrip) {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  ASSERT_EQ(formats, 1);
  const GLuint program = LinkProgram(kVertex, kFragment);
  GLint size = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &size);
  ASSERT_GT(size, 0);
  // The buffer is sized from the length the driver reports, and the call below must then fill
  // exactly that many bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, size, &written, &format, bytes.data());
  ASSERT_EQ(written, size);

  const GLuint loaded = glCreateProgram();
  glProgramBinary(loaded, format, bytes.data(), written);
  // No link call comes before this: loading a binary sets the link status by itself.
  EXPECT_EQ(LinkStatus(loaded), GL_TRUE);
  // The loaded program must give the same locations as the one it was saved from, including an
  // element inside the array.
  for (const char* name : {"uMVP", "uLD[5]", "uFog", "uS0"})
    EXPECT_EQ(glGetUniformLocation(loaded, name), glGetUniformLocation(program, name)) << name;

  // A binary cut short, or of another format, leaves the program unlinked.
  const GLuint cut = glCreateProgram();
  // One byte short is enough to be refused.
  glProgramBinary(cut, format, bytes.data(), written - 1);
  EXPECT_EQ(LinkStatus(cut), GL_FALSE);
  const GLuint foreign = glCreateProgram();
  glProgramBinary(foreign, format + 1, bytes.data(), written);
  // glGetError hands out the earliest error still recorded, so this also shows that the short
  // binary above left no different error behind.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(LinkStatus(foreign), GL_FALSE);
  for (GLuint p : {program, loaded, cut, foreign}) glDeleteProgram(p);
}

TEST(NullGl, MappedRangesAreTheBuffersMemory) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // Null data only reserves the 64 bytes; the test reads back only what it has written itself.
  glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STREAM_DRAW);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  glBufferSubData(GL_ARRAY_BUFFER, 16, sizeof bytes, bytes);
  auto* mapped =
      static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 16, 8, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::memcmp(mapped, bytes, sizeof bytes), 0);
  // Written through the pointer and looked for again by the second mapping: a driver that mapped a
  // copy and dropped it would show 1 here and not 9.
  mapped[0] = 9;
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 16, 1, GL_MAP_READ_BIT));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped[0], 9);
  glUnmapBuffer(GL_ARRAY_BUFFER);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  struct Case {
    GLintptr offset;
    GLsizeiptr length;
    GLbitfield access;
    GLenum error;
  };
  // With 64 bytes in the buffer, offset 60 plus length 8 ends at 68 and is out of range. Next come
  // an empty range and a negative offset, and last a valid range with neither the read nor the
  // write bit, which is a wrong operation and not a wrong value.
  const Case refused[] = {{60, 8, GL_MAP_WRITE_BIT, GL_INVALID_VALUE},
                          {0, 0, GL_MAP_WRITE_BIT, GL_INVALID_VALUE},
                          {-1, 4, GL_MAP_WRITE_BIT, GL_INVALID_VALUE},
                          {0, 4, 0, GL_INVALID_OPERATION}};
  for (const Case& c : refused) {
    EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, c.offset, c.length, c.access), nullptr) << c.offset;
    // Reading the error also clears it, so each case is judged by its own.
    EXPECT_EQ(glGetError(), c.error) << c.offset;
  }
  // A deleted buffer is no longer bound: nothing to map.
  glDeleteBuffers(1, &buffer);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_WRITE_BIT), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

// Zeros row by row at the pack alignment; the padding between rows is not GL's to write.
TEST(NullGl, ReadPixelsWritesZeroRows) {
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  // A row of one RGBA pixel is 4 bytes, padded to 8 by the alignment, so three rows take 24 bytes.
  // Bytes 0 to 3 of each row must become 0 and bytes 4 to 7 must keep the 0xAB fill.
  std::vector<uint8_t> pixels(8 * 3, 0xAB);
  glReadPixels(0, 0, 1, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], i % 8 < 4 ? 0 : 0xAB) << i;
  // Back to GL's default alignment, since this state would otherwise carry over into later tests.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // This format and type pair is not one the driver reads back, so the call is expected to raise
  // an error.
  glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST(NullEgl, OneConfigurationForWhatItOffers) {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(display, EGL_NO_DISPLAY);
  ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
  struct Case {
    const char* what;
    std::vector<EGLint> attributes;
    EGLint configs;
  };
  // The configuration offers depth 24, no multisampling and pbuffers only. Each refused case asks
  // for one thing beyond that: a window bit, depth 32 or 4 samples. An empty list asks for nothing
  // and so matches.
  const Case cases[] = {
      {"RGBA8 D24S8 ES3 pbuffer",
       {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE},
       1},
      {"window", {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_NONE}, 0},
      {"deeper than it has", {EGL_DEPTH_SIZE, 32, EGL_NONE}, 0},
      {"multisampled", {EGL_SAMPLES, 4, EGL_NONE}, 0},
      {"anything", {EGL_NONE}, 1},
  };
  for (const Case& c : cases) {
    EGLConfig config = nullptr;
    EGLint count = -1;
    // The call succeeds even when nothing matches. The count starts at -1 so that a driver that
    // did not write it would be noticed.
    EXPECT_TRUE(eglChooseConfig(display, c.attributes.data(), &config, 1, &count)) << c.what;
    EXPECT_EQ(count, c.configs) << c.what;
  }
  // A platform other than the surfaceless one is turned away, and the reason is left in the
  // thread's error.
  EXPECT_EQ(eglGetPlatformDisplay(0x3202, EGL_DEFAULT_DISPLAY, nullptr), EGL_NO_DISPLAY);
  EXPECT_EQ(eglGetError(), EGL_BAD_PARAMETER);
}

// GL calls from a thread that has no context current are counted apart (EGL calls are not); a
// thread with one current adds nothing there.
TEST(NullEgl, CountsGlCallsMadeWithoutACurrentContext) {
  const uint64_t before = nerim::nullgl::CallsWithoutContext();
  // Being current is a per-thread state, so a new thread surely starts without a context, whatever
  // earlier tests left on this one.
  std::thread bare([] {
    glFlush();
    glGetError();
    eglGetCurrentContext();
  });
  bare.join();
  // The flush and the error query count; the eglGetCurrentContext call does not, or the difference
  // would be 3.
  EXPECT_EQ(nerim::nullgl::CallsWithoutContext(), before + 2);

  bool current = false;
  std::thread owner([&] {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display, nullptr, nullptr);
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, attributes, &config, 1, &count);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 4, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    // Only the result is carried out of the thread; it is checked after the join, when the thread
    // can no longer write it.
    current = eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
    glFlush();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    glFlush();  // released: counted again
    // Nothing has the surface and context current any more, so both are freed at once and not left
    // pending.
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
  });
  owner.join();
  EXPECT_TRUE(current);
  // Two calls from the first thread plus the one flush after the release. The flush made while the
  // context was current adds nothing.
  EXPECT_EQ(nerim::nullgl::CallsWithoutContext(), before + 3);
}

// The emulation on the null driver: a device on a headless window, a frame of the draw kinds the
// game uses, presented; the driver saw every draw and no call it would refuse.
TEST(NullGl, Direct3D8DeviceDrawsAFrame) {
  nerim::test::TempDir dir;
  nerim::test::ScopedCwd cwd(dir.path());
  constexpr int kSize = 32;
  nerim::host::NativeWindow* window = nerim::host::NativeWindow_CreateHeadless(kSize, kSize);
  // The window is posted and the events are pumped before the device is made; CreateDevice below
  // is passed no window handle.
  NerimIOS_PostWindow(window, kSize, kSize);
  ZibarPlatform_PumpEvents(5000);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = kSize;
  pp.BackBufferHeight = kSize;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  // Empties the error queue left by device creation or earlier tests, so that the check after the
  // frame speaks for the frame alone.
  while (glGetError() != GL_NO_ERROR) {
  }

  // The member order must follow kFvf as Direct3D lays it out: position, normal, diffuse colour,
  // texture coordinates. That is 12 + 12 + 4 + 8 = 36 bytes, the stride passed to the draws.
  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
  };
  constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                          {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                          {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                          {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
  // The same two triangles that the strip order of quad gives, with the same winding, so one
  // vertex array serves both the strip and the lists.
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, kFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
  BYTE* at = nullptr;
  // Offset 0 with size 0 locks the whole buffer.
  ASSERT_EQ(vb->Lock(0, 0, &at, 0), D3D_OK);
  std::memcpy(at, quad, sizeof quad);
  vb->Unlock();
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &at, 0), D3D_OK);
  std::memcpy(at, indices, sizeof indices);
  ib->Unlock();

  // Taken after the resources exist, so only calls made for the frame enter the differences.
  const uint64_t drawsBefore = Calls("glDrawArrays") + Calls("glDrawElements");
  const uint64_t swapsBefore = Calls("eglSwapBuffers");
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
  device->BeginScene();
  // In Direct3D 8 a vertex format code passed here selects the fixed pipeline for that layout.
  device->SetVertexShader(kFvf);
  device->SetTexture(0, texture);
  // The first of three ways to draw: vertices from the caller's memory without indices. Then come
  // a draw from the bound buffers and an indexed draw from memory.
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  // Blending goes on and lighting off after the first draw, so the later draws run under different
  // state from the first.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetStreamSource(0, vb, sizeof(Vertex));
  device->SetIndices(ib, 0);
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(Vertex));
  device->EndScene();
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // Each of the three draws must become exactly one GL draw. The two entry points are added up, so
  // the emulation may choose either for a given draw.
  EXPECT_EQ(Calls("glDrawArrays") + Calls("glDrawElements"), drawsBefore + 3);
  EXPECT_EQ(Calls("eglSwapBuffers"), swapsBefore + 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Read-back: the driver's zeros, as opaque black.
  IDirect3DSurface8* front = nullptr;
  ASSERT_EQ(device->CreateImageSurface(kSize, kSize, D3DFMT_A8R8G8B8, &front), D3D_OK);
  ASSERT_EQ(device->GetFrontBuffer(front), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The format is ARGB, so this is alpha 255 over black: the colour comes from the driver's zeros,
  // while the alpha must be filled in on the way. Only the first pixel is checked.
  EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0xFF000000u);
  front->UnlockRect();

  // Resources go before the device that made them, and the device before the interface it came
  // from.
  for (IUnknown* object : std::initializer_list<IUnknown*>{front, ib, vb, texture, device, d3d})
    object->Release();
  // The emulation lets go of the window before the window itself is destroyed at the end.
  zd3d::Egl_DetachWindow();
  ZibarPlatform_Reset();
  nerim::host::NativeWindow_Destroy(window);
}

}  // namespace
