// The process's one EGL context, its window surface and buffer swap with the frame limiter, the
// GL capabilities and options every part of the emulation reads, and the frame statistics.
// Everything here runs on the render thread (the game thread) unless said otherwise.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

// The native window handle the platform posts with the window event (opaque here).
struct ANativeWindow;

namespace zd3d {

// GL capabilities and options; field names are the labels of the log lines and option keys.
struct GlCaps {
  bool s3tc = false;
  bool aniso = false;
  float maxAniso = 1.0f;
  int32_t maxtex = 4096;
  int32_t units = 8;
  bool map = true;
  bool buf_orphan = false;
  bool program_cache = true;
  int32_t swap_interval = 1;
  int32_t ring_mb = 4;
  int32_t stream = 0;
  char renderer[128] = "OpenGL ES 3.0";
  char vendor[64] = "Zibar";
};
extern GlCaps g_glcaps;

// Timer kinds: the index into Stats::ms, n and bytes.
enum StatKind : int32_t {
  kStatSwap = 0,
  kStatTex = 1,
  kStatProg = 2,
  kStatBuf = 3,
  kStatRing = 4,
  kStatRead = 5,
  kStatKinds = 6,
};

// Frame statistics, never reset.
struct Stats {
  double ms[kStatKinds];
  uint64_t n[kStatKinds];
  uint64_t bytes[kStatKinds];
  uint64_t draws;
  uint64_t frames;
  uint64_t ring_wraps;
  uint64_t slow100;
  uint64_t slow500;
  double frame_ms;
};
extern Stats g_stats;

// Adds its lifetime, one count and bytes (set by the owner) to its kind's entry of g_stats.
struct StatTimer {
  explicit StatTimer(int32_t timerKind);
  ~StatTimer();
  StatTimer(const StatTimer&) = delete;
  StatTimer& operator=(const StatTimer&) = delete;

  int32_t kind;
  uint64_t bytes = 0;
  double start;
};

extern int32_t g_scenePercent;  // world pass resolution in percent ("nerim-res3d.cfg")
extern int32_t g_frame;         // frame counter, incremented by Present
extern int32_t g_sceneNative;   // world pass at native resolution ("nerim-res3d.cfg" = 999)
extern int32_t g_uiHires;

int Egl_Init();
void Egl_SetRenderThread();
// The render thread as Egl_SetRenderThread recorded it; read by any thread.
extern std::atomic<pthread_t> g_renderThread;
extern std::atomic<bool> g_renderThreadKnown;
// Any thread: 0 while no render thread is recorded, else whether the caller is it. Asked before
// every draw, so it is inline.
inline int Egl_IsRenderThread() {
  if (!g_renderThreadKnown.load(std::memory_order_acquire)) return 0;
  return pthread_equal(g_renderThread.load(std::memory_order_relaxed), pthread_self()) ? 1 : 0;
}
int Egl_IsReady();
int Egl_AttachWindow(ANativeWindow* window);
void Egl_DetachWindow();
int Egl_HasWindow();
int Egl_SurfaceWidth();
int Egl_SurfaceHeight();
void Egl_MakeCurrent();
int Egl_Swap();
void Stats_OnPresent();
uint32_t Egl_LimitWaitMs();
double Stats_Now();

// The clock behind Stats_Now, the limiter and the frame accounting (milliseconds); null
// restores the monotonic clock. Lets the frame loop be driven without waiting on real time.
using StatsClock = double (*)();
void Stats_SetClock(StatsClock clock);

// ---- Pieces of initialisation, usable on their own -------------------------------------------
// Whole-word search in a blank-separated extension list; false for a null list.
bool Egl_HasExtension(const char* extensions, const char* name);

// What GL reported at initialisation (null texts when GL returned none).
struct GlReport {
  const char* extensions = nullptr;
  const char* vendor = nullptr;
  const char* renderer = nullptr;
  int32_t maxTextureSize = 0;
  int32_t textureUnits = 0;
  float maxAniso = 1.0f;
};
// Fills caps from the report: names, compression and anisotropy, limits and the GPU defaults
// that "nerim-gl.cfg" may override afterwards.
void Egl_FillCaps(GlCaps* caps, const GlReport& report);

// Applies the option file at path to caps for the GPU named by vendor and renderer; returns the
// summary of the applied lines (empty when none or no file) and logs it when the file exists.
std::string Egl_ReadGlConfig(const char* path, const char* vendor, const char* renderer, GlCaps* caps);

}  // namespace zd3d
