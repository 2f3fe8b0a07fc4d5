// The EGL entry points of the null driver: one display (the default display, or Mesa's
// surfaceless platform as the host asks for it), one configuration (RGBA8, depth 24, stencil 8,
// pbuffers, GL ES 2 and 3), contexts and pbuffer surfaces tracked as objects, current per thread.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "NullGlEntries.h"

namespace nerim::nullgl {
namespace {

struct Display {
  bool initialized = false;
};

// A default-made thread id equals that of no running thread, so it marks a context that is not
// current. Destroying a current context only sets destroyPending; the object lives on until its
// thread lets go of it.
struct Context {
  EGLint version = 0;
  std::thread::id owner;  // the thread it is current on; none when not current
  bool destroyPending = false;
};

// eglMakeCurrent counts the draw and the read role separately, so a thread that binds one surface
// as both adds 2 to currentOn and takes 2 off when it lets go.
struct Surface {
  EGLint width = 0;
  EGLint height = 0;
  EGLint swapInterval = 1;
  int currentOn = 0;  // threads that have it current
  bool destroyPending = false;
};

// The display's address is its handle, so checking a handle is a pointer comparison. Nothing here
// clears initialized once eglInitialize has set it.
Display s_display;
const int s_config = 1;  // the configuration's handle is its address

// The sets say which handles are live. A context or surface handle passed in is looked up by its
// pointer value first and dereferenced only when found, so an unknown handle gives an error and
// not a bad read.
std::mutex s_lock;
std::unordered_set<Context*> s_contexts;  // guarded by s_lock
std::unordered_set<Surface*> s_surfaces;  // guarded by s_lock

// Each thread has its own error, as EGL requires; Ok and Fail overwrite it and eglGetError resets
// it.
thread_local EGLint t_error = EGL_SUCCESS;
// What this thread has current. These pointers may be used without s_lock, because an object that
// is current is marked and not deleted when it is destroyed.
thread_local Context* t_context = nullptr;
thread_local Surface* t_draw = nullptr;
thread_local Surface* t_read = nullptr;

// Attribute and value pairs, read through ConfigValue. An attribute missing here is
// EGL_BAD_ATTRIBUTE both when choosing and when querying, and one added here is compared for
// equality unless Matches gives it another rule.
constexpr EGLint kConfig[][2] = {
    {EGL_CONFIG_ID, 1},
    {EGL_BUFFER_SIZE, 32},
    {EGL_RED_SIZE, 8},
    {EGL_GREEN_SIZE, 8},
    {EGL_BLUE_SIZE, 8},
    {EGL_ALPHA_SIZE, 8},
    {EGL_LUMINANCE_SIZE, 0},
    {EGL_ALPHA_MASK_SIZE, 0},
    {EGL_DEPTH_SIZE, 24},
    {EGL_STENCIL_SIZE, 8},
    {EGL_SAMPLES, 0},
    {EGL_SAMPLE_BUFFERS, 0},
    {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT},  // the surfaceless platform has no windows
    {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT},
    {EGL_CONFORMANT, EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT},
    {EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER},
    {EGL_CONFIG_CAVEAT, EGL_NONE},
    {EGL_LEVEL, 0},
    {EGL_NATIVE_RENDERABLE, EGL_FALSE},
    {EGL_NATIVE_VISUAL_ID, 0},
    {EGL_NATIVE_VISUAL_TYPE, EGL_NONE},
    {EGL_TRANSPARENT_TYPE, EGL_NONE},
    {EGL_BIND_TO_TEXTURE_RGB, EGL_FALSE},
    {EGL_BIND_TO_TEXTURE_RGBA, EGL_FALSE},
    {EGL_MIN_SWAP_INTERVAL, 0},
    {EGL_MAX_SWAP_INTERVAL, 1},
    {EGL_MAX_PBUFFER_WIDTH, 2048},
    {EGL_MAX_PBUFFER_HEIGHT, 2048},
    {EGL_MAX_PBUFFER_PIXELS, 2048 * 2048},
};

// Returns a pointer and not the value, so that an unknown attribute (null) differs from a known
// one whose value is 0, such as EGL_SAMPLES.
const EGLint* ConfigValue(EGLint attribute) {
  for (const auto& entry : kConfig) {
    if (entry[0] == attribute) return &entry[1];
  }
  return nullptr;
}

// How eglChooseConfig compares a wanted value with the configuration's.
bool Matches(EGLint attribute, EGLint have, EGLint want) {
  switch (attribute) {
    case EGL_BUFFER_SIZE:
    case EGL_RED_SIZE:
    case EGL_GREEN_SIZE:
    case EGL_BLUE_SIZE:
    case EGL_ALPHA_SIZE:
    case EGL_LUMINANCE_SIZE:
    case EGL_ALPHA_MASK_SIZE:
    case EGL_DEPTH_SIZE:
    case EGL_STENCIL_SIZE:
    case EGL_SAMPLES:
    case EGL_SAMPLE_BUFFERS:
      // The wanted value is a minimum: with a depth of 24, a wish for 16 or 24 matches and 32 does
      // not.
      return have >= want;
    case EGL_SURFACE_TYPE:
    case EGL_RENDERABLE_TYPE:
    case EGL_CONFORMANT:
      // Every wanted bit must be there: asking for window and pbuffer fails, as only the pbuffer
      // bit is set.
      return (have & want) == want;
    case EGL_MAX_PBUFFER_WIDTH:
    case EGL_MAX_PBUFFER_HEIGHT:
    case EGL_MAX_PBUFFER_PIXELS:
    case EGL_NATIVE_VISUAL_ID:
      return true;  // ignored when choosing
    default:
      return have == want;
  }
}

// EGL_FALSE is 0, so the result also serves as false in the helpers that return bool.
EGLBoolean Fail(EGLint error) {
  t_error = error;
  return EGL_FALSE;
}

EGLBoolean Ok() {
  t_error = EGL_SUCCESS;
  return EGL_TRUE;
}

// Checks the display, and that it is initialised; sets the error when it fails.
bool ReadyDisplay(EGLDisplay dpy) {
  // The handle is judged before the state, so a foreign display reports EGL_BAD_DISPLAY even
  // before eglInitialize.
  if (dpy != &s_display) return Fail(EGL_BAD_DISPLAY);
  if (!s_display.initialized) return Fail(EGL_NOT_INITIALIZED);
  return true;
}

bool ValidConfig(EGLConfig config) {
  if (config != &s_config) return Fail(EGL_BAD_CONFIG);
  return true;
}

// Deletes a context or surface destroyed while current, once nothing has it current; s_lock held.
void CollectPending(Context* context, Surface* draw, Surface* read) {
  // A context that is still current has its owner set and is left alone; the eglMakeCurrent that
  // releases it comes back here.
  if (context && context->destroyPending && context->owner == std::thread::id()) {
    s_contexts.erase(context);
    delete context;
  }
  for (Surface* s : {draw, read}) {
    if (s && s->destroyPending && s->currentOn == 0 && s_surfaces.erase(s)) delete s;
  }
}

}  // namespace
}  // namespace nerim::nullgl

