// The resource wrappers: one wrapper per bridge resource per device, identity-stable, and the
// methods each forwards or refuses.
#include <cstring>
#include <thread>

#include "Device9Fixture.h"
#include "Nerim9Device.h"

namespace nerim::test::front {
namespace {

using WrapperTest = Device9Test;

// The texture, buffers and declaration are bound to device slots first, so that the getters below
// have something to hand back. Each case then reaches one resource by two routes, compares the raw
// pointers, and checks that both share one reference count.
TEST_F(WrapperTest, SameBridgeResourceGivesSamePointer) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // Stage 3 must match the index read by the stage3 lambda. The stride of 12 in the next call is
    // one D3DFVF_XYZ vertex of three floats, and stream0 expects it back.
    ASSERT_EQ(device_->SetTexture(3, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, 12), D3D_OK);
    ASSERT_EQ(device_->SetIndices(ib), D3D_OK);
    ASSERT_EQ(device_->SetVertexDeclaration(decl), D3D_OK);

    // Each pair: the first call's object and the second's must be one pointer.
    struct Case {
      const char* name;
      std::function<IUnknown*()> first;
      std::function<IUnknown*()> second;
    };
    // Each getter lambda returns a pointer that carries its own reference, which the case loop
    // gives back. They use EXPECT because the ASSERT macros contain a bare return, which does not
    // compile in a lambda that returns a value.
    auto rt = [&]() -> IUnknown* {
      IDirect3DSurface9* s = nullptr;
      EXPECT_EQ(device_->GetRenderTarget(0, &s), D3D_OK);
      return s;
    };
    auto backBuffer = [&]() -> IUnknown* {
      IDirect3DSurface9* s = nullptr;
      EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
      return s;
    };
    auto level0 = [&]() -> IUnknown* {
      IDirect3DSurface9* s = nullptr;
      EXPECT_EQ(texture->GetSurfaceLevel(0, &s), D3D_OK);
      return s;
    };
    auto stage3 = [&]() -> IUnknown* {
      IDirect3DBaseTexture9* t = nullptr;
      EXPECT_EQ(device_->GetTexture(3, &t), D3D_OK);
      return t;
    };
    auto stream0 = [&]() -> IUnknown* {
      IDirect3DVertexBuffer9* b = nullptr;
      // The offset starts at 9 and the stride at 0, neither being the bound value, so reading back
      // 0 and 12 proves that the call wrote both.
      UINT offset = 9, stride = 0;
      EXPECT_EQ(device_->GetStreamSource(0, &b, &offset, &stride), D3D_OK);
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(stride, 12u);
      return b;
    };
    auto indices = [&]() -> IUnknown* {
      IDirect3DIndexBuffer9* b = nullptr;
      EXPECT_EQ(device_->GetIndices(&b), D3D_OK);
      return b;
    };
    auto boundDecl = [&]() -> IUnknown* {
      IDirect3DVertexDeclaration9* d = nullptr;
      EXPECT_EQ(device_->GetVertexDeclaration(&d), D3D_OK);
      return d;
    };
    // Makes a factory from a pointer the test already owns. The AddRef matters: the loop releases
    // whatever a factory returns, and without it the loop would use up the creator's reference
    // that the final Release calls count on.
    auto held = [](IUnknown* object) {
      return [object]() -> IUnknown* {
        object->AddRef();
        return object;
      };
    };
    // Rows that use held compare the pointer from the Create call with the one the device hands
    // back for the binding. The second row goes through two different getters, since back buffer 0
    // is the default render target.
    const Case cases[] = {
        {"render target twice", rt, rt},
        {"render target and back buffer 0", rt, backBuffer},
        {"surface level 0 twice", level0, level0},
        {"bound texture", held(texture), stage3},
        {"bound stream", held(vb), stream0},
        {"bound indices", held(ib), indices},
        {"bound declaration", held(decl), boundDecl},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      IUnknown* a = c.first();
      IUnknown* b = c.second();
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a, b);
      // The count is read while both references are held, and releasing through b must lower what
      // is seen through a by exactly one. For the bound texture, the creator's reference, the one
      // from held and the one from GetTexture make 3, and 2 remain after b goes; the binding
      // itself adds nothing to the wrapper's count.
      const ULONG count = RefCount(a);
      b->Release();
      EXPECT_EQ(RefCount(a), count - 1);
      a->Release();
    }

