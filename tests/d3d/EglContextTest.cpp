// The EGL context on the game thread, headless windows attached and dropped through the event
// queue's window callback, and the capability and option rules of initialisation.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>

#include "D3dGameThread.h"
#include "LogCapture.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_egl.h"

namespace {

using nerim::host::NativeWindow;
using nerim::test::D3dGameThread;
using nerim::test::LogCapture;

// Looks for the text anywhere within a line, so callers may pass just the telling part of a
// message.
bool HasLine(const std::vector<nerim::test::SystemLogLine>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

// The device's window callback, as the device will register it.
void OnWindow(void* window, int attached) {
  // Runs on the game thread, inside the event pump, which is where the context is current and
  // surfaces may be exchanged.
  if (attached) {
    zd3d::Egl_AttachWindow(static_cast<ANativeWindow*>(window));
  } else {
    zd3d::Egl_DetachWindow();
  }
}

using Rgba = std::array<unsigned char, 4>;

// Clears the current surface to a colour (game thread).
void Clear(float r, float g, float b) {
  // glClear obeys the scissor test, which lets a test colour a single pixel with this same helper.
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// GL counts rows from the bottom, so (0, 0) is the lower left corner and (width - 1, height - 1)
// the upper right one. It needs the current context and so must run on the game thread.
Rgba ReadPixel(int x, int y) {
  Rgba pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

// The test thread plays the UI thread: it posts windows and waits, while the GL work goes to the
// one D3dGameThread that all tests share. The context therefore outlives each test, and only
// windows and platform state are set up anew.
class EglContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    ZibarPlatform_Reset();
    ZibarPlatform_SetWindowCallback(OnWindow);
  }
  void TearDown() override {
    // The window is given up while the callback is still registered, so the surface is released
    // before the native windows under it are destroyed.
    LoseWindow();
    ZibarPlatform_Reset();
    for (NativeWindow* w : windows_) nerim::host::NativeWindow_Destroy(w);
  }

  // The fixture owns what it makes here. A test that destroys a window itself has to take it out
  // of windows_, or TearDown would destroy it a second time.
  NativeWindow* MakeWindow(int width, int height) {
    NativeWindow* w = nerim::host::NativeWindow_CreateHeadless(width, height);
    windows_.push_back(w);
    return w;
  }
  // The game view posts its window; the game thread handles it in its event pump.
  void PostWindow(void* window, int width, int height) {
    NerimIOS_PostWindow(window, width, height);
    // Run returns once the pump is done, so after PostWindow the attach has been handled and its
    // effects can be checked.
    game_->Run([] { ZibarPlatform_PumpEvents(5000); });
  }
  // The view goes away: the UI thread waits for the game thread's ticket, as the shell does.
  void LoseWindow() {
    // The pump is posted first and without waiting, because PostWindowLost blocks this thread
    // until the game thread handles the loss. With Run here the pump would be over before the loss
    // was posted.
    auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
    NerimIOS_PostWindowLost(5000);
    pumped.get();
  }
  template <typename T>
  T OnGame(T (*fn)()) {
    T out{};
    game_->Run([&] { out = fn(); });
    return out;
  }

  D3dGameThread* game_ = nullptr;
  std::vector<NativeWindow*> windows_;
};

TEST_F(EglContextTest, InitialisesOnceOnTheGameThreadAndReportsTheGpu) {
  const auto& init = game_->init();
  EXPECT_EQ(init.secondResult, 1);
  EXPECT_TRUE(init.renderThreadOnGame);
  EXPECT_EQ(zd3d::Egl_IsReady(), 1);
  // Ready is a state of the whole process, but the render thread is judged by the calling thread:
  // neither this one nor a newly started one counts.
  EXPECT_EQ(zd3d::Egl_IsRenderThread(), 0) << "the test thread is not the render thread";
  int onOther = -1;
  std::thread([&] { onOther = zd3d::Egl_IsRenderThread(); }).join();
  EXPECT_EQ(onOther, 0);

  // The GL implementation's own names replace the start values.
  const zd3d::GlCaps& caps = zd3d::g_glcaps;
  // These are the values GlCaps starts with, so finding them here would mean that the report from
  // GL never arrived.
  EXPECT_STRNE(caps.vendor, "Zibar");
  EXPECT_STRNE(caps.renderer, "OpenGL ES 3.0");
  EXPECT_GE(caps.maxtex, 1);
  EXPECT_GE(caps.units, 1);
  EXPECT_LE(caps.units, 8);
  // Mesa's software rasteriser offers anisotropic filtering; the emulation declines it there.
  if (std::string(caps.renderer).find("llvmpipe") != std::string::npos) {
    EXPECT_FALSE(caps.aniso);
  }
  // The option file overrode the defaults: stream clamped, the out-of-range ring size ignored.
  EXPECT_EQ(caps.stream, 2);
  // The file asks for stream=7, which is clamped to 2, whereas a ring size out of range is dropped
  // and the default of 4 stays.
  EXPECT_EQ(caps.ring_mb, 4);
  EXPECT_EQ(caps.swap_interval, 0);
  EXPECT_TRUE(HasLine(init.log, "nerim-gl.cfg: stream=7,swap_interval=0"));
  EXPECT_TRUE(HasLine(init.log, std::string("GL: ") + caps.vendor + " / " + caps.renderer + " s3tc="));

  ASSERT_TRUE(init.gpuFileExists);
  const std::string head = std::string(caps.vendor) + " / " + caps.renderer + " / OpenGL ES";
  // rfind with position 0 matches only at the very start, so this is a prefix test.
  EXPECT_EQ(init.gpuFile.rfind(head, 0), 0u) << init.gpuFile;
  char tail[200];
  // The expected tail is built from the live capabilities, since they differ between GPUs. It
  // shows both sides of the clamping: stream=2 is the value in force, while opcoes repeats
  // stream=7 as it stood in the file.
  std::snprintf(tail, sizeof tail,
                " s3tc=%d map=%d stream=2 aniso=%d maxtex=%d units=%d opcoes=stream=7,swap_interval=0",
                caps.s3tc, caps.map, caps.aniso, caps.maxtex, caps.units);
  EXPECT_NE(init.gpuFile.find(tail), std::string::npos) << init.gpuFile;
  EXPECT_EQ(init.gpuFile.find('\n'), std::string::npos);
}

TEST_F(EglContextTest, DrawsIntoAHeadlessWindowAndKeepsObjectsAcrossWindowLoss) {
  // Capturing starts before the window is posted, so the line about its surface can't be missed.
  LogCapture log;
  GLuint texture = 0;
  game_->Run([&] {
    EXPECT_EQ(zd3d::Egl_HasWindow(), 0);
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT) << "current without a window";
    // The texture is made while no window exists and is looked up again after each change of
    // window. It would be gone if the context were recreated instead of being moved to another
    // surface.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
  });

  NativeWindow* window = MakeWindow(64, 32);
  PostWindow(window, 64, 32);
  EXPECT_TRUE(log.WaitForText("pencere yuzeyi 64x32", 1000));
  // A copy of the counters: they run on for the whole process, so only the difference can be
  // checked.
  const zd3d::Stats before = zd3d::g_stats;
  game_->Run([&] {
    ASSERT_EQ(zd3d::Egl_HasWindow(), 1);
    EXPECT_EQ(zd3d::Egl_SurfaceWidth(), 64);
    EXPECT_EQ(zd3d::Egl_SurfaceHeight(), 32);
    EXPECT_EQ(glIsTexture(texture), GL_TRUE) << "objects made before the window survive it";
    Clear(1, 0, 0);
    // The whole surface turns red, then the scissor limits the second clear to the pixel at (63,
    // 31), the last one of a 64x32 surface. Reading blue there shows that the surface really
    // reaches that far.
    glEnable(GL_SCISSOR_TEST);
    glScissor(63, 31, 1, 1);
    Clear(0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(zd3d::Egl_Swap(), 1);
    EXPECT_EQ(ReadPixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(63, 31), (Rgba{0, 0, 255, 255})) << "the surface has the window's size";
  });
  EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatSwap], before.n[zd3d::kStatSwap] + 1);