using namespace nerim::nullgl;

extern "C" {

EGLAPI EGLint EGLAPIENTRY eglGetError() {
  Count(k_eglGetError);
  // The error is saved before the reset, so it is reported once and a second call gives
  // EGL_SUCCESS.
  const EGLint error = t_error;
  t_error = EGL_SUCCESS;
  return error;
}

EGLAPI EGLDisplay EGLAPIENTRY eglGetDisplay(EGLNativeDisplayType display_id) {
  Count(k_eglGetDisplay);
  // An unknown native display is not an error in EGL, so the stored error stays as it was.
  return display_id == EGL_DEFAULT_DISPLAY ? &s_display : EGL_NO_DISPLAY;
}

EGLAPI EGLDisplay EGLAPIENTRY eglGetPlatformDisplay(EGLenum platform, void* native_display,
                                                    const EGLAttrib*) {
  Count(k_eglGetPlatformDisplay);
  // An accepted request gives the same display as eglGetDisplay, so handles from either call are
  // interchangeable.
  if (platform != EGL_PLATFORM_SURFACELESS_MESA || native_display != EGL_DEFAULT_DISPLAY) {
    Fail(EGL_BAD_PARAMETER);
    return EGL_NO_DISPLAY;
  }
  Ok();
  return &s_display;
}

EGLAPI EGLBoolean EGLAPIENTRY eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
  Count(k_eglInitialize);
  // ReadyDisplay cannot serve here, since it refuses a display that is not initialised yet.
  // Calling again is allowed and reports version 1.5 again.
  if (dpy != &s_display) return Fail(EGL_BAD_DISPLAY);
  s_display.initialized = true;
  if (major) *major = 1;
  if (minor) *minor = 5;
  return Ok();
}

