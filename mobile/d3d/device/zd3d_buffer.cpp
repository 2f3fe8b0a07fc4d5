/*
 * Keeps a CPU copy of each Direct3D vertex or index buffer and mirrors it into a GL buffer only
 * when a draw needs it. Lock hands out pointers into the copy and records which bytes may change;
 * Unlock uploads nothing, and Sync later sends the recorded range on the render thread.
 * BufferResource wraps that core with the COM methods both kinds share, and the two final classes
 * add their description and tell the current device when they die. Init must succeed before Lock
 * can, since Lock refuses a buffer without a copy.
 */
#include "zd3d_buffer.h"

#include <GLES3/gl3.h>

#include <cstdlib>

#include "d3d8.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"

namespace zd3d {

// ---- BufferCore ------------------------------------------------------------------------------

BufferCore::~BufferCore() { Free(); }

bool BufferCore::Init(unsigned bufferSize, unsigned bufferUsage, D3DPOOL bufferPool) {
  size = bufferSize;
  usage = bufferUsage;
  pool = bufferPool;
  // A size of 0 still allocates 4 bytes, so a null result can only mean that the allocation
  // failed. Such a buffer can never be locked, because no offset is below a size of 0.
  data = static_cast<uint8_t*>(std::calloc(bufferSize != 0 ? bufferSize : 4, 1));
  return data != nullptr;
}

// May run twice, as when Free is called before the destructor: the name and the pointer are
// cleared, and both deletions ignore an empty value.
void BufferCore::Free() {
  GLDeleteBuffer(glBuffer);
  glBuffer = 0;
  created = false;
  std::free(data);
  data = nullptr;
}

HRESULT BufferCore::Lock(UINT offset, UINT lockSize, BYTE** out, DWORD flags, uint32_t* lockedLength) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The range must lie inside the buffer: clamping it would hand out a pointer the caller writes
  // past. Size 0 means "to the end", which needs at least one byte after the offset.
  if (data == nullptr || offset >= size) return D3DERR_INVALIDCALL;
  // The sum is taken in 64 bits because a 32-bit one could wrap: offset 16 with lockSize
  // 0xFFFFFFF8 would give 8 and pass the test.
  if (uint64_t{offset} + lockSize > size) return D3DERR_INVALIDCALL;
  const uint32_t length = lockSize != 0 ? lockSize : size - offset;

  *out = data + offset;
  if (lockedLength != nullptr) *lockedLength = length;

  // A read-only lock changes nothing: no range to upload, and no write to count towards streaming.
  if ((flags & D3DLOCK_READONLY) != 0) return D3D_OK;
  // D3DLOCK_NO_DIRTY_UPDATE is honoured only once a Sync has run; before that the write is
  // recorded all the same.
  if ((flags & D3DLOCK_NO_DIRTY_UPDATE) == 0 || !synced) {
    const uint32_t end = offset + length;
    if ((flags & D3DLOCK_DISCARD) != 0) {
      discardPending = true;
      dirtyStart = offset;
      dirtyEnd = end;
    } else if (dirtyStart >= dirtyEnd) {
      dirtyStart = offset;
      dirtyEnd = end;
    } else {
      // One range covers every write since the last Sync, gaps included: [0, 64) followed by a
      // lock of [128, 192) becomes [0, 192).
      if (offset < dirtyStart) dirtyStart = offset;
      if (end > dirtyEnd) dirtyEnd = end;
    }
    // NOOVERWRITE needs nothing: GL never reads the CPU copy in place.
    if (lastWriteFrame != g_frame) {
      // Shifted only on the first recorded lock of a frame, so several locks in one frame can't
      // make the two entries equal.
      prevWriteFrame = lastWriteFrame;
      lastWriteFrame = g_frame;
    }
  }
  return D3D_OK;
}

// In frame 10, writes in frames 10 and 6 give distances 0 and 4, so the buffer streams; with 10
// and 5 the second distance is 5 and it doesn't. The starting value of -256 keeps a new buffer
// from counting as written in the first frames.
bool BufferCore::Streaming() const {
  const uint32_t frame = static_cast<uint32_t>(g_frame);
  const uint32_t sinceLast = frame - static_cast<uint32_t>(lastWriteFrame);
  const uint32_t sincePrev = frame - static_cast<uint32_t>(prevWriteFrame);
  return sinceLast <= 1 && sincePrev < 5;
}

