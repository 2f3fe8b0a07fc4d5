// The bridge between the Direct3D 9 front end and the Direct3D 8 device: factories, contexts,
// reference-counted resources per Direct3D 8 object, bindings, states and draws.
#include "NerimBridge.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "NerimBridgeInternal.h"
#include "ScissorNative.h"
#include "ZibarAdapter.h"
#include "d3d8.h"

namespace nerim::bridge {

// CreateContext and Reset move presentation parameters between these two structs with a plain
// memcpy. The size and the checked offsets must therefore agree, and a layout change stops the
// build instead of shifting fields at run time.
static_assert(sizeof(Presentation) == sizeof(D3DPRESENT_PARAMETERS));
static_assert(offsetof(Presentation, hDeviceWindow) == offsetof(D3DPRESENT_PARAMETERS, hDeviceWindow));
static_assert(offsetof(Presentation, FullScreen_PresentationInterval) ==
              offsetof(D3DPRESENT_PARAMETERS, FullScreen_PresentationInterval));
static_assert(sizeof(AdapterInfo) == sizeof(D3DADAPTER_IDENTIFIER8));
// Caps accepts a caller's buffer only when its size equals sizeof(D3DCAPS8), so this pins the size
// that callers must pass at 212 bytes.
static_assert(sizeof(D3DCAPS8) == 212);
// These records pass through AccessState behind a void pointer and are copied by sizeof, so their
// sizes are the only contract between the caller's structs and the device's.
static_assert(sizeof(D3DMATRIX) == 64 && sizeof(D3DVIEWPORT8) == 24 && sizeof(D3DMATERIAL8) == 68 &&
              sizeof(D3DLIGHT8) == 104 && sizeof(D3DCLIPSTATUS8) == 8);

namespace {

// The bridge keeps this state itself. Its number lies above kRsLastPassed, so it has to be tested
// before the range check, which would otherwise refuse it.
constexpr uint32_t kRsScissorTestEnable = 174;
// The highest render state number that goes on to the device. Numbers above it get
// D3DERR_NOTAVAILABLE, with kRsScissorTestEnable as the one exception.
constexpr uint32_t kRsLastPassed = 171;
constexpr uint32_t kTssConstant = 32;

// Out-pointer rule: a null out-pointer fails, anything else starts out null.
bool ClearOut(Resource** out) {
  // Callers put this test first in their chain of conditions, so the out-pointer is already null
  // when a later argument check fails.
  if (!out) return false;
  *out = nullptr;
  return true;
}

// Relaxed order is enough because whoever calls this relies on a reference that already exists, so
// the count cannot be at zero here. Null passes through, which lets the getters return an empty
// binding without a test of their own.
Resource* Retain(Resource* resource) {
  if (resource) resource->refs.fetch_add(1, std::memory_order_relaxed);
  return resource;
}

bool OnContextThread(const Context* context) { return std::this_thread::get_id() == context->thread; }

// Declarations whose last reference went on another thread end here, on the context's thread,
// since deleting their vertex shader edits device state that only that thread touches.
void DrainOrphans(Context* context) {
  // The swap empties the shared list under the lock, and the inner scope then ends the lock. The
  // declarations are destroyed when this local vector goes out of scope, so their destructors run
  // without objectsMutex held and other threads can go on wrapping and releasing. It must be
  // called on the context's thread.
  std::vector<std::shared_ptr<d3d9::Declaration>> orphans;
  {
    std::lock_guard<std::mutex> guard(context->objectsMutex);
    orphans.swap(context->orphans);
  }
}

// Null gives false, so binds that accept null test for it before calling this, while
// SetRenderTarget relies on null being refused. The context comparison keeps an object of one
// device from being bound on another.
bool OfKind(const Resource* resource, const Context* context, Kind kind) {
  return resource && resource->context == context && resource->kind == kind;
}

// Replaces a binding after the device call succeeded: the new resource gains the binding's
// reference first, so rebinding the bound resource is harmless; binding it again changes no count,
// so the two atomic changes are skipped.
inline void Rebind(Resource*& slot, Resource* resource) {
  if (slot == resource) return;
  Retain(resource);
  // The slot gets its new value before the old resource is dropped, so it never points at a
  // resource that is being ended.
  Resource* old = slot;
  slot = resource;
  Drop(old);
}

template <typename T>
T* As(Resource* resource) {
  // The object is stored as a plain IUnknown pointer and this cast checks nothing. The resource's
  // kind must be known before the call, and T must be the interface that belongs to that kind.
  return static_cast<T*>(resource->object);
}

// Sets the rectangle to the whole back buffer with the test off: 800 by 600 gives 0, 0, 800, 600,
// in the order left, top, right, bottom. It reads context->presentation, so that has to be up to
// date before the call.
void ResetScissor(Context* context) {
  context->scissor[0] = 0;
  context->scissor[1] = 0;
  context->scissor[2] = static_cast<int32_t>(context->presentation.BackBufferWidth);
  context->scissor[3] = static_cast<int32_t>(context->presentation.BackBufferHeight);
  context->scissorEnabled = false;
  NerimNativeSetScissor(static_cast<IDirect3DDevice8*>(context->device), context->scissor, false);
}

// Reads the device's render target and depth surface into the bindings.
void AdoptDeviceTargets(Context* context) {
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* depth = nullptr;
  // A failed query counts as no surface. Wrap turns null into null, so a device without a depth
  // surface ends up with an empty binding and not with an error.
  if (FAILED(context->device->GetRenderTarget(&target))) target = nullptr;
  if (FAILED(context->device->GetDepthStencilSurface(&depth))) depth = nullptr;
  // The device's getters hand over a reference, and Wrap takes it. Both new surfaces are wrapped
  // before the old bindings are released, so a surface that stays the same is found in the map and
  // keeps its Resource instead of being ended and made again.
  Resource* newTarget = Wrap(context, Kind::Surface, target);
  Resource* newDepth = Wrap(context, Kind::Surface, depth);
  Release(context->renderTarget);
  Release(context->depthStencil);
  context->renderTarget = newTarget;
  context->depthStencil = newDepth;
}

// A record state: set passes a copy of the caller's record, get fills the caller's record only
// when the device call succeeded.
template <typename T, typename Set, typename Get>
HRESULT RecordState(bool set, void* data, Set setter, Get getter) {
  if (set) {
    // The void pointer promises no alignment and no type, so the bytes are copied into a real T
    // before the device sees them.
    T copy;
    std::memcpy(&copy, data, sizeof(T));
    return setter(&copy);
  }
  T value{};
  const HRESULT hr = getter(&value);
  if (SUCCEEDED(hr)) std::memcpy(data, &value, sizeof(T));
  return hr;
}

// A 32-bit value state, same rules.
template <typename Set, typename Get>
HRESULT ValueState(bool set, void* data, Set setter, Get getter) {
  if (set) {
    // The four bytes travel as a bare bit pattern, with no conversion. The caller's data must have
    // room for four bytes in both directions.
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return setter(value);
  }
  DWORD value = 0;
  const HRESULT hr = getter(&value);
  if (SUCCEEDED(hr)) std::memcpy(data, &value, sizeof(value));
  return hr;
}

}  // namespace

// ---- Factory ------------------------------------------------------------------------------------

Factory* CreateFactory() {
  IDirect3D8* d3d = Direct3DCreate8(220);
  // Null tells the caller that Direct3D 8 could not be started. Otherwise the new Factory owns the
  // interface reference until DestroyFactory gives it back.
  if (!d3d) return nullptr;
  return new Factory{d3d};
}

void DestroyFactory(Factory* factory) {
  if (!factory) return;
  factory->d3d->Release();
  delete factory;
}

uint32_t AdapterCount(Factory* factory) { return factory ? factory->d3d->GetAdapterCount() : 0; }

namespace {

// Walks the adapter's modes (the count re-read after each) and calls visit for each one of the
// format until visit returns true; returns the number visited.
template <typename Visit>
uint32_t WalkModes(IDirect3D8* d3d, uint32_t adapter, uint32_t format, Visit visit) {
  // Counts only modes of the wanted format, and this count is the number that visit receives. With
  // formats A, B, A and a search for A, visit gets 0 for mode 0 and 1 for mode 2, and the result
  // is 2.
  uint32_t matching = 0;
  for (uint32_t i = 0; i < d3d->GetAdapterModeCount(adapter); ++i) {
    D3DDISPLAYMODE mode{};
    // A mode that cannot be read is skipped without using up a number, so the numbering that visit
    // sees has no gaps.
    if (FAILED(d3d->EnumAdapterModes(adapter, i, &mode))) continue;
    if (static_cast<uint32_t>(mode.Format) != format) continue;
    // The mode that stopped the walk has been visited but not yet counted, hence the added one.
    if (visit(matching, mode)) return matching + 1;
    ++matching;
  }
  return matching;
}

}  // namespace

uint32_t ModeCount(Factory* factory, uint32_t adapter, uint32_t format) {
  if (!factory) return 0;
  // The visitor never stops the walk, so the result is the full number of modes with this format.
  return WalkModes(factory->d3d, adapter, format, [](uint32_t, const D3DDISPLAYMODE&) { return false; });
}

// The index counts among the modes of the given format, in the numbering that ModeCount totals, so
// valid values run from 0 to that count minus one. Each call walks the list again from its start.
HRESULT EnumMode(Factory* factory, uint32_t adapter, uint32_t format, uint32_t index, Mode* mode) {
  if (!factory || !mode) return D3DERR_INVALIDCALL;
  bool found = false;
  WalkModes(factory->d3d, adapter, format, [&](uint32_t n, const D3DDISPLAYMODE& m) {
    if (n != index) return false;
    mode->Width = m.Width;
    mode->Height = m.Height;
    mode->RefreshRate = m.RefreshRate;
    mode->Format = format;
    found = true;
    return true;
  });
  // An index past the last match walks the whole list, leaves the caller's mode untouched and
  // fails.
  return found ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DisplayMode(Factory* factory, uint32_t adapter, Mode* mode) {
  if (!factory || !mode) return D3DERR_INVALIDCALL;
  D3DDISPLAYMODE m{};
  const HRESULT hr = factory->d3d->GetAdapterDisplayMode(adapter, &m);
  // The caller's mode is written only on success, so it keeps its old content after a failure.
  if (SUCCEEDED(hr)) *mode = Mode{m.Width, m.Height, m.RefreshRate, static_cast<uint32_t>(m.Format)};
  return hr;
}

HRESULT AdapterIdentifier(Factory* factory, uint32_t adapter, uint32_t flags, AdapterInfo* info) {
  if (!factory || !info) return D3DERR_INVALIDCALL;
  D3DADAPTER_IDENTIFIER8 id;
  std::memset(&id, 0, sizeof(id));
  const HRESULT hr = factory->d3d->GetAdapterIdentifier(adapter, flags, &id);
  if (FAILED(hr)) return hr;
  // Both string copies take their length from the destination field, so they cannot write past the
  // caller's struct. The other members are copied one by one.
  std::memcpy(info->Driver, id.Driver, sizeof(info->Driver));
  std::memcpy(info->Description, id.Description, sizeof(info->Description));
  info->DriverVersion = id.DriverVersion;
  info->VendorId = id.VendorId;
  info->DeviceId = id.DeviceId;
  info->SubSysId = id.SubSysId;
  info->Revision = id.Revision;
  info->DeviceIdentifier = id.DeviceIdentifier;
  info->WHQLLevel = id.WHQLLevel;
  return hr;
}

HRESULT Caps(Factory* factory, uint32_t adapter, uint32_t deviceType, void* output, uint32_t size) {
  // The size must match exactly: a larger buffer is refused as well as a smaller one. The caller's
  // buffer is written only after the device query succeeded.
  if (!factory || !output || size != sizeof(D3DCAPS8)) return D3DERR_INVALIDCALL;
  D3DCAPS8 caps;
  std::memset(&caps, 0, sizeof(caps));
  const HRESULT hr = factory->d3d->GetDeviceCaps(adapter, static_cast<D3DDEVTYPE>(deviceType), &caps);
  if (SUCCEEDED(hr)) std::memcpy(output, &caps, sizeof(caps));
  return hr;
}

HRESULT CheckType(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                  uint32_t backBufferFormat, bool windowed) {
  if (!factory) return D3DERR_INVALIDCALL;
  // The numbers go on as Direct3D 8 enumeration values without translation, and the result code
  // comes back unchanged. The three checks below work the same way.
  return factory->d3d->CheckDeviceType(adapter, static_cast<D3DDEVTYPE>(deviceType),
                                       static_cast<D3DFORMAT>(displayFormat),
                                       static_cast<D3DFORMAT>(backBufferFormat), windowed ? TRUE : FALSE);
}

HRESULT CheckFormat(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                    uint32_t resourceType, uint32_t format) {
  if (!factory) return D3DERR_INVALIDCALL;
  return factory->d3d->CheckDeviceFormat(adapter, static_cast<D3DDEVTYPE>(deviceType),
                                         static_cast<D3DFORMAT>(adapterFormat), usage,
                                         static_cast<D3DRESOURCETYPE>(resourceType), static_cast<D3DFORMAT>(format));
}

HRESULT CheckDepth(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                   uint32_t renderTargetFormat, uint32_t depthFormat) {
  if (!factory) return D3DERR_INVALIDCALL;
  return factory->d3d->CheckDepthStencilMatch(adapter, static_cast<D3DDEVTYPE>(deviceType),
                                              static_cast<D3DFORMAT>(adapterFormat),
                                              static_cast<D3DFORMAT>(renderTargetFormat),
                                              static_cast<D3DFORMAT>(depthFormat));
}

HRESULT CheckMSAA(Factory* factory, uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                  uint32_t multiSampleType) {
  if (!factory) return D3DERR_INVALIDCALL;
  return factory->d3d->CheckDeviceMultiSampleType(adapter, static_cast<D3DDEVTYPE>(deviceType),
                                                  static_cast<D3DFORMAT>(surfaceFormat), windowed ? TRUE : FALSE,
                                                  static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType));
}

HMONITOR Monitor(Factory* factory, uint32_t adapter) {
  return factory ? factory->d3d->GetAdapterMonitor(adapter) : nullptr;
}

// ---- Context ------------------------------------------------------------------------------------

HRESULT CreateContext(Factory* factory, uint32_t adapter, uint32_t deviceType, HWND window, uint32_t behaviourFlags,
                      Presentation* presentation, Context** out) {
  // The out-pointer is checked apart from the other arguments so that it can be set to null before
  // any of them can make the call fail.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!factory || !presentation) return D3DERR_INVALIDCALL;

  // The smart pointer frees the half-built context on the failure return. The caller gets
  // ownership only at the release near the end, once everything is in place.
  auto context = std::make_unique<Context>();
  D3DPRESENT_PARAMETERS pp;
  // CreateDevice may change the parameters it is given, so it works on a copy, and the caller's
  // struct is updated only after success.
  std::memcpy(&pp, presentation, sizeof(pp));
  IDirect3DDevice8* device = nullptr;
  const HRESULT hr = factory->d3d->CreateDevice(adapter, static_cast<D3DDEVTYPE>(deviceType), window,
                                                behaviourFlags, &pp, &device);
  // A success code without a device becomes D3DERR_INVALIDCALL, so a caller that sees success can
  // rely on having a context.
  if (FAILED(hr) || !device) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  // The factory is the emulation's own, so every device it makes is one of ours.
  context->device = static_cast<zd3d::Device*>(device);
  // The adapter works on the device, so it is made after it, and DestroyContext ends it before the
  // device is released.
  context->adapter = std::make_unique<d3d9::ZibarAdapter>(context->device);
  std::memcpy(presentation, &pp, sizeof(pp));
  // Stores the values as the device left them, including any it filled in. This has to come before
  // ResetScissor, which takes the back buffer size from here.
  context->presentation = *presentation;
  AdoptDeviceTargets(context.get());
  ResetScissor(context.get());
  *out = context.release();
  return hr;
}

// Empties the streams, textures, indices and declaration, on the device first and then in the
// context's record. The render target and depth surface stay, since DestroyContext and Reset deal
// with those themselves.
void ClearBindings(Context* context) {
  if (!context) return;
  for (uint32_t stream = 0; stream < 16; ++stream) {
    context->device->SetStreamSource(stream, nullptr, 0);
    // The exchange empties the slot before the reference goes, so the slot never names a resource
    // that may already have ended.
    Release(std::exchange(context->streams[stream], nullptr));
    context->strides[stream] = 0;
  }
  for (uint32_t stage = 0; stage < 8; ++stage) {
    context->device->SetTexture(stage, nullptr);
    Release(std::exchange(context->textures[stage], nullptr));
  }
  context->adapter->SetIndices(nullptr);
  Release(std::exchange(context->indices, nullptr));
  context->adapter->SetVertexDeclaration(nullptr);
  Release(std::exchange(context->declaration, nullptr));
  // With neither an FVF nor a declaration, HasVertexFormat is false, and Draw, DrawUP and
  // DrawIndexedUP refuse to run until one of them is set again.
  context->fvf = 0;
}

// The resources the caller holds must be released before this call, because ReleaseLast still uses
// the context's mutex and object map. It has to run on the context's thread, since it drains the
// orphans.
void DestroyContext(Context* context) {
  if (!context) return;
  // This is done first, while the device pointer that identifies the scissor record is still
  // valid.
  NerimNativeForgetScissor(static_cast<IDirect3DDevice8*>(context->device));
  ClearBindings(context);
  Release(std::exchange(context->renderTarget, nullptr));
  Release(std::exchange(context->depthStencil, nullptr));
  context->adapter.reset();
  // Ending a declaration edits device state, so the orphans must go while the device still exists.
  // This is the last chance to end them before the device is released.
  DrainOrphans(context);
  context->device->Release();
  context->device = nullptr;
  delete context;
}

HRESULT Reset(Context* context, Presentation* presentation) {
  if (!context || !presentation) return D3DERR_INVALIDCALL;
  // Orphaned declarations are ended before the device is reset, so their clean-up touches the
  // device in its old state.
  DrainOrphans(context);
  D3DPRESENT_PARAMETERS pp;
  std::memcpy(&pp, presentation, sizeof(pp));
  const HRESULT hr = context->adapter->ResetEx(&pp);
  // A failed reset returns before anything is changed: the bindings, the stored presentation, the
  // scissor and the caller's struct keep their values, and the caller can try again.
  if (FAILED(hr)) return hr;
  ClearBindings(context);
  // The surfaces are read anew because the reset may have replaced them. Keeping the old bindings
  // could leave later target changes passing a surface the device no longer uses.
  AdoptDeviceTargets(context);
  std::memcpy(presentation, &pp, sizeof(pp));
  context->presentation = *presentation;
  // Comes after the stored presentation is updated, so the rectangle covers the new back buffer
  // and not the old one. The scissor test is off after every successful reset.
  ResetScissor(context);
  return hr;
}

HRESULT Cooperative(Context* context) {
  return context ? context->device->TestCooperativeLevel() : D3DERR_INVALIDCALL;
}

HRESULT Begin(Context* context) { return context ? context->device->BeginScene() : D3DERR_INVALIDCALL; }

HRESULT End(Context* context) { return context ? context->device->EndScene() : D3DERR_INVALIDCALL; }

HRESULT Clear(Context* context, uint32_t count, const void* rects, uint32_t flags, uint32_t colour, float z,
              uint32_t stencil) {
  if (!context) return D3DERR_INVALIDCALL;
  return context->device->Clear(count, static_cast<const D3DRECT*>(rects), flags, colour, z, stencil);
}

HRESULT Present(Context* context, const RECT* source, const RECT* destination, HWND window,
                const void* dirtyRegion) {
  if (!context) return D3DERR_INVALIDCALL;
  // Frames are presented regularly, so draining here keeps orphans from piling up in a program
  // that creates and binds no further declarations.
  DrainOrphans(context);
  return context->device->Present(source, destination, window, static_cast<const RGNDATA*>(dirtyRegion));
}

namespace {

// AccessState for every state but the two setters of the next function; apart, so that those
// two do not pay for this one's frame.
[[gnu::noinline]] HRESULT AccessAnyState(Context* context, State state, bool set, uint32_t index, uint32_t index2, void* data) {
  IDirect3DDevice8* device = context->device;
  switch (state) {
    case State::Render: {
      // The scissor test is answered from the context, and the device's own render states are not
      // asked. This must stand before the range check below, because 174 is greater than 171.
      if (index == kRsScissorTestEnable) {
        if (set) {
          uint32_t value;
          std::memcpy(&value, data, sizeof(value));
          context->scissorEnabled = value != 0;
          // The rectangle goes along with the flag, so one that was set while the test was off
          // takes effect as soon as the test is turned on.
          NerimNativeSetScissor(device, context->scissor, context->scissorEnabled);
        } else {
          // The flag is stored as a bool, so a read gives exactly 1 or 0: a caller that set 5
          // reads back 1.
          const uint32_t value = context->scissorEnabled ? 1 : 0;
          std::memcpy(data, &value, sizeof(value));
        }
        return D3D_OK;
      }
      if (index > kRsLastPassed) return D3DERR_NOTAVAILABLE;
      const auto type = static_cast<D3DRENDERSTATETYPE>(index);
      return ValueState(
          set, data, [&](uint32_t v) { return device->SetRenderState(type, v); },
          [&](DWORD* v) { return device->GetRenderState(type, v); });
    }
    case State::Transform: {
      const auto type = static_cast<D3DTRANSFORMSTATETYPE>(index);
      return RecordState<D3DMATRIX>(
          set, data, [&](const D3DMATRIX* m) { return device->SetTransform(type, m); },
          [&](D3DMATRIX* m) { return device->GetTransform(type, m); });
    }
    case State::MultiplyTransform: {
      // Multiplying changes a transform in place, so there is nothing to read. The result is read
      // through State::Transform.
      if (!set) return D3DERR_NOTAVAILABLE;
      D3DMATRIX m;
      std::memcpy(&m, data, sizeof(m));
      return device->MultiplyTransform(static_cast<D3DTRANSFORMSTATETYPE>(index), &m);
    }
    case State::TextureStage: {
      if (index2 == kTssConstant) return D3DERR_NOTAVAILABLE;
      const auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(index2);
      return ValueState(
          set, data, [&](uint32_t v) { return device->SetTextureStageState(index, type, v); },
          [&](DWORD* v) { return device->GetTextureStageState(index, type, v); });
    }
    case State::Sampler: {
      const uint32_t stageType = d3d9::SamplerToStageType(index2);
      // Zero means that the sampler state has no texture stage state to stand for it, so both set
      // and get are refused.
      if (stageType == 0) return D3DERR_NOTAVAILABLE;
      // Setting goes through the adapter with the caller's own state number, while getting asks
      // the device directly with the translated one. Passing the untranslated number to the device
      // would read a different state.
      return ValueState(
          set, data, [&](uint32_t v) { return context->adapter->SetSamplerState(index, index2, v); },
          [&](DWORD* v) {
            return device->GetTextureStageState(index, static_cast<D3DTEXTURESTAGESTATETYPE>(stageType), v);
          });
    }
    case State::Viewport:
      return RecordState<D3DVIEWPORT8>(
          set, data, [&](const D3DVIEWPORT8* v) { return device->SetViewport(v); },
          [&](D3DVIEWPORT8* v) { return device->GetViewport(v); });
    case State::Material:
      return RecordState<D3DMATERIAL8>(
          set, data, [&](const D3DMATERIAL8* m) { return device->SetMaterial(m); },
          [&](D3DMATERIAL8* m) { return device->GetMaterial(m); });
    case State::Light:
      return RecordState<D3DLIGHT8>(
          set, data, [&](const D3DLIGHT8* l) { return device->SetLight(index, l); },
          [&](D3DLIGHT8* l) { return device->GetLight(index, l); });
    case State::LightEnable:
      return ValueState(
          set, data, [&](uint32_t v) { return device->LightEnable(index, static_cast<BOOL>(v)); },
          [&](DWORD* v) {
            // The device writes a BOOL, which is a different type from the DWORD that ValueState
            // works with, so it goes through a local and is then converted.
            BOOL enabled = 0;
            const HRESULT hr = device->GetLightEnable(index, &enabled);
            *v = static_cast<DWORD>(enabled);
            return hr;
          });
    case State::ClipPlane: {
      // A bare array cannot be named as a record and handed on by address the way RecordState does
      // it, so the four floats are wrapped in a struct. The caller's data is 16 bytes.
      struct Plane {
        float v[4];
      };
      return RecordState<Plane>(
          set, data, [&](const Plane* p) { return device->SetClipPlane(index, p->v); },
          [&](Plane* p) { return device->GetClipPlane(index, p->v); });
    }
    case State::ClipStatus:
      return RecordState<D3DCLIPSTATUS8>(
          set, data, [&](const D3DCLIPSTATUS8* c) { return device->SetClipStatus(c); },
          [&](D3DCLIPSTATUS8* c) { return device->GetClipStatus(c); });
    case State::Scissor: {
      // The stored rectangle is returned whether or not the test is on.
      if (!set) {
        std::memcpy(data, context->scissor, sizeof(context->scissor));
        return D3D_OK;
      }
      int32_t rect[4];
      std::memcpy(rect, data, sizeof(rect));
      // Equal edges are allowed and give an empty rectangle: 10, 10, 10, 50 passes, while 10, 10,
      // 5, 50 fails because right is less than left. There is no upper limit against the target's
      // size. A refused rectangle leaves the stored one unchanged.
      if (rect[0] < 0 || rect[1] < 0 || rect[2] < rect[0] || rect[3] < rect[1]) return D3DERR_INVALIDCALL;
      std::memcpy(context->scissor, rect, sizeof(rect));
      NerimNativeSetScissor(device, context->scissor, context->scissorEnabled);
      return D3D_OK;
    }
  }
  // Reached only by a state value that no case above handles.
  return D3DERR_NOTAVAILABLE;
}

}  // namespace

HRESULT AccessState(Context* context, State state, bool set, uint32_t index, uint32_t index2, void* data) {
  if (!context || !data) return D3DERR_INVALIDCALL;
  // A frame sets transforms and render states far more often than anything else: they go to the
  // device without the general switch's frame.
  if (set && state == State::Transform) return SetTransform(context, index, data);
  if (set && state == State::Render) {
    // The value is copied out because data may not be aligned for a 32-bit read.
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return SetRenderState(context, index, value);
  }
  return AccessAnyState(context, state, set, index, index2, data);
}

HRESULT SetTransform(Context* context, uint32_t type, const void* matrix) {
  if (!context || !matrix) return D3DERR_INVALIDCALL;
  // Both interfaces share the one matrix type: the caller's matrix goes on as it is.
  return context->device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), static_cast<const D3DMATRIX*>(matrix));
}