EGLAPI EGLBoolean EGLAPIENTRY eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs,
                                              EGLint config_size, EGLint* num_config) {
  Count(k_eglChooseConfig);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  if (!num_config) return Fail(EGL_BAD_PARAMETER);
  bool match = true;
  // A mismatch does not end the loop, so an unknown attribute later in the list still gives
  // EGL_BAD_ATTRIBUTE and not just an empty result.
  for (const EGLint* a = attrib_list; a && a[0] != EGL_NONE; a += 2) {
    const EGLint* have = ConfigValue(a[0]);
    if (!have) return Fail(EGL_BAD_ATTRIBUTE);
    if (a[1] != EGL_DONT_CARE && !Matches(a[0], *have, a[1])) match = false;
  }
  *num_config = match && (!configs || config_size > 0) ? 1 : 0;
  // With a null configs the caller asks for the count alone and gets 1 on a match, whatever
  // config_size says. An array of size 0 gets a count of 0 and is not written to.
  if (match && configs && config_size > 0) configs[0] = const_cast<int*>(&s_config);
  // Finding no configuration is still success; the caller learns it from the count of 0.
  return Ok();
}

EGLAPI EGLBoolean EGLAPIENTRY eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute,
                                                 EGLint* value) {
  Count(k_eglGetConfigAttrib);
  if (!ReadyDisplay(dpy) || !ValidConfig(config)) return EGL_FALSE;
  const EGLint* have = ConfigValue(attribute);
  if (!have) return Fail(EGL_BAD_ATTRIBUTE);
  *value = *have;
  return Ok();
}

EGLAPI EGLContext EGLAPIENTRY eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                                               const EGLint* attrib_list) {
  Count(k_eglCreateContext);
  if (!ReadyDisplay(dpy) || !ValidConfig(config)) return EGL_NO_CONTEXT;
  // EGL's default client version when the list names none. A null or empty list therefore ends in
  // EGL_BAD_MATCH below, so callers must ask for 2 or 3.
  EGLint version = 1;
  for (const EGLint* a = attrib_list; a && a[0] != EGL_NONE; a += 2) {
    if (a[0] == EGL_CONTEXT_CLIENT_VERSION) version = a[1];
  }
  if (version != 2 && version != 3) {
    Fail(EGL_BAD_MATCH);
    return EGL_NO_CONTEXT;
  }
  // Held from the share check to the insertion, so the share context cannot be destroyed in
  // between. Sharing is only validated; the new context keeps no link to the other one.
  std::lock_guard<std::mutex> guard(s_lock);
  if (share_context != EGL_NO_CONTEXT && !s_contexts.count(static_cast<Context*>(share_context))) {
    Fail(EGL_BAD_CONTEXT);
    return EGL_NO_CONTEXT;
  }
  auto* context = new Context;
  context->version = version;
  s_contexts.insert(context);
  Ok();
  return context;
}

EGLAPI EGLBoolean EGLAPIENTRY eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
  Count(k_eglDestroyContext);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  std::lock_guard<std::mutex> guard(s_lock);
  auto* context = static_cast<Context*>(ctx);
  if (!s_contexts.count(context)) return Fail(EGL_BAD_CONTEXT);
  // Marked first and then collected: a context that is current nowhere is freed within this call,
  // while a current one stays in the set until its thread releases it.
  context->destroyPending = true;
  CollectPending(context, nullptr, nullptr);
  return Ok();
}

