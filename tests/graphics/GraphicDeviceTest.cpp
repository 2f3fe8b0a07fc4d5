// Creating, resizing, switching and destroying the device on the recording fake: the table of
// creation fallbacks and result codes, what each path sends, and what is left behind.
#include "FakeGraphics.h"
#include "Screen.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the device against a recording fake and judges it by three things: the result code, the
// calls logged in fake_, and the static members of CGraphicBase that a creation fills in. A usual
// test arranges failures or adapter answers on the fake, calls Create, takes a Mark, acts, and
// then reads what was logged since that mark. Those statics and the capability globals are
// process-wide, so cases that loop must put the fake and the flags back themselves. The two
// helpers reach whole call records, including the presentation parameters and display mode, where
// the text form of a call shows only its arguments.
class GraphicDeviceTest : public FakeGraphicsTest {
 protected:
  // Scans the whole log and keeps overwriting the match, so the newest call of that name wins.
  // That matters once a test has reset the device more than once. The result is null when no call
  // has the name, and otherwise points into the fake's own log.
  const fake::Call* Last(const std::string& name) {
    const fake::Call* found = nullptr;
    for (const fake::Call& call : fake_.calls())
      if (call.name == name) found = &call;
    return found;
  }
  // Keeps the order of the log, so index 0 is the first attempt and index 1 the retry. The entries
  // are pointers into the log, not copies.
  std::vector<const fake::Call*> All(const std::string& name) {
    std::vector<const fake::Call*> found;
    for (const fake::Call& call : fake_.calls())
      if (call.name == name) found.push_back(&call);
    return found;
  }
};

TEST_F(GraphicDeviceTest, WindowedCreationAsksForWhatTheWindowNeeds) {
  device_.InitBackBufferCount(2);
  ASSERT_EQ(Create(true, 75, 320, 200), CGraphicDevice::CREATE_OK);
  // The filter also names CheckDeviceMultiSampleType although the expected list has none, which
  // proves that a windowed creation does not ask about multisampling. GetDeviceCaps with arguments
  // goes to the factory before the device exists; the two without arguments go to the finished
  // device. The 64 in CreateDeviceEx is the hardware vertex processing flag checked further down.
  EXPECT_THAT(
      fake_.Texts({"Direct3DCreate9Ex", "GetAdapterIdentifier", "GetAdapterDisplayModeEx", "GetDeviceCaps",
                   "CheckDeviceMultiSampleType", "CreateDeviceEx", "CheckDeviceFormat"}),
      ElementsAre("Direct3DCreate9Ex(32)", "GetAdapterIdentifier(0,0)", "GetAdapterDisplayModeEx(0,24,null)",
                  "GetDeviceCaps(0,1)", "CreateDeviceEx(0,1,ptr,64,ptr,null)",
                  "CheckDeviceFormat(0,1,22,0,3,827611204)", "CheckDeviceFormat(0,1,22,0,3,861165636)",
                  "CheckDeviceFormat(0,1,22,0,3,894720068)", "GetDeviceCaps()", "GetDeviceCaps()"))
      << "the device's caps, then the state manager's look at them";
  const D3DPRESENT_PARAMETERS& pp = *Last("CreateDeviceEx")->presentation;
  EXPECT_EQ(pp.BackBufferWidth, 320u);
  EXPECT_EQ(pp.BackBufferHeight, 200u);
  // A windowed swap chain may leave the format unknown, and Direct3D then takes that of the
  // desktop.
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_UNKNOWN);
  EXPECT_EQ(pp.BackBufferCount, 2u);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(pp.hDeviceWindow, kWindow);
  EXPECT_TRUE(pp.Windowed);
  EXPECT_TRUE(pp.EnableAutoDepthStencil);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(pp.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  // Create was given 75, but Direct3D requires a refresh rate of zero for a windowed device, so
  // the requested rate must not reach the parameters.
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);

  EXPECT_EQ(CGraphicBase::ms_dwD3DBehavior, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  EXPECT_EQ(CGraphicBase::ms_hWnd, kWindow);
  EXPECT_EQ(CGraphicBase::ms_iWidth, 320);
  EXPECT_EQ(CGraphicBase::ms_Viewport.Width, 320u);
  EXPECT_EQ(GetMaxTextureWidth(), 4096u);
  EXPECT_TRUE(CGraphicBase::ms_bSupportDXT);
  EXPECT_TRUE(CGraphicBase::IsFastTNL());
  EXPECT_NE(CGraphicBase::ms_lpd3dMatStack, nullptr);
  EXPECT_NE(CGraphicBase::ms_ptVS, nullptr);
  EXPECT_NE(CGraphicBase::ms_pntVS, nullptr);
  EXPECT_NE(CGraphicBase::ms_pnt2VS, nullptr);
  EXPECT_EQ(CGraphicBase::ms_matView, CGraphicBase::ms_matIdentity);
  EXPECT_NE(device_.GetStateManager(), nullptr);
  EXPECT_EQ(fake_.Count("Clear"), 1u);
  // The texture memory query closes the creation; its answer feeds the low and high memory flags
  // checked in AdapterAnswersSetTheProcessWideFlags.
  EXPECT_EQ(fake_.calls()[fake_.calls().size() - 1].name, "GetAvailableTextureMem");
}