HRESULT SetRenderState(Context* context, uint32_t state, uint32_t value) {
  if (!context) return D3DERR_INVALIDCALL;
  // Numbers up to 171 take this short way. The rest go to the general switch, where 174 reaches
  // the scissor branch and a number such as 200 gets D3DERR_NOTAVAILABLE.
  if (state <= kRsLastPassed) return context->device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
  // This calls AccessAnyState and not AccessState, which would send a render state straight back
  // here without end.
  return AccessAnyState(context, State::Render, true, state, 0, &value);
}

uint32_t MemoryBudgetHint(Context* context) { return context ? context->device->GetAvailableTextureMem() : 0; }

// ---- Resources ----------------------------------------------------------------------------------

Resource* Wrap(Context* context, Kind kind, IUnknown* object) {
  // Takes over the caller's reference to the object on every path: it is stored in a new Resource,
  // or released when a Resource already exists or no context is given. The map keeps one live
  // Resource per object, so asking for the same surface twice gives the same pointer.
  if (!object) return nullptr;
  if (!context) {
    // Nothing can hold the passed reference.
    object->Release();
    return nullptr;
  }
  // One lock covers both the search and the insertion. Otherwise two threads wrapping the same
  // object could each make a Resource for it.
  std::lock_guard<std::mutex> guard(context->objectsMutex);
  auto it = context->objects.find(object);
  if (it != context->objects.end()) {
    // A resource whose last reference is going on another thread cannot be revived: it is
    // replaced, and its own release then leaves the new entry alone.
    Resource* existing = it->second;
    // Adds a reference only while the count is above zero; a plain increment could lift a dying
    // resource from 0 to 1. If the count is read as 2 but another thread has lowered it to 1, the
    // exchange fails, reloads 1 and tries to store 2.
    int32_t refs = existing->refs.load(std::memory_order_relaxed);
    while (refs > 0 && !existing->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
    }
    if (refs > 0) {
      // The existing resource keeps its own reference, so this one never ends the object.
      object->Release();
      return existing;
    }
  }
  auto* resource = new Resource();
  resource->kind = kind;
  resource->context = context;
  resource->object = object;
  // Also overwrites the entry of a resource that is just being ended, which is why ReleaseLast
  // compares the pointer before it erases.
  context->objects[object] = resource;
  return resource;
}