EGLAPI EGLSurface EGLAPIENTRY eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config,
                                                      const EGLint* attrib_list) {
  Count(k_eglCreatePbufferSurface);
  if (!ReadyDisplay(dpy) || !ValidConfig(config)) return EGL_NO_SURFACE;
  auto* surface = new Surface;
  // A size the list leaves out stays 0, which is accepted; only negative sizes are refused. Other
  // attributes are skipped without an error.
  for (const EGLint* a = attrib_list; a && a[0] != EGL_NONE; a += 2) {
    if (a[0] == EGL_WIDTH) surface->width = a[1];
    if (a[0] == EGL_HEIGHT) surface->height = a[1];
  }
  if (surface->width < 0 || surface->height < 0) {
    // The surface is not in the set yet, so no other thread can know it and it can be deleted
    // without the lock.
    delete surface;
    Fail(EGL_BAD_PARAMETER);
    return EGL_NO_SURFACE;
  }
  std::lock_guard<std::mutex> guard(s_lock);
  s_surfaces.insert(surface);
  Ok();
  return surface;
}

// The surfaceless platform has no native windows.
EGLAPI EGLSurface EGLAPIENTRY eglCreatePlatformWindowSurface(EGLDisplay dpy, EGLConfig config, void*,
                                                             const EGLAttrib*) {
  Count(k_eglCreatePlatformWindowSurface);
  // A bad display or configuration keeps its own error; only a call that is otherwise valid
  // reports the window as the problem.
  if (ReadyDisplay(dpy) && ValidConfig(config)) Fail(EGL_BAD_NATIVE_WINDOW);
  return EGL_NO_SURFACE;
}

EGLAPI EGLBoolean EGLAPIENTRY eglDestroySurface(EGLDisplay dpy, EGLSurface surf) {
  Count(k_eglDestroySurface);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  std::lock_guard<std::mutex> guard(s_lock);
  auto* surface = static_cast<Surface*>(surf);
  if (!s_surfaces.count(surface)) return Fail(EGL_BAD_SURFACE);
  // As with contexts, a surface that some thread has current outlives this call and goes when the
  // last binding is released.
  surface->destroyPending = true;
  CollectPending(nullptr, surface, nullptr);
  return Ok();
}

EGLAPI EGLBoolean EGLAPIENTRY eglQuerySurface(EGLDisplay dpy, EGLSurface surf, EGLint attribute,
                                              EGLint* value) {
  Count(k_eglQuerySurface);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  std::lock_guard<std::mutex> guard(s_lock);
  auto* surface = static_cast<Surface*>(surf);
  if (!s_surfaces.count(surface)) return Fail(EGL_BAD_SURFACE);
  switch (attribute) {
    case EGL_WIDTH:
      *value = surface->width;
      break;
    case EGL_HEIGHT:
      *value = surface->height;
      break;
    // The same id as EGL_CONFIG_ID in kConfig; the two must stay equal.
    case EGL_CONFIG_ID:
      *value = 1;
      break;
    case EGL_RENDER_BUFFER:
      *value = EGL_BACK_BUFFER;
      break;
    case EGL_SWAP_BEHAVIOR:
      *value = EGL_BUFFER_DESTROYED;
      break;
    default:
      // The caller's value is left unwritten for an attribute that is not handled.
      return Fail(EGL_BAD_ATTRIBUTE);
  }
  return Ok();
}