// Each row sets the factory's caps and the results of the first CreateDeviceEx calls, then checks
// the result code, the behaviour flag and the logged text. Software processing without a retry
// gives 0x101, the plain success value 0x1 with 0x100 added. A retry gives 0x20 whichever
// processing was chosen, so that code alone does not tell hardware from software.
TEST_F(GraphicDeviceTest, TheResultTellsHowTheDeviceWasMade) {
  struct Case {
    const char* name;
    DWORD devCaps;
    DWORD vertexProcessingCaps;
    std::vector<HRESULT> createFailures;  // CreateDeviceEx results before it succeeds
    int result;
    DWORD behaviour;
    const char* log;
  };
  // With all three bits and hardware transform the device is made with 0x40. Dropping the texture
  // generation bit or the directional lights bit gives 0x80, mixed processing. Without hardware
  // transform these bits do not matter and 0x20 is used.
  constexpr DWORD kFullVp = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS;
  const Case cases[] = {
      {"hardware", D3DDEVCAPS_HWTRANSFORMANDLIGHT, kFullVp, {}, 0x1, 0x40, nullptr},
      {"mixed without texture generation",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS,
       {},
       0x1,
       0x80,
       nullptr},
      {"mixed without directional lights",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7,
       {},
       0x1,
       0x80,
       nullptr},
      {"software", 0, kFullVp, {}, 0x101, 0x20, nullptr},
      {"retry after out of memory",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       kFullVp,
       {D3DERR_OUTOFVIDEOMEMORY},
       0x20,
       0x40,
       "IDirect3DDevice.CreateDevice - ERROR D3DERR_OUTOFVIDEOMEMORY\nDirect3D does not have enough display "
       "memory to perform the operation"},
      {"retry in software after not available",
       0,
       kFullVp,
       {D3DERR_NOTAVAILABLE},
       0x20,
       0x20,
       "IDirect3DDevice.CreateDevice - ERROR D3DERR_NOTAVAILABLE\nThis device does not support the queried "
       "technique. "},
      {"retry after invalid call",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       kFullVp,
       {D3DERR_INVALIDCALL},
       0x20,
       0x40,
       "IDirect3DDevice.CreateDevice - ERROR D3DERR_INVALIDCALL\nThe method call is invalid. For example, a "
       "method's parameter may have an invalid value."},
      {"retry after another error",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       kFullVp,
       {E_FAIL},
       0x20,
       0x40,
       "IDirect3DDevice.CreateDevice - ERROR -2147467259"},
      {"both attempts fail",
       D3DDEVCAPS_HWTRANSFORMANDLIGHT,
       kFullVp,
       {E_FAIL, D3DERR_NOTAVAILABLE},
       0x10,
       0x40,
       "IDirect3DDevice.CreateDevice - ERROR D3DERR_NOTAVAILABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log has to be emptied for each case, because the number of attempts is counted over
    // everything recorded.
    fake_.ClearCalls();
    fake_.ClearFailures();
    // The factory's caps are the ones to change here, since the kind of vertex processing must be
    // chosen before there is a device to ask.
    fake_.factoryCaps().DevCaps = c.devCaps;
    fake_.factoryCaps().VertexProcessingCaps = c.vertexProcessingCaps;
    // Failures registered for the same call are used up one after another. With E_FAIL and then
    // D3DERR_NOTAVAILABLE, the first attempt gets the former and the retry the latter.
    for (size_t i = 0; i < c.createFailures.size(); ++i) fake_.Fail("CreateDeviceEx", c.createFailures[i]);
    StderrCapture log;
    EXPECT_EQ(Create(), c.result);
    EXPECT_EQ(CGraphicBase::ms_dwD3DBehavior, c.behaviour);
    const std::vector<const fake::Call*> attempts = All("CreateDeviceEx");
    // Creation tries at most twice. No failure gives min(1, 2) = 1 attempt, one failure gives
    // min(2, 2) = 2, and two failures give min(3, 2) = 2, with no third try.
    ASSERT_EQ(attempts.size(), std::min<size_t>(c.createFailures.size() + 1, 2));
    // The retry keeps the behaviour flag of the first attempt: a hardware device that fails is
    // asked for again as hardware, not downgraded to software.
    for (const fake::Call* attempt : attempts)
      EXPECT_EQ(attempt->args, "0,1,ptr," + std::to_string(c.behaviour) + ",ptr,null");
    if (c.log) {
      EXPECT_THAT(log.Text(), HasSubstr(c.log));
    }
    // Only 0x10, where both attempts failed, leaves no device. A retry that worked counts as a
    // usable device although its code is not CREATE_OK.
    EXPECT_EQ(CGraphicBase::ms_lpd3dDevice != nullptr, c.result != 0x10);
    device_.Destroy();
  }
}

// Stops the creation at one step after another and checks that Destroy copes with whatever was
// made up to there. Failures in the buffers made after the device all return 0, so the code does
// not tell which of them went wrong.
TEST_F(GraphicDeviceTest, EarlyFailuresReturnTheirCodes) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool windowed;
    int result;
  };
  // The last argument of Fail is how many calls pass before one fails. For GetDeviceCaps a value
  // of 1 lets the factory's query through and fails the device's own, which gives 0x8. For
  // CreateIndexBuffer a value of 3 fails the fourth buffer, so some buffers already exist and have
  // to be released.
  const Case cases[] = {
      {"no factory", [&] { fake_.Fail("Direct3DCreate9Ex", E_OUTOFMEMORY); }, true, 0x2},
      {"3dfx windowed on a 32-bit desktop",
       [&] { std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "3DFX Voodoo"); },
       true, 0x400},
      {"device caps", [&] { fake_.Fail("GetDeviceCaps", D3DERR_INVALIDCALL, fake::Times::Once, 1); }, true,
       0x8},
      {"default index buffer", [&] { fake_.Fail("CreateIndexBuffer", E_OUTOFMEMORY, fake::Times::Once, 3); },
       true, 0},
      {"default index buffer lock", [&] { fake_.Fail("Lock", D3DERR_INVALIDCALL); }, true, 0},
      {"ring buffer", [&] { fake_.Fail("CreateVertexBuffer", E_OUTOFMEMORY, fake::Times::Once, 56); }, true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearFailures();
    // Clearing the failures does not cover the driver name, which a case may have overwritten.
    // Left at the 3dfx name, it would make every following case end with 0x400.
    std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "fake_d3d9");
    c.arrange();
    EXPECT_EQ(Create(c.windowed), c.result);
    device_.Destroy();
    EXPECT_EQ(CGraphicBase::ms_lpd3dDevice, nullptr);
    EXPECT_EQ(fake_.LiveObjects(), 0) << "Destroy releases what the failed Create made";
  }
}

