// The Direct3D 8 resource interfaces: textures, surfaces, vertex and index buffers, in their
// published method order and with their published identifiers.
#pragma once

#include "d3d8types.h"
#include "unknwn.h"

// Declares the Direct3D 8 resource family as pure virtual interfaces, together with the
// identifiers and description structs that go with them. Textures and both buffer kinds inherit
// the shared resource methods, while a surface starts afresh from IUnknown. A caller locks a
// texture level, surface or buffer to get at its memory, then unlocks it, and GetDevice leads back
// to the device. Callers reach methods by position in the virtual table, so inserting, removing or
// reordering one breaks code built against the old order.
struct IDirect3DDevice8;

// The arguments follow the GUID layout of one 32-bit value, two 16-bit values and eight bytes, so
// this one reads 1B36BB7B-09B7-410A-B445-7D1430D7B33F. A single wrong digit still compiles but
// makes an interface query fail to match.
ZIBAR_DEFINE_GUID(IID_IDirect3DResource8, 0x1B36BB7B, 0x09B7, 0x410A, 0xB4, 0x45, 0x7D, 0x14, 0x30, 0xD7, 0xB3, 0x3F);
ZIBAR_DEFINE_GUID(IID_IDirect3DBaseTexture8, 0xB4211CFA, 0x51B9, 0x4A9F, 0xAB, 0x78, 0xDB, 0x99, 0xB2, 0xBB, 0x67,
                  0x8E);
ZIBAR_DEFINE_GUID(IID_IDirect3DTexture8, 0xE4CDD575, 0x2866, 0x4F01, 0xB1, 0x2E, 0x7E, 0xEC, 0xE1, 0xEC, 0x93, 0x58);
ZIBAR_DEFINE_GUID(IID_IDirect3DSurface8, 0xB96EEBCA, 0xB326, 0x4EA5, 0x88, 0x2F, 0x2F, 0xF5, 0xBA, 0xE0, 0x21, 0xDD);
ZIBAR_DEFINE_GUID(IID_IDirect3DVertexBuffer8, 0x8AEEEAC7, 0x05F9, 0x44D4, 0xB5, 0x91, 0x00, 0x0B, 0x0D, 0xF1, 0xCB,
                  0x95);
ZIBAR_DEFINE_GUID(IID_IDirect3DIndexBuffer8, 0x0E689C9A, 0x053D, 0x44A0, 0x9D, 0x92, 0xDB, 0x0E, 0x3D, 0x75, 0x0F,
                  0x86);

typedef struct _D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
} D3DVERTEXBUFFER_DESC;

typedef struct _D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
} D3DINDEXBUFFER_DESC;

// These eight entries sit in front of the methods of each derived interface, so a method added
// here would shift the textures and both buffers at once.
struct IDirect3DResource8 : public IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
  virtual HRESULT SetPrivateData(REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) = 0;
  virtual HRESULT GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) = 0;
  virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
  virtual DWORD SetPriority(DWORD PriorityNew) = 0;
  virtual DWORD GetPriority() = 0;
  virtual void PreLoad() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};
typedef IDirect3DResource8* LPDIRECT3DRESOURCE8;

struct IDirect3DBaseTexture8 : public IDirect3DResource8 {
  virtual DWORD SetLOD(DWORD LODNew) = 0;
  virtual DWORD GetLOD() = 0;
  virtual DWORD GetLevelCount() = 0;
};
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;

struct IDirect3DSurface8;

struct IDirect3DTexture8 : public IDirect3DBaseTexture8 {
  virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) = 0;
  virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) = 0;
  virtual HRESULT UnlockRect(UINT Level) = 0;
  virtual HRESULT AddDirtyRect(CONST RECT* pDirtyRect) = 0;
};
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;

// A surface is no resource in Direct3D 8: its table has no priority or type entries.
struct IDirect3DSurface8 : public IUnknown {
  // The first four entries match IDirect3DResource8, but the fifth is GetContainer where a
  // resource has SetPriority. Casting a surface pointer to a resource pointer would therefore call
  // the wrong method from there on.
  virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
  virtual HRESULT SetPrivateData(REFGUID refguid, CONST void* pData, DWORD SizeOfData, DWORD Flags) = 0;
  virtual HRESULT GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) = 0;
  virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
  virtual HRESULT GetContainer(REFIID riid, void** ppContainer) = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;

struct IDirect3DVertexBuffer8 : public IDirect3DResource8 {
  // Offset and size count bytes, not vertices: with a 32-byte vertex, vertices 10 to 19 are offset
  // 320 and size 320.
  virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;
};
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;

struct IDirect3DIndexBuffer8 : public IDirect3DResource8 {
  virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;
};
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;