[[gnu::noinline]] void ReleaseLast(Resource* resource) {
  Context* context = resource->context;
  if (resource->object) {
    // The entry goes before the object's reference does. Once the object has ended, its address
    // may be used for a new one, and a stale entry would make Wrap find the wrong Resource.
    std::lock_guard<std::mutex> guard(context->objectsMutex);
    auto it = context->objects.find(resource->object);
    if (it != context->objects.end() && it->second == resource) context->objects.erase(it);
  }
  // Called after the lock has ended, so the device's own clean-up does not hold up other threads
  // that need the map.
  if (resource->object) resource->object->Release();
  // On the context's thread the declaration simply ends with the resource below. On another thread
  // it is moved to the orphan list and lives on until the next DrainOrphans.
  if (resource->declaration && !OnContextThread(context)) {
    std::lock_guard<std::mutex> guard(context->objectsMutex);
    context->orphans.push_back(std::move(resource->declaration));
  }
  delete resource;
}

void Release(Resource* resource) { Drop(resource); }

Kind ResourceKind(Resource* resource) { return resource ? resource->kind : static_cast<Kind>(0); }

// The fvfOrFormat argument is the vertex format for a vertex buffer and the index format for an
// index buffer. Other kinds are refused before anything is created.
HRESULT CreateBuffer(Context* context, Kind kind, uint32_t length, uint32_t usage, uint32_t fvfOrFormat,
                     uint32_t pool, Resource** out) {
  if (!ClearOut(out) || !context || length == 0) return D3DERR_INVALIDCALL;
  IUnknown* object = nullptr;
  HRESULT hr;
  if (kind == Kind::VertexBuffer) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    hr = context->device->CreateVertexBuffer(length, usage, fvfOrFormat, static_cast<D3DPOOL>(pool), &buffer);
    object = buffer;
  } else if (kind == Kind::IndexBuffer) {
    IDirect3DIndexBuffer8* buffer = nullptr;
    hr = context->device->CreateIndexBuffer(length, usage, static_cast<D3DFORMAT>(fvfOrFormat),
                                            static_cast<D3DPOOL>(pool), &buffer);
    object = buffer;
  } else {
    return D3DERR_INVALIDCALL;
  }
  if (FAILED(hr)) return hr;
  *out = Wrap(context, kind, object);
  return hr;
}