// Whatever step failed, nothing of the device is left, and the calls that may still come (a resize
// on WM_SIZE, the web page mode, the frame's lost-device test) find no device instead of one
// without its state manager. A later Create starts afresh.
TEST_F(GraphicDeviceTest, EveryLaterCallIsSafeAfterAFailedCreate) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int result;
  };
  // Together with the table in the test before, this shows that the driver name is matched without
  // regard to case: both "3DFX Voodoo" and "3dfx" are refused in a window.
  const Case cases[] = {
      {"no factory", [&] { fake_.Fail("Direct3DCreate9Ex", E_OUTOFMEMORY); }, 0x2},
      {"3dfx windowed on a 32-bit desktop",
       [&] { std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "3dfx"); }, 0x400},
      {"both attempts", [&] { fake_.Fail("CreateDeviceEx", E_FAIL, fake::Times::Always); }, 0x10},
      {"device caps, before the state manager",
       [&] { fake_.Fail("GetDeviceCaps", D3DERR_INVALIDCALL, fake::Times::Once, 1); }, 0x8},
      {"default index buffer", [&] { fake_.Fail("CreateIndexBuffer", E_OUTOFMEMORY, fake::Times::Once, 3); },
       0},
      {"ring buffer", [&] { fake_.Fail("CreateVertexBuffer", E_OUTOFMEMORY, fake::Times::Once, 56); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearFailures();
    std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "fake_d3d9");
    c.arrange();
    StderrCapture log;
    EXPECT_EQ(Create(), c.result);
    // Checked before any call to Destroy, so it is the failed Create itself that has to clean up.
    // The live object count below covers the factory, the device and every buffer made before the
    // failing step.
    EXPECT_EQ(CGraphicBase::ms_lpd3dDevice, nullptr);
    EXPECT_EQ(CGraphicBase::ms_lpd3d, nullptr);
    EXPECT_EQ(device_.GetStateManager(), nullptr);
    EXPECT_EQ(CStateManager::ms_singleton, nullptr);
    EXPECT_EQ(fake_.LiveObjects(), 0);

    // From here on, nothing may reach the fake. Each call has to notice the missing device by
    // itself and return, and the browser mode flag must stay off, since otherwise the next frame
    // would present around a page.
    const size_t mark = fake_.Mark();
    EXPECT_FALSE(device_.ResizeBackBuffer(128, 96));
    device_.EnableWebBrowserMode({0, 0, 10, 10});
    EXPECT_FALSE(g_isBrowserMode);
    device_.MoveWebBrowserRect({1, 1, 9, 9});
    device_.DisableWebBrowserMode();
    EXPECT_TRUE(CScreen::IsLostDevice());
    EXPECT_FALSE(CScreen::RestoreDevice()) << "the frame is skipped";
    EXPECT_THAT(fake_.Since(mark), IsEmpty());
    device_.Destroy();

    // The failure registered with Times::Always does not wear off, and the driver name may still
    // be the refused one. Both have to go before the new Create can be expected to succeed.
    fake_.ClearFailures();
    std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "fake_d3d9");
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    EXPECT_TRUE(device_.ResizeBackBuffer(128, 96));
    device_.Destroy();
  }
}

