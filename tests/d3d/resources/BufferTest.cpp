// Vertex and index buffers on the CPU side: the lock range rules (including ranges beyond the
// buffer, which must fail instead of being clamped), dirty ranges, discard and the streaming
// test, and the COM contract of both buffer kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "d3d8.h"
#include "zd3d_buffer.h"
#include "zd3d_egl.h"

namespace {

using zd3d::IndexBuffer;
using zd3d::VertexBuffer;

// Owns a buffer made the way the device makes one (no device: nothing to notify).
struct Vb {
  // The buffer comes out of new with one reference, and this struct owns it. Init is checked with
  // EXPECT because ASSERT returns from the function and cannot be used in a constructor, so a
  // failed Init is reported but the test body still runs.
  explicit Vb(unsigned size, unsigned usage = 0) : vb(new VertexBuffer(nullptr, D3DFVF_XYZ)) {
    EXPECT_TRUE(vb->core.Init(size, usage, D3DPOOL_MANAGED));
  }
  // Gives back the one reference from the constructor. A test that uses this struct must not
  // release that reference itself, or the buffer would be gone before this line.
  ~Vb() { vb->Release(); }
  VertexBuffer* vb;
};

// g_frame is set by the tests to play frames; put back afterwards.
struct FrameGuard {
  // Read when the guard is constructed, so a test has to declare the guard before it first assigns
  // g_frame.
  int32_t saved = zd3d::g_frame;
  ~FrameGuard() { zd3d::g_frame = saved; }
};

// Each row locks a new buffer of 64 bytes, so the lock count, dirty range and write frame it
// checks come from that one Lock and not from an earlier row.
TEST(BufferLockTest, RangesInsideTheBufferLockAndRangesBeyondItFail) {
  struct Case {
    const char* name;
    UINT offset, size;
    bool ok;
    uint32_t start, length;  // expected when ok
  };
  // Size 0 means from the offset to the end: offset 63 leaves 64 - 63 = 1 byte, while offset 64
  // leaves none and is refused. In the wrapping row 16 + 0xFFFFFFF8 is 8 in 32 bits, so a plain
  // test of offset + size against 64 would let it through.
  const Case kCases[] = {
      {"whole buffer by size 0", 0, 0, true, 0, 64},
      {"whole buffer by its size", 0, 64, true, 0, 64},
      {"middle", 8, 16, true, 8, 16},
      {"last byte by size 0", 63, 0, true, 63, 1},
      {"up to the end", 60, 4, true, 60, 4},
      {"runs past the end", 60, 16, false, 0, 0},
      {"offset beyond the buffer", 100, 8, false, 0, 0},
      {"offset beyond, size 0", 100, 0, false, 0, 0},
      {"offset at the end, size 0: nothing to lock", 64, 0, false, 0, 0},
      {"offset at the end with a size", 64, 1, false, 0, 0},
      {"one byte too many", 0, 65, false, 0, 0},
      {"offset + size wraps 32 bits", 16, 0xFFFFFFF8u, false, 0, 0},
      {"huge offset", 0xFFFFFFFFu, 1, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Vb b(64);
    BYTE* p = reinterpret_cast<BYTE*>(&b);  // must be overwritten either way
    const HRESULT hr = b.vb->Lock(c.offset, c.size, &p, 0);
    if (c.ok) {
      ASSERT_EQ(hr, D3D_OK);
      EXPECT_EQ(p, b.vb->core.data + c.start);
      EXPECT_EQ(b.vb->lockOffset, c.start);
      EXPECT_EQ(b.vb->lockSize, c.length);
      EXPECT_EQ(b.vb->lockCount, 1);
      // The range is recorded by Lock itself, before the Unlock below, and its end is exclusive:
      // offset 8 with size 16 gives 8 to 24.
      EXPECT_EQ(b.vb->core.dirtyStart, c.start);
      EXPECT_EQ(b.vb->core.dirtyEnd, c.start + c.length);
      EXPECT_EQ(b.vb->Unlock(), D3D_OK);
      EXPECT_EQ(b.vb->lockCount, 0);
    } else {
      EXPECT_EQ(hr, D3DERR_INVALIDCALL);
      EXPECT_EQ(p, nullptr) << "no pointer is handed out for a refused range";
      EXPECT_EQ(b.vb->lockCount, 0);
      // An empty range is one whose start is not below its end, so the test compares the two
      // fields instead of expecting fixed values.
      EXPECT_GE(b.vb->core.dirtyStart, b.vb->core.dirtyEnd) << "a refused lock marks nothing";
      // -256 is what the frame fields hold before the first write, so finding it here shows that
      // the refused lock was not stamped as a write.
      EXPECT_EQ(b.vb->core.lastWriteFrame, -256);
    }
  }
}

// Index buffers have their own Lock and Unlock, so the rules are checked again here on 32 bytes:
// 30 + 4 = 34 runs past the end and fails, while offset 30 with size 0 locks the last 2 bytes.
TEST(BufferLockTest, IndexBuffersFollowTheSameRules) {
  IndexBuffer* ib = new IndexBuffer(nullptr, D3DFMT_INDEX16);
  ASSERT_TRUE(ib->core.Init(32, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT));
  BYTE* p = nullptr;
  EXPECT_EQ(ib->Lock(30, 4, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ib->Lock(30, 0, &p, 0), D3D_OK);
  EXPECT_EQ(p, ib->core.data + 30);
  EXPECT_EQ(ib->lockSize, 2u);
  EXPECT_EQ(ib->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(ib->Unlock(), D3D_OK);
  // The count has to stop at zero. If it went negative, a later lock would bring it back to 0 and
  // the buffer would look unlocked while a caller still held the pointer.
  EXPECT_EQ(ib->Unlock(), D3D_OK) << "an extra unlock is harmless";
  EXPECT_EQ(ib->lockCount, 0);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST(BufferLockTest, NullOutPointerAndMissingCopyAreRefused) {
  Vb b(16);
  EXPECT_EQ(b.vb->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
  VertexBuffer* empty = new VertexBuffer(nullptr, 0);  // never initialised: no CPU copy
  BYTE* p = nullptr;
  EXPECT_EQ(empty->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
  empty->Release();
}

// There is one range per buffer, not a list. Locks of 0 to 16 and 32 to 48 leave 0 to 48, so the
// untouched bytes 16 to 32 are part of the next upload too.
TEST(BufferDirtyTest, LocksWidenOneRangeAndDiscardReplacesIt) {
  Vb b(64);
  zd3d::BufferCore& core = b.vb->core;
  BYTE* p = nullptr;
  ASSERT_EQ(b.vb->Lock(0, 16, &p, 0), D3D_OK);
  ASSERT_EQ(b.vb->Lock(32, 16, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  EXPECT_EQ(core.dirtyStart, 0u);
  EXPECT_EQ(core.dirtyEnd, 48u) << "two locks give one range covering both";
  EXPECT_FALSE(core.discardPending);

  // There is no GL in this test, so it empties the range by hand. Equal bounds count as empty, and
  // the next lock must start a new range instead of widening from 0.
  core.dirtyStart = core.dirtyEnd = 0;  // as after a Sync
  ASSERT_EQ(b.vb->Lock(32, 16, &p, 0), D3D_OK);
  // The pending range is 32 to 48 at this point. Widening would give 0 to 48, so an end of 16
  // proves that the old range was dropped along with the old content.
  ASSERT_EQ(b.vb->Lock(0, 16, &p, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(core.dirtyStart, 0u);
  EXPECT_EQ(core.dirtyEnd, 16u) << "a discard lock replaces the pending range";
  EXPECT_TRUE(core.discardPending);
  EXPECT_EQ(b.vb->lockFlags, static_cast<uint32_t>(D3DLOCK_DISCARD));
}

// The flag may be honoured only when GL already has the bytes. Before that, skipping the range
// would leave the first upload without data the caller has written.
TEST(BufferDirtyTest, NoDirtyUpdateIsIgnoredUntilGlHoldsTheContent) {
  FrameGuard frames;
  zd3d::g_frame = 40;
  Vb b(64);
  zd3d::BufferCore& core = b.vb->core;
  BYTE* p = nullptr;
  ASSERT_EQ(b.vb->Lock(8, 8, &p, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  EXPECT_EQ(core.dirtyStart, 8u);
  EXPECT_EQ(core.dirtyEnd, 16u) << "before the first Sync the range is still recorded";

  core.dirtyStart = core.dirtyEnd = 0;
  // Set by hand in place of a real upload; this is the field that makes the next lock honour the
  // flag.
  core.synced = true;
  // The frame moves on so that a wrong stamp would be visible: lastWriteFrame has to stay at 40
  // although the lock happens in frame 41.
  zd3d::g_frame = 41;
  ASSERT_EQ(b.vb->Lock(8, 8, &p, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  EXPECT_GE(core.dirtyStart, core.dirtyEnd);
  EXPECT_EQ(core.lastWriteFrame, 40) << "a lock that records nothing is no write";
  ASSERT_EQ(b.vb->Lock(8, 8, &p, 0), D3D_OK);
  EXPECT_EQ(core.dirtyStart, 8u);
  EXPECT_EQ(core.lastWriteFrame, 41);
  // A write in a new frame moves the old stamp down: 40 goes from lastWriteFrame to prevWriteFrame
  // and 41 takes its place. Streaming depends on this pair.
  EXPECT_EQ(core.prevWriteFrame, 40);
}

// Reading a buffer back every frame (a mesh picked on the CPU, say) is no write: nothing becomes
// dirty, nothing is uploaded again, and a static buffer never turns into a streaming one.
TEST(BufferDirtyTest, ReadOnlyLocksAreNoWrites) {
  FrameGuard frames;
  VertexBuffer* vb = new VertexBuffer(nullptr, D3DFVF_XYZ);
  IndexBuffer* ib = new IndexBuffer(nullptr, D3DFMT_INDEX16);
  ASSERT_TRUE(vb->core.Init(64, 0, D3DPOOL_MANAGED));
  ASSERT_TRUE(ib->core.Init(64, 0, D3DPOOL_MANAGED));
  struct Case {
    const char* name;
    zd3d::BufferCore* core;
    std::function<HRESULT(UINT, UINT, BYTE**, DWORD)> lock;
  };
  const Case kCases[] = {
      {"vertex buffer", &vb->core, [vb](UINT o, UINT n, BYTE** p, DWORD f) { return vb->Lock(o, n, p, f); }},
      {"index buffer", &ib->core, [ib](UINT o, UINT n, BYTE** p, DWORD f) { return ib->Lock(o, n, p, f); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zd3d::BufferCore& core = *c.core;
    BYTE* p = nullptr;
    zd3d::g_frame = 10;
    // One real write in frame 10 comes first. If the read-only lock of frame 11 were then counted
    // as a write, there would be two writes one frame apart and Streaming would turn true.
    ASSERT_EQ(c.lock(0, 16, &p, 0), D3D_OK);
    p[0] = 0x7E;
    core.dirtyStart = core.dirtyEnd = 0;  // as after the upload
    core.synced = true;
    for (const bool synced : {true, false}) {
      core.synced = synced;  // before the first upload as well
      for (int32_t frame = 11; frame <= 14; ++frame) {
        zd3d::g_frame = frame;
        p = nullptr;
        ASSERT_EQ(c.lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
        ASSERT_EQ(p, core.data);
        EXPECT_EQ(p[0], 0x7E);
        EXPECT_GE(core.dirtyStart, core.dirtyEnd) << "frame " << frame;
        EXPECT_FALSE(core.discardPending);
        EXPECT_FALSE(core.Streaming()) << "frame " << frame;
      }
      EXPECT_EQ(core.lastWriteFrame, 10);
      EXPECT_EQ(core.prevWriteFrame, -256);
    }
  }
  // The vertex buffer was locked once for writing and then 2 x 4 times for reading, and nothing
  // was unlocked, which gives 9.
  EXPECT_EQ(vb->lockCount, 9) << "read-only locks still count as locks";
  EXPECT_EQ(vb->lockFlags, static_cast<uint32_t>(D3DLOCK_READONLY));
  vb->Release();
  ib->Release();
}

// The rows pin two limits. The last two write frames must differ by one to four, and the last
// write may be at most one frame old when Streaming is asked.
TEST(BufferStreamingTest, WritesInTwoRecentFramesMakeABufferStreaming) {
  FrameGuard frames;
  struct Case {
    const char* name;
    std::vector<int32_t> writeFrames;
    int32_t at;
    bool streaming;
  };
  // Writes at 8 and 12 are four apart and count, 7 and 12 are five apart and do not. Writes at 10
  // and 12 still count at 13 but not at 14. The row around frame 0 makes sure that 0 and negative
  // frame numbers are taken as real writes and not as unset.
  const Case kCases[] = {
      {"10 and 12, seen at 12", {10, 12}, 12, true},
      {"10 and 12, seen at 13", {10, 12}, 13, true},
      {"10 and 12, seen at 14", {10, 12}, 14, false},
      {"only 12, seen at 12", {12}, 12, false},
      {"only 12, seen at 13", {12}, 13, false},
      {"12 twice in the same frame", {12, 12}, 12, false},
      {"8 and 12: four frames apart", {8, 12}, 12, true},
      {"7 and 12: five frames apart", {7, 12}, 12, false},
      {"every frame", {10, 11, 12, 13}, 13, true},
      {"never written", {}, 12, false},
      {"around frame 0", {-1, 0}, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Vb b(16);
    BYTE* p = nullptr;
    for (int32_t f : c.writeFrames) {
      // Set before the lock, because Lock stamps the current frame. Streaming reads g_frame when
      // it is called, which is why the viewing frame is set only after the last write.
      zd3d::g_frame = f;
      ASSERT_EQ(b.vb->Lock(0, 4, &p, 0), D3D_OK);
      b.vb->Unlock();
    }
    zd3d::g_frame = c.at;
    EXPECT_EQ(b.vb->core.Streaming(), c.streaming);
  }
}

// The counts checked further down depend on every successful QueryInterface above them, so a query
// added to this test changes the expected numbers.
TEST(BufferComTest, InterfacesDescriptionsAndCounts) {
  VertexBuffer* vb = new VertexBuffer(nullptr, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_TRUE(vb->core.Init(96, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT));
  D3DVERTEXBUFFER_DESC vd{};
  ASSERT_EQ(vb->GetDesc(&vd), D3D_OK);
  EXPECT_EQ(vd.Format, D3DFMT_VERTEXDATA);
  EXPECT_EQ(vd.Type, D3DRTYPE_VERTEXBUFFER);
  EXPECT_EQ(vd.Usage, static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
  EXPECT_EQ(vd.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vd.Size, 96u);
  EXPECT_EQ(vd.FVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  EXPECT_EQ(vb->GetDesc(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->GetType(), D3DRTYPE_VERTEXBUFFER);
  // SetPriority returns the value it replaces: 0 at first, then the 7 set by this call.
  EXPECT_EQ(vb->SetPriority(7), 0u);
  EXPECT_EQ(vb->SetPriority(9), 7u);
  EXPECT_EQ(vb->GetPriority(), 9u);
  // Private data is accepted but cannot be read back: the set reports success and the get below
  // still answers D3DERR_NOTFOUND.
  EXPECT_EQ(vb->SetPrivateData(IID_IUnknown, "x", 1, 0), D3D_OK);
  DWORD size = 4;
  EXPECT_EQ(vb->GetPrivateData(IID_IUnknown, &size, &size), D3DERR_NOTFOUND);
  EXPECT_EQ(vb->FreePrivateData(IID_IUnknown), D3D_OK);
  EXPECT_EQ(vb->GetDevice(nullptr), D3DERR_INVALIDCALL);
  vb->PreLoad();

  void* out = nullptr;
  EXPECT_EQ(vb->QueryInterface(IID_IDirect3DVertexBuffer8, nullptr), E_POINTER);
  EXPECT_EQ(vb->QueryInterface(IID_IDirect3DVertexBuffer8, &out), S_OK);
  EXPECT_EQ(out, static_cast<IDirect3DVertexBuffer8*>(vb));
  EXPECT_EQ(vb->QueryInterface(IID_IUnknown, &out), S_OK);
  // Set to a non-null value first, so the null found after the refused query must have been
  // written by QueryInterface.
  out = vb;
  EXPECT_EQ(vb->QueryInterface(IID_IDirect3DIndexBuffer8, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // One reference from new and two from the successful queries. The null out pointer and the
  // unsupported interface added none.
  EXPECT_EQ(vb->refCount.load(), 3u);
  EXPECT_EQ(vb->AddRef(), 4u);
  EXPECT_EQ(vb->Release(), 3u);
  EXPECT_EQ(vb->Release(), 2u);
  EXPECT_EQ(vb->Release(), 1u);
  EXPECT_EQ(vb->Release(), 0u);

  IndexBuffer* ib = new IndexBuffer(nullptr, D3DFMT_INDEX32);
  ASSERT_TRUE(ib->core.Init(48, 0, D3DPOOL_MANAGED));
  D3DINDEXBUFFER_DESC id{};
  ASSERT_EQ(ib->GetDesc(&id), D3D_OK);
  EXPECT_EQ(id.Format, D3DFMT_INDEX32);
  EXPECT_EQ(id.Type, D3DRTYPE_INDEXBUFFER);
  EXPECT_EQ(id.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(id.Size, 48u);
  EXPECT_EQ(ib->GetType(), D3DRTYPE_INDEXBUFFER);
  EXPECT_EQ(ib->QueryInterface(IID_IDirect3DIndexBuffer8, &out), S_OK);
  EXPECT_EQ(ib->QueryInterface(IID_IDirect3DVertexBuffer8, &out), E_NOINTERFACE);
  // The successful query raised the count to 2 and the refused one left it there, so the second
  // Release is the last.
  EXPECT_EQ(ib->Release(), 1u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST(BufferComTest, TheCopyStartsZeroedAndSyncOffTheRenderThreadDoesNothing) {
  Vb b(32);
  for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(b.vb->core.data[i], 0) << i;
  // The target is written as a number because this file includes no GL header. The result 0 is the
  // GL name that stands for no buffer.
  EXPECT_EQ(b.vb->core.Sync(0x8892 /* GL_ARRAY_BUFFER */), 0u);
  EXPECT_EQ(b.vb->core.glBuffer, 0u);
  EXPECT_FALSE(b.vb->core.synced);
}

}  // namespace
