// The IDirect3DDevice9Ex front end: creation settings, lifetime, argument checks and the methods
// without a Direct3D 8 counterpart.
#include <cstring>
#include <functional>

#include "Device9Fixture.h"

namespace nerim::test::front {
namespace {

// A texture of no front end of ours: what a client might pass by mistake.
class ForeignTexture : public IDirect3DTexture9 {
 public:
  // None of the overrides writes through an out pointer, and the answers are fixed failures or
  // neutral values, so front end code that called into this object would get nothing usable from
  // it.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constants because the object lives on a test's stack: Release must not delete
  // it, and AddRef cannot prolong its life.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
  HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT FreePrivateData(REFGUID) override { return D3DERR_INVALIDCALL; }
  DWORD SetPriority(DWORD) override { return 0; }
  DWORD GetPriority() override { return 0; }
  void PreLoad() override {}
  // The type and the single level match an ordinary texture, so a setter that asked GetType could
  // not tell this object from one of the device's own wrappers.
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD) override { return 0; }
  DWORD GetLOD() override { return 0; }
  DWORD GetLevelCount() override { return 1; }
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3DERR_INVALIDCALL; }
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
  void GenerateMipSubLevels() override {}
  HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
  HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT AddDirtyRect(const RECT*) override { return D3DERR_INVALIDCALL; }
};

using DeviceTest = Device9Test;

// Runs CreateDeviceEx once per row with one setting changed at a time, then checks the result
// code, the count written back and that no device is left. Calls with a null argument and the
// plain CreateDevice follow.
TEST_F(DeviceTest, CreationSettingsTable) {
  struct Case {
    const char* name;
    UINT backBufferCount;
    D3DMULTISAMPLE_TYPE multiSample;
    DWORD quality;
    // Decides whether a display mode is passed to CreateDeviceEx; the presentation settings
    // themselves do not change with it.
    bool fullscreenMode;
    HRESULT expected;
    // BackBufferCount as the call leaves it in pp: a request for 2 succeeds and reads back as 1,
    // while the refused 3 stays 3.
    UINT countAfter;
  };
  const Case cases[] = {
      {"one back buffer", 1, D3DMULTISAMPLE_NONE, 0, false, D3D_OK, 1},
      {"two read back as one", 2, D3DMULTISAMPLE_NONE, 0, false, D3D_OK, 1},
      {"three", 3, D3DMULTISAMPLE_NONE, 0, false, D3DERR_NOTAVAILABLE, 3},
      {"multisample 4", 1, D3DMULTISAMPLE_4_SAMPLES, 0, false, D3DERR_NOTAVAILABLE, 1},
      {"quality 1", 1, D3DMULTISAMPLE_NONE, 1, false, D3DERR_NOTAVAILABLE, 1},
      {"full-screen mode", 1, D3DMULTISAMPLE_NONE, 0, true, D3DERR_NOTAVAILABLE, 1},
  };
  ASSERT_EQ(Open(64, 48), D3D_OK);
  // A failing ASSERT inside the lambda returns from the lambda alone, not from the test body.
  Game([&] {
    // The device made by Open has to go first. It holds a reference on the factory and keeps a
    // Direct3D 8 device alive, and both would break the checks at the end of each row.
    device_->Release();
    device_ = nullptr;
    ASSERT_FALSE(D3d8DeviceAlive());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The settings are built anew for each row because the call writes into them; a count
      // corrected from 2 to 1 would otherwise leak into the next row.
      D3DPRESENT_PARAMETERS pp = Settings(64, 48);
      pp.BackBufferCount = c.backBufferCount;
      pp.MultiSampleType = c.multiSample;
      pp.MultiSampleQuality = c.quality;
      // The mode has the same 64 by 48 size as the back buffer, so a size mismatch cannot be what
      // gets the call refused.
      D3DDISPLAYMODEEX mode{sizeof(D3DDISPLAYMODEEX),       64, 48, 60, D3DFMT_X8R8G8B8,
                            D3DSCANLINEORDERING_PROGRESSIVE};
      // The pointer starts as a non-null marker, so the null expected after a refusal must have
      // been written by the call.
      IDirect3DDevice9Ex* device = reinterpret_cast<IDirect3DDevice9Ex*>(0x1);
      const HRESULT hr = factory_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, 0, &pp,
                                                  c.fullscreenMode ? &mode : nullptr, &device);
      EXPECT_EQ(hr, c.expected);
      EXPECT_EQ(pp.BackBufferCount, c.countAfter);
      if (SUCCEEDED(hr)) {
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(pp.BackBufferWidth, 64u);
        EXPECT_EQ(device->Release(), 0u);
      } else {
        EXPECT_EQ(device, nullptr);
      }
      // Checked after both branches: a successful row has released its device by now, and a
      // refused one must not leave a half-made Direct3D 8 device behind.
      EXPECT_FALSE(D3d8DeviceAlive());
      // Back to the test's own reference, so neither a released device nor a refused creation
      // still holds the factory.
      EXPECT_EQ(RefCount(factory_), 1u);
    }
    IDirect3DDevice9Ex* device = nullptr;
    // Here the settings are the null argument and in the next call it is the out pointer, so each
    // of the two calls has a single fault.
    EXPECT_EQ(factory_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, 0, nullptr, nullptr, &device),
              D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS pp = Settings(64, 48);
    EXPECT_EQ(factory_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DDevice9* plain = nullptr;
    // The plain CreateDevice takes the same settings and has no display mode argument. Its device
    // must also be released to 0 before the lambda ends.
    ASSERT_EQ(factory_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &plain), D3D_OK);
    EXPECT_EQ(plain->Release(), 0u);
  });
}

