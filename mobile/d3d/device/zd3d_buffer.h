// Direct3D 8 vertex and index buffers over GL ES 3. The whole buffer lives as a CPU copy; locks
// widen a dirty byte range, and Sync (render thread) creates the GL buffer on first use and
// uploads only that range. Buffers rewritten every frame are told apart by Streaming, so the
// draw path can stream them instead.
//
// Threads: reference counts are atomic (release anywhere); locking and dirty tracking belong to
// the game thread; GL calls happen only inside Sync on the render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "d3d8res.h"

namespace zd3d {

class Device;

struct BufferCore {
  uint8_t* data = nullptr;  // zero-filled at Init
  uint32_t size = 0;
  uint32_t usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  uint32_t glBuffer = 0;
  bool created = false;         // GL storage specified
  uint32_t dirtyStart = 0;      // [dirtyStart, dirtyEnd) not yet uploaded; empty when start >= end
  uint32_t dirtyEnd = 0;
  bool discardPending = false;  // a DISCARD lock since the last Sync
  bool synced = false;          // GL holds the content
  int32_t lastWriteFrame = -256;  // latest two distinct frames (g_frame) with a write
  int32_t prevWriteFrame = -256;

  BufferCore() = default;
  BufferCore(const BufferCore&) = delete;
  BufferCore& operator=(const BufferCore&) = delete;
  ~BufferCore();

  // Allocates the CPU copy; false when that fails.
  bool Init(unsigned bufferSize, unsigned bufferUsage, D3DPOOL bufferPool);
  // Render thread: the GL buffer name to draw from (target GL_ARRAY_BUFFER or
  // GL_ELEMENT_ARRAY_BUFFER), after uploading what is dirty; 0 off the render thread or
  // without a current device.
  uint32_t Sync(uint32_t target);
  // Written in this frame or the previous one, and in another frame at most four before.
  bool Streaming() const;

  // The lock shared by both buffer kinds: validates the range (an offset or size beyond the
  // buffer fails), records the write (none for D3DLOCK_READONLY). Size 0 means "to the end".
  HRESULT Lock(UINT offset, UINT lockSize, BYTE** out, DWORD flags, uint32_t* lockedLength);
  // GL buffer deleted (queued off the render thread) and CPU copy freed; also done by the destructor.
  void Free();
};

// The COM and resource methods both buffer kinds share. Interface is IDirect3DVertexBuffer8 or
// IDirect3DIndexBuffer8; zd3d_buffer.cpp instantiates those two.
template <class Interface>
class BufferResource : public Interface {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG AddRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;
  // IDirect3DResource8
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  HRESULT SetPrivateData(REFGUID, CONST void*, DWORD, DWORD) override { return D3D_OK; }
  HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
  HRESULT FreePrivateData(REFGUID) override { return D3D_OK; }
  DWORD SetPriority(DWORD PriorityNew) override;
  DWORD GetPriority() override { return priority; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override;
  // IDirect3DVertexBuffer8 / IDirect3DIndexBuffer8 (GetDesc is the buffer kind's own)
  HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
  HRESULT Unlock() override;

  Device* device;
  BufferCore core;
  uint32_t lockOffset = 0, lockSize = 0, lockFlags = 0;
  int32_t lockCount = 0;
  std::atomic<uint32_t> refCount{1};
  uint32_t priority = 0;

 protected:
  explicit BufferResource(Device* owner) : device(owner) {}
  ~BufferResource() override = default;
};

extern template class BufferResource<IDirect3DVertexBuffer8>;
extern template class BufferResource<IDirect3DIndexBuffer8>;

class VertexBuffer final : public BufferResource<IDirect3DVertexBuffer8> {
 public:
  // The device then calls core.Init(size, usage, pool) and releases the object when that fails.
  VertexBuffer(Device* device, DWORD fvf);

  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

  uint32_t fvf;

 private:
  ~VertexBuffer() override;
};

class IndexBuffer final : public BufferResource<IDirect3DIndexBuffer8> {
 public:
  // format: D3DFMT_INDEX16 or D3DFMT_INDEX32 (the device checks it). Then core.Init as above.
  IndexBuffer(Device* device, D3DFORMAT format);

  HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;

  D3DFORMAT format;

 private:
  ~IndexBuffer() override;
};

}  // namespace zd3d