EGLAPI EGLBoolean EGLAPIENTRY eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read,
                                             EGLContext ctx) {
  Count(k_eglMakeCurrent);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  std::lock_guard<std::mutex> guard(s_lock);
  auto* context = static_cast<Context*>(ctx);
  auto* drawSurface = static_cast<Surface*>(draw);
  auto* readSurface = static_cast<Surface*>(read);
  // All checks come before the first change, so a refused call leaves the thread's current context
  // and surfaces as they were. A null context means release, and then no surface may be named.
  if (context == EGL_NO_CONTEXT) {
    if (draw != EGL_NO_SURFACE || read != EGL_NO_SURFACE) return Fail(EGL_BAD_MATCH);
  } else {
    // A context marked for destruction cannot be made current again, so from then on it can only
    // lose its binding.
    if (!s_contexts.count(context) || context->destroyPending) return Fail(EGL_BAD_CONTEXT);
    // Both surfaces or neither: a context with no surfaces at all is accepted.
    if ((draw == EGL_NO_SURFACE) != (read == EGL_NO_SURFACE)) return Fail(EGL_BAD_MATCH);
    for (Surface* s : {drawSurface, readSurface}) {
      if (s && (!s_surfaces.count(s) || s->destroyPending)) return Fail(EGL_BAD_SURFACE);
    }
    // A context may be current on one thread at a time, and binding it again on that same thread
    // is fine. Surfaces have no such check; currentOn counts their bindings.
    if (context->owner != std::thread::id() && context->owner != std::this_thread::get_id())
      return Fail(EGL_BAD_ACCESS);
  }
  Context* oldContext = t_context;
  Surface* oldDraw = t_draw;
  Surface* oldRead = t_read;
  // The old binding is undone before the new one is entered, so binding the same objects again
  // balances out: a surface used for draw and read goes from 2 to 0 and back to 2.
  if (oldContext) oldContext->owner = std::thread::id();
  for (Surface* s : {oldDraw, oldRead})
    if (s) --s->currentOn;
  t_context = context;
  // Count reads this flag to tell GL calls made without a context, so it must change together with
  // t_context.
  t_contextCurrent = context != nullptr;
  t_draw = drawSurface;
  t_read = readSurface;
  if (context) context->owner = std::this_thread::get_id();
  for (Surface* s : {drawSurface, readSurface})
    if (s) ++s->currentOn;
  CollectPending(oldContext, oldDraw, oldRead);
  return Ok();
}

EGLAPI EGLContext EGLAPIENTRY eglGetCurrentContext() {
  Count(k_eglGetCurrentContext);
  Ok();
  return t_context ? t_context : EGL_NO_CONTEXT;
}

EGLAPI EGLBoolean EGLAPIENTRY eglSwapInterval(EGLDisplay dpy, EGLint interval) {
  Count(k_eglSwapInterval);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  if (!t_context) return Fail(EGL_BAD_CONTEXT);
  // A context made current without surfaces gets this far and has no surface to hold the interval.
  if (!t_draw) return Fail(EGL_BAD_SURFACE);
  // Clamped to the range kConfig announces: -1 becomes 0 and 5 becomes 1. The value is only
  // stored; eglSwapBuffers does not wait on it.
  t_draw->swapInterval = interval < 0 ? 0 : interval > 1 ? 1 : interval;
  return Ok();
}

// A pbuffer has nothing to show: the swap only checks that the surface is the current one.
EGLAPI EGLBoolean EGLAPIENTRY eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
  Count(k_eglSwapBuffers);
  if (!ReadyDisplay(dpy)) return EGL_FALSE;
  if (!t_context) return Fail(EGL_BAD_CONTEXT);
  // Without a surface t_draw is null and would equal EGL_NO_SURFACE, so that handle is refused
  // first. The surface must be the thread's draw surface; being its read surface is not enough.
  if (surface == EGL_NO_SURFACE || surface != t_draw) return Fail(EGL_BAD_SURFACE);
  return Ok();
}

EGLAPI __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* procname) {
  Count(k_eglGetProcAddress);
  struct Proc {
    const char* name;
    __eglMustCastToProperFunctionPointerType address;
  };
  // Built from the same two lists as the counters, so an entry point added to a list is counted
  // and found here alike, and must be defined for the driver to link.
  static const Proc kProcs[] = {
#define NERIM_NULL_PROC(name) {#name, reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&name)},
      NERIM_NULL_GLES_ENTRIES(NERIM_NULL_PROC) NERIM_NULL_EGL_ENTRIES(NERIM_NULL_PROC)
#undef NERIM_NULL_PROC
  };
  if (!procname) return nullptr;
  for (const Proc& proc : kProcs) {
    if (std::strcmp(proc.name, procname) == 0) return proc.address;
  }
  return nullptr;
}

}  // extern "C"
