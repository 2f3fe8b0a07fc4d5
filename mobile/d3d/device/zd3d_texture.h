// Direct3D 8 textures and surfaces over GL ES 3. A texture keeps a CPU copy of each level in its
// Direct3D format for as long as it lives: a lock hands that copy out, so it must hold the level's
// texels (GL ES cannot give back block-compressed or converted levels, and not on any thread).
// Locks record dirty rectangles and Sync (render thread) uploads only what changed. Surfaces are
// views of a texture level or stand-alone (back buffer, depth-stencil, render target
// renderbuffers, system-memory images).
//
// Threads: reference counts are atomic, so objects may be released anywhere; locking and dirty
// tracking belong to the game thread; every GL call (EnsureGL, UploadLevel, Sync, Renderbuffer,
// back-buffer locks) happens only on the render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "d3d8res.h"
#include "zd3d_format.h"

namespace zd3d {

class Device;
class Surface;

enum SurfKind : int32_t {
  kSurfTextureLevel = 0,     // a level of a Texture
  kSurfBackBuffer = 1,       // device-owned; CPU data only while locked
  kSurfDepthStencil = 2,     // CreateDepthStencilSurface: a renderbuffer
  kSurfAutoDepthStencil = 3, // device-owned renderbuffer
  kSurfImage = 4,            // CreateImageSurface: CPU memory only
  kSurfRenderTarget = 5,     // CreateRenderTarget: a renderbuffer
};

class Texture final : public IDirect3DTexture8 {
 public:
  struct Level {
    uint32_t width = 1, height = 1;
    uint32_t pitch = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;  // the CPU copy in the Direct3D format, null until first needed
                              // (or, for a level GL generates, until a lock asks for it)
    bool dirty = false;
    int32_t dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;  // right/bottom exclusive
    int32_t lockCount = 0;
    int32_t lockTotal = 0;
  };

  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDirect3DResource8
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  HRESULT SetPrivateData(REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) override;
  HRESULT GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override;
  HRESULT FreePrivateData(REFGUID refguid) override;
  DWORD SetPriority(DWORD PriorityNew) override;
  DWORD GetPriority() override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override;
  // IDirect3DBaseTexture8
  DWORD SetLOD(DWORD LODNew) override;
  DWORD GetLOD() override;
  DWORD GetLevelCount() override;
  // IDirect3DTexture8
  HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
  // D3DLOCK_READONLY marks nothing dirty; D3DLOCK_NO_DIRTY_UPDATE neither, once GL holds the level.
  HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) override;
  HRESULT UnlockRect(UINT Level) override;
  HRESULT AddDirtyRect(CONST RECT* pDirtyRect) override;

  // ---- used by the device, the draw path and the D3DX loader ----
  // A level's CPU copy; with create, allocated when missing: zero-filled, or for a level GL
  // generated, made from the level above as GL makes it. Null for a level out of range or when the
  // allocation fails.
  uint8_t* LevelData(UINT level, bool create);
  // Adds rect (null = the whole level) to the level's dirty region and asks for a Sync.
  void MarkLevelDirty(UINT level, const RECT* rect);
  // Render thread: creates the GL texture with immutable storage. False off the render thread,
  // without the current device, or for a format GL cannot take.
  bool EnsureGL();
  // Render thread, texture bound on unit 0: uploads the level's dirty part (or all of it).
  void UploadLevel(UINT level);
  // Render thread: creates and uploads what is pending. False when there is no GL texture. The CPU
  // copies stay, except those of levels GL has just generated again (they are made anew from the
  // level above when a lock asks for them). Every draw asks, so the usual answer costs no call.
  bool Sync() { return (glTexture != 0 && !needsSync) || SyncPending(); }

  Device* device;
  std::atomic<uint32_t> refCount{1};
  uint32_t width, height;
  uint32_t levelCount;
  uint32_t usage;
  D3DFORMAT format;
  D3DPOOL pool;
  uint32_t priority = 0, lod = 0;
  Level* levels;
  Surface** surfaces = nullptr;  // levelCount entries from the first GetSurfaceLevel
  bool isRenderTarget;
  bool autoGenMips = false;  // D3DX loader: GL generates the levels after level 0
  bool needsSync = false;
  uint32_t glTexture = 0;
  GLUploadFmt upload{};
  int32_t storageLevels = 0;
  int32_t convert = 0;
  uint32_t validLevels = 0;  // bit i: level i holds content in GL
  int32_t maxLevel = -1;     // GL_TEXTURE_MAX_LEVEL last set

 private:
  ~Texture() override;
  void MergeDirty(Level& level, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Fills the fresh copy of a generated level from the level above (2x2 box, edges repeated).
  void FillFromLevelAbove(UINT level);
  // Sync when there is no GL texture yet or something is pending.
  bool SyncPending();
  // needsSync, told to the device's draws.
  void AskSync();
};

class Surface final : public IDirect3DSurface8 {
 public:
  Surface(Device* device, SurfKind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDirect3DSurface8
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  HRESULT SetPrivateData(REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) override;
  HRESULT GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override;
  HRESULT FreePrivateData(REFGUID refguid) override;
  HRESULT GetContainer(REFIID riid, void** ppContainer) override;
  HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) override;
  HRESULT UnlockRect() override;

  // ---- used by the device ----
  // CPU bytes of an image surface or a texture level (allocating the level's copy) and their
  // pitch; null for other kinds.
  uint8_t* CpuData(UINT* pitchOut);
  bool ColorHasAlpha() const;
  // Render thread: the GL renderbuffer of a depth-stencil or render-target surface, created on
  // first use; 0 for other kinds or off the render thread before it exists.
  uint32_t Renderbuffer();
  // Device-owned surfaces (back buffer, automatic depth-stencil): Reset gives them a new size
  // (and format); the old renderbuffer is deleted and made again on next use.
  void Resize(UINT newWidth, UINT newHeight, D3DFORMAT newFormat);
  // Device-owned surfaces are never destroyed by Release: the device ends them with this.
  void Destroy();

  Device* device;
  SurfKind kind;
  Texture* texture = nullptr;  // owner of a level surface
  uint32_t level = 0;
  uint32_t width, height;
  D3DFORMAT format;
  D3DPOOL pool;
  uint32_t usage;
  uint32_t renderbuffer = 0;
  std::atomic<uint32_t> refCount{1};  // unused for level surfaces
  uint8_t* data = nullptr;
  uint32_t pitch = 0;
  bool locked = false;

 private:
  friend class Texture;
  ~Surface() override;
};

}  // namespace zd3d
