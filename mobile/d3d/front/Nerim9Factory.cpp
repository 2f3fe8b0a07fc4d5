// Direct3DCreate9Ex and Factory9, the IDirect3D9Ex object over the bridge factory.
#include <cstdio>
#include <cstring>
#include <new>

#include "Nerim9Objects.h"

namespace nerim::d3d9::front {

// Each call site passes a flag of its own, so one message appears per flag however often the
// method runs. The exchange sets the flag and returns the old value in one step: of two threads
// arriving together, exactly one sees false and prints. Relaxed order is enough because the flag
// protects no other data.
void ReportUnsupported(std::atomic<bool>& reported, const char* name) {
  if (reported.exchange(true, std::memory_order_relaxed)) return;
  std::fprintf(stderr, "D3D9 unsupported: %s\n", name);
}

namespace {

uint32_t ToU32(D3DFORMAT f) {
  return static_cast<uint32_t>(f);
}
uint32_t ToU32(D3DDEVTYPE t) {
  return static_cast<uint32_t>(t);
}

}  // namespace

// Copies the Direct3D 9 parameters into the bridge record. MultiSampleQuality is not copied, so
// callers have to refuse a non-zero value first. Used by both CreateDeviceEx and ResetEx, which
// may adjust the result before passing it on.
bridge::Presentation ConvertPresentation(const D3DPRESENT_PARAMETERS& p) {
  bridge::Presentation b{};
  b.BackBufferWidth = p.BackBufferWidth;
  b.BackBufferHeight = p.BackBufferHeight;
  b.BackBufferFormat = ToU32(p.BackBufferFormat);
  b.BackBufferCount = p.BackBufferCount;
  b.MultiSampleType = static_cast<uint32_t>(p.MultiSampleType);
  b.SwapEffect = static_cast<uint32_t>(p.SwapEffect);
  b.hDeviceWindow = p.hDeviceWindow;
  b.Windowed = p.Windowed;
  b.EnableAutoDepthStencil = p.EnableAutoDepthStencil;
  b.AutoDepthStencilFormat = ToU32(p.AutoDepthStencilFormat);
  b.Flags = p.Flags;
  b.FullScreen_RefreshRateInHz = p.FullScreen_RefreshRateInHz;
  // The one field whose name differs: the bridge keeps the Direct3D 8 name, but the interval
  // applies to windowed mode too.
  b.FullScreen_PresentationInterval = p.PresentationInterval;
  return b;
}

// Returns just the fields that can be filled in or corrected during creation, such as a back
// buffer size given as 0. Swap effect, flags, windowed mode and the depth settings keep the
// caller's values. Call it only after the bridge succeeded.
void WriteBackPresentation(D3DPRESENT_PARAMETERS& p, const bridge::Presentation& b) {
  p.BackBufferWidth = b.BackBufferWidth;
  p.BackBufferHeight = b.BackBufferHeight;
  p.BackBufferFormat = static_cast<D3DFORMAT>(b.BackBufferFormat);
  p.BackBufferCount = b.BackBufferCount;
  p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(b.MultiSampleType);
  p.hDeviceWindow = b.hDeviceWindow;
}

HRESULT FillCaps(bridge::Factory* factory, UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  // The bridge fills only the first 212 bytes. Clearing the whole record first makes the Direct3D
  // 9 fields behind them read as "not supported" unless they are set below.
  std::memset(caps, 0, sizeof(*caps));
  // The leading fields share the Direct3D 8 record's layout.
  static_assert(offsetof(D3DCAPS9, DevCaps2) == 212);
  // The 212 must equal the offset in the assertion above. It is the size of the shared part, 53
  // fields of 4 bytes, and a larger value would let the bridge write into DevCaps2 and beyond.
  const HRESULT hr = bridge::Caps(factory, adapter, ToU32(type), caps, 212);
  if (FAILED(hr)) {
    // Cleared again because the bridge may have filled part of the record before it failed;
    // callers then see no capabilities at all.
    std::memset(caps, 0, sizeof(*caps));
    return hr;
  }
  caps->NumberOfAdaptersInGroup = 1;
  // UBYTE4 is the only optional vertex element type announced, so applications should not put the
  // other optional types into a declaration.
  caps->DeclTypes = D3DDTCAPS_UBYTE4;
  // Has to agree with SetRenderTarget and GetRenderTarget, which accept index 0 alone.
  caps->NumSimultaneousRTs = 1;
  return hr;
}

// Shared by the factory and device queries. Both check mode and its Size beforehand, as neither is
// tested here. On failure mode and rotation are left unwritten.
HRESULT FillModeEx(bridge::Factory* factory, UINT adapter, D3DDISPLAYMODEEX* mode,
                   D3DDISPLAYROTATION* rotation) {
  bridge::Mode m{};
  const HRESULT hr = bridge::DisplayMode(factory, adapter, &m);
  if (FAILED(hr)) return hr;
  mode->Width = m.Width;
  mode->Height = m.Height;
  mode->RefreshRate = m.RefreshRate;
  mode->Format = static_cast<D3DFORMAT>(m.Format);
  // The bridge mode has no scan line order to copy, so progressive is reported throughout.
  // GetAdapterModeCountEx follows the same view and counts no modes for any other order.
  mode->ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
  if (rotation) *rotation = D3DDISPLAYROTATION_IDENTITY;
  return hr;
}

Factory9::~Factory9() {
  // The bridge factory can still be null here, when Direct3DCreate9Ex gives up on an object whose
  // bridge factory could not be created. Devices hold a reference to this object, so their
  // contexts are gone by now.
  bridge::DestroyFactory(factory);
}

HRESULT Factory9::QueryInterface(REFIID riid, void** out) {
  if (!out) return D3DERR_INVALIDCALL;
  if (riid == IID_IUnknown || riid == IID_IDirect3D9 || riid == IID_IDirect3D9Ex) {
    AddRefCount();
    *out = static_cast<IDirect3D9Ex*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT Factory9::RegisterSoftwareDevice(void*) {
  NERIM9_UNSUPPORTED("Factory9::RegisterSoftwareDevice");
  return D3DERR_NOTAVAILABLE;
}

UINT Factory9::GetAdapterCount() {
  return bridge::AdapterCount(factory);
}

HRESULT Factory9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  if (!identifier) return D3DERR_INVALIDCALL;
  // Fields that are not copied below, DeviceName among them, stay zero and so read as empty text.
  std::memset(identifier, 0, sizeof(*identifier));
  bridge::AdapterInfo info{};
  const HRESULT hr = bridge::AdapterIdentifier(factory, adapter, flags, &info);
  if (FAILED(hr)) return hr;
  // The texts are copied as whole arrays, so both sides must have the same size; a mismatch stops
  // the build instead of overrunning a buffer.
  static_assert(sizeof(identifier->Driver) == sizeof(info.Driver));
  static_assert(sizeof(identifier->Description) == sizeof(info.Description));
  std::memcpy(identifier->Driver, info.Driver, sizeof(info.Driver));
  std::memcpy(identifier->Description, info.Description, sizeof(info.Description));
  // Ends both texts even if the bridge filled the arrays to the last byte. A shorter text keeps
  // its own terminator and is unaffected.
  identifier->Driver[sizeof(identifier->Driver) - 1] = '\0';
  identifier->Description[sizeof(identifier->Description) - 1] = '\0';
  identifier->DriverVersion = info.DriverVersion;
  identifier->VendorId = info.VendorId;
  identifier->DeviceId = info.DeviceId;
  identifier->SubSysId = info.SubSysId;
  identifier->Revision = info.Revision;
  identifier->DeviceIdentifier = info.DeviceIdentifier;
  identifier->WHQLLevel = info.WHQLLevel;
  return hr;
}

UINT Factory9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  return bridge::ModeCount(factory, adapter, ToU32(format));
}

HRESULT Factory9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  bridge::Mode m{};
  const HRESULT hr = bridge::EnumMode(factory, adapter, ToU32(format), index, &m);
  // Written on success only, so a loop that runs past the last index keeps the previous mode in
  // the caller's record.
  if (SUCCEEDED(hr)) *mode = {m.Width, m.Height, m.RefreshRate, static_cast<D3DFORMAT>(m.Format)};
  return hr;
}