// The device owns one reference on its factory, so a client may release the factory first. The
// factory's count runs 2, 3, 2, 1 through this test.
TEST_F(DeviceTest, FactoryLivesAsLongAsItsDevice) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    EXPECT_EQ(RefCount(factory_), 2u);
    IDirect3D9* viaDevice = nullptr;
    ASSERT_EQ(device_->GetDirect3D(&viaDevice), D3D_OK);
    EXPECT_EQ(viaDevice, static_cast<IDirect3D9*>(factory_));
    // GetDirect3D added a reference and took the count from 2 to 3; this Release gives that one
    // back.
    EXPECT_EQ(viaDevice->Release(), 2u);
    EXPECT_EQ(factory_->Release(), 1u);  // the device's reference keeps it
    // The object still exists through the device, but the test no longer owns a reference, so the
    // member must not be used or released again.
    factory_ = nullptr;
    D3DCAPS9 caps{};
    EXPECT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);  // reaches the bridge factory
    EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
    EXPECT_FALSE(D3d8DeviceAlive());
  });
}

// Creates the window, the factory and the device step by step instead of through Open, because the
// creation parameters read back here include a focus window and behavior flags chosen by this
// test.
TEST_F(DeviceTest, IdentityAndCreationParameters) {
  D3DPRESENT_PARAMETERS pp = Settings(64, 48);
  window_ = host::NativeWindow_CreateHeadless(64, 48);
  ASSERT_NE(window_, nullptr);
  NerimIOS_PostWindow(window_, 64, 48);
  Game([] { ZibarPlatform_PumpEvents(5000); });
  Game([&] {
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &factory_), D3D_OK);
    // A marker number and not a real window; the test does nothing with it but compare it with
    // hFocusWindow below.
    HWND focus = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(factory_->CreateDeviceEx(0, D3DDEVTYPE_HAL, focus, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       nullptr, &device_),
              D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS params{};
    ASSERT_EQ(device_->GetCreationParameters(&params), D3D_OK);
    EXPECT_EQ(params.AdapterOrdinal, 0u);
    EXPECT_EQ(params.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(params.hFocusWindow, focus);
    EXPECT_EQ(params.BehaviorFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_EQ(device_->GetCreationParameters(nullptr), D3DERR_INVALIDCALL);

    void* out = nullptr;
    ASSERT_EQ(device_->QueryInterface(IID_IDirect3DDevice9, &out), S_OK);
    // device_ is first converted to the interface that was asked for, since void pointers compare
    // reliably only when both come from the same interface type.
    EXPECT_EQ(out, static_cast<void*>(static_cast<IDirect3DDevice9*>(device_)));
    // One reference from creation and one from QueryInterface; the Release that follows gives the
    // second back.
    EXPECT_EQ(RefCount(device_), 2u);
    device_->Release();
    ASSERT_EQ(device_->QueryInterface(IID_IDirect3DDevice9Ex, &out), S_OK);
    device_->Release();
    // out still holds the device pointer from the query above, so it is set to a marker to show
    // that the refusal writes null.
    out = reinterpret_cast<void*>(0x1);
    // IDirect3D9 belongs to the factory. The device hands it out through GetDirect3D and does not
    // answer for it in QueryInterface.
    EXPECT_EQ(device_->QueryInterface(IID_IDirect3D9, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(device_->GetNumberOfSwapChains(), 1u);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->CheckDeviceState(nullptr), D3D_OK);
  });
}

// Starts from a device without a depth surface, checks which target indices and null arguments are
// accepted, then binds and unbinds a depth surface made by hand.
TEST_F(DeviceTest, RenderTargetAndDepthArguments) {
  D3DPRESENT_PARAMETERS pp = Settings(64, 48);
  // With the automatic depth surface off, the first GetDepthStencilSurface has nothing to return
  // and must answer D3D_OK with null.
  pp.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(Open(64, 48, &pp), D3D_OK);
  Game([&] {
    IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(0x1);
    EXPECT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth, nullptr);

    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &target), D3D_OK);
    ASSERT_NE(target, nullptr);
    // The device reports one simultaneous render target, so index 1 is refused even with a valid
    // surface.
    EXPECT_EQ(device_->SetRenderTarget(1, target), D3DERR_INVALIDCALL);
    // Target 0 cannot be unbound with null, unlike the depth surface further down, where null is
    // the way to unbind.
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* other = reinterpret_cast<IDirect3DSurface9*>(0x1);
    EXPECT_EQ(device_->GetRenderTarget(1, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    // Binding the surface that is already bound is accepted, and it shows that the refused calls
    // above did no harm to target.
    EXPECT_EQ(device_->SetRenderTarget(0, target), D3D_OK);

    ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                                 nullptr),
              D3D_OK);
    EXPECT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&bound), D3D_OK);
    EXPECT_EQ(bound, depth);
    // The getter returned the surface with a reference added, which is released here so that the
    // final count of depth can reach 0.
    bound->Release();
    EXPECT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    // Zero once the surface is unbound, so neither the binding nor the getter left a reference
    // behind.
    EXPECT_EQ(depth->Release(), 0u);
    // The surface is still render target 0 at this point and the count falls to 0 all the same, so
    // the number Release returns does not include the binding.
    EXPECT_EQ(target->Release(), 0u);

    IDirect3DSurface9* rt = nullptr;
    // Size, format and sample type are those of the call that succeeded above; the quality of 1 in
    // place of 0 is what gets this one refused.
    EXPECT_EQ(
        device_->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 1, TRUE, &rt, nullptr),
        D3DERR_NOTAVAILABLE);
    EXPECT_EQ(rt, nullptr);
    EXPECT_EQ(
        device_->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr),
        D3D_OK);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->Release(), 0u);
  });
}

