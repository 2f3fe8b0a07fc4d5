/*
 * Creates one OpenGL ES 3 context, keeps it current on a window, a tiny pbuffer or no surface, and
 * paces and times the buffer swaps. Egl_Init comes first: it picks display and config, makes the
 * context current, then fills g_glcaps from GL and after that from the option file.
 * Egl_AttachWindow and Egl_DetachWindow move that same context on and off a window surface, so GL
 * objects outlive a window. Egl_Swap sleeps for the frame limit before it swaps; Stats_OnPresent
 * counts the frame and about once a second rereads the limit and scene options.
 */
#include "zd3d_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "zd3d_log.h"

namespace {

constexpr EGLint kPlatformAngle = 0x3202;          // EGL_PLATFORM_ANGLE_ANGLE
constexpr EGLAttrib kPlatformAngleType = 0x3203;   // EGL_PLATFORM_ANGLE_TYPE_ANGLE
constexpr EGLAttrib kPlatformAngleMetal = 0x3489;  // EGL_PLATFORM_ANGLE_TYPE_METAL_ANGLE
constexpr GLenum kMaxAnisotropy = 0x84FF;          // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

// After a successful Egl_Init either pbufferSurface is a real surface or surfaceless is true.
// windowSurface marks an attached window; window, width and height are cleared together with it.
struct EglState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface windowSurface = EGL_NO_SURFACE;
  EGLSurface pbufferSurface = EGL_NO_SURFACE;
  ANativeWindow* window = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool surfaceless = false;
};
EglState s_egl;

std::atomic<bool> s_ready{false};

double s_limitWait = 0;
int32_t s_fpsLimit = 0;
// Stats_Now time of the last swap attempt; 0 means none yet, which lets the first swap through
// without a wait.
double s_lastSwap = 0;
std::atomic<zd3d::StatsClock> s_clock{nullptr};

// Indexed by StatKind, so the order must follow that enum. Each name becomes the prefix of three
// fields in the statistics file, such as tex_ms, tex_n and tex_kb.
const char* const kStatNames[zd3d::kStatKinds] = {"swap", "tex", "prog", "buf", "ring", "read"};

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1000000.0;
}