HRESULT CreateTexture(Context* context, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                      uint32_t format, uint32_t pool, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr = context->device->CreateTexture(width, height, levels, usage, static_cast<D3DFORMAT>(format),
                                                    static_cast<D3DPOOL>(pool), &texture);
  if (FAILED(hr)) return hr;
  *out = Wrap(context, Kind::Texture, texture);
  return hr;
}

HRESULT CreateSurface(Context* context, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                      uint32_t flags, bool lockable, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  // Only surfaces without multisampling are offered, so both device calls below can pass
  // D3DMULTISAMPLE_NONE.
  if (multiSampleType != 0) return D3DERR_NOTAVAILABLE;
  IDirect3DSurface8* surface = nullptr;
  const auto fmt = static_cast<D3DFORMAT>(format);
  HRESULT hr;
  // Bit 0 asks for a render target and bit 1 for a depth surface. Bit 0 wins when both are set, so
  // 3 gives a render target, and with neither the result is an image surface. The lockable
  // argument matters only for render targets.
  if (flags & 1u) {
    hr = context->device->CreateRenderTarget(width, height, fmt, D3DMULTISAMPLE_NONE, lockable ? TRUE : FALSE,
                                             &surface);
  } else if (flags & 2u) {
    hr = context->device->CreateDepthStencilSurface(width, height, fmt, D3DMULTISAMPLE_NONE, &surface);
  } else {
    hr = context->device->CreateImageSurface(width, height, fmt, &surface);
  }
  if (FAILED(hr)) return hr;
  *out = Wrap(context, Kind::Surface, surface);
  return hr;
}

