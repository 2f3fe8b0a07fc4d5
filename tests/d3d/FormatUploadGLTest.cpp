// Converted texture data uploaded to a real GL ES 3 context (headless) and sampled back: the GL
// layout, swizzle and software conversion together must give the colours the CPU decoder gives.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "zd3d_format.h"

namespace {

// Fills small textures with repeatable pseudo-random bytes, uploads them through the layout and
// conversion that zd3d chooses, draws them with a shader and compares the pixels read back with
// the CPU decoder's output. All GL work runs on one worker thread that owns a HeadlessGL context,
// so that context must be open before the upload and sampling helpers are called. The helpers
// report trouble by appending to a log string, where empty means success. The worker collects
// failures as text, and the test reports them after joining it. The 8x4 size gives block formats
// two whole blocks side by side.
constexpr unsigned kW = 8, kH = 4;

// A private context on its own thread, so a context current elsewhere in the process is untouched.
class HeadlessGL {
 public:
  // Stops at the first step that fails and describes it in why. Handles obtained up to then stay
  // in the members, and the destructor releases them.
  bool Open(std::string* why) {
    // The surfaceless platform needs no window system, which lets the test run on a machine
    // without a display.
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return Fail(why, "no surfaceless display");
    if (!eglInitialize(display_, nullptr, nullptr)) return Fail(why, "eglInitialize");
    // The bound API is per-thread state and decides what kind of context eglCreateContext makes,
    // so it has to be set on this thread first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(why, "eglBindAPI");
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES3_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, so the count is checked as well.
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
      return Fail(why, "no ES 3 pbuffer configuration");
    }
    // The surface exists only so that the context can be made current; drawing goes to a
    // framebuffer object, so one pixel is enough.
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, pbufferAttribs);
    if (surface_ == EGL_NO_SURFACE) return Fail(why, "eglCreatePbufferSurface");
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) return Fail(why, "eglCreateContext");
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) return Fail(why, "eglMakeCurrent");
    return true;
  }

  // Must run on the thread that called Open, because the current context belongs to that thread.
  // Unbinding comes first, since EGL puts off destroying a context or surface that is still
  // current.
  ~HeadlessGL() {
    if (display_ == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    // Drops the state EGL keeps for this thread, which is about to end.
    eglReleaseThread();
    // The display is shared with the rest of the process: it is not terminated here.
  }

 private:
  // Returns false in every case so that Open can report and leave in one statement.
  static bool Fail(std::string* why, const char* what) {
    *why = std::string(what) + " (EGL error 0x" + std::to_string(eglGetError()) + ")";
    return false;
  }
  // The EGL_NO_ values mark what was never created, and the destructor skips those.
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// Returns the shader object even when compilation fails; the caller learns of the failure from the
// text added to log and still has to delete the shader.
GLuint Compile(GLenum type, const char* source, std::string* log) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[512] = {};
    glGetShaderInfoLog(shader, sizeof buf, nullptr, buf);
    *log += buf;
  }
  return shader;
}

// Draws every texel of the bound texture, unfiltered, into an RGBA8 target and reads it back.
std::vector<uint8_t> SampleTexture(GLuint texture, std::string* log) {
  // Builds one oversized triangle from gl_VertexID alone: IDs 0, 1 and 2 give (-1,-1), (3,-1) and
  // (-1,3), which covers the whole viewport without a vertex buffer.
  static const char* kVs =
      "#version 300 es\n"
      "void main() {\n"
      "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
      "  gl_Position = vec4(p, 0.0, 1.0);\n"
      "}\n";
  // texelFetch bypasses filtering but still applies the texture's swizzle. Pixel centres such as
  // (2.5, 1.5) truncate to texel (2, 1), so the result keeps the order of the uploaded rows.
  static const char* kFs =
      "#version 300 es\n"
      "precision highp float;\n"
      "uniform highp sampler2D t;\n"
      "out vec4 o;\n"
      "void main() { o = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n";
  const GLuint program = glCreateProgram();
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVs, log);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFs, log);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) *log += "link failed";

  GLuint target = 0, fbo = 0, vao = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kW, kH);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) *log += "framebuffer incomplete";
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);

  glViewport(0, 0, kW, kH);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  // Creating the target left it bound to GL_TEXTURE_2D, so the source has to be bound again or the
  // shader would read the texture being drawn to.
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program, "t"), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  std::vector<uint8_t> pixels(kW * kH * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL keeps an error flag until it is read, so this one check covers the calls made since the
  // upload's own check.
  if (glGetError() != GL_NO_ERROR) *log += "GL error while sampling";

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  glDeleteVertexArrays(1, &vao);
  // The program is still in use, so GL only marks it and its attached shaders for deletion and
  // frees them once another program replaces it.
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return pixels;
}

// Only kinds 5 and 6 change the upload; for the rest the conversion comes from GetGLUploadFmt. As
// an example of the tolerance, the 5-bit value 3 becomes 25 by rounding 3 * 255 / 31, but 24 by
// bit replication.
struct Case {
  const char* name;
  D3DFORMAT format;
  int kind;       // conversion the texture uses; 5 and 6 replace 4 for DXT1 as textures do
  int tolerance;  // GL widens 4, 5 and 6-bit channels by rounding, the CPU by bit replication
};