TEST_F(DeviceTest, ForeignObjectsAreRefusedAndKeepTheBinding) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // A texture of the device's own is bound first, so that the refused call has a binding it
    // could wrongly replace.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // The object dies with the lambda, so the device must not keep a pointer to it after the
    // refusal.
    ForeignTexture foreign;
    EXPECT_EQ(device_->SetTexture(0, &foreign), D3DERR_INVALIDCALL);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(texture));
    bound->Release();
    // Unbinding comes before the last Release, which then checks that the refused call and the
    // getter left no reference on the texture.
    EXPECT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
  });
}

// Every kind of wrapper is known by its run-time type: passed to its own setter it binds (and
// reads back as the same pointer); passed where another kind belongs it is refused and the
// binding stays.
TEST_F(DeviceTest, EveryWrapperKindResolvesThroughItsSetter) {
  // Makes one object per kind, then offers all of them to all of the setters through a table of
  // set and get functions.
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    // D3DDECL_END supplies the marker that ends the array; no length is passed to
    // CreateVertexDeclaration.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);

    // Setters take any object as a client mistaking one interface for another would pass it.
    struct Kind {
      const char* name;
      // The table's functions use reinterpret_cast, which passes the pointer through unchecked, so
      // telling a wrong kind apart is left entirely to the device.
      std::function<HRESULT(IUnknown*)> set;
      std::function<IUnknown*()> bound;  // with the reference the getter added released
      // The one object this setter must accept. The table borrows it; the reference from creation
      // belongs to the local variable and is released at the end.
      IUnknown* own;
    };
    // Gives back the getter's reference and still returns the pointer. That is fine for a
    // comparison, and the objects made above stay alive through their creation references. Null
    // passes through unchanged.
    const auto unref = [](IUnknown* object) {
      if (object) object->Release();
      return object;
    };
    const Kind kinds[] = {
        {"texture", [&](IUnknown* o) { return device_->SetTexture(0, reinterpret_cast<IDirect3DBaseTexture9*>(o)); },
         [&] {
           IDirect3DBaseTexture9* out = nullptr;
           // The result code is not looked at: out starts as null, so a getter that failed without
           // writing shows up as a mismatch with the object that should be bound.
           device_->GetTexture(0, &out);
           return unref(out);
         },
         texture},
        {"render target", [&](IUnknown* o) { return device_->SetRenderTarget(0, reinterpret_cast<IDirect3DSurface9*>(o)); },
         [&] {
           IDirect3DSurface9* out = nullptr;
           device_->GetRenderTarget(0, &out);
           return unref(out);
         },
         surface},
        {"stream",
         [&](IUnknown* o) {
           // The stride of 12 fits the buffer's D3DFVF_XYZ format: three floats of 4 bytes each.
           return device_->SetStreamSource(0, reinterpret_cast<IDirect3DVertexBuffer9*>(o), 0, 12);
         },
         [&] {
           IDirect3DVertexBuffer9* out = nullptr;
           // The getter needs somewhere to put these two values, but the test compares nothing
           // except the buffer pointer.
           UINT offset = 0, stride = 0;
           device_->GetStreamSource(0, &out, &offset, &stride);
           return unref(out);
         },
         vertices},
        {"indices", [&](IUnknown* o) { return device_->SetIndices(reinterpret_cast<IDirect3DIndexBuffer9*>(o)); },
         [&] {
           IDirect3DIndexBuffer9* out = nullptr;
           device_->GetIndices(&out);
           return unref(out);
         },
         indices},
        {"declaration",
         [&](IUnknown* o) { return device_->SetVertexDeclaration(reinterpret_cast<IDirect3DVertexDeclaration9*>(o)); },
         [&] {
           IDirect3DVertexDeclaration9* out = nullptr;
           device_->GetVertexDeclaration(&out);
           return unref(out);
         },
         declaration},
    };
    // With five kinds this makes 5 accepted calls and 5 times 4, or 20, refused ones.
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.name);
      // The setter's own object is bound before the inner loop, so there is a known binding for
      // the refused calls to leave alone.
      EXPECT_EQ(kind.set(kind.own), D3D_OK);
      EXPECT_EQ(kind.bound(), kind.own);
      for (const Kind& other : kinds) {
        // Rows are told apart by address, which skips the single pairing that is meant to succeed.
        if (&other == &kind) continue;
        EXPECT_EQ(kind.set(other.own), D3DERR_INVALIDCALL) << other.name;
        // Read back after each refusal and not once at the end, so a failure names the object that
        // disturbed the binding.
        EXPECT_EQ(kind.bound(), kind.own) << other.name;
      }
    }
    // The loop leaves all five objects bound. They are unbound before the Release calls below,
    // which expect each count to reach 0.
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    device_->SetVertexDeclaration(nullptr);
    // Render target 0 does not accept null, so the back buffer is bound in place of the surface in
    // order to free it.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    device_->SetRenderTarget(0, back);
    back->Release();
    // Each object was also offered to four setters that refused it, so a count of 0 shows that a
    // refusal keeps no reference.
    EXPECT_EQ(declaration->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
  });
}

