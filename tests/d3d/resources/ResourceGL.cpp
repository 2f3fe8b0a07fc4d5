/*
 * Makes the Direct3D device that a suite of GL tests shares, and turns textures into plain R, G,
 * B, A bytes that can be compared. A texture level is drawn with one triangle into a temporary
 * RGBA8 framebuffer and read from there, so compressed formats and swizzles go through the same
 * sampling as in a real draw. The GL state the reader touches is saved before the draw and put
 * back after it, because the device keeps its own mirror of that state. The CPU decoder delivers
 * its result in the same layout, so a test can measure the largest channel difference between the
 * two.
 */
#include "ResourceGL.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>

#include "ZibarPlatformIOS.h"
#include "zd3d_egl.h"
#include "zd3d_format.h"

namespace nerim::test {

IDirect3D8* ResourceGLTest::s_d3d = nullptr;
zd3d::Device* ResourceGLTest::s_device = nullptr;

// Failure is not reported here: s_device just stays null, and SetUp turns that into a failure of
// each test in the suite.
void ResourceGLTest::SetUpTestSuite() {
  OnGame([] {
    ZibarPlatform_Reset();
    s_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice8* device = nullptr;
    if (s_d3d != nullptr &&
        s_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) ==
            D3D_OK) {
      s_device = static_cast<zd3d::Device*>(device);
    }
  });
}

// The device goes before the factory that made it. The pointers are cleared because the statics
// are shared by the suites built on this fixture, and a later suite whose setup fails must not
// find an old device.
void ResourceGLTest::TearDownTestSuite() {
  OnGame([] {
    if (s_device != nullptr) s_device->Release();
    if (s_d3d != nullptr) s_d3d->Release();
    s_device = nullptr;
    s_d3d = nullptr;
    ZibarPlatform_Reset();
  });
}

// A fatal failure in SetUp keeps the test body from running, so the tests can use s_device without
// checking it.
void ResourceGLTest::SetUp() { ASSERT_NE(s_device, nullptr) << "the factory made no device"; }

namespace {

// Returns the shader even when it did not compile and appends the log to the error text. Linking
// then fails, so the caller needs no check of its own.
GLuint Compile(GLenum type, const char* source, std::string* error) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[512] = {};
    glGetShaderInfoLog(shader, sizeof buf, nullptr, buf);
    *error += buf;
  }
  return shader;
}

// The one reading program of the process (game thread only).
GLuint ReaderProgram(std::string* error) {
  // Set only after a successful link, so a failed build is tried again at the next call.
  static GLuint s_program = 0;
  if (s_program != 0) return s_program;
  // Needs no vertex buffer: ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), one
  // triangle that covers the whole viewport.
  static const char* kVs =
      "#version 300 es\n"
      "void main() {\n"
      "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
      "  gl_Position = vec4(p, 0.0, 1.0);\n"
      "}\n";
  // Fragment centres lie at .5, so the cast to integers makes pixel (0,0) fetch texel (0,0).
  // texelFetch does no filtering but does apply the swizzle. Texel row 0 lands in the bottom row,
  // which glReadPixels returns first.
  static const char* kFs =
      "#version 300 es\n"
      "precision highp float;\n"
      "uniform highp sampler2D t;\n"
      "uniform int lod;\n"
      "out vec4 o;\n"
      "void main() { o = texelFetch(t, ivec2(gl_FragCoord.xy), lod); }\n";
  const GLuint program = glCreateProgram();
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVs, error);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFs, error);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The shaders are attached, so this only marks them; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    *error += "link failed";
    glDeleteProgram(program);
    return 0;
  }
  s_program = program;
  return program;
}

// What the device mirrors, put back when the reader is done.
struct SavedGL {
  GLint program = 0, activeUnit = 0, texture0 = 0, sampler0 = 0, framebuffer = 0, vao = 0, arrayBuffer = 0;
  GLint viewport[4] = {};
  GLboolean scissor = GL_FALSE, blend = GL_FALSE, depth = GL_FALSE, cull = GL_FALSE, stencil = GL_FALSE;
  GLboolean colorMask[4] = {};

  SavedGL() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Read before the switch to unit 0 below, or the caller's unit would be lost. Texture and
    // sampler are then saved for unit 0, the one the reader uses.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler0);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    blend = glIsEnabled(GL_BLEND);
    depth = glIsEnabled(GL_DEPTH_TEST);
    cull = glIsEnabled(GL_CULL_FACE);
    stencil = glIsEnabled(GL_STENCIL_TEST);
  }
  static void Set(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
  ~SavedGL() {
    glUseProgram(static_cast<GLuint>(program));
    // Must come before the active unit is put back: the texture saved is that of unit 0, which the
    // constructor made active.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture0));
    glBindSampler(0, static_cast<GLuint>(sampler0));
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    Set(GL_SCISSOR_TEST, scissor);
    Set(GL_BLEND, blend);
    Set(GL_DEPTH_TEST, depth);
    Set(GL_CULL_FACE, cull);
    Set(GL_STENCIL_TEST, stencil);
  }
};

}  // namespace

std::vector<uint8_t> ReadTextureLevel(uint32_t name, unsigned width, unsigned height, int lod, std::string* error) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4, 0);
  const GLuint program = ReaderProgram(error);
  if (program == 0) return pixels;
  // Saved before the first bind. The destructor runs on return, after the temporary objects below
  // have been deleted.
  SavedGL saved;

  GLuint target = 0, fbo = 0, vao = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) *error += "framebuffer incomplete";
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);

  // Each of these could drop or change fragments of the reading triangle if the device left it on.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glUseProgram(program);
  // A sampler object would override the texture's own filter, which helps decide whether the
  // texture is complete enough to be fetched from.
  glBindSampler(0, 0);
  // This also takes the render target off unit 0, so the draw does not sample the texture it
  // writes to.
  glBindTexture(GL_TEXTURE_2D, name);
  glUniform1i(glGetUniformLocation(program, "t"), 0);
  glUniform1i(glGetUniformLocation(program, "lod"), lod);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Rows are width x 4 bytes, so the default pack alignment of 4 adds no padding and the vector is
  // filled without gaps.
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  // An error left pending by earlier GL calls would show up here as well.
  const GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) *error += "GL error " + std::to_string(glError);

  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  return pixels;
}

bool GlHasS3tc() {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return zd3d::Egl_HasExtension(extensions, "GL_EXT_texture_compression_s3tc");
}

int MaxChannelDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Two bytes differ by at most 255, so 256 fails whatever tolerance a test allows.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::vector<uint8_t> ReferenceRGBA(D3DFORMAT format, const uint8_t* data, unsigned pitch, unsigned width,
                                   unsigned height) {
  std::vector<uint8_t> bgra(size_t{width} * height * 4);
  zd3d::DecodeToBGRA8(format, data, pitch, width, height, bgra.data(), width * 4);
  // The decoder writes B, G, R, A and glReadPixels returns R, G, B, A: 30 60 90 C0 becomes 90 60
  // 30 C0.
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

}  // namespace nerim::test