  LoseWindow();
  EXPECT_TRUE(log.WaitForText("pencere yuzeyi birakildi", 1000));
  game_->Run([&] {
    EXPECT_EQ(zd3d::Egl_HasWindow(), 0);
    EXPECT_EQ(zd3d::Egl_SurfaceWidth(), 0);
    EXPECT_EQ(zd3d::Egl_SurfaceHeight(), 0);
    // A swap without a surface returns 0 and must leave the counter alone.
    const uint64_t swaps = zd3d::g_stats.n[zd3d::kStatSwap];
    EXPECT_EQ(zd3d::Egl_Swap(), 0);
    EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatSwap], swaps) << "no swap without a window is counted";
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
  });

  // The view comes back with another size.
  NativeWindow* again = MakeWindow(16, 8);
  PostWindow(again, 16, 8);
  game_->Run([&] {
    EXPECT_EQ(zd3d::Egl_SurfaceWidth(), 16);
    EXPECT_EQ(zd3d::Egl_SurfaceHeight(), 8);
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    Clear(0, 1, 0);
    EXPECT_EQ(zd3d::Egl_Swap(), 1);
    EXPECT_EQ(ReadPixel(15, 7), (Rgba{0, 255, 0, 255}));
    // GL objects belong to the context, so the texture is deleted on the game thread too.
    glDeleteTextures(1, &texture);
  });
}