// Uploads `level` the way a texture does and returns what GL samples, R, G, B, A per pixel.
std::vector<uint8_t> UploadAndSample(const Case& c, const std::vector<uint8_t>& level, std::string* log) {
  zd3d::GLUploadFmt up;
  // Passing false for s3tc forces software decoding of DXT data, whatever the driver supports.
  if (!zd3d::GetGLUploadFmt(c.format, false, &up, false)) {
    *log += "format refused";
    return {};
  }
  if (c.kind == 5)
    up = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 5, 2, false};
  if (c.kind == 6) {
    up = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 6, 2, false};
  }
  std::vector<uint8_t> data;
  const uint32_t pitch = zd3d::SurfacePitch(c.format, kW);
  switch (up.convert) {
    case 0:
      data = level;
      break;
    case 1:
    case 2:
    case 3:
      data.resize(kW * kH * up.bytesPerPixel);
      for (unsigned y = 0; y < kH; ++y) {
        // Source and destination rows can differ in length: R8G8B8 reads 24 bytes per row and
        // writes 32.
        zd3d::ConvertUploadRow(up.convert, level.data() + y * pitch, kW,
                               data.data() + y * kW * up.bytesPerPixel);
      }
      break;
    // Conversions 4, 5 and 6 all decode whole blocks, so they take the level at once instead of
    // row by row; the number passed last tells the decoder which output to write.
    default:
      data.resize(kW * kH * up.bytesPerPixel);
      zd3d::DecodeDXTLevel(c.format, level.data(), kW, kH, data.data(), up.convert);
      break;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, up.internalFormat, kW, kH);
  // The rows in data are tightly packed, and alignment 1 makes GL read them that way at any width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, up.format, up.type, data.data());
  const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                  GL_TEXTURE_SWIZZLE_A};
  for (int i = 0; i < 4; ++i)
    glTexParameteri(GL_TEXTURE_2D, swizzleNames[i], static_cast<GLint>(up.swizzle[i]));
  // Reading the error here keeps an upload failure from being blamed on sampling.
  if (glGetError() != GL_NO_ERROR) *log += "GL error while uploading";
  std::vector<uint8_t> pixels = SampleTexture(texture, log);
  glDeleteTextures(1, &texture);
  return pixels;
}

TEST(FormatUploadGL, ConvertedTexturesSampleAsTheCpuDecodesThem) {
  const Case kCases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 0, 0},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, 0, 0},
      {"R8G8B8", D3DFMT_R8G8B8, 3, 0},
      {"R5G6B5", D3DFMT_R5G6B5, 0, 1},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, 1},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 1, 1},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, 0, 1},
      {"X4R4G4B4", D3DFMT_X4R4G4B4, 0, 1},
      {"A8", D3DFMT_A8, 0, 0},
      {"L8", D3DFMT_L8, 0, 0},
      {"A8L8", D3DFMT_A8L8, 0, 0},
      {"DXT1", D3DFMT_DXT1, 4, 0},
      {"DXT3", D3DFMT_DXT3, 4, 0},
      {"DXT5", D3DFMT_DXT5, 4, 0},
      // 16-bit DXT1 targets lose the low bits of each channel.
      {"DXT1 as RGB565", D3DFMT_DXT1, 5, 8},
      {"DXT1 as RGBA5551", D3DFMT_DXT1, 6, 8},
  };
  std::string failure;
  std::vector<std::string> mismatches;
  // Results leave the worker as strings because a fatal gtest assertion inside the lambda would
  // return only from the lambda, not from the test.
  std::thread glThread([&] {
    HeadlessGL gl;
    if (!gl.Open(&failure)) return;
    for (const Case& c : kCases) {
      std::vector<uint8_t> level(zd3d::SurfaceSize(c.format, kW, kH));
      uint32_t seed = 2024u + static_cast<uint32_t>(c.format);
      // A fixed generator seeded from the format gives the same bytes on every run, and the three
      // DXT1 cases share one input. The top byte is used because the low bits of such a generator
      // repeat after short periods.
      for (uint8_t& b : level) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      std::string log;
      const std::vector<uint8_t> got = UploadAndSample(c, level, &log);
      // The size check also protects the pixel loop below, since a refused format returns an empty
      // vector.
      if (!log.empty() || got.size() != kW * kH * 4) {
        mismatches.push_back(std::string(c.name) + ": " + log);
        continue;
      }
      std::vector<uint8_t> want(kW * kH * 4);
      zd3d::DecodeToBGRA8(c.format, level.data(), zd3d::SurfacePitch(c.format, kW), kW, kH, want.data(),
                          kW * 4);
      for (unsigned i = 0; i < kW * kH; ++i) {
        // The CPU decoder writes B, G, R, A, so indices 2 and 0 are swapped to match the R, G, B,
        // A order from glReadPixels.
        const int expect[4] = {want[i * 4 + 2], want[i * 4 + 1], want[i * 4], want[i * 4 + 3]};
        for (int ch = 0; ch < 4; ++ch) {
          // A 16-bit DXT1 target without alpha is opaque; with one bit, alpha is 0 or 255 exactly.
          const int e = (c.kind == 5 && ch == 3) ? 255 : expect[ch];
          // Alpha in the 16-bit DXT1 cases must match exactly. Their colours may differ by up to
          // 8, as neighbouring 5-bit levels lie about 255 / 31 = 8.2 apart.
          const int tol = ch == 3 && (c.kind == 5 || c.kind == 6) ? 0 : c.tolerance;
          if (std::abs(got[i * 4 + ch] - e) > tol) {
            mismatches.push_back(std::string(c.name) + " pixel " + std::to_string(i) + " channel " +
                                 std::to_string(ch) + ": GL " + std::to_string(got[i * 4 + ch]) + ", CPU " +
                                 std::to_string(e));
          }
        }
      }
    }
  });
  // Joining first makes it safe to read failure and mismatches, which the worker writes without a
  // lock.
  glThread.join();
  // A machine that cannot provide the context fails the test instead of skipping it.
  ASSERT_EQ(failure, "");
  for (const std::string& m : mismatches) ADD_FAILURE() << m;
}

}  // namespace