HRESULT CreateDeclaration(Context* context, const d3d9::VertexElement* elements, uint32_t count, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  DrainOrphans(context);
  std::shared_ptr<d3d9::Declaration> declaration;
  const HRESULT hr = context->adapter->CreateVertexDeclaration(elements, count, declaration);
  if (FAILED(hr)) return hr;
  // Built directly and not through Wrap, because a declaration has no Direct3D 8 object to serve
  // as the map's key. Two calls with the same elements therefore give two resources.
  auto* resource = new Resource();
  resource->kind = Kind::Declaration;
  resource->context = context;
  resource->declaration = std::move(declaration);
  // Keeps a copy of the caller's elements so that GetDeclaration can return exactly what was
  // passed in, whatever the adapter made of it.
  resource->elements.assign(elements, elements + count);
  *out = resource;
  return hr;
}

HRESULT GetDeclaration(Resource* resource, d3d9::VertexElement* elements, uint32_t* count) {
  if (!resource || resource->kind != Kind::Declaration || !count) return D3DERR_INVALIDCALL;
  const auto stored = static_cast<uint32_t>(resource->elements.size());
  // The count is the caller's room on entry and the stored number on return, so it is read before
  // it is overwritten. With 4 stored elements, a null array gives count 4 and success, room for 3
  // gives D3DERR_MOREDATA and copies nothing, and room for 4 copies all.
  const uint32_t room = *count;
  *count = stored;
  if (!elements) return D3D_OK;
  if (room < stored) return D3DERR_MOREDATA;
  std::memcpy(elements, resource->elements.data(), stored * sizeof(d3d9::VertexElement));
  return D3D_OK;
}

