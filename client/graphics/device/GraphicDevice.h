#pragma once

// Creates and destroys the Direct3D 9Ex device and every object whose life is bound to it (the
// render-state manager, the world-matrix stack, the vertex declarations, the shared meshes, the
// default index buffers and the immediate-drawing ring), resizes the back buffer and switches
// the presentation into and out of web-browser mode. Game thread only.

#include "GraphicBase.h"

class CStateManager;

// Web-browser mode: while it is on, the screen presents only the four bands around the page.
extern bool g_isBrowserMode;
extern D3DPRESENT_PARAMETERS g_kD3DPP;  // the presentation saved when the mode was entered
extern RECT g_rcBrowser;

class CGraphicDevice : public CGraphicBase {
 public:
  // Results of Create, a bit set.
  enum {
    CREATE_OK = (1 << 0),
    CREATE_NO_DIRECTX = (1 << 1),
    CREATE_GET_DEV_CAPS = (1 << 2),
    CREATE_GET_DEV_CAPS2 = (1 << 3),
    CREATE_DEVICE = (1 << 4),
    CREATE_RETRY_DEFAULTS = (1 << 5),
    CREATE_SOFTWARE_TNL = (1 << 8),
    CREATE_FORMAT = (1 << 10),
  };

  CGraphicDevice();
  virtual ~CGraphicDevice();

  void InitBackBufferCount(unsigned count) { m_uBackBufferCount = count; }

  // Returns a bit set of the codes above; 0 when the default index buffers or the ring could not
  // be made. bitDepth is not used. A failure (no CREATE_OK or CREATE_RETRY_DEFAULTS bit) leaves
  // nothing made, so every later call finds no device.
  int Create(HWND window, int width, int height, bool windowed = true, int bitDepth = 32,
             int refreshRate = 0);
  void Destroy();

  // These act only on a device this object created (none after a failed Create).
  bool ResizeBackBuffer(unsigned width, unsigned height);

  void EnableWebBrowserMode(const RECT& page);
  void DisableWebBrowserMode();
  void MoveWebBrowserRect(const RECT& page);

  CStateManager* GetStateManager() const { return m_pStateManager; }

 private:
  int __Create(HWND window, int width, int height, bool windowed, int bitDepth, int refreshRate);
  // The device exists and this object made it, with its state manager.
  bool __IsCreated() const;
  bool __CreateDefaultIndexBufferList();
  void __DestroyDefaultIndexBufferList();
  bool __CreatePDTVertexBufferList();
  void __DestroyPDTVertexBufferList();
  bool __CreateDevice(bool windowed, const D3DDISPLAYMODEEX& desktop, int refreshRate, bool multisample);
  bool __ResetDevice();

  unsigned m_uBackBufferCount;
  CStateManager* m_pStateManager;
};
