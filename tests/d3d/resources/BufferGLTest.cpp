// Vertex and index buffers on a real GL ES 3 context (headless): the first Sync specifies the
// whole buffer, later ones upload only the dirty range (or the whole buffer with buf_orphan), a
// discard orphans the storage, and the GL content always follows the CPU copy.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "ResourceGL.h"
#include "zd3d_buffer.h"
#include "zd3d_egl.h"

namespace {

using nerim::test::ResourceGLTest;
using BufferGLTest = ResourceGLTest;

// Game thread: the GL buffer's bytes, bound through the device's mirror.
std::vector<uint8_t> ReadBuffer(zd3d::Device* device, uint32_t target, uint32_t name, uint32_t size) {
  device->BindBuffer(target, name);
  std::vector<uint8_t> out(size, 0);
  const void* mapped = glMapBufferRange(target, 0, size, GL_MAP_READ_BIT);
  if (mapped != nullptr) std::memcpy(out.data(), mapped, size);
  glUnmapBuffer(target);
  return out;
}

struct StatsDelta {
  uint64_t n = zd3d::g_stats.n[zd3d::kStatBuf];
  uint64_t bytes = zd3d::g_stats.bytes[zd3d::kStatBuf];
  uint64_t Count() const { return zd3d::g_stats.n[zd3d::kStatBuf] - n; }
  uint64_t Bytes() const { return zd3d::g_stats.bytes[zd3d::kStatBuf] - bytes; }
};

TEST_F(BufferGLTest, GlContentFollowsTheCopyThroughDirtyRangesOrphaningAndDiscard) {
  struct Case {
    const char* name;
    bool index;
    DWORD usage;
    GLenum glUsage;
  };
  const Case kCases[] = {
      {"static vertex buffer", false, D3DUSAGE_WRITEONLY, GL_STATIC_DRAW},
      {"dynamic vertex buffer", false, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, GL_DYNAMIC_DRAW},
      {"static index buffer", true, 0, GL_STATIC_DRAW},
      {"dynamic index buffer", true, D3DUSAGE_DYNAMIC, GL_DYNAMIC_DRAW},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OnGame([&] {
      struct Restore {
        bool orphan = zd3d::g_glcaps.buf_orphan;
        ~Restore() { zd3d::g_glcaps.buf_orphan = orphan; }
      } restore;
      zd3d::g_glcaps.buf_orphan = false;

      IUnknown* object = nullptr;
      zd3d::BufferCore* core = nullptr;
      // Locks go through the published interface of either kind.
      std::function<HRESULT(UINT, UINT, BYTE**, DWORD)> lock;
      if (c.index) {
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(s_device->CreateIndexBuffer(64, c.usage, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
        object = ib;
        core = &static_cast<zd3d::IndexBuffer*>(ib)->core;
        lock = [ib](UINT o, UINT s, BYTE** p, DWORD f) { return ib->Lock(o, s, p, f); };
      } else {
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(s_device->CreateVertexBuffer(64, c.usage, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
        object = vb;
        core = &static_cast<zd3d::VertexBuffer*>(vb)->core;
        lock = [vb](UINT o, UINT s, BYTE** p, DWORD f) { return vb->Lock(o, s, p, f); };
      }
      const GLenum target = c.index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
      BYTE* p = nullptr;

      // First Sync: the whole buffer, with the usage of the Direct3D usage.
      ASSERT_EQ(lock(0, 0, &p, 0), D3D_OK);
      for (int i = 0; i < 64; ++i) p[i] = static_cast<BYTE>(i);
      StatsDelta first;
      const uint32_t name = core->Sync(target);
      ASSERT_NE(name, 0u);
      EXPECT_EQ(first.Count(), 1u);
      EXPECT_EQ(first.Bytes(), 64u);
      EXPECT_TRUE(core->created);
      EXPECT_TRUE(core->synced);
      EXPECT_GE(core->dirtyStart, core->dirtyEnd);
      EXPECT_EQ(s_device->mirror.buffers.Bound(target), name) << "bound through the mirror";
      GLint bound = 0, size = 0, usage = 0;
      glGetIntegerv(c.index ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING, &bound);
      EXPECT_EQ(static_cast<uint32_t>(bound), name);
      glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
      glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
      EXPECT_EQ(size, 64);
      EXPECT_EQ(static_cast<GLenum>(usage), c.glUsage);
      EXPECT_EQ(ReadBuffer(s_device, target, name, 64), std::vector<uint8_t>(core->data, core->data + 64));

      // Nothing dirty: nothing uploaded, the same name.
      StatsDelta idle;
      EXPECT_EQ(core->Sync(target), name);
      EXPECT_EQ(idle.Count(), 0u);

      // Only the locked range goes up: a byte changed behind the lock's back stays old in GL.
      core->data[40] = 0xEE;
      ASSERT_EQ(lock(8, 8, &p, 0), D3D_OK);
      std::memset(p, 0xAA, 8);
      StatsDelta ranged;
      EXPECT_EQ(core->Sync(target), name);
      EXPECT_EQ(ranged.Bytes(), 8u);
      std::vector<uint8_t> gl = ReadBuffer(s_device, target, name, 64);
      EXPECT_EQ(gl[8], 0xAA);
      EXPECT_EQ(gl[15], 0xAA);
      EXPECT_EQ(gl[16], 16);
      EXPECT_EQ(gl[40], 40);

      // NO_DIRTY_UPDATE once GL holds the buffer: no upload at all.
      ASSERT_EQ(lock(0, 4, &p, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
      StatsDelta none;
      core->Sync(target);
      EXPECT_EQ(none.Count(), 0u);

      // With buf_orphan every upload is the whole buffer.
      zd3d::g_glcaps.buf_orphan = true;
      ASSERT_EQ(lock(0, 4, &p, 0), D3D_OK);
      StatsDelta whole;
      EXPECT_EQ(core->Sync(target), name);
      EXPECT_EQ(whole.Bytes(), 64u);
      EXPECT_EQ(ReadBuffer(s_device, target, name, 64), std::vector<uint8_t>(core->data, core->data + 64));
      zd3d::g_glcaps.buf_orphan = false;

      // A discard lock: new storage of the same size, then the range.
      ASSERT_EQ(lock(16, 16, &p, D3DLOCK_DISCARD), D3D_OK);
      std::memset(p, 0x77, 16);
      EXPECT_TRUE(core->discardPending);
      StatsDelta discarded;
      EXPECT_EQ(core->Sync(target), name);
      EXPECT_EQ(discarded.Bytes(), 16u);
      EXPECT_FALSE(core->discardPending);
      s_device->BindBuffer(target, name);
      glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
      EXPECT_EQ(size, 64);
      gl = ReadBuffer(s_device, target, name, 64);
      EXPECT_EQ(std::vector<uint8_t>(gl.begin() + 16, gl.begin() + 32), std::vector<uint8_t>(16, 0x77));
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

      EXPECT_EQ(object->Release(), 0u);
      EXPECT_EQ(glIsBuffer(name), GL_FALSE) << "deleted at once on the render thread";
      EXPECT_NE(s_device->mirror.buffers.Bound(target), name) << "the mirror forgets a deleted buffer";
    });
  }
}

TEST_F(BufferGLTest, SyncOffTheRenderThreadLeavesTheBufferAlone) {
  IDirect3DVertexBuffer8* vb = nullptr;
  OnGame([&] { ASSERT_EQ(s_device->CreateVertexBuffer(32, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK); });
  ASSERT_NE(vb, nullptr);
  zd3d::BufferCore& core = static_cast<zd3d::VertexBuffer*>(vb)->core;
  BYTE* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 8, &p, 0), D3D_OK);
  EXPECT_EQ(core.Sync(GL_ARRAY_BUFFER), 0u);
  EXPECT_EQ(core.glBuffer, 0u);
  EXPECT_EQ(core.dirtyEnd, 8u) << "the range waits for a Sync on the render thread";
  OnGame([&] {
    EXPECT_NE(core.Sync(GL_ARRAY_BUFFER), 0u);
    vb->Release();
  });
}

}  // namespace