    // With the slots emptied, each object is left with its creator's reference alone. A Release
    // that returns something other than 0 means that the loop above leaked or dropped a reference.
    ASSERT_EQ(device_->SetTexture(3, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(device_->SetIndices(nullptr), D3D_OK);
    ASSERT_EQ(device_->SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(decl->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
  });
}

TEST_F(WrapperTest, SurfaceLevelWrapperGoesAndTextureStays) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* a = nullptr;
    IDirect3DSurface9* b = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &a), D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &b), D3D_OK);
    EXPECT_EQ(a, b);
    // Both calls gave the same wrapper, so its count was 2: the first Release leaves 1 and the
    // second ends the wrapper. The texture calls that follow show that the level itself did not go
    // with it.
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    D3DSURFACE_DESC desc;
    // The description is filled with 0xFF bytes so that a field the call forgets to write cannot
    // pass. This matters most for MultiSampleQuality, whose expected value of 0 would look right
    // in a zeroed struct.
    std::memset(&desc, 0xFF, sizeof desc);
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.MultiSampleQuality, 0u);
    EXPECT_EQ(texture->GetLevelDesc(0, nullptr), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // One row is 16 texels of 4 bytes each, which gives 64.
    EXPECT_EQ(locked.Pitch, 64);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    // A null output is refused without taking the lock, so no UnlockRect follows.
    EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(texture->GetType(), D3DRTYPE_TEXTURE);
    // A fresh wrapper for the level once the old one is gone.
    ASSERT_EQ(texture->GetSurfaceLevel(0, &a), D3D_OK);
    // The variable held a dead pointer until the call above overwrote it. The test checks for a
    // count of 1 and not for a different address, because the allocator may reuse the old one.
    EXPECT_EQ(RefCount(a), 1u);
    ASSERT_EQ(a->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
  });
}

// A texel value written through the first wrapper serves as a marker. Finding it through the
// second wrapper proves that the stage kept the same bridge resource alive in between, not just
// one of the same shape.
TEST_F(WrapperTest, BoundTextureOutlivesItsWrapper) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF123456u;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(1, texture), D3D_OK);
    // The count reaches 0 although the texture is still bound, because the stage holds the bridge
    // resource and not a reference on the wrapper. From here on the old pointer must not be used.
    EXPECT_EQ(texture->Release(), 0u);

    IDirect3DBaseTexture9* again = nullptr;
    ASSERT_EQ(device_->GetTexture(1, &again), D3D_OK);
    ASSERT_NE(again, nullptr);
    // A count of 1 shows that GetTexture built a new wrapper owned by this caller alone.
    EXPECT_EQ(RefCount(again), 1u);
    // GetTexture returns the base interface, which has no LockRect, so the concrete one has to be
    // queried. That adds a second reference to the same wrapper, which is why typed is released
    // first and the Release of again then returns 0.
    IDirect3DTexture9* typed = nullptr;
    ASSERT_EQ(again->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&typed)), S_OK);
    ASSERT_EQ(typed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0xFF123456u);
    ASSERT_EQ(typed->UnlockRect(0), D3D_OK);
    typed->Release();
    EXPECT_EQ(again->Release(), 0u);
    ASSERT_EQ(device_->SetTexture(1, nullptr), D3D_OK);
  });
}

// Wrapping consumes the bridge resource even when it is refused, so the test does not release the
// surface itself. The second Game block depends on this: a surface left over would keep the
// Direct3D 8 device alive.
TEST_F(WrapperTest, WrapOfWrongKindLeavesNothingBehind) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    bridge::Context* context = d3d9::DeviceContext(device_);
    ASSERT_NE(context, nullptr);
    bridge::Resource* surface = nullptr;
    // The surface comes straight from the bridge and not from a device method, which gives a bare
    // resource with no wrapper that can be passed to the wrong Wrap function.
    ASSERT_EQ(bridge::CreateSurface(context, 8, 8, D3DFMT_A8R8G8B8, 0, 0, true, &surface), D3D_OK);
    const ULONG before = RefCount(device_);
    // The value 0x1 is a marker that is never dereferenced. It shows that a refused wrap actively
    // writes null to the output instead of leaving it untouched.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
    EXPECT_EQ(d3d9::WrapTexture(device_, surface, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // A wrap that fails must give back any reference it took on the device along the way, so the
    // count has to equal the one read before the call.
    EXPECT_EQ(RefCount(device_), before);
    // A null resource hands out nothing and succeeds.
    EXPECT_EQ(d3d9::WrapTexture(device_, nullptr, &texture), D3D_OK);
    EXPECT_EQ(texture, nullptr);
    // A null device is answered with a null context.
    EXPECT_EQ(d3d9::DeviceContext(nullptr), nullptr);
  });
  // The surface's Direct3D 8 object went with the refused wrap: nothing keeps the device.
  Game([&] {
    // This drops the test's own device reference, and the member is cleared so that nothing
    // reaches the released object through it. The check then looks at the Direct3D 8 device
    // underneath.
    device_->Release();
    device_ = nullptr;
    EXPECT_FALSE(D3d8DeviceAlive());
  });
}