TEST_F(GraphicDeviceTest, GetDeviceCapsFailureIsLogged) {
  fake_.Fail("GetDeviceCaps", D3DERR_INVALIDCALL, fake::Times::Once, 1);
  StderrCapture log;
  EXPECT_EQ(Create(), CGraphicDevice::CREATE_GET_DEV_CAPS2);
  // The result is logged as a signed decimal: D3DERR_INVALIDCALL is 0x8876086C, which reads as
  // -2005530516 in 32 bits. The same error from CreateDeviceEx is logged by name instead.
  EXPECT_THAT(log.Text(), HasSubstr("IDirect3DDevice.GetDeviceCaps - ERROR -2005530516"));
}

TEST_F(GraphicDeviceTest, FullScreenAsksForMultisamplingAndPassesTheDisplayMode) {
  // Both types are offered and both are asked for, 2 and then 4, and the higher one ends up in the
  // parameters. The fourth argument of the check is the windowed flag, here 0.
  fake_.multisampleTypes() = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
  StderrCapture log;
  ASSERT_EQ(Create(false, 75, 800, 600), CGraphicDevice::CREATE_OK);
  EXPECT_THAT(fake_.Texts({"CheckDeviceMultiSampleType"}),
              ElementsAre("CheckDeviceMultiSampleType(0,1,22,0,2,null)",
                          "CheckDeviceMultiSampleType(0,1,22,0,4,null)"));
  const fake::Call& create = *Last("CreateDeviceEx");
  EXPECT_EQ(create.presentation->MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(create.presentation->MultiSampleQuality, 0u);
  EXPECT_EQ(create.presentation->BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_FALSE(create.presentation->Windowed);
  EXPECT_EQ(create.presentation->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
  // CreateDeviceEx needs a display mode for a full-screen device and must get null for a windowed
  // one, which is why the windowed test expects null as the last argument. Size has to be filled
  // in by the caller; 24 is the size of the structure.
  ASSERT_TRUE(create.displayMode.has_value());
  const D3DDISPLAYMODEEX& mode = *create.displayMode;
  EXPECT_EQ(mode.Size, 24u);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.Height, 600u);
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(mode.ScanLineOrdering, D3DSCANLINEORDERING_PROGRESSIVE);
  EXPECT_THAT(log.Text(), HasSubstr("Nerim Android: Windows window positioning is unavailable"));
}

// The retry falls back to the display's default rate, for which 0 stands, and to no multisampling,
// so a device refused because of either request can still be made. The first attempt asks about 2
// and 4 samples, finds only 2 offered, and uses 2.
TEST_F(GraphicDeviceTest, TheSecondAttemptDropsRefreshRateAndMultisampling) {
  fake_.multisampleTypes() = {D3DMULTISAMPLE_2_SAMPLES};
  fake_.Fail("CreateDeviceEx", D3DERR_NOTAVAILABLE);
  ASSERT_EQ(Create(false, 75), CGraphicDevice::CREATE_RETRY_DEFAULTS);
  EXPECT_EQ(fake_.Count("CheckDeviceMultiSampleType"), 2u) << "asked on the first attempt only";
  const std::vector<const fake::Call*> attempts = All("CreateDeviceEx");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0]->presentation->MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
  EXPECT_EQ(attempts[0]->displayMode->RefreshRate, 75u);
  EXPECT_EQ(attempts[1]->presentation->MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(attempts[1]->displayMode->RefreshRate, 0u);
}

// Checks flags that come from separate answers: the driver name, the texture address caps, the
// free texture memory and the format checks. A driver name can force the low memory flag while the
// memory size still sets the high one, so the SIS and 3dfx rows expect both to be true with
// 0x20000000 bytes (512 MB).
TEST_F(GraphicDeviceTest, AdapterAnswersSetTheProcessWideFlags) {
  struct Case {
    const char* name;
    const char* driver;
    bool windowed;
    DWORD addressCaps;
    UINT memory;
    std::set<D3DFORMAT> unavailable;
    bool line, shadow, half, border, low, high, dxt;
  };
  const DWORD all = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
  // The memory rows bracket the two limits: 60 MB is low, 80 MB is neither low nor high, and 512
  // MB is high. One missing DXT format is enough to turn ms_bSupportDXT off.
  const Case cases[] = {
      {"plain", "fake_d3d9", true, all, 0x20000000, {}, false, false, false, false, false, true, true},
      {"no border, little memory",
       "fake_d3d9",
       true,
       all & ~D3DPTADDRESSCAPS_BORDER,
       60u << 20,
       {},
       false,
       false,
       false,
       true,
       true,
       false,
       true},
      {"middle memory",
       "fake_d3d9",
       true,
       all,
       80u << 20,
       {},
       false,
       false,
       false,
       false,
       false,
       false,
       true},
      {"no DXT3",
       "fake_d3d9",
       true,
       all,
       0x20000000,
       {D3DFMT_DXT3},
       false,
       false,
       false,
       false,
       false,
       true,
       false},
      {"SIS", "sis 315", true, all, 0x20000000, {}, true, true, true, false, true, true, true},
      {"3dfx in full screen", "3dfx", false, all, 0x20000000, {}, false, true, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvanceEngineClock();
    std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "%s", c.driver);
    // The border flag comes from the caps of the created device, not from the factory's caps that
    // decide the vertex processing.
    fake_.deviceCaps().TextureAddressCaps = c.addressCaps;
    fake_.textureMemory() = c.memory;
    fake_.unavailableFormats() = c.unavailable;
    CGraphicBase::ms_bSupportDXT = true;
    // The flags start as true so that a false result proves Create wrote them, rather than leaving
    // an earlier value in place. The same goes for CPU_HAS_SSE2, which creation must turn off.
    GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = GRAPHICS_CAPS_HALF_SIZE_IMAGE =
        true;
    CPU_HAS_SSE2 = true;
    ASSERT_EQ(Create(c.windowed), CGraphicDevice::CREATE_OK);
    EXPECT_EQ(GRAPHICS_CAPS_CAN_NOT_DRAW_LINE, c.line);
    EXPECT_EQ(GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW, c.shadow);
    EXPECT_EQ(GRAPHICS_CAPS_HALF_SIZE_IMAGE, c.half);
    EXPECT_EQ(GRAPHICS_CAPS_CAN_NOT_TEXTURE_ADDRESS_BORDER, c.border);
    EXPECT_EQ(CGraphicBase::IsLowTextureMemory(), c.low);
    EXPECT_EQ(CGraphicBase::ms_isHighTextureMemory, c.high);
    EXPECT_EQ(CGraphicBase::ms_bSupportDXT, c.dxt);
    EXPECT_FALSE(CPU_HAS_SSE2);
    device_.Destroy();
  }
  // These are globals that outlive the test, and the last row leaves some of them set, so they are
  // put back for whatever runs next in the process.
  GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = GRAPHICS_CAPS_HALF_SIZE_IMAGE = false;
  CGraphicBase::ms_bSupportDXT = true;
}

TEST_F(GraphicDeviceTest, DeclarationFailuresAreReportedAndCreationGoesOn) {
  // Letting one call pass makes the second declaration fail. Only ms_pntVS stays null, while the
  // ones before and after it are made and the result is still CREATE_OK, so code using a
  // declaration cannot infer from the result that it exists.
  fake_.Fail("CreateVertexDeclaration", E_OUTOFMEMORY, fake::Times::Once, 1);
  StderrCapture log;
  EXPECT_EQ(Create(), CGraphicDevice::CREATE_OK);
  EXPECT_THAT(
      log.Text(),
      HasSubstr(
          "Nerim graphics diagnostic [Vertex Shader Error]: Failed to create CreatePNTStreamVertexShader"));
  EXPECT_NE(CGraphicBase::ms_ptVS, nullptr);
  EXPECT_EQ(CGraphicBase::ms_pntVS, nullptr);
  EXPECT_NE(CGraphicBase::ms_pnt2VS, nullptr);
}

TEST_F(GraphicDeviceTest, TheDeclarationsHaveTheirElements) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  struct Expected {
    IDirect3DVertexDeclaration9* decl;
    std::vector<std::array<int, 4>> elements;  // stream, offset, type, usage|index << 8
  };
  // Offsets follow from the element sizes: a FLOAT3 takes 12 bytes, so the normal starts at 12 and
  // the first texture coordinates at 24; a FLOAT2 takes 8, so the second set starts at 32. In
  // ms_ptVS the coordinates lie in a stream of their own and start again at 0.
  const Expected expected[] = {
      {CGraphicBase::ms_ptVS,
       {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD}}},
      {CGraphicBase::ms_pntVS,
       {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD}}},
      {CGraphicBase::ms_pnt2VS,
       {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD | 1 << 8}}},
  };
  for (const Expected& e : expected) {
    D3DVERTEXELEMENT9 elements[8];
    UINT count = 0;
    ASSERT_EQ(e.decl->GetDeclaration(elements, &count), D3D_OK);
    // The count includes the end marker, whose stream is 0xFF. The longest declaration has 4
    // elements and so returns 5, which fits the array of 8.
    ASSERT_EQ(count, e.elements.size() + 1);
    for (size_t i = 0; i < e.elements.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(elements[i].Stream, e.elements[i][0]);
      EXPECT_EQ(elements[i].Offset, e.elements[i][1]);
      EXPECT_EQ(elements[i].Type, e.elements[i][2]);
      EXPECT_EQ(elements[i].Usage | elements[i].UsageIndex << 8, e.elements[i][3]);
    }
    EXPECT_EQ(elements[count - 1].Stream, 0xFF);
  }
}

