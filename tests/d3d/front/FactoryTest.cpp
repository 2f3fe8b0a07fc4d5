// Direct3DCreate9Ex and the IDirect3D9Ex factory, called as a client calls them.
#include <cstring>

#include "Device9Fixture.h"

namespace nerim::test::front {
namespace {

using FactoryTest = Device9Test;

// A wrong version and a null out pointer are tried one at a time, then a valid call whose factory
// is released to 0.
TEST_F(FactoryTest, CreateChecksSdkVersionAndOutPointer) {
  Game([] {
    // The non-null marker shows that the refused version below writes null to the pointer.
    IDirect3D9Ex* factory = reinterpret_cast<IDirect3D9Ex*>(0x1);
    // D3D_SDK_VERSION is 32 in Direct3D 9, so 31 is one short of the version that is accepted.
    EXPECT_EQ(Direct3DCreate9Ex(31, &factory), D3DERR_INVALIDCALL);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(Direct3DCreate9Ex(32, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(Direct3DCreate9Ex(32, &factory), D3D_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
  });
}

// Asks the factory for its own three interfaces and for two that belong to other objects, and
// checks the pointer and the reference count after each query.
TEST_F(FactoryTest, QueryInterfaceIdentities) {
  Game([] {
    IDirect3D9Ex* factory = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &factory), D3D_OK);
    struct Case {
      const char* name;
      const IID* iid;
      bool accepted;
    };
    const Case cases[] = {
        {"IUnknown", &IID_IUnknown, true},
        {"IDirect3D9", &IID_IDirect3D9, true},
        {"IDirect3D9Ex", &IID_IDirect3D9Ex, true},
        {"IDirect3DDevice9", &IID_IDirect3DDevice9, false},
        {"IDirect3DTexture9", &IID_IDirect3DTexture9, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      void* out = reinterpret_cast<void*>(0x1);
      const HRESULT hr = factory->QueryInterface(*c.iid, &out);
      if (c.accepted) {
        EXPECT_EQ(hr, S_OK);
        // All three accepted interfaces come back at the same address as the factory pointer
        // itself.
        EXPECT_EQ(out, static_cast<void*>(factory));
        EXPECT_EQ(RefCount(factory), 2u);
        // Gives back the reference the query added, so that the next row starts again from a count
        // of 1.
        factory->Release();
      } else {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        // A refused query must not add a reference, as the caller gets a null pointer and has
        // nothing to release.
        EXPECT_EQ(RefCount(factory), 1u);
      }
    }
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), D3DERR_INVALIDCALL);
    factory->Release();
  });
}

TEST_F(FactoryTest, CapsCarryDirect3D8FieldsAndTheThreeNineFields) {
  Game([] {
    IDirect3D9Ex* factory = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &factory), D3D_OK);
    EXPECT_EQ(factory->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
    D3DCAPS9 caps;
    // The fill makes unwritten fields visible: a 32-bit field the call skipped would read
    // 0xABABABAB and fail the checks for zero below.
    std::memset(&caps, 0xAB, sizeof caps);
    ASSERT_EQ(factory->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GT(caps.MaxTextureWidth, 0u);
    EXPECT_GT(caps.MaxSimultaneousTextures, 0u);
    EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
    EXPECT_EQ(caps.DeclTypes, static_cast<DWORD>(D3DDTCAPS_UBYTE4));
    EXPECT_EQ(caps.NumberOfAdaptersInGroup, 1u);
    // Everything Direct3D 9 added beyond those three stays zero.
    const D3DVSHADERCAPS2_0 zeroVs{};
    const D3DPSHADERCAPS2_0 zeroPs{};
    // Both structs consist of 4-byte fields without padding, so comparing the bytes compares
    // exactly the fields.
    EXPECT_EQ(std::memcmp(&caps.VS20Caps, &zeroVs, sizeof zeroVs), 0);
    EXPECT_EQ(std::memcmp(&caps.PS20Caps, &zeroPs, sizeof zeroPs), 0);
    EXPECT_EQ(caps.DevCaps2, 0u);
    EXPECT_EQ(caps.MasterAdapterOrdinal, 0u);
    EXPECT_EQ(caps.StretchRectFilterCaps, 0u);
    EXPECT_EQ(caps.MaxPixelShader30InstructionSlots, 0u);
    factory->Release();
  });
}

// Compares the plain Direct3D 9 mode queries with their Ex forms, which must agree, and then
// checks the adapter identifier and the multisample query.
TEST_F(FactoryTest, ModesAndIdentifier) {
  Game([] {
    IDirect3D9Ex* factory = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &factory), D3D_OK);
    EXPECT_GE(factory->GetAdapterCount(), 1u);

    D3DDISPLAYMODE mode{};
    ASSERT_EQ(factory->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(factory->GetAdapterDisplayMode(0, nullptr), D3DERR_INVALIDCALL);
    // Counting in the format of the current display mode makes sure there is at least one mode to
    // list.
    const UINT count = factory->GetAdapterModeCount(0, mode.Format);
    EXPECT_GE(count, 1u);
    D3DDISPLAYMODE first{};
    EXPECT_EQ(factory->EnumAdapterModes(0, mode.Format, 0, &first), D3D_OK);
    EXPECT_EQ(first.Format, mode.Format);
    D3DDISPLAYMODE untouched{1, 2, 3, D3DFMT_A8};
    // Valid indices run from 0 to count - 1, so count is the first one past the end. The call must
    // fail and leave the caller's struct as it was.
    EXPECT_NE(factory->EnumAdapterModes(0, mode.Format, count, &untouched), D3D_OK);
    EXPECT_EQ(untouched.Width, 1u);

    D3DDISPLAYMODEFILTER filter{sizeof(D3DDISPLAYMODEFILTER), mode.Format, D3DSCANLINEORDERING_PROGRESSIVE};
    EXPECT_EQ(factory->GetAdapterModeCountEx(0, &filter), count);
    // Progressive gave the full count above and interlaced gives 0, so all the modes listed are
    // progressive.
    filter.ScanLineOrdering = D3DSCANLINEORDERING_INTERLACED;
    EXPECT_EQ(factory->GetAdapterModeCountEx(0, &filter), 0u);
    // A size of 8 is less than the struct's three 4-byte fields need. The method returns a count
    // and no error code, so a bad filter gives 0.
    filter = {8, mode.Format, D3DSCANLINEORDERING_PROGRESSIVE};
    EXPECT_EQ(factory->GetAdapterModeCountEx(0, &filter), 0u);
    EXPECT_EQ(factory->GetAdapterModeCountEx(0, nullptr), 0u);

    D3DDISPLAYMODEEX ex{};
    ex.Size = sizeof ex;
    // Starts at a value that is not expected, so the identity rotation must have been written by
    // the call.
    D3DDISPLAYROTATION rotation = D3DDISPLAYROTATION_180;
    ASSERT_EQ(factory->GetAdapterDisplayModeEx(0, &ex, &rotation), D3D_OK);
    EXPECT_EQ(ex.Width, mode.Width);
    EXPECT_EQ(ex.Format, mode.Format);
    EXPECT_EQ(ex.ScanLineOrdering, D3DSCANLINEORDERING_PROGRESSIVE);
    EXPECT_EQ(rotation, D3DDISPLAYROTATION_IDENTITY);
    // The struct has six 4-byte fields, 24 bytes in all, and a Size of 20 is refused.
    ex.Size = 20;
    EXPECT_EQ(factory->GetAdapterDisplayModeEx(0, &ex, nullptr), D3DERR_INVALIDCALL);

    D3DADAPTER_IDENTIFIER9 id;
    // The fill contains no zero byte, so the empty DeviceName and the end of the Driver string
    // must both come from the call.
    std::memset(&id, 0x5A, sizeof id);
    ASSERT_EQ(factory->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.DeviceName[0], '\0');
    EXPECT_LT(std::strlen(id.Driver), sizeof id.Driver);
    EXPECT_EQ(factory->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);

    DWORD quality = 77;
    const HRESULT none = factory->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                             D3DMULTISAMPLE_NONE, &quality);
    // Either outcome of the check is accepted, but quality must fit it: 1 level on success, 0 on
    // failure, and in neither case the initial 77.
    EXPECT_EQ(quality, SUCCEEDED(none) ? 1u : 0u);
    factory->Release();
  });
}

TEST_F(FactoryTest, UnsupportedMethodReportsOnce) {
  Game([] {
    IDirect3D9Ex* factory = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &factory), D3D_OK);
    LUID luid{};
    // The flags live for the process: only the first run of this test sees the lines.
    static bool firstRun = true;
    // Read before the flag is cleared, so a repeat of the test in the same process expects no
    // output.
    const bool expectLines = firstRun;
    firstRun = false;
    // The factory already exists at this point, so what is captured comes from the two calls
    // below.
    testing::internal::CaptureStderr();
    const HRESULT first = factory->GetAdapterLUID(0, &luid);
    // The second call must return the same code as the first but print nothing, which leaves a
    // single line in the captured text.
    const HRESULT second = factory->GetAdapterLUID(0, &luid);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(printed,
              !expectLines ? std::string() : std::string("D3D9 unsupported: Factory9::GetAdapterLUID\n"));
    factory->Release();
  });
}

}  // namespace
}  // namespace nerim::test::front