TEST_F(WrapperTest, DescriptionsPriorityAndDevice) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(240, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL,
                                          D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC vdesc{};
    ASSERT_EQ(vb->GetDesc(&vdesc), D3D_OK);
    // The FVF flags are plain int macros while the field is a DWORD, so the cast keeps the
    // comparison between unsigned values.
    EXPECT_EQ(vdesc.FVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(vdesc.Size, 240u);
    EXPECT_EQ(vdesc.Type, D3DRTYPE_VERTEXBUFFER);
    EXPECT_EQ(vb->GetDesc(nullptr), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(36, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    D3DINDEXBUFFER_DESC idesc{};
    ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
    EXPECT_EQ(idesc.Size, 36u);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(ib->GetType(), D3DRTYPE_INDEXBUFFER);

    void* data = nullptr;
    // The locked range starts at byte 12 and is 24 bytes long, so it ends at byte 36, well inside
    // the 240 byte buffer.
    ASSERT_EQ(vb->Lock(12, 24, &data, 0), D3D_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(vb->Unlock(), D3D_OK);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // Priority has meaning for managed resources only. The managed texture therefore keeps the 5,
    // while the render target below ignores the 9 and goes on reporting 0.
    texture->SetPriority(5);
    EXPECT_EQ(texture->GetPriority(), 5u);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &surface), D3D_OK);
    EXPECT_EQ(surface->SetPriority(9), 0u);
    EXPECT_EQ(surface->GetPriority(), 0u);
    EXPECT_EQ(surface->GetType(), D3DRTYPE_SURFACE);
    // The non-null marker shows that a refused GetContainer clears its output.
    void* container = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(surface->GetContainer(IID_IDirect3DTexture9, &container), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(container, nullptr);

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // A null element array turns the call into a size query. The answer counts the terminator, so
    // two elements and D3DDECL_END make 3.
    UINT count = 0;
    EXPECT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 3u);
    D3DVERTEXELEMENT9 back[3];
    // The count is both input and output. With room for one element the call fails and writes back
    // the needed 3, and the next call reuses that value as its capacity, so it must not be reset
    // in between.
    count = 1;
    EXPECT_EQ(decl->GetDeclaration(back, &count), D3DERR_MOREDATA);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(decl->GetDeclaration(back, &count), D3D_OK);
    // Comparing bytes is sound here because the element struct is 8 bytes with no padding. The
    // terminator is included, so 24 bytes are compared.
    EXPECT_EQ(std::memcmp(back, elements, sizeof elements), 0);

    // GetDevice hands out the creating device with one more reference, from every kind.
    IUnknown* objects[] = {vb, ib, texture, surface, decl};
    // The baseline is read after all five objects exist, so that any device references they hold
    // are already in it and the loop sees only what GetDevice adds.
    const ULONG before = RefCount(device_);
    // A vertex declaration derives directly from IUnknown and not from IDirect3DResource9, so
    // there is no common base that has GetDevice. The second cast goes unchecked, which means the
    // objects list may hold nothing but resources and declarations.
    auto deviceOf = [](IUnknown* object, IDirect3DDevice9** out) {
      if (auto* r = dynamic_cast<IDirect3DResource9*>(object)) return r->GetDevice(out);
      return dynamic_cast<IDirect3DVertexDeclaration9*>(object)->GetDevice(out);
    };
    for (IUnknown* object : objects) {
      IDirect3DDevice9* owner = nullptr;
      ASSERT_EQ(deviceOf(object, &owner), D3D_OK);
      EXPECT_EQ(owner, static_cast<IDirect3DDevice9*>(device_));
      EXPECT_EQ(RefCount(device_), before + 1);
      // Releasing inside the loop brings the count back to the baseline, so before + 1 holds for
      // the next object too.
      owner->Release();
      EXPECT_EQ(deviceOf(object, nullptr), D3DERR_INVALIDCALL);
    }
    // Nothing is bound and the queries left no references behind, so each object goes with this
    // single Release.
    for (IUnknown* object : objects) EXPECT_EQ(object->Release(), 0u);
  });
}