// Null gives an empty string. std::tolower is undefined for negative values, hence the unsigned
// cast.
std::string Lower(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string VendorRenderer(const char* vendor, const char* renderer) {
  return Lower(vendor) + " " + Lower(renderer);
}

// eglChooseConfig treats the sizes as minimums and sorts deeper colour first, so its first result
// may be larger than asked. The loop looks for an exact match without multisampling and falls back
// to the first result when there is none.
bool ChooseConfig(EGLint surfaceType, EGLConfig* out) {
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_ES3_BIT,
                               EGL_SURFACE_TYPE,
                               surfaceType,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_ALPHA_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               24,
                               EGL_STENCIL_SIZE,
                               8,
                               EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  if (!eglChooseConfig(s_egl.display, attributes, configs, 64, &count) || count < 1) return false;
  const EGLint wanted[][2] = {{EGL_RED_SIZE, 8},   {EGL_GREEN_SIZE, 8},  {EGL_BLUE_SIZE, 8},
                              {EGL_ALPHA_SIZE, 8}, {EGL_DEPTH_SIZE, 24}, {EGL_STENCIL_SIZE, 8},
                              {EGL_SAMPLES, 0}};
  for (EGLint i = 0; i < count; ++i) {
    bool exact = true;
    for (const auto& w : wanted) {
      EGLint value = -1;
      eglGetConfigAttrib(s_egl.display, configs[i], w[0], &value);
      if (value != w[1]) {
        exact = false;
        break;
      }
    }
    if (exact) {
      *out = configs[i];
      return true;
    }
  }
  *out = configs[0];
  return true;
}

// Current on the pbuffer, or with no surface when there is none.
EGLBoolean MakeCurrentOffscreen() {
  EGLSurface surface = s_egl.surfaceless ? EGL_NO_SURFACE : s_egl.pbufferSurface;
  return eglMakeCurrent(s_egl.display, surface, surface, s_egl.context);
}

// Reads g_glcaps, so it has to run after the option file was applied; "-" stands for no applied
// options.
void WriteGpuFile(const char* version, const std::string& summary) {
  FILE* file = std::fopen("nerim-gpu.txt", "w");
  if (!file) return;
  const zd3d::GlCaps& c = zd3d::g_glcaps;
  std::fprintf(file, "%s / %s / %s s3tc=%d map=%d stream=%d aniso=%d maxtex=%d units=%d opcoes=%s", c.vendor,
               c.renderer, version ? version : "", c.s3tc, c.map, c.stream, c.aniso, c.maxtex, c.units,
               summary.empty() ? "-" : summary.c_str());
  std::fclose(file);
}

// One integer read with "%d" from a small option file; fallback when missing or unreadable.
int ReadIntFile(const char* path, int fallback) {
  FILE* file = std::fopen(path, "r");
  if (!file) return fallback;
  int value = 0;
  const bool ok = std::fscanf(file, "%d", &value) == 1;
  std::fclose(file);
  return ok ? value : fallback;
}

// Written under a temporary name and renamed only after a clean close, so a reader finds the old
// or the new file, not half of one.
void WriteStatsFile() {
  FILE* file = std::fopen("nerim-gl-stats.txt.tmp", "w");
  if (!file) return;
  const zd3d::Stats& s = zd3d::g_stats;
  std::fprintf(file,
               "frames=%llu frame_ms=%.1f slow100=%llu slow500=%llu draws=%llu ring_wraps=%llu fps_limit=%d "
               "res3d=%d ui_hires=%d scene_native=%d",
               static_cast<unsigned long long>(s.frames), s.frame_ms,
               static_cast<unsigned long long>(s.slow100), static_cast<unsigned long long>(s.slow500),
               static_cast<unsigned long long>(s.draws), static_cast<unsigned long long>(s.ring_wraps),
               s_fpsLimit, zd3d::g_scenePercent, zd3d::g_uiHires, zd3d::g_sceneNative);
  for (int k = 0; k < zd3d::kStatKinds; ++k) {
    std::fprintf(file, " %s_ms=%.1f %s_n=%llu %s_kb=%llu", kStatNames[k], s.ms[k], kStatNames[k],
                 static_cast<unsigned long long>(s.n[k]), kStatNames[k],
                 static_cast<unsigned long long>(s.bytes[k] / 1024));
  }
  const bool written = std::fclose(file) == 0;
  if (written) std::rename("nerim-gl-stats.txt.tmp", "nerim-gl-stats.txt");
}

}  // namespace