TEST_F(EglContextTest, SameWindowKeepsItsSurfaceAnotherReplacesIt) {
  NativeWindow* first = MakeWindow(20, 10);
  NativeWindow* second = MakeWindow(30, 12);
  PostWindow(first, 20, 10);
  // Capturing begins after the first window is attached, so its own surface line can't be mistaken
  // for one caused by the steps below.
  LogCapture log;
  game_->Run([&] {
    Clear(1, 1, 0);
    // Attaching the window that is already attached succeeds without a new surface: the yellow
    // pixel is still there and no release is logged.
    EXPECT_EQ(zd3d::Egl_AttachWindow(reinterpret_cast<ANativeWindow*>(first)), 1);
    EXPECT_EQ(ReadPixel(19, 9), (Rgba{255, 255, 0, 255})) << "the same surface is kept";
  });
  EXPECT_FALSE(HasLine(log.Lines(), "pencere yuzeyi birakildi"));

  // Another window does replace the surface, so the log now holds both the release of the old one
  // and the 30x12 of the new one.
  PostWindow(second, 30, 12);
  const auto lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "pencere yuzeyi birakildi"));
  EXPECT_TRUE(HasLine(lines, "pencere yuzeyi 30x12"));
  game_->Run([&] {
    EXPECT_EQ(zd3d::Egl_SurfaceWidth(), 30);
    EXPECT_EQ(zd3d::Egl_SurfaceHeight(), 12);
  });
}

TEST_F(EglContextTest, RefusedWindowLeavesTheContextUsable) {
  LogCapture log;
  int foreign = 0;  // not a window of the host
  NativeWindow* gone = MakeWindow(8, 8);
  nerim::host::NativeWindow_Destroy(gone);
  // The window is already destroyed, so it leaves the list that TearDown walks. The pointer value
  // is kept on to stand for a stale handle.
  windows_.pop_back();
  game_->Run([&] {
    // Null, a pointer that is no window, and a window already destroyed are each refused with 0,
    // and none becomes the current window.
    EXPECT_EQ(zd3d::Egl_AttachWindow(nullptr), 0);
    EXPECT_EQ(zd3d::Egl_AttachWindow(reinterpret_cast<ANativeWindow*>(&foreign)), 0);
    EXPECT_EQ(zd3d::Egl_AttachWindow(reinterpret_cast<ANativeWindow*>(gone)), 0);
    EXPECT_EQ(zd3d::Egl_HasWindow(), 0);
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // A generated name becomes a buffer object only when it is first bound, so glIsBuffer answers
    // true here only if the context really carried out the calls.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);
    glDeleteBuffers(1, &buffer);
  });
  const auto lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "eglCreateWindowSurface basarisiz 0x"));
  for (const auto& line : lines)
    if (line.text.find("eglCreateWindowSurface") != std::string::npos) {
      // Every line about the failed surface has to be logged as an error under this tag, not just
      // the first.
      EXPECT_TRUE(line.error);
      EXPECT_EQ(line.tag, "ZibarD3D8");
    }

  // A real window still attaches afterwards.
  NativeWindow* window = MakeWindow(4, 4);
  PostWindow(window, 4, 4);
  EXPECT_EQ(OnGame(zd3d::Egl_HasWindow), 1);
}