HRESULT Factory9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  bridge::Mode m{};
  const HRESULT hr = bridge::DisplayMode(factory, adapter, &m);
  if (SUCCEEDED(hr)) *mode = {m.Width, m.Height, m.RefreshRate, static_cast<D3DFORMAT>(m.Format)};
  return hr;
}

HRESULT Factory9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
  return bridge::CheckType(factory, adapter, ToU32(type), ToU32(displayFormat), ToU32(backBufferFormat),
                           windowed != 0);
}

HRESULT Factory9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  return bridge::CheckFormat(factory, adapter, ToU32(type), ToU32(adapterFormat), usage,
                             static_cast<uint32_t>(resourceType), ToU32(checkFormat));
}

HRESULT Factory9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                             DWORD* qualityLevels) {
  // The count is zeroed before the check so that a refused type reports no levels. An accepted one
  // reports 1, which leaves quality 0 as the only valid choice. The pointer is optional.
  if (qualityLevels) *qualityLevels = 0;
  const HRESULT hr = bridge::CheckMSAA(factory, adapter, ToU32(type), ToU32(surfaceFormat), windowed != 0,
                                       static_cast<uint32_t>(multiSampleType));
  if (SUCCEEDED(hr) && qualityLevels) *qualityLevels = 1;
  return hr;
}

