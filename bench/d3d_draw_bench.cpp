// Emulation overhead of the Direct3D 8 draw path: one frame of 2,000 small draws with the state
// changes a user interface makes between them (a new world transform every draw, a texture every
// 4th, blending every 8th) through zd3d::Device, against the same frame drawn with hand-written
// GLES calls and one fixed program, in the same run, on a 16x16 headless window. Both frames end
// with glFinish. Each is also drawn steady (the same 2,000 draws without the state changes), so
// that the state changes' share of the frame shows per change.
//
// The hand-written frame is what a careful renderer issues for these draws: per draw the world
// times its frame's view-projection (which maps Direct3D's pixel centres and depth range onto
// GL's, as the device does) uploaded as one matrix, the quad written into a streaming buffer
// through an unsynchronized mapping (orphaned when full) and drawn by first vertex from pointers
// set once; the texture bound and the blend state set when the frame changes them.
//
// d3d_draw_bench runs on the null GL driver, where the time is the emulation's own and the hand-
// written frame is nearly free: goal "vs_hand_gl" at most 1.3. d3d_draw_bench_mesa runs the same
// on Mesa, where the rasteriser dominates: goal at most 1.5.
//
// Counters: "vs_hand_gl" our frame time over the hand-written one; "ns_per_draw" and
// "hand_ns_per_draw" the frame time per draw; "ns_per_state_change" and "hand_ns_per_state_change"
// what the frame's 3,250 state-setting calls add over the steady frame, per call (on Mesa within
// the rasteriser's noise); "gl_calls_per_draw" and "hand_gl_calls_per_draw" (the null driver
// counts every call, on Mesa a trampoline in this binary counts the entry points the library
// uses); "warm_compiles" programs built while the timed frames ran after a first frame had warmed
// the program cache (must be 0).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NerimHost.h"
#include "ZibarPlatformIOS.h"
#include "d3d8.h"
#include "d3d9_front_bench.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_ffp.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

// ---- GL call counting -------------------------------------------------------------------------
#if NERIM_NULL_GL
// The null driver counts every call itself; a binary that loaded a system GL library would time
// Mesa as well.
namespace {
uint64_t GlCalls() {
  return nerim::nullgl::TotalCalls();
}
const char* CheckGL() {
  static const std::string loaded = nerim::nullgl::SystemGlLibrary();
  return loaded.empty() ? nullptr : loaded.c_str();
}
constexpr bool kGlCounting = true;
}  // namespace
#else
// On Mesa each GL function the library and the baseline call is defined here as a trampoline that
// counts the call and jumps to the GL library's own entry point, whatever its signature.
extern "C" {
uint64_t nerim_glCalls = 0;
}

// clang-format off
#define NERIM_GL_FUNCTIONS(X)                                                                                  \
  X(glActiveTexture) X(glBindBuffer) X(glBindFramebuffer) X(glBindSampler) X(glBindTexture)                   \
  X(glBindVertexArray) X(glBlendEquation) X(glBlendFunc) X(glBufferData) X(glBufferSubData) X(glClear)        \
  X(glClearColor) X(glClearDepthf) X(glClearStencil) X(glColorMask) X(glDepthFunc) X(glDepthMask)             \
  X(glDepthRangef) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawElements) X(glEnable)  \
  X(glEnableVertexAttribArray) X(glFrontFace) X(glGenSamplers) X(glGetError) X(glMapBufferRange)             \
  X(glPolygonOffset) X(glSamplerParameterf) X(glSamplerParameteri) X(glScissor) X(glStencilFunc)             \
  X(glStencilMask) X(glStencilOp) X(glTexParameteri) X(glTexSubImage2D) X(glUniform1f) X(glUniform1i)         \
  X(glUniform4f) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUnmapBuffer) X(glUseProgram) \
  X(glVertexAttribPointer) X(glViewport) X(glPixelStorei)
// clang-format on