HRESULT Description(Resource* resource, uint32_t level, Desc* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  // Cleared before the resource is checked, so a failed call leaves zeros. Fields that a kind does
  // not have stay zero too, such as FVF for a texture or Width for a buffer.
  std::memset(desc, 0, sizeof(*desc));
  if (!resource || !resource->object) return D3DERR_INVALIDCALL;
  switch (resource->kind) {
    case Kind::Surface:
    case Kind::Texture: {
      D3DSURFACE_DESC d{};
      // The level counts only for textures; a surface is itself a single level and ignores it.
      const HRESULT hr = resource->kind == Kind::Surface ? As<IDirect3DSurface8>(resource)->GetDesc(&d)
                                                         : As<IDirect3DTexture8>(resource)->GetLevelDesc(level, &d);
      if (FAILED(hr)) return hr;
      desc->Format = d.Format;
      desc->Type = d.Type;
      desc->Usage = d.Usage;
      desc->Pool = d.Pool;
      desc->Size = d.Size;
      desc->MultiSampleType = d.MultiSampleType;
      desc->Width = d.Width;
      desc->Height = d.Height;
      return hr;
    }
    case Kind::VertexBuffer: {
      D3DVERTEXBUFFER_DESC d{};
      const HRESULT hr = As<IDirect3DVertexBuffer8>(resource)->GetDesc(&d);
      if (FAILED(hr)) return hr;
      desc->Format = d.Format;
      desc->Type = d.Type;
      desc->Usage = d.Usage;
      desc->Pool = d.Pool;
      desc->Size = d.Size;
      desc->FVF = d.FVF;
      return hr;
    }
    case Kind::IndexBuffer: {
      D3DINDEXBUFFER_DESC d{};
      const HRESULT hr = As<IDirect3DIndexBuffer8>(resource)->GetDesc(&d);
      if (FAILED(hr)) return hr;
      desc->Format = d.Format;
      desc->Type = d.Type;
      desc->Usage = d.Usage;
      desc->Pool = d.Pool;
      desc->Size = d.Size;
      return hr;
    }
    default:
      return D3DERR_INVALIDCALL;
  }
}

HRESULT LockBuffer(Resource* resource, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  if (!resource) return D3DERR_INVALIDCALL;
  // Lock wants a BYTE pointer to fill, so a local stands between it and the caller's void pointer,
  // which stays null unless the lock succeeds.
  BYTE* bytes = nullptr;
  HRESULT hr;
  if (resource->kind == Kind::VertexBuffer) {
    hr = As<IDirect3DVertexBuffer8>(resource)->Lock(offset, size, &bytes, flags);
  } else if (resource->kind == Kind::IndexBuffer) {
    hr = As<IDirect3DIndexBuffer8>(resource)->Lock(offset, size, &bytes, flags);
  } else {
    return D3DERR_INVALIDCALL;
  }
  if (SUCCEEDED(hr)) *data = bytes;
  return hr;
}

HRESULT UnlockBuffer(Resource* resource) {
  if (!resource) return D3DERR_INVALIDCALL;
  if (resource->kind == Kind::VertexBuffer) return As<IDirect3DVertexBuffer8>(resource)->Unlock();
  if (resource->kind == Kind::IndexBuffer) return As<IDirect3DIndexBuffer8>(resource)->Unlock();
  return D3DERR_INVALIDCALL;
}