TEST_F(WrapperTest, QueryInterfaceTable) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &surface), D3D_OK);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);

    // The order is part of the test: the position of an identity here is its bit in the accepted
    // masks below. Inserting an entry shifts the later bits, so append new ones or rework the
    // masks. The device identity at index 8 is in no mask, so each wrapper must refuse it.
    const IID* all[] = {&IID_IUnknown,
                        &IID_IDirect3DResource9,
                        &IID_IDirect3DBaseTexture9,
                        &IID_IDirect3DTexture9,
                        &IID_IDirect3DSurface9,
                        &IID_IDirect3DVertexBuffer9,
                        &IID_IDirect3DIndexBuffer9,
                        &IID_IDirect3DVertexDeclaration9,
                        &IID_IDirect3DDevice9};
    struct Case {
      const char* name;
      IUnknown* object;
      unsigned accepted;  // bit i: all[i] is answered
    };
    // Texture9 accepts 1 + 2 + 4 + 8, which are indices 0 to 3: IUnknown, the resource, the base
    // texture and the texture. Declaration9 lacks bit 2 because a declaration is not a resource.
    const Case cases[] = {
        {"VertexBuffer9", vb, 1u | 2u | 32u},     {"IndexBuffer9", ib, 1u | 2u | 64u},
        {"Texture9", texture, 1u | 2u | 4u | 8u}, {"Surface9", surface, 1u | 2u | 16u},
        {"Declaration9", decl, 1u | 128u},
    };
    for (const Case& c : cases) {
      for (size_t i = 0; i < std::size(all); ++i) {
        SCOPED_TRACE(std::string(c.name) + " identity " + std::to_string(i));
        void* out = reinterpret_cast<void*>(0x1);
        const HRESULT hr = c.object->QueryInterface(*all[i], &out);
        if (c.accepted & (1u << i)) {
          // This has to be an ASSERT: after a failed query the marker or a null could still be in
          // out, and the Release below would call through it.
          ASSERT_EQ(hr, S_OK);
          // One reference is the test's own and one comes from the query. The Release that follows
          // restores 1, so the same number fits each accepted identity.
          EXPECT_EQ(RefCount(c.object), 2u);
          // Going from void* straight to IUnknown* works because each COM interface starts with
          // the IUnknown methods, whichever interface the query returned.
          static_cast<IUnknown*>(out)->Release();
        } else {
          EXPECT_EQ(hr, E_NOINTERFACE);
          EXPECT_EQ(out, nullptr);
        }
      }
      EXPECT_EQ(c.object->QueryInterface(IID_IUnknown, nullptr), D3DERR_INVALIDCALL);
    }
    for (const Case& c : cases) EXPECT_EQ(c.object->Release(), 0u);
  });
}

TEST_F(WrapperTest, UnsupportedWrapperMethodsReportOnce) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    const int data = 1;
    // The flags live for the process: only the first run of this test sees the lines.
    static bool firstRun = true;
    // The flag is copied and cleared before the calls, so when the test is repeated within one
    // process the later runs expect empty output.
    const bool expectLines = firstRun;
    firstRun = false;
    // Capturing starts after the texture is created, so only output from the calls below is
    // compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(texture->SetPrivateData(IID_IUnknown, &data, sizeof data, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture->SetPrivateData(IID_IUnknown, &data, sizeof data, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture->GetAutoGenFilterType(), D3DTEXF_NONE);
    texture->GenerateMipSubLevels();
    texture->GenerateMipSubLevels();
    const std::string printed = testing::internal::GetCapturedStderr();
    // The whole text is compared, which pins the order of first calls as well as the count.
    // SetPrivateData and GenerateMipSubLevels are each called twice but may print one line only,
    // while the returned error code stays the same on the repeat.
    EXPECT_EQ(printed, !expectLines ? std::string()
                                    : std::string("D3D9 unsupported: Texture9::SetPrivateData\n"
                                                  "D3D9 unsupported: Texture9::GetAutoGenFilterType\n"
                                                  "D3D9 unsupported: Texture9::GenerateMipSubLevels\n"));
    EXPECT_EQ(texture->Release(), 0u);
  });
}

// The last reference of a wrapper may be dropped on another thread while the game thread asks for
// the same resource again: the answer is a live wrapper, never the dying one.
TEST_F(WrapperTest, FinalReleaseOnAnotherThreadWhileWrapping) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, 12), D3D_OK);  // the binding keeps the bridge resource
    // Many rounds give the two threads a chance to meet in different orders. Each round starts
    // with one wrapper reference, held in vb, which the new thread drops.
    for (int round = 0; round < 200; ++round) {
      // The pointer is captured by value, so the thread works on its own copy and not on the
      // variable that this loop reassigns.
      std::thread releaser([vb] { vb->Release(); });
      IDirect3DVertexBuffer9* again = nullptr;
      UINT offset = 0, stride = 0;
      ASSERT_EQ(device_->GetStreamSource(0, &again, &offset, &stride), D3D_OK);
      releaser.join();
      ASSERT_NE(again, nullptr);
      // The count is read after the join because both possible orders then end at 1. If the
      // release came first, the getter built a new wrapper with one reference. If the getter came
      // first, it raised the live wrapper to 2 and the release brought it back to 1.
      EXPECT_EQ(RefCount(again), 1u);
      D3DVERTEXBUFFER_DESC desc{};
      EXPECT_EQ(again->GetDesc(&desc), D3D_OK);
      EXPECT_EQ(desc.Size, 64u);
      // The reference obtained in this round becomes the one that the next round's thread drops.
      // After the loop exactly one is left, for the final Release.
      vb = again;
    }
    ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
  });
}

}  // namespace
}  // namespace nerim::test::front