TEST_F(GraphicDeviceTest, DestroyReleasesEverythingAndCanBeRepeated) {
  CGraphicDevice never;
  never.Destroy();
  never.Destroy();
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  EXPECT_GT(fake_.LiveObjects(), 100);
  // This Create runs without a Destroy before it. The live object count of zero after the single
  // Destroy below shows that the objects of the first device were released as well, and not merely
  // overwritten.
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK) << "a second Create rebuilds everything";
  EXPECT_EQ(fake_.Count("Direct3DCreate9Ex"), 2u);
  device_.Destroy();
  EXPECT_EQ(fake_.LiveObjects(), 0);
  EXPECT_EQ(CGraphicBase::ms_lpd3d, nullptr);
  EXPECT_EQ(CGraphicBase::ms_lpd3dDevice, nullptr);
  EXPECT_EQ(CGraphicBase::ms_lpd3dMatStack, nullptr);
  EXPECT_EQ(CGraphicBase::ms_alpd3dPDTVB[99], nullptr);
  EXPECT_EQ(CGraphicBase::ms_alpd3dDefIB[6], nullptr);
  EXPECT_EQ(CStateManager::ms_singleton, nullptr);
  EXPECT_EQ(device_.GetStateManager(), nullptr);
  device_.Destroy();
}