namespace zd3d {

GlCaps g_glcaps;
Stats g_stats{};
int32_t g_scenePercent = 100;
int32_t g_frame = 1;
int32_t g_sceneNative = 0;
int32_t g_uiHires = 0;

StatTimer::StatTimer(int32_t timerKind) : kind(timerKind), start(Stats_Now()) {}

StatTimer::~StatTimer() {
  if (kind < 0 || kind >= kStatKinds) return;
  g_stats.ms[kind] += Stats_Now() - start;
  g_stats.n[kind] += 1;
  g_stats.bytes[kind] += bytes;
}

double Stats_Now() {
  const StatsClock clock = s_clock.load(std::memory_order_acquire);
  return clock ? clock() : MonotonicMs();
}

void Stats_SetClock(StatsClock clock) {
  s_clock.store(clock, std::memory_order_release);
}

bool Egl_HasExtension(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  const size_t length = std::strlen(name);
  // strstr also hits inside longer names, so each hit is checked at both ends and the search goes
  // on one character later. Looking for "GL_EXT_foo" in "GL_EXT_foo_bar GL_EXT_foo" rejects the
  // first hit and accepts the second.
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    const bool startsWord = at == extensions || at[-1] == ' ';
    const bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

void Egl_FillCaps(GlCaps* caps, const GlReport& report) {
  if (report.renderer) std::snprintf(caps->renderer, sizeof caps->renderer, "%s", report.renderer);
  if (report.vendor) std::snprintf(caps->vendor, sizeof caps->vendor, "%s", report.vendor);
  const char* ext = report.extensions;
  // S3TC counts as present through the one combined extension or through all three separate ones.
  // GetGLUploadFmt sends the whole DXT family down the compressed path on this single flag, so
  // partial support must count as none.
  caps->s3tc = Egl_HasExtension(ext, "GL_EXT_texture_compression_s3tc") ||
               (Egl_HasExtension(ext, "GL_EXT_texture_compression_dxt1") &&
                Egl_HasExtension(ext, "GL_ANGLE_texture_compression_dxt3") &&
                Egl_HasExtension(ext, "GL_ANGLE_texture_compression_dxt5"));
  caps->aniso = Egl_HasExtension(ext, "GL_EXT_texture_filter_anisotropic");
  // Mesa's software rasterisers filter anisotropically texel by texel over a pixel's footprint,
  // with no bound where a texture has no smaller level to go to (one level, or lower levels not
  // filled yet): one minified draw then takes seconds, and every later upload waits behind it.
  // They get the plain filters.
  const std::string gpu = VendorRenderer(report.vendor, report.renderer);
  if (gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos) caps->aniso = false;
  if (caps->aniso) caps->maxAniso = report.maxAniso;
  // A limit below 1 is no usable answer, so the 2048 that OpenGL ES 3 guarantees is used.
  caps->maxtex = report.maxTextureSize < 1 ? 2048 : report.maxTextureSize;
  caps->units = std::min(report.textureUnits, 8);
  if (ext && std::strstr(ext, "ANDROID_EMU")) caps->map = false;
  if (gpu.find("adreno") != std::string::npos) {
    caps->stream = 1;
    caps->buf_orphan = true;
  }
}

// Each line is "key=value" or "gpu.key=value", where the prefix must occur in the vendor or
// renderer text, ignoring case. "adreno.map=0" is split at the dot, "adreno" is searched for, and
// map is set to 0. A later line overrides an earlier one for the same key.
std::string Egl_ReadGlConfig(const char* path, const char* vendor, const char* renderer, GlCaps* caps) {
  FILE* file = std::fopen(path, "r");
  if (!file) return std::string();
  const std::string gpu = VendorRenderer(vendor, renderer);
  char summary[200] = "";
  size_t used = 0;
  char line[160];
  bool continuation = false;
  while (std::fgets(line, sizeof line, file)) {
    // The tail of a line longer than the buffer is not a line of its own.
    const bool wasContinuation = continuation;
    // A read without a newline is either a piece of a long line or the last line of the file; the
    // end-of-file test tells the two apart.
    continuation = std::strchr(line, '\n') == nullptr && !std::feof(file);
    if (wasContinuation) continue;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#') continue;
    const char* equals = std::strchr(p, '=');
    if (!equals) continue;
    std::string key(p, static_cast<size_t>(equals - p));
    const int value = std::atoi(equals + 1);
    const size_t dot = key.find('.');
    if (dot != std::string::npos) {
      if (gpu.find(Lower(key.substr(0, dot).c_str())) == std::string::npos) continue;
      key.erase(0, dot + 1);
    }
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (key == "map") {
      caps->map = value != 0;
    } else if (key == "buf_orphan") {
      caps->buf_orphan = value != 0;
    } else if (key == "program_cache") {
      caps->program_cache = value != 0;
    } else if (key == "swap_interval") {
      caps->swap_interval = value;
    } else if (key == "stream") {
      caps->stream = std::clamp(value, 0, 2);
    } else if (key == "ring_mb" && value >= 1 && value <= 64) {
      caps->ring_mb = value;
    } else {
      continue;
    }
    if (used < sizeof summary - 1) {
      const int n = std::snprintf(summary + used, sizeof summary - used, "%s%s=%d", used ? "," : "",
                                  key.c_str(), value);
      // snprintf returns the length it wanted, not what it wrote, so used is capped at the last
      // byte. From then on the summary stops growing, though further options still apply.
      if (n > 0) used = std::min(sizeof summary - 1, used + static_cast<size_t>(n));
    }
  }
  std::fclose(file);
  __android_log_print(4, "ZibarD3D8", "nerim-gl.cfg: %s", summary);
  return summary;
}

int Egl_Init() {
  if (s_egl.context != EGL_NO_CONTEXT) return 1;

  const EGLAttrib angle[] = {kPlatformAngleType, kPlatformAngleMetal, EGL_NONE};
  s_egl.display = eglGetPlatformDisplay(kPlatformAngle, EGL_DEFAULT_DISPLAY, angle);
  // Without that platform display the host's own display serves its windows.
  if (s_egl.display == EGL_NO_DISPLAY) s_egl.display = nerim::host::NativeWindow_EglDisplay();
  if (s_egl.display == EGL_NO_DISPLAY) s_egl.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (s_egl.display == EGL_NO_DISPLAY || !eglInitialize(s_egl.display, nullptr, nullptr)) {
    s_egl.display = EGL_NO_DISPLAY;
    __android_log_print(6, "ZibarD3D8", "eglInitialize basarisiz");
    return 0;
  }

  const EGLint windowBit = nerim::host::NativeWindow_EglSurfaceType();
  s_egl.surfaceless = false;
  // A config for both windows and pbuffers is preferred, because the context needs something to be
  // current on before a window arrives. With a window-only config it has to be current without a
  // surface until then.
  if (!ChooseConfig(windowBit | EGL_PBUFFER_BIT, &s_egl.config)) {
    if (!ChooseConfig(windowBit, &s_egl.config)) {
      __android_log_print(6, "ZibarD3D8", "uygun egl config yok");
      return 0;
    }
    s_egl.surfaceless = true;
  }

  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  EGLContext context = eglCreateContext(s_egl.display, s_egl.config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    __android_log_print(6, "ZibarD3D8", "eglCreateContext basarisiz 0x%x", eglGetError());
    return 0;
  }

  if (!s_egl.surfaceless) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s_egl.pbufferSurface = eglCreatePbufferSurface(s_egl.display, s_egl.config, pbufferAttributes);
    if (s_egl.pbufferSurface == EGL_NO_SURFACE) s_egl.surfaceless = true;
  }

  // Stored before the call below because MakeCurrentOffscreen reads the context from s_egl; the
  // failure path takes it back, so a later call can retry.
  s_egl.context = context;
  if (!MakeCurrentOffscreen()) {
    __android_log_print(6, "ZibarD3D8", "eglMakeCurrent (pbuffer) basarisiz 0x%x", eglGetError());
    // A context that never became current is no initialised emulation: drop it so that a later
    // call tries again instead of reporting success without capabilities.
    if (s_egl.pbufferSurface != EGL_NO_SURFACE) eglDestroySurface(s_egl.display, s_egl.pbufferSurface);
    eglDestroyContext(s_egl.display, context);
    s_egl.pbufferSurface = EGL_NO_SURFACE;
    s_egl.context = EGL_NO_CONTEXT;
    return 0;
  }
  s_ready.store(true, std::memory_order_release);
  Egl_SetRenderThread();

  GlReport report;
  report.extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  report.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  report.vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  GLint value = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  report.maxTextureSize = value;
  value = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
  report.textureUnits = value;
  if (Egl_HasExtension(report.extensions, "GL_EXT_texture_filter_anisotropic")) {
    GLfloat aniso = 1.0f;
    glGetFloatv(kMaxAnisotropy, &aniso);
    report.maxAniso = aniso;
  }
  // GPU defaults first and options second, so the file has the last word. The names passed on are
  // the copies in g_glcaps, which cannot be null.
  Egl_FillCaps(&g_glcaps, report);
  const std::string summary = Egl_ReadGlConfig("nerim-gl.cfg", g_glcaps.vendor, g_glcaps.renderer, &g_glcaps);

  __android_log_print(4, "ZibarD3D8", "GL: %s / %s s3tc=%d map=%d aniso=%d(%.0f) maxtex=%d units=%d",
                      g_glcaps.vendor, g_glcaps.renderer, g_glcaps.s3tc, g_glcaps.map, g_glcaps.aniso,
                      static_cast<double>(g_glcaps.maxAniso), g_glcaps.maxtex, g_glcaps.units);
  WriteGpuFile(reinterpret_cast<const char*>(glGetString(GL_VERSION)), summary);
  return 1;
}

std::atomic<pthread_t> g_renderThread{};
std::atomic<bool> g_renderThreadKnown{false};

void Egl_SetRenderThread() {
  // The id goes in first and the flag second with release order, so a thread that sees the flag in
  // Egl_IsRenderThread also sees the id.
  g_renderThread.store(pthread_self(), std::memory_order_relaxed);
  g_renderThreadKnown.store(true, std::memory_order_release);
}

int Egl_IsReady() {
  return s_ready.load(std::memory_order_acquire) ? 1 : 0;
}

void Egl_DetachWindow() {
  if (s_egl.windowSurface == EGL_NO_SURFACE) return;
  // The context leaves the surface first, because EGL keeps a destroyed surface alive while it is
  // still current. The context itself stays, and its GL objects with it.
  MakeCurrentOffscreen();
  eglDestroySurface(s_egl.display, s_egl.windowSurface);
  s_egl.windowSurface = EGL_NO_SURFACE;
  s_egl.window = nullptr;
  s_egl.width = 0;
  s_egl.height = 0;
  __android_log_print(4, "ZibarD3D8", "pencere yuzeyi birakildi");
}

// Repeating the call with the attached window does nothing and returns 1, while another window
// replaces the first. Without a window or before a successful Egl_Init it returns 0.
int Egl_AttachWindow(ANativeWindow* window) {
  if (!window || s_egl.context == EGL_NO_CONTEXT) return 0;
  if (s_egl.windowSurface != EGL_NO_SURFACE) {
    if (s_egl.window == window) return 1;
    Egl_DetachWindow();
  }
  EGLSurface surface = nerim::host::NativeWindow_CreateEglSurface(s_egl.display, s_egl.config, window);
  if (surface == EGL_NO_SURFACE) {
    __android_log_print(6, "ZibarD3D8", "eglCreateWindowSurface basarisiz 0x%x", eglGetError());
    return 0;
  }
  s_egl.window = window;
  if (!eglMakeCurrent(s_egl.display, surface, surface, s_egl.context)) {
    __android_log_print(6, "ZibarD3D8", "eglMakeCurrent (pencere) basarisiz 0x%x", eglGetError());
    // Back onto the pbuffer, so GL objects stay usable and a later attach can succeed.
    MakeCurrentOffscreen();
    eglDestroySurface(s_egl.display, surface);
    s_egl.window = nullptr;
    return 0;
  }
  // Set only after the surface became current, so Egl_HasWindow and Egl_Swap do not act on a
  // window that failed to bind.
  s_egl.windowSurface = surface;
  eglQuerySurface(s_egl.display, surface, EGL_WIDTH, &s_egl.width);
  eglQuerySurface(s_egl.display, surface, EGL_HEIGHT, &s_egl.height);
  // The interval applies to the surface bound to the current context, so it is set again for each
  // new window and only after eglMakeCurrent.
  eglSwapInterval(s_egl.display, g_glcaps.swap_interval);
  __android_log_print(4, "ZibarD3D8", "pencere yuzeyi %dx%d", s_egl.width, s_egl.height);
  return 1;
}

int Egl_HasWindow() {
  return s_egl.windowSurface != EGL_NO_SURFACE ? 1 : 0;
}

// Asks EGL on each call so that a resized window is noticed; with no window attached the result is
// 0.
int Egl_SurfaceWidth() {
  if (s_egl.windowSurface != EGL_NO_SURFACE)
    eglQuerySurface(s_egl.display, s_egl.windowSurface, EGL_WIDTH, &s_egl.width);
  return s_egl.width;
}

int Egl_SurfaceHeight() {
  if (s_egl.windowSurface != EGL_NO_SURFACE)
    eglQuerySurface(s_egl.display, s_egl.windowSurface, EGL_HEIGHT, &s_egl.height);
  return s_egl.height;
}

void Egl_MakeCurrent() {
  if (s_egl.context == EGL_NO_CONTEXT || eglGetCurrentContext() == s_egl.context) return;
  if (s_egl.windowSurface != EGL_NO_SURFACE) {
    eglMakeCurrent(s_egl.display, s_egl.windowSurface, s_egl.windowSurface, s_egl.context);
  } else {
    MakeCurrentOffscreen();
  }
}

int Egl_Swap() {
  if (s_egl.windowSurface == EGL_NO_SURFACE) return 0;
  s_limitWait = 0;
  if (s_fpsLimit >= 1 && s_lastSwap > 0) {
    // The sleep ends 4 ms before the frame period is over, counted from the last swap. At 30 fps
    // the period is 33.3 ms, so a call 10 ms after the last swap sleeps about 19.3 ms.
    const double wait = s_lastSwap + 1000.0 / s_fpsLimit - 4.0 - Stats_Now();
    // Below 1000 ms the nanoseconds stay under one second, as tv_nsec requires. The lowest limit,
    // 10 fps, waits at most 96 ms unless the clock went backwards.
    if (wait > 0 && wait < 1000) {
      timespec ts{0, static_cast<long>(wait * 1000000.0)};
      nanosleep(&ts, nullptr);
      s_limitWait = wait;
    }
  }
  // Taken after the sleep, so the swap statistics leave out the limiter's wait.
  const double t0 = Stats_Now();
  const EGLBoolean swapped = eglSwapBuffers(s_egl.display, s_egl.windowSurface);
  if (!swapped) {
    __android_log_print(5, "ZibarD3D8", "eglSwapBuffers 0x%x", eglGetError());
    s_lastSwap = Stats_Now();
  }
  g_stats.ms[kStatSwap] += Stats_Now() - t0;
  g_stats.n[kStatSwap] += 1;
  if (!swapped) return 0;
  s_lastSwap = Stats_Now();
  return 1;
}

uint32_t Egl_LimitWaitMs() {
  return static_cast<uint32_t>(s_limitWait);
}

void Stats_OnPresent() {
  static double last = 0;
  static double written = 0;
  const double now = Stats_Now();
  const double d = now - last;
  last = now;
  // A gap of over 2 seconds, such as a pause, is not counted as a frame. last has already moved,
  // so counting resumes with the next call.
  if (d <= 0 || d > 2000) return;
  g_stats.frames += 1;
  g_stats.frame_ms += d;
  // A frame of more than 500 ms counts in both slow100 and slow500.
  if (d > 100) g_stats.slow100 += 1;
  if (d > 500) g_stats.slow500 += 1;
  if (now - written < 1000) return;
  written = now;

  // Rereading the options here lets an edit take effect while running. A missing file gives no
  // limit and 100 percent, and so do values out of range.
  const int fps = ReadIntFile("nerim-fps.cfg", 0);
  s_fpsLimit = fps >= 10 && fps <= 120 ? fps : 0;
  const int res3d = ReadIntFile("nerim-res3d.cfg", 100);
  // 999 sets only this flag; it lies outside 40 to 100, so the percentage below goes back to 100.
  g_sceneNative = res3d == 999 ? 1 : 0;
  g_scenePercent = res3d >= 40 && res3d <= 100 ? res3d : 100;
  WriteStatsFile();
}

}  // namespace zd3d
