// Direct3DCreate8's factory: the mode list from the screen and render sizes, format checks, the
// capabilities with and without anisotropy, the adapter's identity and the one-device rule.
#include <cstring>
#include <string>

#include "DeviceFixture.h"
#include "LogCapture.h"

namespace {

using nerim::test::DeviceFixture;

// Keeps one factory alive for the length of each test. The base fixture is set up before the
// factory is made and torn down after it is released, so the factory lives wholly inside what the
// base provides; keep that nesting when adding members.
class FactoryTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    factory_ = Direct3DCreate8(D3D_SDK_VERSION);
  }
  // Gives back the reference Direct3DCreate8 returned. A test that takes further references must
  // drop them itself, as the QueryInterface check does.
  void TearDown() override {
    factory_->Release();
    DeviceFixture::TearDown();
  }
  // The game thread sets the render size, then the view posts a window of the screen's size.
  void Screen(int screenW, int screenH, int renderW, int renderH) {
    // The render size goes in before the window is posted, so both sizes are known by the time a
    // test asks the factory for modes.
    Game([&] { ZibarPlatform_SetRenderSize(renderW, renderH); });
    PostWindow(screenW, screenH);
  }
  IDirect3D8* factory_ = nullptr;
};

// The list is built once per format: 9 sizes (render size, screen, 7 standard ones) times 2
// formats gives 18 modes. All X8R8G8B8 entries come first, then the same sizes again in R5G6B5.
TEST_F(FactoryTest, ModesAreRenderSizeScreenAndStandardSizesInTwoFormats) {
  Screen(2532, 1170, 1280, 591);
  ASSERT_EQ(factory_->GetAdapterModeCount(0), 18u);
  EXPECT_EQ(factory_->GetAdapterModeCount(1), 0u);
  // Samples at the edges of each block. A size at index i in the first format is found at i + 9 in
  // the second: 0 and 9, 1 and 10, 8 and 17.
  const struct {
    UINT index, width, height;
    D3DFORMAT format;
  } kModes[] = {
      {0, 1280, 591, D3DFMT_X8R8G8B8},  {1, 2532, 1170, D3DFMT_X8R8G8B8}, {2, 800, 600, D3DFMT_X8R8G8B8},
      {8, 1920, 1080, D3DFMT_X8R8G8B8}, {9, 1280, 591, D3DFMT_R5G6B5},    {10, 2532, 1170, D3DFMT_R5G6B5},
      {17, 1920, 1080, D3DFMT_R5G6B5},
  };
  for (const auto& m : kModes) {
    SCOPED_TRACE("mode " + std::to_string(m.index));
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(factory_->EnumAdapterModes(0, m.index, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, m.width);
    EXPECT_EQ(mode.Height, m.height);
    EXPECT_EQ(mode.Format, m.format);
    EXPECT_EQ(mode.RefreshRate, 60u);
  }
  D3DDISPLAYMODE mode{};
  // Index 18 is one past the last mode, 17. A null output and a second adapter are refused with
  // the same code.
  EXPECT_EQ(factory_->EnumAdapterModes(0, 18, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->EnumAdapterModes(0, 0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->EnumAdapterModes(1, 0, &mode), D3DERR_INVALIDCALL);
  // The current display mode is the screen's 2532x1170, not the 1280x591 render size that leads
  // the mode list.
  ASSERT_EQ(factory_->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 2532u);
  EXPECT_EQ(mode.Height, 1170u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

// Both sizes given here are also standard ones, so nothing is added to the 7 standard sizes: 7
// times 2 formats is 14 modes instead of 18.
TEST_F(FactoryTest, ASizeAlreadyListedIsListedOnce) {
  Screen(1920, 1080, 1280, 720);
  ASSERT_EQ(factory_->GetAdapterModeCount(0), 14u);
  D3DDISPLAYMODE first{}, second{};
  factory_->EnumAdapterModes(0, 0, &first);
  factory_->EnumAdapterModes(0, 1, &second);
  // The render size and the screen keep places 0 and 1 even when they are standard sizes; it is
  // the later duplicate that is left out.
  EXPECT_EQ(first.Width, 1280u);
  EXPECT_EQ(second.Width, 1920u);
}

TEST_F(FactoryTest, WithoutAScreenTheDefaultSizeStandsIn) {
  // No window, no render size: the screen is taken as 1280x720, already a standard size.
  EXPECT_EQ(factory_->GetAdapterModeCount(0), 14u);
  // The display mode falls back to the same 1280x720, so a caller gets a usable size before the
  // view has posted its window.
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(factory_->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1280u);
  EXPECT_EQ(mode.Height, 720u);
  EXPECT_EQ(factory_->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
}

// Each row asks one CheckDeviceFormat question on adapter 0 with the HAL device. The answer hangs
// on usage and resource type as well as on the format: A8R8G8B8 is refused as a cube or volume
// here.
TEST_F(FactoryTest, FormatChecksMatchWhatResourcesCanDo) {
  struct Case {
    const char* name;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  };
  const Case kCases[] = {
      {"DXT3 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3, D3D_OK},
      {"P8 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
      {"A8L8 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A8L8, D3D_OK},
      {"V8U8 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3DERR_NOTAVAILABLE},
      {"D24S8 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {"D32 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
      {"A8R8G8B8 cube", 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {"volume", 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {"R5G6B5 target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
      {"A4R4G4B4 target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3DERR_NOTAVAILABLE},
      {"vertex buffer", 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_VERTEXDATA, D3D_OK},
      {"index buffer", 0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32, D3D_OK},
  };
  // The trace name is needed to tell the rows apart, since all of them fail on the same line.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(factory_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
              c.expected);
  }
  // A DXT1 texture is refused here because of the REF device type, and in the next check because
  // of adapter 1. This method answers NOTAVAILABLE for a bad adapter, whereas the multisample
  // check further down answers INVALIDCALL.
  EXPECT_EQ(factory_->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(factory_->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);

  // In a window an unknown back buffer format is accepted. A back buffer in A1R5G5B5 or a software
  // device is not.
  EXPECT_EQ(factory_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_UNKNOWN, TRUE), D3D_OK);
  EXPECT_EQ(factory_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, TRUE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(factory_->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(
      factory_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE),
      D3D_OK);
  // Only the sample type differs from the check before it: no multisampling is accepted, 4 samples
  // are not.
  EXPECT_EQ(factory_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                 D3DMULTISAMPLE_4_SAMPLES),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(
      factory_->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE),
      D3DERR_INVALIDCALL);
  // The depth format decides the pair: with the same display and target formats, D16 matches and
  // D15S1 does not.
  EXPECT_EQ(factory_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
            D3D_OK);
  EXPECT_EQ(
      factory_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1),
      D3DERR_NOTAVAILABLE);
}

TEST_F(FactoryTest, CapsFollowTheGlCapabilities) {
  // The GL capabilities are a global shared with the other tests, so they are copied here and put
  // back on the last line.
  const zd3d::GlCaps saved = zd3d::g_glcaps;
  struct Case {
    const char* name;
    bool aniso;
    float maxAniso;
    DWORD raster, filter, maxAnisotropy;
  };
  // Turning anisotropy on adds bit 0x20000 to the raster caps and bits 0x04000400 to the filter
  // caps. The limit is cut to a whole number, 8.7 to 8, and is 1 when anisotropy is off, even
  // though maxAniso then says 16.
  const Case kCases[] = {
      {"no anisotropy", false, 16.0f, 0x314191, 0x03030300, 1},
      {"anisotropy", true, 8.7f, 0x334191, 0x07030700, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zd3d::g_glcaps.aniso = c.aniso;
    zd3d::g_glcaps.maxAniso = c.maxAniso;
    // These two feed the caps checked below: 2048 becomes the largest texture width and aspect
    // ratio, and 6 units become 6 simultaneous textures, while the blend stages stay at 8.
    zd3d::g_glcaps.maxtex = 2048;
    zd3d::g_glcaps.units = 6;
    D3DCAPS8 caps;
    // Filling the structure with 0xAB first makes a field that GetDeviceCaps leaves alone show up
    // as rubbish; the fields expected to be 0 rely on this.
    std::memset(&caps, 0xAB, sizeof caps);
    ASSERT_EQ(factory_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.RasterCaps, c.raster);
    EXPECT_EQ(caps.TextureFilterCaps, c.filter);
    EXPECT_EQ(caps.MaxAnisotropy, c.maxAnisotropy);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(caps.Caps2, 0x200A0000u);
    EXPECT_EQ(caps.Caps3, 0x20u);
    EXPECT_EQ(caps.PresentationIntervals, 0x80000001u);
    EXPECT_EQ(caps.DevCaps, 0x0009AEF0u);
    EXPECT_EQ(caps.PrimitiveMiscCaps, 0xEF2u);
    EXPECT_EQ(caps.ShadeCaps, 0x84208u);
    EXPECT_EQ(caps.TextureCaps, 0x4405u);
    EXPECT_EQ(caps.TextureOpCaps, 0x039FFFFFu);
    EXPECT_EQ(caps.FVFCaps, 0x00080008u);
    EXPECT_EQ(caps.VertexProcessingCaps, 0x3Bu);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxTextureAspectRatio, 2048u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 6u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxStreams, 16u);
    EXPECT_EQ(caps.MaxStreamStride, 255u);
    EXPECT_EQ(caps.MaxPrimitiveCount, 0x00FFFFFFu);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0000u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0000u);
    EXPECT_EQ(caps.GuardBandLeft, -8192.0f);
    EXPECT_EQ(caps.MaxVertexW, 1e10f);
    EXPECT_EQ(caps.CubeTextureFilterCaps, 0u) << "fields not listed are 0";
    EXPECT_EQ(caps.MaxUserClipPlanes, 0u);
    EXPECT_EQ(caps.ExtentsAdjust, 0.0f);
  }
  D3DCAPS8 caps;
  // A REF device is answered with success, but its DevCaps are 0; only a bad adapter or a null
  // output is an error.
  ASSERT_EQ(factory_->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(caps.DevCaps, 0u);
  EXPECT_EQ(factory_->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
  zd3d::g_glcaps = saved;
}

TEST_F(FactoryTest, AdapterIdentityAndFixedAnswers) {
  D3DADAPTER_IDENTIFIER8 id;
  // The 0x55 filling shows what the call writes itself: the check on the last byte of Driver fails
  // if the rest of that array is left as it was.
  std::memset(&id, 0x55, sizeof id);
  ASSERT_EQ(factory_->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Driver, "zibar_gles3");
  // The description follows the GL renderer string, so the expected text is built from the same
  // global and not written out.
  EXPECT_EQ(std::string(id.Description), std::string(zd3d::g_glcaps.renderer) + " (GLES3)");
  EXPECT_EQ(id.DriverVersion.u.HighPart, 0x00060000);
  EXPECT_EQ(id.DriverVersion.u.LowPart, 0x00010001u);
  EXPECT_EQ(id.VendorId, 0x5143u);
  EXPECT_EQ(id.DeviceId, 1u);
  EXPECT_EQ(id.SubSysId, 0u);
  EXPECT_EQ(id.WHQLLevel, 1u);
  EXPECT_EQ(id.Driver[sizeof id.Driver - 1], 0);
  EXPECT_EQ(factory_->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);

  EXPECT_EQ(factory_->GetAdapterCount(), 1u);
  EXPECT_EQ(factory_->GetAdapterMonitor(0), reinterpret_cast<HMONITOR>(1));
  EXPECT_EQ(factory_->RegisterSoftwareDevice(nullptr), D3DERR_NOTAVAILABLE);
  void* out = nullptr;
  // QueryInterface hands out the same object with one more reference. The Release that follows
  // takes it back and must return 1, the reference TearDown drops.
  EXPECT_EQ(factory_->QueryInterface(IID_IDirect3D8, &out), S_OK);
  EXPECT_EQ(out, factory_);
  EXPECT_EQ(factory_->Release(), 1u);
  // An interface the factory does not have also clears the output, which still held the factory's
  // pointer from the call above.
  EXPECT_EQ(factory_->QueryInterface(IID_IDirect3DDevice8, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(FactoryTest, ThereIsOnlyEverOneDevice) {
  nerim::test::LogCapture log;
  ASSERT_EQ(Create(64, 32), D3D_OK);
  EXPECT_EQ(zd3d::g_device, device());
  D3DPRESENT_PARAMETERS pp{};
  // Starting from a non-null pointer lets the later null check prove that the refused call cleared
  // the output.
  IDirect3DDevice8* second = reinterpret_cast<IDirect3DDevice8*>(1);
  HRESULT hr = E_FAIL;
  Game([&] { hr = factory_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &second); });
  EXPECT_EQ(hr, D3DERR_NOTAVAILABLE);
  EXPECT_EQ(second, nullptr);
  bool ready = false, refused = false;
  // The log is searched for substrings, so these texts must stay the same as the device's own
  // messages. One reports the first device as ready, the other reports the second one as refused.
  for (const auto& line : log.Lines()) {
    ready |= line.text.find("cihaz hazir: 64x32 fmt=22 ds=75") != std::string::npos;
    refused |= line.text.find("CreateDevice: zaten bir cihaz var") != std::string::npos;
  }
  EXPECT_TRUE(ready);
  EXPECT_TRUE(refused);
  // Bad arguments answer INVALIDCALL even while a device exists, where the well-formed request
  // above got NOTAVAILABLE.
  EXPECT_EQ(factory_->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0, &pp, &second), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, 0, &pp, &second), D3DERR_INVALIDCALL);
  EXPECT_EQ(factory_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, nullptr, &second), D3DERR_INVALIDCALL);

  // Once released, a new device can be made; the parameters come back completed.
  ReleaseDevice();
  EXPECT_EQ(zd3d::g_device, nullptr);
  pp = {};
  // Everything else stays 0, so CreateDevice has to fill in the back buffer size and the depth
  // format itself: 1280x720 and D24S8.
  pp.EnableAutoDepthStencil = TRUE;
  Game([&] { hr = factory_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &second); });
  ASSERT_EQ(hr, D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 1280u) << "no window and no render size";
  EXPECT_EQ(pp.BackBufferHeight, 720u);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  // This device was not made through the fixture's Create, so the test releases it itself, on the
  // game thread where it was made.
  Game([&] { second->Release(); });
}

}  // namespace