HRESULT LockRect(Resource* resource, uint32_t level, const RECT* rect, uint32_t flags, int32_t* pitch, void** bits) {
  if (!pitch || !bits) return D3DERR_INVALIDCALL;
  *pitch = 0;
  *bits = nullptr;
  if (!resource) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT locked{};
  HRESULT hr;
  if (resource->kind == Kind::Surface) {
    hr = As<IDirect3DSurface8>(resource)->LockRect(&locked, rect, flags);
  } else if (resource->kind == Kind::Texture) {
    hr = As<IDirect3DTexture8>(resource)->LockRect(level, &locked, rect, flags);
  } else {
    return D3DERR_INVALIDCALL;
  }
  // Pitch and bits are handed over together and only on success, so a caller never sees one
  // without the other.
  if (SUCCEEDED(hr)) {
    *pitch = locked.Pitch;
    *bits = locked.pBits;
  }
  return hr;
}

HRESULT UnlockRect(Resource* resource, uint32_t level) {
  if (!resource) return D3DERR_INVALIDCALL;
  if (resource->kind == Kind::Surface) return As<IDirect3DSurface8>(resource)->UnlockRect();
  // The level must be the one that was given to LockRect, since each level of a texture is locked
  // on its own.
  if (resource->kind == Kind::Texture) return As<IDirect3DTexture8>(resource)->UnlockRect(level);
  return D3DERR_INVALIDCALL;
}

HRESULT SurfaceLevel(Resource* resource, uint32_t level, Resource** out) {
  if (!ClearOut(out) || !resource || resource->kind != Kind::Texture) return D3DERR_INVALIDCALL;
  IDirect3DSurface8* surface = nullptr;
  // The returned surface carries its own reference, which Wrap takes over. Asking again for a
  // level whose Resource is still alive gives that same Resource with one more reference.
  const HRESULT hr = As<IDirect3DTexture8>(resource)->GetSurfaceLevel(level, &surface);
  if (FAILED(hr)) return hr;
  *out = Wrap(resource->context, Kind::Surface, surface);
  return hr;
}

uint32_t LevelCount(Resource* resource) {
  if (!resource || resource->kind != Kind::Texture) return 0;
  return As<IDirect3DTexture8>(resource)->GetLevelCount();
}

uint32_t SetLOD(Resource* resource, uint32_t lod) {
  if (!resource || resource->kind != Kind::Texture) return 0;
  return As<IDirect3DTexture8>(resource)->SetLOD(lod);
}

uint32_t GetLOD(Resource* resource) {
  if (!resource || resource->kind != Kind::Texture) return 0;
  return As<IDirect3DTexture8>(resource)->GetLOD();
}

namespace {

// Textures and buffers are Direct3D 8 resources; surfaces and declarations are not.
IDirect3DResource8* AsResource8(Resource* resource) {
  // Declarations have no object and stop here. Surfaces do have one and are turned away by the
  // switch instead.
  if (!resource || !resource->object) return nullptr;
  switch (resource->kind) {
    case Kind::Texture:
      return As<IDirect3DTexture8>(resource);
    case Kind::VertexBuffer:
      return As<IDirect3DVertexBuffer8>(resource);
    case Kind::IndexBuffer:
      return As<IDirect3DIndexBuffer8>(resource);
    default:
      return nullptr;
  }
}

}  // namespace

uint32_t Priority(Resource* resource, bool set, uint32_t priority) {
  IDirect3DResource8* object = AsResource8(resource);
  if (!object) return 0;
  // Setting returns the priority the object had before. Zero is also the answer for surfaces,
  // declarations and null, so it does not show whether the call had any effect.
  return set ? object->SetPriority(priority) : object->GetPriority();
}

void PreLoad(Resource* resource) {
  if (IDirect3DResource8* object = AsResource8(resource)) object->PreLoad();
}

// ---- Bindings -----------------------------------------------------------------------------------

HRESULT BindStream(Context* context, uint32_t stream, Resource* resource, uint32_t offset, uint32_t stride) {
  // There are 16 streams, numbered 0 to 15, the same range that ClearBindings walks. Changing one
  // means changing the other and the context's arrays.
  if (!context || stream > 15) return D3DERR_INVALIDCALL;
  if (resource && !OfKind(resource, context, Kind::VertexBuffer)) return D3DERR_INVALIDCALL;
  const HRESULT hr = context->adapter->SetStreamSource(
      stream, resource ? As<IDirect3DVertexBuffer8>(resource) : nullptr, offset, stride);
  if (FAILED(hr)) return hr;
  // The record changes only after the adapter accepted the binding, so a failed call leaves both
  // the resource and its stride as they were.
  Rebind(context->streams[stream], resource);
  context->strides[stream] = stride;
  return hr;
}

HRESULT GetStream(Context* context, uint32_t stream, Resource** out, uint32_t* offset, uint32_t* stride) {
  // ClearOut comes first, so out is null even when the stream number or one of the other two
  // pointers is refused.
  if (!ClearOut(out) || !context || stream > 15 || !offset || !stride) return D3DERR_INVALIDCALL;
  *out = Retain(context->streams[stream]);
  *offset = 0;
  *stride = context->strides[stream];
  return D3D_OK;
}

HRESULT BindIndices(Context* context, Resource* resource) {
  if (!context) return D3DERR_INVALIDCALL;
  if (resource && !OfKind(resource, context, Kind::IndexBuffer)) return D3DERR_INVALIDCALL;
  const HRESULT hr = context->adapter->SetIndices(resource ? As<IDirect3DIndexBuffer8>(resource) : nullptr);
  if (FAILED(hr)) return hr;
  Rebind(context->indices, resource);
  return hr;
}

HRESULT GetIndices(Context* context, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  *out = Retain(context->indices);
  return D3D_OK;
}

HRESULT BindDeclaration(Context* context, Resource* resource) {
  if (!context) return D3DERR_INVALIDCALL;
  if (resource && !OfKind(resource, context, Kind::Declaration)) return D3DERR_INVALIDCALL;
  // This runs on the context's thread, so it is a good place to end declarations that other
  // threads let go.
  DrainOrphans(context);
  const HRESULT hr =
      context->adapter->SetVertexDeclaration(resource ? resource->declaration : std::shared_ptr<d3d9::Declaration>());
  if (FAILED(hr)) return hr;
  Rebind(context->declaration, resource);
  // An FVF and a declaration exclude each other: binding a declaration, even null, clears the FVF,
  // and SetFVF clears the declaration. GetFVF therefore gives 0 while a declaration is bound.
  context->fvf = 0;
  return hr;
}

HRESULT BoundDeclaration(Context* context, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  *out = Retain(context->declaration);
  return D3D_OK;
}

HRESULT SetFVF(Context* context, uint32_t fvf) {
  if (!context) return D3DERR_INVALIDCALL;
  const HRESULT hr = context->adapter->SetFVF(fvf);
  if (FAILED(hr)) return hr;
  // Done only after the adapter accepted the FVF, so a failed call keeps the old declaration
  // bound.
  Release(std::exchange(context->declaration, nullptr));
  context->fvf = fvf;
  return hr;
}