TEST_F(GraphicDeviceTest, ResizeResetsOnlyAWindowedDeviceOfAnotherSize) {
  EXPECT_FALSE(device_.ResizeBackBuffer(100, 100)) << "no device";
  ASSERT_EQ(Create(true, 60, 64, 48), CGraphicDevice::CREATE_OK);
  size_t mark = fake_.Mark();
  // The size already in use counts as success without a reset, so repeated size messages do not
  // cost the device its state.
  EXPECT_TRUE(device_.ResizeBackBuffer(64, 48));
  EXPECT_THAT(fake_.Since(mark), IsEmpty());

  // Blending is switched on only to leave a trace: it reads 0 after a successful reset, because
  // the default state was applied, and stays 1 after the failed one below.
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  EXPECT_TRUE(device_.ResizeBackBuffer(128, 96));
  EXPECT_THAT(fake_.Since(mark, {"ResetEx"}), ElementsAre("ResetEx(ptr,null)"));
  EXPECT_EQ(Last("ResetEx")->presentation->BackBufferWidth, 128u);
  EXPECT_EQ(Last("ResetEx")->presentation->BackBufferHeight, 96u);
  EXPECT_EQ(State().GetRenderState(D3DRS_ALPHABLENDENABLE), 0u) << "the default state is applied again";
  unsigned width = 0, height = 0;
  CGraphicBase::GetBackBufferSize(&width, &height);
  EXPECT_EQ(width, 128u);
  EXPECT_EQ(height, 96u);

  mark = fake_.Mark();
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  fake_.Fail("ResetEx", D3DERR_DEVICELOST);
  EXPECT_FALSE(device_.ResizeBackBuffer(200, 150));
  CGraphicBase::GetBackBufferSize(&width, &height);
  // The new size is stored before ResetEx is called and is not rolled back. After this failure
  // GetBackBufferSize reports 200, although the device never got a buffer of that size.
  EXPECT_EQ(width, 200u) << "the parameters keep the values just stored";
  EXPECT_EQ(State().GetRenderState(D3DRS_ALPHABLENDENABLE), 1u) << "no default state after a failed reset";
}

TEST_F(GraphicDeviceTest, ResizeInFullScreenDoesNothing) {
  ASSERT_EQ(Create(false), CGraphicDevice::CREATE_OK);
  const size_t mark = fake_.Mark();
  EXPECT_TRUE(device_.ResizeBackBuffer(300, 200));
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
}

