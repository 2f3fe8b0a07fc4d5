// Direct3DCreate8's factory: one adapter, display modes from the screen and common sizes, format
// checks matching what textures and surfaces can do, the capabilities, and the one device.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "d3d8.h"

namespace zd3d {

struct Mode {
  uint32_t width;
  uint32_t height;
  D3DFORMAT format;
};

// The capabilities every device reports, adjusted by g_glcaps.
void FillCaps(D3DCAPS8* caps);
// The screen in pixels, with the window surface, the render size and 1280x720 as fallbacks.
void ScreenSize(int* width, int* height);
// Render size, screen size and the standard sizes, each once, in X8R8G8B8 then in R5G6B5.
std::vector<Mode> ModeList();
// Formats textures may have.
bool IsTexFormatOK(D3DFORMAT format);

class Direct3D8 final : public IDirect3D8 {
 public:
  Direct3D8() = default;

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDirect3D8
  HRESULT RegisterSoftwareDevice(void* initializeFunction) override;
  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                     BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
  HMONITOR GetAdapterMonitor(UINT adapter) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* presentationParameters,
                       IDirect3DDevice8** returnedDeviceInterface) override;

  std::atomic<uint32_t> refCount{1};

 private:
  ~Direct3D8() override = default;
};

}  // namespace zd3d