#if defined(__x86_64__)
#define NERIM_GL_TRAMPOLINE(name)                                  \
  extern "C" void* nerim_real_##name;                              \
  void* nerim_real_##name = nullptr;                               \
  asm(".text\n.globl " #name "\n.type " #name ",@function\n" #name \
      ":\n"                                                        \
      "  lock incq nerim_glCalls(%rip)\n"                          \
      "  jmp *nerim_real_" #name "(%rip)\n.size " #name ", .-" #name "\n");
#define NERIM_GL_COUNTING 1
#elif defined(__aarch64__)
#define NERIM_GL_TRAMPOLINE(name)                                                              \
  extern "C" void* nerim_real_##name;                                                          \
  void* nerim_real_##name = nullptr;                                                           \
  asm(".text\n.globl " #name "\n.type " #name ",%function\n" #name                             \
      ":\n"                                                                                    \
      "  adrp x16, nerim_glCalls\n  ldr x17, [x16, :lo12:nerim_glCalls]\n  add x17, x17, #1\n" \
      "  str x17, [x16, :lo12:nerim_glCalls]\n"                                                \
      "  adrp x16, nerim_real_" #name "\n  ldr x16, [x16, :lo12:nerim_real_" #name             \
      "]\n  br x16\n"                                                                          \
      ".size " #name ", .-" #name "\n");
#define NERIM_GL_COUNTING 1
#else
#define NERIM_GL_TRAMPOLINE(name)
#define NERIM_GL_COUNTING 0
#endif

NERIM_GL_FUNCTIONS(NERIM_GL_TRAMPOLINE)

namespace {

bool ResolveGL() {
#if NERIM_GL_COUNTING
  bool ok = true;
#define NERIM_GL_RESOLVE(name)                 \
  nerim_real_##name = dlsym(RTLD_NEXT, #name); \
  if (!nerim_real_##name) ok = false;
  NERIM_GL_FUNCTIONS(NERIM_GL_RESOLVE)
#undef NERIM_GL_RESOLVE
  return ok;
#else
  return true;
#endif
}
// Resolved before main runs, so nothing can call a trampoline with an empty target.
const bool s_glResolved = ResolveGL();

uint64_t GlCalls() {
  return nerim_glCalls;
}
const char* CheckGL() {
  return s_glResolved ? nullptr : "GL entry points not found";
}
constexpr bool kGlCounting = NERIM_GL_COUNTING;

}  // namespace
#endif

namespace {

using nerim::bench::FrameData;
using nerim::bench::kDraws;
using nerim::bench::kSize;
using nerim::bench::Texel;
using nerim::bench::Vertex;
using Clock = std::chrono::steady_clock;
// State-setting calls of one frame: a world transform per draw, a texture every 4th draw, three
// blend states every 8th.
constexpr int kStateChanges = kDraws + kDraws / 4 + 3 * (kDraws / 8);
#if NERIM_NULL_GL
constexpr const char* kLabel = "null GL; goal: vs_hand_gl <= 1.3";
#else
constexpr const char* kLabel = "Mesa; goal: vs_hand_gl <= 1.5";
#endif

class Bench {
 public:
  bool Open() {
    if (const char* problem = CheckGL()) return Fail(problem);
    window_ = nerim::host::NativeWindow_CreateHeadless(kSize, kSize);
    NerimIOS_PostWindow(window_, kSize, kSize);
    ZibarPlatform_PumpEvents(5000);
    d3d_ = Direct3DCreate8(220);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    if (!d3d_ || d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &device) != D3D_OK) {
      return Fail("no device");
    }
    dev_ = static_cast<zd3d::Device*>(device);
    if (!nerim::bench::DirectOpen()) return Fail("no texture");
    return OpenHand();
  }

  void Close() {
    if (handProgram_) {
      glDeleteProgram(handProgram_);
      glDeleteBuffers(1, &handBuffer_);
      glDeleteVertexArrays(1, &handVao_);
      glDeleteTextures(4, handTextures_);
    }
    nerim::bench::DirectClose();
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
  }

  // One frame through the device; steady: the same draws without the state changes between them.
  void DeviceFrame(bool steady) { nerim::bench::DirectFrame(frame_, steady); }

  // The same frame written by hand: one program, one streaming buffer written through unsynchronized
  // mappings and orphaned when full, the state the draws change.
  void HandFrame(bool steady) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    glUseProgram(handProgram_);
    glBindVertexArray(handVao_);
    glBindBuffer(GL_ARRAY_BUFFER, handBuffer_);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    float mvp[16];
    if (steady) {
      WorldTimesViewProjection(frame_.worlds[0].data(), mvp);
      glUniformMatrix4fv(handMvp_, 1, GL_FALSE, mvp);
      glBindTexture(GL_TEXTURE_2D, handTextures_[0]);
      glDisable(GL_BLEND);
    }
    for (int i = 0; i < kDraws; ++i) {
      if (!steady) {
        WorldTimesViewProjection(frame_.worlds[i % 16].data(), mvp);
        glUniformMatrix4fv(handMvp_, 1, GL_FALSE, mvp);
        if (i % 4 == 0) glBindTexture(GL_TEXTURE_2D, handTextures_[(i / 4) % 4]);
        if (i % 8 == 0) {
          if ((i / 8) % 2 == 1)
            glEnable(GL_BLEND);
          else
            glDisable(GL_BLEND);
          if ((i / 16) % 2)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          else
            glBlendFunc(GL_ONE, GL_ONE);
        }
      }
      // Quads of whole vertices from offset 0: a quad's first vertex is its offset in vertices.
      const GLsizeiptr bytes = sizeof(Vertex) * 4;
      if (handOffset_ + bytes > kHandRing) {
        glBufferData(GL_ARRAY_BUFFER, kHandRing, nullptr, GL_STREAM_DRAW);
        handOffset_ = 0;
      }
      void* p = glMapBufferRange(GL_ARRAY_BUFFER, handOffset_, bytes,
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
      if (p) {
        std::memcpy(p, frame_.quads[i % 16].data(), bytes);
        glUnmapBuffer(GL_ARRAY_BUFFER);
      }
      glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(handOffset_ / sizeof(Vertex)), 4);
      handOffset_ += bytes;
    }
    glFinish();
    // The device's mirror does not know what this frame bound.
    dev_->mirror.Reset();
    if (dev_->vao) glBindVertexArray(dev_->vao);
    dev_->boundFramebuffer = -1;
    dev_->dirtyFlags |= zd3d::DirtyRaster | zd3d::DirtyViewport | zd3d::DirtyFramebuffer;
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
  }

  const char* error() const { return error_; }

 private:
  static constexpr GLsizeiptr kHandRing = 1 << 20;

  // out = world x the frame's view-projection, row-major, four-wide rows.
  void WorldTimesViewProjection(const float* world, float* out) const {
    using Row = float __attribute__((vector_size(16)));
    Row vp[4], r[4];
    std::memcpy(vp, viewProjection_, sizeof vp);
    for (int i = 0; i < 4; ++i)
      r[i] = world[i * 4] * vp[0] + world[i * 4 + 1] * vp[1] + world[i * 4 + 2] * vp[2] + world[i * 4 + 3] * vp[3];
    std::memcpy(out, r, sizeof r);
  }

  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  bool OpenHand() {
    static const char* kVs =
        "#version 300 es\n"
        "uniform mat4 uMVP;\n"
        "layout(location=0) in vec4 aPos;\n"
        "layout(location=1) in vec4 aCol;\n"
        "layout(location=2) in vec2 aUV;\n"
        "out vec4 vCol;\nout vec2 vUV;\n"
        "void main(){ gl_Position=uMVP*aPos; vCol=aCol.bgra; vUV=aUV; }\n";
    static const char* kFs =
        "#version 300 es\nprecision mediump float;\n"
        "uniform sampler2D uS0;\nin vec4 vCol;\nin vec2 vUV;\nout vec4 oC;\n"
        "void main(){ oC=texture(uS0,vUV)*vCol; }\n";
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &kVs, nullptr);
    glShaderSource(fs, 1, &kFs, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    handProgram_ = glCreateProgram();
    glAttachShader(handProgram_, vs);
    glAttachShader(handProgram_, fs);
    glLinkProgram(handProgram_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(handProgram_, GL_LINK_STATUS, &linked);
    if (!linked) return Fail("the hand-written program does not link");
    handMvp_ = glGetUniformLocation(handProgram_, "uMVP");
    glUseProgram(handProgram_);
    glUniform1i(glGetUniformLocation(handProgram_, "uS0"), 0);

    glGenVertexArrays(1, &handVao_);
    glBindVertexArray(handVao_);
    glGenBuffers(1, &handBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, handBuffer_);
    glBufferData(GL_ARRAY_BUFFER, kHandRing, nullptr, GL_STREAM_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    glGenTextures(4, handTextures_);
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 4; ++i) {
      for (int p = 0; p < 64; ++p) texels[p] = Texel(i, p % 8, p / 8);
      glBindTexture(GL_TEXTURE_2D, handTextures_[i]);
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    HandFrame(false);  // warm the driver's paths for this program too
    return true;
  }

  nerim::host::NativeWindow* window_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  zd3d::Device* dev_ = nullptr;
  FrameData frame_;
  // Direct3D's pixel centres onto GL's (half a pixel right and down) and its depth 0..1 onto
  // -1..1, for the 16x16 target: the projection a renderer of these quads needs on GL.
  const float viewProjection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1.0f / kSize, -1.0f / kSize, -1, 1};
  GLuint handProgram_ = 0, handBuffer_ = 0, handVao_ = 0, handTextures_[4] = {};
  GLint handMvp_ = -1;
  GLintptr handOffset_ = 0;
  const char* error_ = nullptr;
};

// A frame's time per draw, and what its state changes add per change over the steady frame.
struct FrameTimes {
  double changing = 0, steady = 0;  // seconds, summed over the run
  uint64_t calls = 0;               // GL calls of the changing frames

  void Report(benchmark::State& state, const char* prefix, double frames) const {
    const std::string p(prefix);
    state.counters[p + "ns_per_draw"] = 1e9 * changing / (frames * kDraws);
    state.counters[p + "ns_per_state_change"] = 1e9 * (changing - steady) / (frames * kStateChanges);
    state.counters[p + "gl_calls_per_draw"] =
        kGlCounting ? static_cast<double>(calls) / (frames * kDraws) : -1;
  }
};

template <typename Frame>
void Time(Frame frame, bool steady, double* seconds, uint64_t* calls) {
  const uint64_t before = GlCalls();
  const auto start = Clock::now();
  frame(steady);
  *seconds += std::chrono::duration<double>(Clock::now() - start).count();
  if (calls) *calls += GlCalls() - before;
}

void BM_DrawFrameVsHandWrittenGL(benchmark::State& state) {
  Bench bench;
  if (!bench.Open()) {
    state.SkipWithError(bench.error());
    bench.Close();
    return;
  }
  state.SetLabel(kLabel);
  bench.DeviceFrame(false);  // the first frames build the programs
  bench.DeviceFrame(true);
  const uint64_t buildsBefore = zd3d::g_ffCounters.builds;

  const auto device = [&](bool steady) { bench.DeviceFrame(steady); };
  const auto hand = [&](bool steady) { bench.HandFrame(steady); };
  FrameTimes ours, theirs;
  for (auto _ : state) {
    Time(device, false, &ours.changing, &ours.calls);
    Time(hand, false, &theirs.changing, &theirs.calls);
    Time(device, true, &ours.steady, nullptr);
    Time(hand, true, &theirs.steady, nullptr);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_hand_gl"] = theirs.changing > 0 ? ours.changing / theirs.changing : 0;
  // The hand frame's figures include the few calls that put the device's state back afterwards.
  ours.Report(state, "", frames);
  theirs.Report(state, "hand_", frames);
  state.counters["warm_compiles"] = static_cast<double>(zd3d::g_ffCounters.builds - buildsBefore);
  bench.Close();
}
BENCHMARK(BM_DrawFrameVsHandWrittenGL)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