uint32_t BufferCore::Sync(uint32_t target) {
  Device* current = g_device;
  if (!Egl_IsRenderThread() || current == nullptr) return 0;
  if (glBuffer == 0) glGenBuffers(1, &glBuffer);
  current->BindBuffer(target, glBuffer);
  const GLenum glUsage = (usage & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;

  // The first upload sends the whole copy, whatever the dirty range says, because GL has no
  // storage to update yet.
  if (!created) {
    StatTimer timer(kStatBuf);
    timer.bytes = size;
    glBufferData(target, size, data, glUsage);
    created = true;
  } else if (dirtyStart < dirtyEnd) {
    StatTimer timer(kStatBuf);
    // Here the whole buffer is specified again even for a small range, which gives new storage and
    // content in one call.
    if (g_glcaps.buf_orphan) {
      glBufferData(target, size, data, glUsage);
      timer.bytes = size;
    } else {
      // A discarded buffer gets new storage, so the driver never waits for draws still reading it.
      if (discardPending) glBufferData(target, size, nullptr, glUsage);
      glBufferSubData(target, dirtyStart, dirtyEnd - dirtyStart, data + dirtyStart);
      timer.bytes = dirtyEnd - dirtyStart;
    }
  }
  dirtyStart = dirtyEnd = 0;
  discardPending = false;
  synced = true;
  return glBuffer;
}

// ---- BufferResource --------------------------------------------------------------------------

namespace {

// Left undefined on purpose of the two specialisations below: any other interface fails to compile
// instead of getting a wrong IID or type.
template <class Interface>
struct BufferKind;

template <>
struct BufferKind<IDirect3DVertexBuffer8> {
  static const GUID& Iid() { return IID_IDirect3DVertexBuffer8; }
  static constexpr D3DRESOURCETYPE kType = D3DRTYPE_VERTEXBUFFER;
};

template <>
struct BufferKind<IDirect3DIndexBuffer8> {
  static const GUID& Iid() { return IID_IDirect3DIndexBuffer8; }
  static constexpr D3DRESOURCETYPE kType = D3DRTYPE_INDEXBUFFER;
};

}  // namespace

template <class Interface>
HRESULT BufferResource<Interface>::QueryInterface(REFIID riid, void** ppvObj) {
  if (ppvObj == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == BufferKind<Interface>::Iid()) {
    AddRef();
    *ppvObj = static_cast<Interface*>(this);
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

template <class Interface>
ULONG BufferResource<Interface>::Release() {
  const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The destructor is virtual through Interface, so this runs the VertexBuffer or IndexBuffer
  // destructor first, although those are private.
  if (left == 0) delete this;
  return left;
}

template <class Interface>
HRESULT BufferResource<Interface>::GetDevice(IDirect3DDevice8** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = device;
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device->AddRef();
  return D3D_OK;
}

template <class Interface>
DWORD BufferResource<Interface>::SetPriority(DWORD PriorityNew) {
  const DWORD old = priority;
  priority = PriorityNew;
  return old;
}

template <class Interface>
D3DRESOURCETYPE BufferResource<Interface>::GetType() {
  return BufferKind<Interface>::kType;
}

template <class Interface>
HRESULT BufferResource<Interface>::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) {
  uint32_t length = 0;
  const HRESULT result = core.Lock(OffsetToLock, SizeToLock, ppbData, Flags, &length);
  // A refused lock leaves the recorded lock and the count as they were.
  if (result != D3D_OK) return result;
  lockOffset = OffsetToLock;
  lockSize = length;
  lockFlags = Flags;
  ++lockCount;
  return D3D_OK;
}

template <class Interface>
HRESULT BufferResource<Interface>::Unlock() {
  // An Unlock without a matching Lock succeeds and can't push the count below zero.
  if (lockCount > 0) --lockCount;
  return D3D_OK;
}

template class BufferResource<IDirect3DVertexBuffer8>;
template class BufferResource<IDirect3DIndexBuffer8>;

// ---- VertexBuffer ----------------------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* owner, DWORD fvfCode) : BufferResource(owner), fvf(fvfCode) {}

// core's destructor then frees the CPU copy and the GL buffer.
VertexBuffer::~VertexBuffer() {
  // The buffer holds no reference on its device, so the pointer is only compared, not followed,
  // unless it is the current device.
  if (device != nullptr && device == g_device) device->OnBufferDestroyed(this);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  pDesc->Format = D3DFMT_VERTEXDATA;
  pDesc->Type = D3DRTYPE_VERTEXBUFFER;
  pDesc->Usage = core.usage;
  pDesc->Pool = core.pool;
  pDesc->Size = core.size;
  pDesc->FVF = fvf;
  return D3D_OK;
}

// ---- IndexBuffer -----------------------------------------------------------------------------

IndexBuffer::IndexBuffer(Device* owner, D3DFORMAT indexFormat) : BufferResource(owner), format(indexFormat) {}

IndexBuffer::~IndexBuffer() {
  if (device != nullptr && device == g_device) device->OnBufferDestroyed(this);
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  pDesc->Format = format;
  pDesc->Type = D3DRTYPE_INDEXBUFFER;
  pDesc->Usage = core.usage;
  pDesc->Pool = core.pool;
  pDesc->Size = core.size;
  return D3D_OK;
}

}  // namespace zd3d