// Shader objects have no support here, but null is accepted and reads back as null. The second
// half checks how many elements a vertex declaration may have and which arguments it needs.
TEST_F(DeviceTest, ShadersAndDeclarationLimits) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    EXPECT_EQ(device_->SetVertexShader(nullptr), D3D_OK);
    // The getter has to overwrite this marker with null, which is how it reports that no shader is
    // set.
    IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(0x1);
    EXPECT_EQ(device_->GetVertexShader(&vs), D3D_OK);
    EXPECT_EQ(vs, nullptr);
    EXPECT_EQ(device_->GetVertexShader(nullptr), D3DERR_INVALIDCALL);
    // The value does not point at an object, so the setter has to refuse it without reading
    // through it.
    EXPECT_EQ(device_->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(0x10)), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device_->SetPixelShader(reinterpret_cast<IDirect3DPixelShader9*>(0x10)), D3DERR_NOTAVAILABLE);
    IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(0x1);
    EXPECT_EQ(device_->GetPixelShader(&ps), D3D_OK);
    EXPECT_EQ(ps, nullptr);

    // 64 elements and the marker as the 65th reach the bridge, which refuses the type.
    D3DVERTEXELEMENT9 elements[66];
    // D3DDECLTYPE_UBYTE4N takes 4 bytes, so the elements lie one after another: element 1 at
    // offset 4, element 63 at offset 252.
    for (int i = 0; i < 66; ++i) elements[i] = {0, static_cast<WORD>(4 * i), D3DDECLTYPE_UBYTE4N, 0, 0, 0};
    elements[64] = D3DDECL_END();
    IDirect3DVertexDeclaration9* decl = reinterpret_cast<IDirect3DVertexDeclaration9*>(0x1);
    // The result code tells the two refusals apart: D3DERR_NOTAVAILABLE here comes from the
    // element type, D3DERR_INVALIDCALL below from the missing marker.
    EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(decl, nullptr);
    // No marker among the first 65: refused before the bridge.
    elements[64] = {0, 256, D3DDECLTYPE_UBYTE4N, 0, 0, 0};
    // The marker is now the 66th entry, one beyond the last that counts, and the 65th is an
    // ordinary element at offset 4 times 64, or 256.
    elements[65] = D3DDECL_END();
    EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVertexDeclaration(nullptr, &decl), D3DERR_INVALIDCALL);
    const D3DVERTEXELEMENT9 good[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    // The same array succeeds in the next call, so the null out pointer is the sole reason for
    // this refusal.
    EXPECT_EQ(device_->CreateVertexDeclaration(good, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateVertexDeclaration(good, &decl), D3D_OK);
    EXPECT_EQ(decl->Release(), 0u);
  });
}