HRESULT Factory9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  return bridge::CheckDepth(factory, adapter, ToU32(type), ToU32(adapterFormat), ToU32(renderTargetFormat),
                            ToU32(depthStencilFormat));
}

HRESULT Factory9::CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) {
  NERIM9_UNSUPPORTED("Factory9::CheckDeviceFormatConversion");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Factory9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  return FillCaps(factory, adapter, type, caps);
}

HMONITOR Factory9::GetAdapterMonitor(UINT adapter) {
  return bridge::Monitor(factory, adapter);
}

HRESULT Factory9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                               D3DPRESENT_PARAMETERS* settings, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A separate variable of the Ex type is needed because a pointer to an IDirect3DDevice9 pointer
  // cannot stand in for one to an IDirect3DDevice9Ex pointer; the object itself converts when it
  // is assigned below.
  IDirect3DDevice9Ex* device = nullptr;
  const HRESULT hr = CreateDeviceEx(adapter, type, focusWindow, behaviourFlags, settings, nullptr, &device);
  if (SUCCEEDED(hr)) *out = device;
  return hr;
}

UINT Factory9::GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter) {
  // The method returns a count and cannot report an error, so a missing filter, a wrong Size and
  // an interlaced order all give 0.
  if (!filter || filter->Size != sizeof(D3DDISPLAYMODEFILTER) ||
      filter->ScanLineOrdering != D3DSCANLINEORDERING_PROGRESSIVE) {
    return 0;
  }
  return bridge::ModeCount(factory, adapter, ToU32(filter->Format));
}

HRESULT Factory9::EnumAdapterModesEx(UINT, const D3DDISPLAYMODEFILTER*, UINT, D3DDISPLAYMODEEX*) {
  NERIM9_UNSUPPORTED("Factory9::EnumAdapterModesEx");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Factory9::GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode,
                                          D3DDISPLAYROTATION* rotation) {
  if (!mode || mode->Size != sizeof(D3DDISPLAYMODEEX)) return D3DERR_INVALIDCALL;
  return FillModeEx(factory, adapter, mode, rotation);
}

HRESULT Factory9::CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* settings, D3DDISPLAYMODEEX* fullscreenMode,
                                 IDirect3DDevice9Ex** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!settings) return D3DERR_INVALIDCALL;
  // Options the bridge context is not asked for are refused before anything is created. Up to two
  // back buffers pass; 3 or more give D3DERR_NOTAVAILABLE.
  if (settings->MultiSampleQuality != 0 || settings->MultiSampleType != D3DMULTISAMPLE_NONE ||
      fullscreenMode || settings->BackBufferCount > 2) {
    return D3DERR_NOTAVAILABLE;
  }
  bridge::Presentation presentation = ConvertPresentation(*settings);
  // A request for two back buffers is served with one, while 0 and 1 go on unchanged. The
  // write-back below shows the caller the count that was really used.
  if (presentation.BackBufferCount == 2) presentation.BackBufferCount = 1;
  presentation.MultiSampleType = 0;
  bridge::Context* context = nullptr;
  const HRESULT hr = bridge::CreateContext(factory, adapter, ToU32(type), focusWindow, behaviourFlags,
                                           &presentation, &context);
  if (FAILED(hr)) return hr;
  // Done only after the context exists, so a failed creation leaves the caller's settings ready
  // for another attempt.
  WriteBackPresentation(*settings, presentation);
  *out = new Device9(this, context, adapter, type, focusWindow, behaviourFlags);
  return hr;
}

HRESULT Factory9::GetAdapterLUID(UINT, LUID*) {
  NERIM9_UNSUPPORTED("Factory9::GetAdapterLUID");
  return D3DERR_NOTAVAILABLE;
}

}  // namespace nerim::d3d9::front

extern "C" HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out) {
  using nerim::d3d9::front::Factory9;
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (sdkVersion != D3D_SDK_VERSION) return D3DERR_INVALIDCALL;
  // The wrapper is allocated before the bridge factory, so a failed allocation leaves nothing to
  // undo. The nothrow form turns that failure into an error code, since callers of a C function do
  // not expect an exception.
  auto* factory = new (std::nothrow) Factory9(nullptr);
  if (!factory) return E_OUTOFMEMORY;
  factory->factory = nerim::bridge::CreateFactory();
  if (!factory->factory) {
    // Gives up the reference the object was created with, which deletes it. On success that same
    // reference passes to the caller, so no AddRef is needed below.
    factory->Release();
    return E_OUTOFMEMORY;
  }
  *out = factory;
  return D3D_OK;
}