TEST_F(GraphicDeviceTest, WebBrowserModeRoundTrip) {
  device_.EnableWebBrowserMode({0, 0, 1, 1});
  EXPECT_FALSE(g_isBrowserMode) << "no device: nothing";
  // Two back buffers are asked for so that the change to one in browser mode, and the return to
  // two afterwards, can be seen.
  device_.InitBackBufferCount(2);
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  // Copied before the mode is entered, to be compared byte for byte with what the reset on leaving
  // sends.
  const D3DPRESENT_PARAMETERS normal = CGraphicBase::ms_d3dPresentParameter;
  size_t mark = fake_.Mark();

  device_.EnableWebBrowserMode({10, 8, 40, 30});
  EXPECT_TRUE(g_isBrowserMode);
  EXPECT_THAT(fake_.Since(mark, {"ResetEx"}), ElementsAre("ResetEx(ptr,null)"));
  const D3DPRESENT_PARAMETERS& browser = *Last("ResetEx")->presentation;
  // Direct3D accepts source and destination rectangles in Present only with the COPY swap effect,
  // and COPY allows just one back buffer. The bands around the page depend on both settings.
  EXPECT_EQ(browser.SwapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_EQ(browser.BackBufferCount, 1u);
  EXPECT_EQ(browser.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
  EXPECT_EQ(g_rcBrowser.left, 10);
  EXPECT_EQ(g_rcBrowser.bottom, 30);
  EXPECT_GT(fake_.Since(mark, {"SetTextureStageState"}).size(), 0u) << "the default state after the reset";

  // A second enable while the mode is on saves nothing and resets nothing.
  mark = fake_.Mark();
  device_.EnableWebBrowserMode({0, 0, 64, 48});
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
  // The rectangle of the first enable stays, so a page that is already open can only be moved with
  // MoveWebBrowserRect.
  EXPECT_EQ(g_rcBrowser.right, 40);
  device_.MoveWebBrowserRect({12, 9, 41, 31});
  EXPECT_EQ(g_rcBrowser.left, 12);

  // The frame presents the four bands around the page.
  mark = fake_.Mark();
  CScreen::Show(kWindow);
  std::vector<RECT> bands;
  for (const fake::Call& call : fake_.calls())
    if (call.name == "Present" && &call >= &fake_.calls()[mark]) {
      ASSERT_TRUE(call.source && call.destination);
      // Source and destination must be equal, so each band lands where it was drawn, neither
      // shifted nor stretched.
      EXPECT_EQ(std::memcmp(&*call.source, &*call.destination, sizeof(RECT)), 0);
      bands.push_back(*call.source);
    }
  // With the page at 12, 9, 41, 31 on a 64 by 48 buffer, the top and bottom bands take the full
  // width, and the side bands only rows 9 to 31. They do not overlap: 576 + 1088 + 264 + 506
  // pixels plus the 638 of the page make 3072, which is 64 times 48.
  const std::vector<std::array<LONG, 4>> expectedBands = {
      {0, 0, 64, 9}, {0, 31, 64, 48}, {0, 9, 12, 31}, {41, 9, 64, 31}};
  ASSERT_EQ(bands.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((std::array<LONG, 4>{bands[i].left, bands[i].top, bands[i].right, bands[i].bottom}),
              expectedBands[i]);
  }

  mark = fake_.Mark();
  device_.DisableWebBrowserMode();
  EXPECT_FALSE(g_isBrowserMode);
  EXPECT_THAT(fake_.Since(mark, {"ResetEx"}), ElementsAre("ResetEx(ptr,null)"));
  // Had the second enable saved the parameters again, the COPY settings would come back here and
  // the normal ones would be lost.
  EXPECT_EQ(std::memcmp(&*Last("ResetEx")->presentation, &normal, sizeof normal), 0)
      << "the parameters saved by the first enable come back";
  mark = fake_.Mark();
  CScreen::Show(kWindow);
  EXPECT_THAT(fake_.Since(mark, {"Present"}), ElementsAre("Present(null,null,ptr,null)"));
}

// Leaving the mode without having entered it must not reset the device to empty parameters.
TEST_F(GraphicDeviceTest, DisableWithoutEnableKeepsThePresentation) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  const size_t mark = fake_.Mark();
  device_.DisableWebBrowserMode();
  EXPECT_THAT(fake_.Since(mark), IsEmpty());
  EXPECT_EQ(CGraphicBase::ms_d3dPresentParameter.BackBufferWidth, 64u);
}

TEST_F(GraphicDeviceTest, APageCoveringTheBackBufferLeavesFourEmptyBands) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  device_.EnableWebBrowserMode({0, 0, 64, 48});
  const size_t mark = fake_.Mark();
  CScreen::Show(kWindow);
  int presents = 0;
  for (size_t i = mark; i < fake_.calls().size(); ++i) {
    const fake::Call& call = fake_.calls()[i];
    if (call.name != "Present") continue;
    ++presents;
    const RECT& r = *call.source;
    // The bands come out as 0,0,64,0 then 0,48,64,48 then 0,0,0,48 and 64,0,64,48, each without
    // width or height. Show does not filter them out, so four presents are still sent.
    EXPECT_TRUE(r.right <= r.left || r.bottom <= r.top)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  EXPECT_EQ(presents, 4);
}

// Lost, not reset, ok: the frame is skipped while lost, the reset brings the default state back
// with device and cache in agreement, and the next frame draws through the same ring.
TEST_F(GraphicDeviceTest, LostDeviceCycle) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(CGraphicBase::ms_lpd3dDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                        &texture, nullptr),
            D3D_OK);
  // The bound texture lets the test see that the reset unbinds it both in the cache and on the
  // device.
  State().SetTexture(0, texture);

  fake_.cooperativeLevel() = D3DERR_DEVICELOST;
  size_t mark = fake_.Mark();
  EXPECT_TRUE(CScreen::IsLostDevice());
  // While the device is lost it cannot be reset yet, so only the cooperative level is tested and
  // the caller skips the frame.
  EXPECT_FALSE(CScreen::RestoreDevice());
  EXPECT_THAT(fake_.Since(mark, {"ResetEx"}), IsEmpty());

  fake_.cooperativeLevel() = D3DERR_DEVICENOTRESET;
  // The desktop format changes while the device is away. The restore reads the display mode again
  // before each reset, and the back buffer must take up the new format.
  fake_.displayMode().Format = D3DFMT_A8R8G8B8;
  mark = fake_.Mark();
  EXPECT_TRUE(CScreen::IsLostDevice());
  // This fails one reset only, so the first RestoreDevice returns false and the second goes
  // through the same steps and succeeds. The call to IsLostDevice accounts for the first of the
  // three level tests in the list.
  fake_.Fail("ResetEx", D3DERR_DEVICELOST);
  EXPECT_FALSE(CScreen::RestoreDevice()) << "a failed reset";
  EXPECT_TRUE(CScreen::RestoreDevice());
  EXPECT_THAT(fake_.Since(mark, {"TestCooperativeLevel", "GetAdapterDisplayModeEx", "ResetEx"}),
              ElementsAre("TestCooperativeLevel()", "TestCooperativeLevel()",
                          "GetAdapterDisplayModeEx(0,24,null)", "ResetEx(ptr,null)", "TestCooperativeLevel()",
                          "GetAdapterDisplayModeEx(0,24,null)", "ResetEx(ptr,null)"));
  EXPECT_EQ(Last("ResetEx")->presentation->BackBufferFormat, D3DFMT_A8R8G8B8);
  EXPECT_FALSE(Last("ResetEx")->displayMode.has_value()) << "a windowed reset takes no display mode";
  // Compares every render state slot of the device with the cache. If they differed, the state
  // manager could take a needed change for a repeat and not send it.
  for (DWORD type = 0; type < 256; ++type)
    ASSERT_EQ(DeviceState().renderStates[type], State().GetRenderState(static_cast<D3DRENDERSTATETYPE>(type)))
        << type;
  EXPECT_EQ(State().GetTexture(0), nullptr);
  EXPECT_EQ(DeviceState().textures[0], nullptr);
  // Gives back the test's own reference from CreateTexture, which is separate from the binding.
  texture->Release();

  fake_.cooperativeLevel() = D3D_OK;
  mark = fake_.Mark();
  EXPECT_FALSE(CScreen::IsLostDevice());
  EXPECT_TRUE(CScreen::RestoreDevice());
  EXPECT_THAT(fake_.Since(mark, {"ResetEx"}), IsEmpty()) << "nothing to do when the device reports success";

  ASSERT_TRUE(CScreen::Begin());
  CScreen::RenderBar2d(0, 0, 10, 10, 0);
  CScreen::End();
  CScreen::Show(kWindow);
  EXPECT_EQ(fake_.Since(mark, {"DrawPrimitive"}).size(), 1u);
  EXPECT_EQ(DeviceState().fvf, CGraphicBase::PDT_FVF) << "the FVF is sent again after the reset";
}

