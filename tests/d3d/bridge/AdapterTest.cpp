// ZibarAdapter on its own: argument rules, what reaches the device, and what it holds.
#include <memory>

#include "BridgeFixture.h"
#include "ZibarAdapter.h"

namespace nerim::test::bridge {
namespace {

using nerim::d3d9::Declaration;
using nerim::d3d9::VertexElement;
using nerim::d3d9::ZibarAdapter;

// Drives ZibarAdapter's Direct3D 9 style calls against the fixture's Direct3D 8 device and
// compares each returned code with the state left in dev(). The fixture tests run their bodies on
// the game thread through Game, each with a new adapter, so an indexed draw is refused until that
// adapter has been given both indices and a vertex format. The last test has no device at all.
// This shared list is one position at offset 0, closed by the 0xFF end entry.
const VertexElement kPos[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};

TEST_F(BridgeTest, AdapterFvfRules) {
  Game([&] {
    ZibarAdapter adapter(ctx_->device);
    struct Case {
      uint32_t fvf;
      HRESULT result;
    };
    // The position bits decide the result: 0x142, 0x104 and 0x012 carry plain XYZ (0x002) or
    // XYZRHW (0x004) and pass, while 0x006, 0x00E and 0x400A name blend-weight positions and are
    // not available.
    const Case cases[] = {
        {0, D3DERR_INVALIDCALL},      {0x003, D3DERR_INVALIDCALL},  {0x006, D3DERR_NOTAVAILABLE},
        {0x00E, D3DERR_NOTAVAILABLE}, {0x400A, D3DERR_NOTAVAILABLE}, {0x142, D3D_OK},
        {0x104, D3D_OK},              {0x012, D3D_OK},
        // XYZW: refused, never taken for XYZ (which would read every later element 4 bytes early).
        {0x4002, D3DERR_INVALIDCALL}, {0x4142, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fvf);
      // Each case starts from a known shader value, so a refused format shows up as D3DFVF_XYZ
      // left in place. No accepted case equals D3DFVF_XYZ, so success cannot be mistaken for an
      // untouched device.
      dev()->SetVertexShader(D3DFVF_XYZ);
      EXPECT_EQ(adapter.SetFVF(c.fvf), c.result);
      EXPECT_EQ(dev()->vertexShader, c.result == D3D_OK ? c.fvf : uint32_t{D3DFVF_XYZ});
    }
  });
}

TEST_F(BridgeTest, AdapterStreamsIndicesAndDraws) {
  Game([&] {
    ZibarAdapter adapter(ctx_->device);
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(ctx_->device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(ctx_->device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);

    // Stream 16 is one past the last Direct3D 9 stream, 15. A bound buffer needs a stride above 0,
    // and a non-zero offset is not available because Direct3D 8's SetStreamSource has no offset
    // argument.
    EXPECT_EQ(adapter.SetStreamSource(16, nullptr, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(adapter.SetStreamSource(0, vb, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(adapter.SetStreamSource(0, vb, 4, 12), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(adapter.SetStreamSource(0, vb, 0, 12), D3D_OK);
    EXPECT_EQ(dev()->streams[0].stride, 12u);
    ASSERT_EQ(adapter.SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(dev()->streams[0].buffer, nullptr);

    // Indexed draws need an index buffer and a vertex format first.
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    // ObjectRefs leaves out its own probe, so this is the baseline that the later counts of before
    // + 2 and before are measured against.
    const ULONG before = ObjectRefs(ib);
    ASSERT_EQ(adapter.SetIndices(ib), D3D_OK);
    EXPECT_EQ(ObjectRefs(ib), before + 2) << "the adapter keeps a reference beside the device's";
    // The same draw is still refused with indices set, because no vertex format has been given
    // yet.
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(adapter.SetFVF(D3DFVF_XYZ), D3D_OK);
    // Direct3D 8 takes the base vertex as an unsigned value, so -1 has no equivalent there. The
    // next two calls are refused for zero primitives and zero vertices.
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 3, 0, 1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1), D3DERR_INVALIDCALL);
    // Stream 0 was unbound above, so it must be bound again before a draw can succeed. At stride
    // 12 the 64-byte buffer holds five whole vertices, and base 2 with three vertices uses numbers
    // 2 to 4.
    ASSERT_EQ(adapter.SetStreamSource(0, vb, 0, 12), D3D_OK);
    EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 3, 0, 1), D3D_OK);
    EXPECT_EQ(dev()->baseVertexIndex, 2u);
    EXPECT_EQ(static_cast<void*>(dev()->indices), static_cast<void*>(ib));
    // SetIndices itself always resets the base vertex.
    ASSERT_EQ(adapter.SetIndices(ib), D3D_OK);
    EXPECT_EQ(dev()->baseVertexIndex, 0u);
    // Setting the same buffer again must not add references: still one for the device and one for
    // the adapter.
    EXPECT_EQ(ObjectRefs(ib), before + 2);

    // Failed resets change nothing.
    D3DPRESENT_PARAMETERS pp{};
    EXPECT_EQ(adapter.ResetEx(nullptr), D3DERR_INVALIDCALL);
    // Only the width is set, so the height is still 0 and the size is refused.
    pp.BackBufferWidth = 16;
    EXPECT_EQ(adapter.ResetEx(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(ObjectRefs(ib), before + 2);

    ASSERT_EQ(adapter.SetIndices(nullptr), D3D_OK);
    EXPECT_EQ(ObjectRefs(ib), before);
    // Unbinding first takes away the device's hold on the vertex buffer before the test gives up
    // its own reference.
    adapter.SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    ib->Release();
  });
}

TEST_F(BridgeTest, AdapterSamplerStates) {
  Game([&] {
    ZibarAdapter adapter(ctx_->device);
    // Samplers map to the eight Direct3D 8 texture stages, 0 to 7, so 8 is out of range.
    EXPECT_EQ(adapter.SetSamplerState(8, 1, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(adapter.SetSamplerState(0, 0, 1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(adapter.SetSamplerState(0, 11, 1), D3DERR_NOTAVAILABLE);
    // Sampler state 3 is ADDRESSW in Direct3D 9, but Direct3D 8 numbers that texture stage state
    // differently. Reading it back by its Direct3D 8 name proves that the number was translated
    // and not passed through.
    ASSERT_EQ(adapter.SetSamplerState(7, 3, D3DTADDRESS_MIRROR), D3D_OK);
    DWORD value = 0;
    ASSERT_EQ(dev()->GetTextureStageState(7, D3DTSS_ADDRESSW, &value), D3D_OK);
    EXPECT_EQ(value, DWORD{D3DTADDRESS_MIRROR});
  });
}

TEST_F(BridgeTest, AdapterDeclarations) {
  Game([&] {
    ZibarAdapter adapter(ctx_->device);
    // Counts the filled slots of the device's shader table; deleted shaders leave null entries, so
    // the table's size would not do.
    auto liveShaders = [&] {
      size_t n = 0;
      for (const zd3d::VShaderDecl* d : dev()->decls) n += d != nullptr;
      return n;
    };
    const size_t shaders = liveShaders();
    std::shared_ptr<Declaration> decl;
    const VertexElement noEnd[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}};
    EXPECT_EQ(adapter.CreateVertexDeclaration(noEnd, 2, decl), D3DERR_INVALIDCALL);
    const VertexElement ubyte4n[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 8, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
    EXPECT_EQ(adapter.CreateVertexDeclaration(ubyte4n, 3, decl), D3DERR_NOTAVAILABLE);
    const VertexElement method[] = {{0, 0, 2, 1, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};
    EXPECT_EQ(adapter.CreateVertexDeclaration(method, 2, decl), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(decl, nullptr);
    EXPECT_EQ(liveShaders(), shaders) << "a refused declaration made a shader";

    ASSERT_EQ(adapter.CreateVertexDeclaration(kPos, 2, decl), D3D_OK);
    ASSERT_NE(decl, nullptr);
    const uint32_t handle = decl->handle;
    // Shader handles are odd, which keeps them apart from vertex formats, and handle / 2 is the
    // slot in decls: a handle of 7 would use slot 3.
    EXPECT_EQ(handle & 1u, 1u);
    ASSERT_EQ(adapter.SetVertexDeclaration(decl), D3D_OK);
    EXPECT_EQ(dev()->vertexShader, handle);

    // A declaration of another device is refused and the binding stays.
    auto foreign = std::make_shared<Declaration>();
    // The handle is copied from a valid declaration, so the number alone must not be enough for
    // the adapter to accept it.
    foreign->handle = handle;
    EXPECT_EQ(adapter.SetVertexDeclaration(foreign), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev()->vertexShader, handle);

    // The binding shares the declaration: its shader lives until both let go.
    decl.reset();
    EXPECT_NE(dev()->decls[handle / 2], nullptr);
    // The binding now holds the last reference, so unbinding must both clear the device's shader
    // and empty its slot.
    ASSERT_EQ(adapter.SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(dev()->vertexShader, 0u);
    EXPECT_EQ(dev()->decls[handle / 2], nullptr);
  });
}

// Needs no fixture, window or game thread. The unbinding calls and SetFVF use arguments that
// succeed with a device in the tests above, so here the null device is what refuses them.
TEST(AdapterWithoutDevice, RefusesEverything) {
  ZibarAdapter adapter(nullptr);
  std::shared_ptr<Declaration> decl;
  EXPECT_EQ(adapter.CreateVertexDeclaration(kPos, 2, decl), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.SetVertexDeclaration(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.SetFVF(D3DFVF_XYZ), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.SetStreamSource(0, nullptr, 0, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.SetIndices(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(adapter.SetSamplerState(0, 1, 1), D3DERR_INVALIDCALL);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 8;
  pp.BackBufferHeight = 8;
  EXPECT_EQ(adapter.ResetEx(&pp), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace nerim::test::bridge