HRESULT GetFVF(Context* context, uint32_t* out) {
  if (!context || !out) return D3DERR_INVALIDCALL;
  *out = context->fvf;
  return D3D_OK;
}

HRESULT BindTexture(Context* context, uint32_t stage, Resource* resource) {
  // There are eight stages, numbered 0 to 7, matching the loop in ClearBindings.
  if (!context || stage > 7) return D3DERR_INVALIDCALL;
  if (resource && !OfKind(resource, context, Kind::Texture)) return D3DERR_INVALIDCALL;
  const HRESULT hr = context->device->SetTexture(stage, resource ? As<IDirect3DTexture8>(resource) : nullptr);
  if (FAILED(hr)) return hr;
  Rebind(context->textures[stage], resource);
  return hr;
}

HRESULT GetTexture(Context* context, uint32_t stage, Resource** out) {
  if (!ClearOut(out) || !context || stage > 7) return D3DERR_INVALIDCALL;
  *out = Retain(context->textures[stage]);
  return D3D_OK;
}

HRESULT SetRenderTarget(Context* context, Resource* resource) {
  // A render target cannot be null, unlike the depth surface in SetDepth: OfKind refuses null
  // here.
  if (!context || !OfKind(resource, context, Kind::Surface)) return D3DERR_INVALIDCALL;
  // Direct3D 8 sets the render target and the depth surface in one call, so the bound depth
  // surface is passed again. Passing null instead would take the depth surface away.
  IDirect3DSurface8* depth = context->depthStencil ? As<IDirect3DSurface8>(context->depthStencil) : nullptr;
  const HRESULT hr = context->device->SetRenderTarget(As<IDirect3DSurface8>(resource), depth);
  if (FAILED(hr)) return hr;
  Rebind(context->renderTarget, resource);
  return hr;
}

HRESULT GetRenderTarget(Context* context, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  *out = Retain(context->renderTarget);
  return D3D_OK;
}

HRESULT SetDepth(Context* context, Resource* resource) {
  if (!context) return D3DERR_INVALIDCALL;
  if (resource && !OfKind(resource, context, Kind::Surface)) return D3DERR_INVALIDCALL;
  // The counterpart of SetRenderTarget: the bound target is passed again so that only the depth
  // surface changes. A null resource here means drawing without one.
  IDirect3DSurface8* target = context->renderTarget ? As<IDirect3DSurface8>(context->renderTarget) : nullptr;
  const HRESULT hr =
      context->device->SetRenderTarget(target, resource ? As<IDirect3DSurface8>(resource) : nullptr);
  if (FAILED(hr)) return hr;
  Rebind(context->depthStencil, resource);
  return hr;
}

HRESULT GetDepth(Context* context, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  *out = Retain(context->depthStencil);
  return D3D_OK;
}

HRESULT BackBuffer(Context* context, uint32_t index, uint32_t type, Resource** out) {
  if (!ClearOut(out) || !context) return D3DERR_INVALIDCALL;
  IDirect3DSurface8* surface = nullptr;
  const HRESULT hr = context->device->GetBackBuffer(index, static_cast<D3DBACKBUFFER_TYPE>(type), &surface);
  if (FAILED(hr)) return hr;
  *out = Wrap(context, Kind::Surface, surface);
  return hr;
}

// ---- Draws --------------------------------------------------------------------------------------

namespace {

// The FVF first: the usual case, and one load.
bool HasVertexFormat(const Context* context) { return context->fvf != 0 || context->declaration; }

// Direct3D 8 drops stream 0 after a draw from caller memory; the bindings follow.
void DropStreamZero(Context* context) {
  // Only the record is changed, since the device has already let go of the stream. The slot is
  // emptied before the drop, as in Rebind.
  if (Resource* bound = context->streams[0]) [[unlikely]] {
    context->streams[0] = nullptr;
    Drop(bound);
  }
  context->strides[0] = 0;
}

}  // namespace

HRESULT Draw(Context* context, uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount) {
  if (!context || primitiveCount == 0 || !HasVertexFormat(context)) return D3DERR_INVALIDCALL;
  return context->device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), startVertex, primitiveCount);
}

HRESULT DrawIndexed(Context* context, uint32_t primitiveType, int32_t baseVertexIndex, uint32_t minIndex,
                    uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  // Only the context is checked here, and the rest of the arguments go to the adapter as they are.
  // Direct3D 8 takes the base vertex with SetIndices and not with the draw, so this call cannot go
  // straight to the device as Draw does.
  if (!context) return D3DERR_INVALIDCALL;
  return context->adapter->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minIndex, vertexCount, startIndex,
                                                primitiveCount);
}

HRESULT DrawUP(Context* context, uint32_t primitiveType, uint32_t primitiveCount, const void* vertexData,
               uint32_t stride) {
  if (!context || primitiveCount == 0 || !vertexData || stride == 0 || !HasVertexFormat(context)) {
    return D3DERR_INVALIDCALL;
  }
  const HRESULT hr = context->device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitiveType), primitiveCount,
                                                      vertexData, stride);
  // Runs whatever the result of the draw, so after a failed draw the caller has to bind stream 0
  // again as well.
  DropStreamZero(context);
  return hr;
}

HRESULT DrawIndexedUP(Context* context, uint32_t primitiveType, uint32_t minIndex, uint32_t vertexCount,
                      uint32_t primitiveCount, const void* indexData, uint32_t indexFormat, const void* vertexData,
                      uint32_t stride) {
  if (!context || primitiveCount == 0 || !indexData || !vertexData || stride == 0 || !HasVertexFormat(context)) {
    return D3DERR_INVALIDCALL;
  }
  const HRESULT hr = context->device->DrawIndexedPrimitiveUP(
      static_cast<D3DPRIMITIVETYPE>(primitiveType), minIndex, vertexCount, primitiveCount, indexData,
      static_cast<D3DFORMAT>(indexFormat), vertexData, stride);
  DropStreamZero(context);
  // Direct3D 8 drops the index buffer too after an indexed draw from caller memory. Clearing it
  // through the adapter keeps the adapter, the device and the context's record in step, so the
  // next DrawIndexed needs a new BindIndices.
  context->adapter->SetIndices(nullptr);
  Release(std::exchange(context->indices, nullptr));
  return hr;
}

}  // namespace nerim::bridge