TEST_F(GraphicDeviceTest, AFullScreenRestorePassesTheDisplayMode) {
  ASSERT_EQ(Create(false), CGraphicDevice::CREATE_OK);
  fake_.cooperativeLevel() = D3DERR_DEVICENOTRESET;
  EXPECT_TRUE(CScreen::RestoreDevice());
  // The opposite of the windowed restore above: ResetEx needs a display mode in full screen and
  // takes null in a window.
  ASSERT_TRUE(Last("ResetEx")->displayMode.has_value());
  EXPECT_EQ(Last("ResetEx")->displayMode->Width, 1024u);
}

TEST_F(GraphicDeviceTest, OtherCooperativeFailuresNeedNoReset) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  fake_.cooperativeLevel() = D3DERR_DRIVERINTERNALERROR;
  // The two functions disagree on purpose of this check: any result other than success counts as
  // lost, but only D3DERR_DEVICENOTRESET leads to a reset. RestoreDevice therefore returns true
  // here and the frame goes on.
  EXPECT_TRUE(CScreen::IsLostDevice());
  EXPECT_TRUE(CScreen::RestoreDevice());
  EXPECT_EQ(fake_.Count("ResetEx"), 0u);
}

TEST_F(GraphicDeviceTest, APresentThatLosesTheDeviceRestoresAtOnce) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  fake_.Fail("Present", D3DERR_DEVICELOST);
  fake_.cooperativeLevel() = D3DERR_DEVICENOTRESET;
  const size_t mark = fake_.Mark();
  CScreen::Show(kWindow);
  // Show runs the restore itself instead of leaving it to the next frame. The failed Present is
  // not sent again after the reset, so that one frame is dropped.
  EXPECT_THAT(fake_.Since(mark, {"Present", "TestCooperativeLevel", "ResetEx"}),
              ElementsAre("Present(null,null,ptr,null)", "TestCooperativeLevel()", "ResetEx(ptr,null)"));
}

TEST_F(GraphicDeviceTest, AFailedBeginSceneIsLogged) {
  ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  fake_.Fail("BeginScene", D3DERR_INVALIDCALL);
  StderrCapture log;
  // A non-zero count is planted to show that Begin clears it even when BeginScene fails and Begin
  // returns false.
  CGraphicBase::ms_faceCount = 12;
  EXPECT_FALSE(CScreen::Begin());
  EXPECT_EQ(CGraphicBase::GetFaceCount(), 0u);
  EXPECT_THAT(log.Text(), HasSubstr("BeginScene FAILED"));
}

}  // namespace
}  // namespace nerim::test::graphics