TEST_F(DeviceTest, OptionsWithoutCounterpartAreNotAvailable) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
    // D3DUSAGE_AUTOGENMIPMAP is refused at creation and the marker in texture is replaced with
    // null.
    EXPECT_EQ(device_->CreateTexture(8, 8, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture, nullptr);
    HANDLE shared = nullptr;
    // A non-null handle pointer asks for sharing, even though the handle itself is null. Other
    // tests create the same texture with a null pointer here and succeed.
    EXPECT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, &shared),
              D3DERR_NOTAVAILABLE);
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, &shared), D3DERR_NOTAVAILABLE);
    IDirect3DSurface9* plain = nullptr;
    // Size and format are the same as in the next call, so the pool decides: D3DPOOL_DEFAULT is
    // refused and D3DPOOL_SYSTEMMEM is accepted.
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
              D3D_OK);
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(device_->PresentEx(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT),
              D3DERR_NOTAVAILABLE);
    D3DDISPLAYMODEEX mode{};
    // The caller has to fill in Size before the call; FactoryTest shows a wrong size being refused
    // by the factory's counterpart.
    mode.Size = sizeof mode;
    // The device has one swap chain, so index 0 is valid and index 1 is the first that is not.
    EXPECT_EQ(device_->GetDisplayModeEx(1, &mode, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetDisplayModeEx(0, &mode, nullptr), D3D_OK);
    EXPECT_EQ(mode.ScanLineOrdering, D3DSCANLINEORDERING_PROGRESSIVE);
    D3DDISPLAYMODE plainMode{};
    EXPECT_EQ(device_->GetDisplayMode(1, &plainMode), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetDisplayMode(0, &plainMode), D3D_OK);
    EXPECT_EQ(plainMode.Width, mode.Width);
  });
}