TEST_F(EglContextTest, MakeCurrentRestoresTheContextOnTheRightSurface) {
  NativeWindow* window = MakeWindow(24, 6);
  PostWindow(window, 24, 6);
  game_->Run([] {
    EGLDisplay display = eglGetCurrentDisplay();
    // Leaves the game thread with no context at all, so whatever is current afterwards was set by
    // Egl_MakeCurrent.
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    zd3d::Egl_MakeCurrent();
    ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EGLint width = 0;
    // The width tells which surface was chosen: 24 is the window, 1 the small pbuffer used when
    // there is no window.
    eglQuerySurface(display, eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &width);
    EXPECT_EQ(width, 24) << "back on the window surface";
  });
  LoseWindow();
  game_->Run([] {
    EGLDisplay display = eglGetCurrentDisplay();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    zd3d::Egl_MakeCurrent();
    ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EGLint width = 0;
    eglQuerySurface(display, eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &width);
    EXPECT_EQ(width, 1) << "back on the 1x1 pbuffer";
  });
}

// ---- Capabilities from what GL reports -------------------------------------------------------

TEST(EglCapsTest, CapabilitiesFollowTheReport) {
  // Longer than the renderer field, which keeps 127 characters.
  const std::string longName(200, 'r');
  // The report is what GL would say; the fields after it are the capabilities expected from it, so
  // the rules are tested without a GPU.
  struct Case {
    const char* name;
    zd3d::GlReport report;
    bool s3tc, aniso;
    float maxAniso;
    int maxtex, units;
    bool map;
    int stream;
    bool bufOrphan;
    const char* vendor;
    std::string renderer;
  };
  // In a report the numbers are texture size, texture units and greatest anisotropy. Extension
  // names count only as whole words, and the dxt names only as a full set of three. Sizes of 0 or
  // below become 2048, and units stop at 8: 16 gives 8, while 4 stays 4. An anisotropy of 16 is
  // used only with its extension and on hardware; otherwise the result is 1.
  const Case kCases[] = {
      {"s3tc extension",
       {"GL_OES_x GL_EXT_texture_compression_s3tc", "V", "R", 4096, 8, 16},
       true,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"dxt trio",
       {"GL_EXT_texture_compression_dxt1 GL_ANGLE_texture_compression_dxt3 GL_ANGLE_texture_compression_dxt5",
        "V", "R", 4096, 8, 1},
       true,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"dxt trio without dxt5",
       {"GL_EXT_texture_compression_dxt1 GL_ANGLE_texture_compression_dxt3", "V", "R", 4096, 8, 1},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"longer name is not the extension",
       {"GL_EXT_texture_compression_s3tc_srgb XGL_EXT_texture_filter_anisotropic", "V", "R", 4096, 8, 16},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"whole word after a partial one",
       {"GL_EXT_texture_compression_s3tc_srgb GL_EXT_texture_compression_s3tc", "V", "R", 4096, 8, 1},
       true,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"anisotropy read",
       {"GL_EXT_texture_filter_anisotropic", "V", "R", 4096, 8, 16},
       false,
       true,
       16.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"software rasteriser filters without anisotropy",
       {"GL_EXT_texture_filter_anisotropic", "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 16384, 8, 16},
       false,
       false,
       1.0f,
       16384,
       8,
       true,
       0,
       false,
       "Mesa",
       "llvmpipe (LLVM 15.0.6, 256 bits)"},
      {"its simpler sibling as well",
       {"GL_EXT_texture_filter_anisotropic", "Mesa", "softpipe", 16384, 8, 16},
       false,
       false,
       1.0f,
       16384,
       8,
       true,
       0,
       false,
       "Mesa",
       "softpipe"},
      {"no extension string",
       {nullptr, "V", "R", 4096, 8, 16},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"texture size 0 and 16 units",
       {"", "V", "R", 0, 16, 1},
       false,
       false,
       1.0f,
       2048,
       8,
       true,
       0,
       false,
       "V",
       "R"},
      {"texture size below 0, 4 units",
       {"", "V", "R", -1, 4, 1},
       false,
       false,
       1.0f,
       2048,
       4,
       true,
       0,
       false,
       "V",
       "R"},
      {"emulator turns mapping off",
       {"GL_A ANDROID_EMU_native_sync GL_B", "V", "R", 8192, 8, 1},
       false,
       false,
       1.0f,
       8192,
       8,
       false,
       0,
       false,
       "V",
       "R"},
      {"adreno streams and orphans",
       {"", "Qualcomm", "Adreno (TM) 640", 4096, 8, 1},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       1,
       true,
       "Qualcomm",
       "Adreno (TM) 640"},
      {"names kept when GL gives none",
       {"", nullptr, nullptr, 4096, 8, 1},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "Zibar",
       "OpenGL ES 3.0"},
      {"long renderer cut to 127",
       {"", "V", longName.c_str(), 4096, 8, 1},
       false,
       false,
       1.0f,
       4096,
       8,
       true,
       0,
       false,
       "V",
       longName.substr(0, 127)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row starts from fresh defaults, which is how missing names can show up as "Zibar" and
    // "OpenGL ES 3.0".
    zd3d::GlCaps caps;
    zd3d::Egl_FillCaps(&caps, c.report);
    EXPECT_EQ(caps.s3tc, c.s3tc);
    EXPECT_EQ(caps.aniso, c.aniso);
    EXPECT_EQ(caps.maxAniso, c.maxAniso);
    EXPECT_EQ(caps.maxtex, c.maxtex);
    EXPECT_EQ(caps.units, c.units);
    EXPECT_EQ(caps.map, c.map);
    EXPECT_EQ(caps.stream, c.stream);
    EXPECT_EQ(caps.buf_orphan, c.bufOrphan);
    EXPECT_STREQ(caps.vendor, c.vendor);
    EXPECT_EQ(caps.renderer, c.renderer);
  }
}

TEST(EglCapsTest, OptionFileOverridesCapabilities) {
  // The summary lists the options that were accepted, with their values as written; the fields
  // after it are the values in force, including defaults no option touched.
  struct Case {
    const char* name;
    std::string file;
    const char* vendor;
    const char* renderer;
    std::string summary;
    bool map, bufOrphan, programCache;
    int swapInterval, stream, ringMb;
  };
  // In the first row ring_mb=65 is out of range and missing from the summary, ring_mb=8 replaces
  // the default, and stream=7 is listed as written but takes effect as 2. A device prefix is
  // matched without regard to case, so ADRENO.map works on an Adreno, but the key itself must be
  // lower case: Map=0 does nothing.
  const Case kCases[] = {
      {"every key",
       "map=0\nbuf_orphan=1\nprogram_cache=0\nswap_interval=-3\nstream=7\nring_mb=65\nring_mb=8\n", "V", "R",
       "map=0,buf_orphan=1,program_cache=0,swap_interval=-3,stream=7,ring_mb=8", false, true, false, -3, 2,
       8},
      {"comments, blanks and lines without =", "  # map=0\nmap 0\n\t stream \t=1\r\n\n", "V", "R", "stream=1",
       true, false, true, 1, 1, 4},
      {"stream below range", "stream=-4\nring_mb=0\n", "V", "R", "stream=-4", true, false, true, 1, 0, 4},
      {"device filters", "apple.stream=2\nadreno.ring_mb=16\nADRENO.map=0\n", "Qualcomm", "Adreno (TM) 640",
       "ring_mb=16,map=0", false, false, true, 1, 0, 16},
      {"keys are case-sensitive", "Map=0\nfoo=1\n", "V", "R", "", true, false, true, 1, 0, 4},
      {"tail of an overlong line is no line", "#" + std::string(170, 'x') + "map=0\nstream=1\n", "V", "R",
       "stream=1", true, false, true, 1, 1, 4},
      {"overlong line keeps its head", "map=0" + std::string(200, ' ') + "\n", "V", "R", "map=0", false,
       false, true, 1, 0, 4},
      {"last line without a line end", "ring_mb=64", "V", "R", "ring_mb=64", true, false, true, 1, 0, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nerim::test::TempDir dir;
    dir.write("nerim-gl.cfg", c.file);
    LogCapture log;
    zd3d::GlCaps caps;
    EXPECT_EQ(zd3d::Egl_ReadGlConfig(dir.file("nerim-gl.cfg").c_str(), c.vendor, c.renderer, &caps),
              c.summary);
    // The line is logged even when no option was accepted, as in the row with an empty summary.
    EXPECT_TRUE(HasLine(log.Lines(), "nerim-gl.cfg: " + c.summary));
    EXPECT_EQ(caps.map, c.map);
    EXPECT_EQ(caps.buf_orphan, c.bufOrphan);
    EXPECT_EQ(caps.program_cache, c.programCache);
    EXPECT_EQ(caps.swap_interval, c.swapInterval);
    EXPECT_EQ(caps.stream, c.stream);
    EXPECT_EQ(caps.ring_mb, c.ringMb);
  }
}

TEST(EglCapsTest, OptionSummaryIsBoundedAndAMissingFileChangesNothing) {
  nerim::test::TempDir dir;
  std::string many;
  // Each entry takes 18 characters and a comma, so 40 of them would need 759. The summary stops at
  // 199: ten whole entries with their commas make 190, and 9 characters of the eleventh follow.
  for (int i = 0; i < 40; ++i) many += "swap_interval=1234\n";
  dir.write("nerim-gl.cfg", many);
  zd3d::GlCaps caps;
  const std::string summary = zd3d::Egl_ReadGlConfig(dir.file("nerim-gl.cfg").c_str(), "V", "R", &caps);
  EXPECT_EQ(summary.size(), 199u);
  EXPECT_EQ(summary.rfind("swap_interval=1234,swap_interval=1234,", 0), 0u);
  // Only the summary is cut; the option itself still takes effect.
  EXPECT_EQ(caps.swap_interval, 1234);

  LogCapture log;
  zd3d::GlCaps untouched;
  // A missing file gives an empty summary, leaves the defaults and logs nothing, unlike a file
  // that is present but holds no usable option.
  EXPECT_EQ(zd3d::Egl_ReadGlConfig(dir.file("absent.cfg").c_str(), "V", "R", &untouched), "");
  EXPECT_EQ(untouched.swap_interval, 1);
  EXPECT_FALSE(HasLine(log.Lines(), "nerim-gl.cfg:"));
}

TEST(NativeWindowTest, HeadlessWindowsHaveTheirSizeAndStaleHandlesAreRefused) {
  // Both sides must be positive: a width of 0 or a negative height yields no window.
  EXPECT_EQ(nerim::host::NativeWindow_CreateHeadless(0, 10), nullptr);
  EXPECT_EQ(nerim::host::NativeWindow_CreateHeadless(10, -1), nullptr);
  NativeWindow* window = nerim::host::NativeWindow_CreateHeadless(640, 360);
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  EXPECT_TRUE(nerim::host::NativeWindow_GetSize(window, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  nerim::host::NativeWindow_Destroy(window);
  // The marker values show that a refused query leaves its outputs as they were, so a caller has
  // to look at the result before using the size.
  w = h = -7;
  EXPECT_FALSE(nerim::host::NativeWindow_GetSize(window, &w, &h));
  EXPECT_EQ(w, -7);
  nerim::host::NativeWindow_Destroy(nullptr);
}

}  // namespace