// Checks that an unsupported method prints its name the first time it is called in the process and
// stays silent later, while its result stays the same.
TEST_F(DeviceTest, UnsupportedMethodsReportOnceWithNeutralResults) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    // The flags live for the process: only the first run of this test sees the lines.
    static bool firstRun = true;
    // Copied before the flag is cleared, so a repeated run in one process, as with --gtest_repeat,
    // expects an empty capture.
    const bool expectLines = firstRun;
    firstRun = false;
    // Capturing starts after Open, so output from setting up cannot get into the compared text. No
    // ASSERT may stand between here and the end of the capture, since it would leave the lambda
    // with stderr still redirected.
    testing::internal::CaptureStderr();
    IDirect3DQuery9* query = reinterpret_cast<IDirect3DQuery9*>(0x1);
    EXPECT_EQ(device_->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(query, nullptr);
    // The second call must fail in the same way and write null again, although it no longer prints
    // a line.
    query = reinterpret_cast<IDirect3DQuery9*>(0x1);
    EXPECT_EQ(device_->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(query, nullptr);
    EXPECT_EQ(device_->ShowCursor(TRUE), FALSE);
    EXPECT_EQ(device_->GetNPatchMode(), 0.0f);
    D3DGAMMARAMP ramp;
    // The entries are 16 bits wide, so one that was left alone reads 0xABAB. The first red and the
    // last blue entry are checked, the two ends of the struct.
    std::memset(&ramp, 0xAB, sizeof ramp);
    device_->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[0], 0xABABu);
    EXPECT_EQ(ramp.blue[255], 0xABABu);
    IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(0x1);
    EXPECT_EQ(device_->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(cube, nullptr);
    // Not a real object: the call must neither read through the entry nor replace it.
    IDirect3DResource9* resources[1] = {reinterpret_cast<IDirect3DResource9*>(0x20)};
    EXPECT_EQ(device_->CheckResourceResidency(resources, 1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(resources[0], reinterpret_cast<IDirect3DResource9*>(0x20));
    const std::string printed = testing::internal::GetCapturedStderr();
    // The whole text is compared, so order and number of lines matter: CreateQuery was called
    // twice above and appears once.
    EXPECT_EQ(printed, !expectLines ? std::string()
                                    : std::string("D3D9 unsupported: Device9::CreateQuery\n"
                                                  "D3D9 unsupported: Device9::ShowCursor\n"
                                                  "D3D9 unsupported: Device9::GetNPatchMode\n"
                                                  "D3D9 unsupported: Device9::GetGammaRamp\n"
                                                  "D3D9 unsupported: Device9::CreateCubeTexture\n"
                                                  "D3D9 unsupported: Device9::CheckResourceResidency\n"));
  });
}

// Sets a texture and a vertex format, tries resets that must be refused, then resets to a smaller
// size and checks what is gone and what still works.
TEST_F(DeviceTest, ResetKeepsWrappersAndDropsBindings) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);

    D3DPRESENT_PARAMETERS pp = Settings(64, 48);
    D3DDISPLAYMODEEX mode{sizeof(D3DDISPLAYMODEEX),       64, 48, 60, D3DFMT_X8R8G8B8,
                          D3DSCANLINEORDERING_PROGRESSIVE};
    // ResetEx follows the creation rules: a display mode or a quality of 1 is not available, and
    // null settings are an invalid call.
    EXPECT_EQ(device_->ResetEx(&pp, &mode), D3DERR_NOTAVAILABLE);
    pp.MultiSampleQuality = 1;
    EXPECT_EQ(device_->ResetEx(&pp, nullptr), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device_->ResetEx(nullptr, nullptr), D3DERR_INVALIDCALL);

    // Starting from fresh settings also clears the quality of 1 set above. The new size differs
    // from 64 by 48, so the reset can be seen in the render target.
    pp = Settings(32, 24);
    pp.BackBufferCount = 1;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 32u);
    EXPECT_EQ(pp.BackBufferHeight, 24u);
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(0x1);
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    // Starts at 1 so that the 0 expected after the reset must have been written by the getter.
    DWORD fvf = 1;
    EXPECT_EQ(device_->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    // The texture wrapper still works.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_NE(locked.pBits, nullptr);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &target), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(target->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 24u);
    // Direct3D expects a client to give up its references to the back buffer before a reset, and
    // another ResetEx follows.
    target->Release();

    // A multisample type reaches the device unchanged, which decides.
    pp = Settings(32, 24);
    pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    const HRESULT multisampled = device_->ResetEx(&pp, nullptr);
    // Success and D3DERR_NOTAVAILABLE both pass here, as the answer depends on the device; an
    // invalid call would mean the settings were turned down as malformed.
    EXPECT_NE(multisampled, D3DERR_INVALIDCALL);
    // The texture needs no unbinding first, because the reset has already dropped it from stage 0.
    EXPECT_EQ(texture->Release(), 0u);
  });
}

// Sets one state of several kinds and reads it back, using values that differ from what the
// receiving variable starts with.
TEST_F(DeviceTest, StatesPassThrough) {
  ASSERT_EQ(Open(64, 48), D3D_OK);
  Game([&] {
    DWORD value = 7;
    // The state is a switch: 5 goes in and 1 comes back, so a non-zero value is normalized and not
    // stored as given.
    ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 5), D3D_OK);
    ASSERT_EQ(device_->GetRenderState(D3DRS_SCISSORTESTENABLE, &value), D3D_OK);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(device_->GetSamplerState(0, D3DSAMP_ADDRESSW, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    // A RECT holds left, top, right and bottom, so 20 and 30 are edges and not a width and a
    // height.
    const RECT scissor{2, 3, 20, 30};
    ASSERT_EQ(device_->SetScissorRect(&scissor), D3D_OK);
    RECT back{};
    ASSERT_EQ(device_->GetScissorRect(&back), D3D_OK);
    EXPECT_EQ(back.right, 20);
    EXPECT_EQ(back.bottom, 30);
    // Light 2 has had no SetLight call in this test, and enabling it must still succeed.
    ASSERT_EQ(device_->LightEnable(2, TRUE), D3D_OK);
    BOOL enabled = FALSE;
    ASSERT_EQ(device_->GetLightEnable(2, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(device_->GetLightEnable(2, nullptr), D3DERR_INVALIDCALL);
    // The order is X, Y, width, height and the depth range. The area ends at 4 + 16 = 20 and 5 +
    // 12 = 17, well inside the 64 by 48 target.
    D3DVIEWPORT9 vp{4, 5, 16, 12, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT9 vpBack{};
    ASSERT_EQ(device_->GetViewport(&vpBack), D3D_OK);
    EXPECT_EQ(vpBack.X, 4u);
    EXPECT_EQ(vpBack.Height, 12u);
    D3DMATRIX m{};
    // Twos on the diagonal differ from the identity matrix a device starts with and from the
    // zeroed mBack, so neither could pass for the value set.
    m._11 = m._22 = m._33 = m._44 = 2.0f;
    ASSERT_EQ(device_->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    D3DMATRIX mBack{};
    ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &mBack), D3D_OK);
    EXPECT_EQ(mBack._22, 2.0f);
    // The amount varies with the device, so the test asks for no more than a value above zero.
    EXPECT_EQ(device_->GetAvailableTextureMem() > 0, true);
  });
}

}  // namespace
}  // namespace nerim::test::front
