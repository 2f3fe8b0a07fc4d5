// The device's state model as the engine sees it through IDirect3DDevice8: defaults, dirty bits
// and change serials, lights, declarations, bindings and the fixed answers.
#include <cstring>
#include <string>

#include "DeviceFixture.h"
#include "zd3d_buffer.h"

namespace {

using nerim::test::DeviceFixture;

// Float states such as D3DRS_FOGEND travel through the DWORD interface as raw bits, not as
// converted numbers. A cast would turn 1.0f into 1, while copying the bytes gives 0x3F800000. The
// memcpy also avoids reading a float through a DWORD pointer.
DWORD Bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

// The whole struct is zeroed before the diagonal is set, because the tests compare matrices with
// memcmp and a stray byte off the diagonal would fail them. Diagonal(2, 2, 2, 1) is a scale by
// two.
D3DMATRIX Diagonal(float a, float b, float c, float d) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = a, m._22 = b, m._33 = c, m._44 = d;
  return m;
}

// The ten serials, to see which ones a call moved.
struct Serials {
  // The position in v is the contract: entry i belongs to the SerialBit with the value 1 << i. A
  // serial added, removed or moved here needs the same change in the enum and in the loop bound of
  // Moved.
  uint32_t v[10];
  // Copies the counters by value, so the snapshot stays as it was while later calls move the
  // device's own. Callers take one before the call under test and compare it with a fresh one
  // afterwards.
  static Serials Of(const zd3d::Device& d) {
    return {{d.transformSerial, d.worldViewSerial, d.textureMatrixSerial, d.materialSerial, d.lightSerial,
             d.fogSerial, d.textureFactorSerial, d.alphaRefSerial, d.borderSerial, d.viewportSerial}};
  }
};
enum SerialBit : uint32_t {
  kTransform = 1 << 0,
  kWorldView = 1 << 1,
  kTexMatrix = 1 << 2,
  kMaterial = 1 << 3,
  kLight = 1 << 4,
  kFog = 1 << 5,
  kTexFactor = 1 << 6,
  kAlphaRef = 1 << 7,
  kBorder = 1 << 8,
  kViewport = 1 << 9,
};
// Looks for a difference, not for a step of one, so a call may bump a serial more than once and
// still pass. If entries 0 and 9 differ, the result is 0x201, which is kTransform | kViewport.
uint32_t Moved(const Serials& before, const Serials& after) {
  uint32_t mask = 0;
  for (int i = 0; i < 10; ++i)
    if (before.v[i] != after.v[i]) mask |= 1u << i;
  return mask;
}

// Gives each test a 320x200 device with no window posted. The explicit size matters: with zeros
// the size would have to come from somewhere other than the caller.
class DeviceStateTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(Create(320, 200), D3D_OK);
    d_ = device();
    // Cleared last, so that the first dirty bits a test sees come from its own calls.
    // LightEnableOnAnEmptyDeviceMakesADefaultLight relies on this and checks the flags without
    // clearing them first.
    d_->dirtyFlags = 0;
  }
  // The same object as dev_, seen as its concrete type to reach the fields behind the interface.
  // It holds no reference of its own, so it is valid just as long as the fixture keeps dev_.
  zd3d::Device* d_ = nullptr;
};

// Run both on a new device and after Reset, so the two paths are held to one set of defaults. The
// size is the one thing that may differ between them, and it shows up in the viewport.
void ExpectDefaults(IDirect3DDevice8* dev, UINT width, UINT height) {
  struct Rs {
    D3DRENDERSTATETYPE type;
    DWORD value;
  };
  // The two casts at the end ask for indices past the named states. They must still answer D3D_OK
  // and 0, so a caller that probes an unknown state gets a harmless value instead of an error.
  const Rs kStates[] = {
      {D3DRS_ZENABLE, 1},
      {D3DRS_FILLMODE, 3},
      {D3DRS_SHADEMODE, 2},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_LASTPIXEL, 1},
      {D3DRS_SRCBLEND, 2},
      {D3DRS_DESTBLEND, 1},
      {D3DRS_CULLMODE, 3},
      {D3DRS_ZFUNC, 4},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, 8},
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_FOGSTART, Bits(0.0f)},
      {D3DRS_FOGEND, Bits(1.0f)},
      {D3DRS_FOGDENSITY, Bits(1.0f)},
      {D3DRS_STENCILFAIL, 1},
      {D3DRS_STENCILZFAIL, 1},
      {D3DRS_STENCILPASS, 1},
      {D3DRS_STENCILFUNC, 8},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu},
      {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
      {D3DRS_CLIPPING, 1},
      {D3DRS_LIGHTING, 1},
      {D3DRS_AMBIENT, 0},
      {D3DRS_COLORVERTEX, 1},
      {D3DRS_LOCALVIEWER, 1},
      {D3DRS_DIFFUSEMATERIALSOURCE, 1},
      {D3DRS_SPECULARMATERIALSOURCE, 2},
      {D3DRS_AMBIENTMATERIALSOURCE, 0},
      {D3DRS_EMISSIVEMATERIALSOURCE, 0},
      {D3DRS_POINTSIZE, Bits(1.0f)},
      {D3DRS_POINTSIZE_MIN, Bits(1.0f)},
      {D3DRS_MULTISAMPLEANTIALIAS, 1},
      {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
      {D3DRS_COLORWRITEENABLE, 15},
      {D3DRS_BLENDOP, 1},
      {static_cast<D3DRENDERSTATETYPE>(255), 0},
      {static_cast<D3DRENDERSTATETYPE>(256), 0},
  };
  for (const Rs& c : kStates) {
    // No default in the table equals this filler, so a getter that returns D3D_OK without writing
    // its output is caught by the comparison below.
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(dev->GetRenderState(c.type, &value), D3D_OK);
    EXPECT_EQ(value, c.value) << "render state " << c.type;
  }
  for (DWORD s = 0; s < 8; ++s) {
    SCOPED_TRACE("stage " + std::to_string(s));
    struct Ts {
      D3DTEXTURESTAGESTATETYPE type;
      DWORD value;
    };
    // Stage 0 starts with working operations, modulate for colour and select-arg-1 for alpha,
    // while stages 1 to 7 start disabled. The coordinate index defaults to the stage's own number,
    // so stage 3 reads back 3, not 0.
    const Ts kStage[] = {
        {D3DTSS_COLOROP, s == 0 ? 4u : 1u},
        {D3DTSS_ALPHAOP, s == 0 ? 2u : 1u},
        {D3DTSS_COLORARG1, 2},
        {D3DTSS_COLORARG2, 1},
        {D3DTSS_ALPHAARG1, 2},
        {D3DTSS_ALPHAARG2, 1},
        {D3DTSS_TEXCOORDINDEX, s},
        {D3DTSS_ADDRESSU, 1},
        {D3DTSS_ADDRESSV, 1},
        {D3DTSS_ADDRESSW, 1},
        {D3DTSS_MAGFILTER, 1},
        {D3DTSS_MINFILTER, 1},
        {D3DTSS_MIPFILTER, 0},
        {D3DTSS_MAXANISOTROPY, 1},
        {D3DTSS_COLORARG0, 1},
        {D3DTSS_ALPHAARG0, 1},
        {D3DTSS_RESULTARG, 1},
        {D3DTSS_BORDERCOLOR, 0},
        {D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    };
    for (const Ts& c : kStage) {
      DWORD value = 0xDEADBEEF;
      EXPECT_EQ(dev->GetTextureStageState(s, c.type, &value), D3D_OK);
      EXPECT_EQ(value, c.value) << "stage state " << c.type;
    }
  }
  DWORD shader = 0;
  EXPECT_EQ(dev->GetVertexShader(&shader), D3D_OK);
  // The DWORD that holds a declaration handle can also hold a vertex format code, and the default
  // is such a code. That is why no declaration has to exist on a fresh device.
  EXPECT_EQ(shader, static_cast<DWORD>(D3DFVF_XYZ));
  D3DVIEWPORT8 vp;
  EXPECT_EQ(dev->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Y, 0u);
  EXPECT_EQ(vp.Width, width);
  EXPECT_EQ(vp.Height, height);
  EXPECT_EQ(vp.MinZ, 0.0f);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  D3DMATRIX m;
  const D3DMATRIX identity = Diagonal(1, 1, 1, 1);
  EXPECT_EQ(dev->GetTransform(D3DTS_VIEW, &m), D3D_OK);
  // A bytewise comparison is stricter than comparing floats: a -0.0f off the diagonal would equal
  // 0.0f but fail here.
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
  D3DMATERIAL8 material;
  const D3DMATERIAL8 zero{};
  EXPECT_EQ(dev->GetMaterial(&material), D3D_OK);
  EXPECT_EQ(std::memcmp(&material, &zero, sizeof material), 0);
  D3DLIGHT8 light;
  // Lights have no default entry. An index has to be set or enabled before GetLight will answer
  // for it.
  EXPECT_EQ(dev->GetLight(0, &light), D3DERR_INVALIDCALL);
  // A non-null filler that must not be dereferenced. It proves that GetTexture writes null for an
  // empty slot and does not leave the caller's pointer untouched.
  IDirect3DBaseTexture8* texture = reinterpret_cast<IDirect3DBaseTexture8*>(1);
  EXPECT_EQ(dev->GetTexture(0, &texture), D3D_OK);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(DeviceStateTest, FreshDeviceReadsBackEveryDefault) {
  ExpectDefaults(dev_, 320, 200);
  // Create zeroes the present parameters and sets neither a format nor a count, so these three
  // values can come only from the device completing them.
  EXPECT_EQ(d_->pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d_->pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(d_->pp.BackBufferCount, 1u);
}

TEST_F(DeviceStateTest, ResetRestoresDefaultsAndReleasesBindings) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  ASSERT_EQ(dev_->SetTexture(2, texture), D3D_OK);
  // AddRef serves here as a way to read the count, and the Release after it puts the count back.
  // That leaves two references, ours and that of slot 2, for the check at the end of the test.
  EXPECT_EQ(texture->AddRef(), 3u);  // ours, the slot's, this one
  texture->Release();
  // One change of each kind: a render state, a stage state, the vertex format and a light. Stage
  // 3's coordinate index goes from 3 to 0, for example, and must read 3 again after Reset.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
  dev_->SetVertexShader(D3DFVF_XYZRHW);
  dev_->LightEnable(1, TRUE);

  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 160;
  pp.BackBufferHeight = 100;
  pp.EnableAutoDepthStencil = TRUE;
  // Reset works on the device in place, so this reference, d_ and dev_ all stay usable after it.
  // What it replaces is the state and the surfaces behind them.
  const zd3d::Device& d = *d_;
  const Serials before = Serials::Of(d);
  HRESULT hr = E_FAIL;
  // Reset with real parameters runs on the game thread, as the creation in Create does, while the
  // plain state calls run on the test's own thread. hr starts as E_FAIL, so a lambda that did not
  // run cannot pass.
  Game([&] { hr = dev_->Reset(&pp); });
  EXPECT_EQ(hr, D3D_OK);
  ExpectDefaults(dev_, 160, 100);
  // 0x3FF is ten set bits, one for each serial. Anything that remembers a serial from before the
  // Reset must find it changed, even where the value behind it was already the default.
  EXPECT_EQ(Moved(before, Serials::Of(d)), 0x3FFu);
  EXPECT_EQ(d.dirtyFlags, 0xFFFFFFFFu);
  EXPECT_EQ(d.boundFramebuffer, -1);
  EXPECT_EQ(d.backBuffer->width, 160u);
  EXPECT_EQ(d.autoDepth->height, 100u);
  // Creation gave one reference and SetTexture a second. A count of 0 here means Reset had already
  // dropped the slot's, and this call destroys the texture.
  EXPECT_EQ(texture->Release(), 0u) << "the slot's reference was given back";
}

TEST_F(DeviceStateTest, ResetWithoutSizeTakesTheWindowSizeAndWritesItBack) {
  // The device was made at 320x200, so a result of 96x48 can come only from the window. It must be
  // posted before Reset, and PostWindow pumps the event on the game thread before it returns.
  PostWindow(96, 48);
  D3DPRESENT_PARAMETERS pp{};
  pp.EnableAutoDepthStencil = TRUE;
  HRESULT hr = E_FAIL;
  Game([&] { hr = dev_->Reset(&pp); });
  EXPECT_EQ(hr, D3D_OK);
  // The caller's struct is completed in place, so after Reset it describes the real back buffer.
  // The zeros passed in are gone, and reusing the struct would ask for 96x48 explicitly.
  EXPECT_EQ(pp.BackBufferWidth, 96u);
  EXPECT_EQ(pp.BackBufferHeight, 48u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(pp.BackBufferCount, 1u);
  EXPECT_EQ(dev_->Reset(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceStateTest, RenderStatesMarkWhatTheyFeed) {
  struct Case {
    const char* name;
    D3DRENDERSTATETYPE type;
    DWORD value;
    uint32_t dirty;
    uint32_t serials;
  };
  // Each row states what has to be redone after a change: raster state, the key, one serial, or
  // nothing. The value must differ from the one the device holds, because setting an equal value
  // marks nothing. D3DRS_ZENABLE, for instance, goes from 1 to 0.
  const Case kCases[] = {
      {"zenable", D3DRS_ZENABLE, 0, zd3d::DirtyRaster, 0},
      {"src blend", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, zd3d::DirtyRaster, 0},
      {"blend enable", D3DRS_ALPHABLENDENABLE, 1, zd3d::DirtyRaster, 0},
      {"zbias", D3DRS_ZBIAS, 2, zd3d::DirtyRaster, 0},
      {"stencil ref", D3DRS_STENCILREF, 7, zd3d::DirtyRaster, 0},
      {"colour write", D3DRS_COLORWRITEENABLE, 7, zd3d::DirtyRaster, 0},
      {"blend op", D3DRS_BLENDOP, D3DBLENDOP_MAX, zd3d::DirtyRaster, 0},
      {"alpha test", D3DRS_ALPHATESTENABLE, 1, zd3d::DirtyKey, 0},
      {"fog enable", D3DRS_FOGENABLE, 1, zd3d::DirtyKey, 0},
      {"specular", D3DRS_SPECULARENABLE, 1, zd3d::DirtyKey, 0},
      {"lighting", D3DRS_LIGHTING, 0, zd3d::DirtyKey, 0},
      {"fog vertex mode", D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR, zd3d::DirtyKey, 0},
      {"emissive source", D3DRS_EMISSIVEMATERIALSOURCE, 1, zd3d::DirtyKey, 0},
      {"alpha ref", D3DRS_ALPHAREF, 0x80, 0, kAlphaRef},
      {"fog colour", D3DRS_FOGCOLOR, 0xFF00FF00u, 0, kFog},
      {"fog start", D3DRS_FOGSTART, Bits(0.5f), 0, kFog},
      {"fog density", D3DRS_FOGDENSITY, Bits(0.25f), 0, kFog},
      {"texture factor", D3DRS_TEXTUREFACTOR, 0x80808080u, 0, kTexFactor},
      {"ambient", D3DRS_AMBIENT, 0x00202020u, 0, kMaterial},
      {"only stored", D3DRS_DITHERENABLE, 1, 0, 0},
      {"wrap0 only stored", D3DRS_WRAP0, 3, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Dirty bits accumulate until someone clears them, so without this a row would also see the
    // bits of the rows before it.
    d_->dirtyFlags = 0;
    Serials before = Serials::Of(*d_);
    EXPECT_EQ(dev_->SetRenderState(c.type, c.value), D3D_OK);
    EXPECT_EQ(d_->dirtyFlags, c.dirty);
    EXPECT_EQ(Moved(before, Serials::Of(*d_)), c.serials);
    DWORD read = 0;
    dev_->GetRenderState(c.type, &read);
    EXPECT_EQ(read, c.value);
    // The same value again changes nothing.
    d_->dirtyFlags = 0;
    // The snapshot is taken again because the first set has already moved a serial in some rows.
    // The second comparison has to cover the repeated call alone.
    before = Serials::Of(*d_);
    EXPECT_EQ(dev_->SetRenderState(c.type, c.value), D3D_OK);
    EXPECT_EQ(d_->dirtyFlags, 0u);
    EXPECT_EQ(Moved(before, Serials::Of(*d_)), 0u);
  }
  // Out of range: ignored, read as 0.
  EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 5), D3D_OK);
  // Starts non-zero so that the 0 expected below has to be written by the getter.
  DWORD read = 9;
  EXPECT_EQ(dev_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(300), &read), D3D_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(dev_->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceStateTest, StageStatesMarkTheKeyOrTheBorderSerial) {
  struct Case {
    const char* name;
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
    uint32_t dirty;
    uint32_t serials;
    bool stale = false;  // a sampler state: the draw looks up its sampler again
  };
  // The three results are independent. Address U marks the key and makes the draw stale, the min
  // filter makes it stale without touching the key, and address W is stored and marks nothing. A
  // new row has to state all three.
  const Case kCases[] = {
      {"colour op", 1, D3DTSS_COLOROP, D3DTOP_ADD, zd3d::DirtyKey, 0},
      {"alpha arg2", 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE, zd3d::DirtyKey, 0},
      {"texcoord index", 2, D3DTSS_TEXCOORDINDEX, 0x10000, zd3d::DirtyKey, 0},
      {"address u", 0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER, zd3d::DirtyKey, 0, true},
      {"transform flags", 0, D3DTSS_TEXTURETRANSFORMFLAGS, 2, zd3d::DirtyKey, 0},
      {"result arg", 7, D3DTSS_RESULTARG, D3DTA_TEMP, zd3d::DirtyKey, 0},
      {"border colour", 5, D3DTSS_BORDERCOLOR, 0xFF0000FFu, 0, kBorder},
      {"min filter", 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR, 0, 0, true},
      {"address w", 0, D3DTSS_ADDRESSW, D3DTADDRESS_CLAMP, 0, 0},
      {"stage 8 ignored", 8, D3DTSS_COLOROP, D3DTOP_ADD, 0, 0},
      {"type 32 ignored", 0, static_cast<D3DTEXTURESTAGESTATETYPE>(32), 3, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    d_->dirtyFlags = 0;
    d_->drawStale = false;
    const Serials before = Serials::Of(*d_);
    EXPECT_EQ(dev_->SetTextureStageState(c.stage, c.type, c.value), D3D_OK);
    EXPECT_EQ(d_->dirtyFlags, c.dirty);
    EXPECT_EQ(d_->drawStale, c.stale);
    EXPECT_EQ(Moved(before, Serials::Of(*d_)), c.serials);
    DWORD read = 0xDEAD;
    EXPECT_EQ(dev_->GetTextureStageState(c.stage, c.type, &read), D3D_OK);
    // Setting stage 8 or type 32 reports D3D_OK but stores nothing, so the read gives 0 and not
    // the value passed. In-range rows read back what was set, including those that mark nothing.
    EXPECT_EQ(read, (c.stage > 7 || c.type >= 32) ? 0u : c.value);
  }
}

TEST_F(DeviceStateTest, TransformsViewportAndMaterialMoveTheirSerials) {
  const D3DMATRIX twos = Diagonal(2, 2, 2, 1);
  struct Case {
    const char* name;
    D3DTRANSFORMSTATETYPE type;
    uint32_t serials;
  };
  // View moves the light serial as well as the two matrix serials, while a texture matrix moves
  // just its own. World 2 is stored without moving anything, and the unknown type is accepted but
  // not kept.
  const Case kCases[] = {
      {"world", D3DTS_WORLD, kTransform | kWorldView},
      {"view", D3DTS_VIEW, kTransform | kWorldView | kLight},
      {"projection", D3DTS_PROJECTION, kTransform},
      {"texture 5", D3DTS_TEXTURE5, kTexMatrix},
      {"world 2", D3DTS_WORLD2, 0},
      {"unknown", static_cast<D3DTRANSFORMSTATETYPE>(40), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Serials before = Serials::Of(*d_);
    EXPECT_EQ(dev_->SetTransform(c.type, &twos), D3D_OK);
    EXPECT_EQ(Moved(before, Serials::Of(*d_)), c.serials);
    before = Serials::Of(*d_);
    // Multiplying has to move the same serials as setting, or a consumer would keep using the old
    // matrix. The stored scale of 2 times the same matrix gives 4 on the first three diagonal
    // entries and leaves the last at 1.
    EXPECT_EQ(dev_->MultiplyTransform(c.type, &twos), D3D_OK);
    EXPECT_EQ(Moved(before, Serials::Of(*d_)), c.serials);
    D3DMATRIX read;
    EXPECT_EQ(dev_->GetTransform(c.type, &read), D3D_OK);
    // Empty serials alone don't mean that nothing was stored, so world 2 is named separately. The
    // unknown type falls to the other branch and reads back as identity.
    const D3DMATRIX expected =
        c.serials || c.type == D3DTS_WORLD2 ? Diagonal(4, 4, 4, 1) : Diagonal(1, 1, 1, 1);
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
  }
  EXPECT_EQ(dev_->SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);

  // The argument is on the left: m x old.
  D3DMATRIX translate = Diagonal(1, 1, 1, 1);
  // Direct3D uses row vectors, so the translation sits in the fourth row. Translate x scale sends
  // that row (5, 0, 0, 1) through the scale and gives 15. The other order would leave _41 at 5,
  // which is how this case tells the two apart.
  translate._41 = 5;
  D3DMATRIX scale = Diagonal(3, 3, 3, 1);
  dev_->SetTransform(D3DTS_VIEW, &scale);
  dev_->MultiplyTransform(D3DTS_VIEW, &translate);
  D3DMATRIX view;
  dev_->GetTransform(D3DTS_VIEW, &view);
  EXPECT_EQ(view._41, 15.0f) << "translate x scale moves by 5 x 3";
  EXPECT_EQ(view._11, 3.0f);

  Serials before = Serials::Of(*d_);
  d_->dirtyFlags = 0;
  const D3DVIEWPORT8 vp = {10, 20, 100, 50, 0.25f, 0.75f};
  EXPECT_EQ(dev_->SetViewport(&vp), D3D_OK);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyViewport);
  // A viewport change moves the transform serial too, so anything keyed on that serial is
  // refreshed even though no matrix was set.
  EXPECT_EQ(Moved(before, Serials::Of(*d_)), kTransform | kViewport);
  D3DVIEWPORT8 read{};
  dev_->GetViewport(&read);
  EXPECT_EQ(std::memcmp(&read, &vp, sizeof vp), 0);

  before = Serials::Of(*d_);
  D3DMATERIAL8 material{};
  material.Power = 8;
  EXPECT_EQ(dev_->SetMaterial(&material), D3D_OK);
  EXPECT_EQ(Moved(before, Serials::Of(*d_)), kMaterial);
  EXPECT_EQ(dev_->SetMaterial(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceStateTest, LightEnableOnAnEmptyDeviceMakesADefaultLight) {
  const Serials before = Serials::Of(*d_);
  EXPECT_EQ(dev_->LightEnable(5, TRUE), D3D_OK);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey | zd3d::DirtyLights);
  EXPECT_EQ(Moved(before, Serials::Of(*d_)), kLight);
  // The table is indexed by light number, so enabling light 5 makes it six long. Entries 0 to 4
  // are holes: they take up space, but the getters refuse them until they are set or enabled
  // themselves.
  ASSERT_EQ(d_->lights.size(), 6u);
  for (DWORD i = 0; i < 5; ++i) {
    D3DLIGHT8 light;
    BOOL on = 7;
    EXPECT_EQ(dev_->GetLight(i, &light), D3DERR_INVALIDCALL) << i;
    EXPECT_EQ(dev_->GetLightEnable(i, &on), D3DERR_INVALIDCALL) << i;
  }
  D3DLIGHT8 light;
  ASSERT_EQ(dev_->GetLight(5, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Direction.x, 0.0f);
  EXPECT_EQ(light.Direction.y, 0.0f);
  EXPECT_EQ(light.Direction.z, 1.0f);
  EXPECT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_EQ(light.Diffuse.g, 1.0f);
  EXPECT_EQ(light.Diffuse.b, 1.0f);
  EXPECT_EQ(light.Diffuse.a, 0.0f);
  EXPECT_EQ(light.Specular.r, 0.0f);
  EXPECT_EQ(light.Range, 0.0f);
  BOOL on = 0;
  EXPECT_EQ(dev_->GetLightEnable(5, &on), D3D_OK);
  // An enabled light reads back as 128, not TRUE. Code that uses the answer must test for
  // non-zero, since a comparison with TRUE would fail.
  EXPECT_EQ(on, 128);

  // Enabling again changes nothing; disabling does.
  d_->dirtyFlags = 0;
  Serials mid = Serials::Of(*d_);
  dev_->LightEnable(5, 1);
  EXPECT_EQ(d_->dirtyFlags, 0u);
  EXPECT_EQ(Moved(mid, Serials::Of(*d_)), 0u);
  dev_->LightEnable(5, FALSE);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey | zd3d::DirtyLights);
  dev_->GetLightEnable(5, &on);
  EXPECT_EQ(on, 0);

  // 4096 is the highest light index accepted. The limit applies to SetLight and LightEnable alike
  // and bounds how far a single call can grow the table.
  EXPECT_EQ(dev_->LightEnable(4097, TRUE), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetLight(4097, &light), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->LightEnable(4096, TRUE), D3D_OK);
  EXPECT_EQ(dev_->SetLight(3, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceStateTest, OnlyTheFirstEightEnabledLightsAreActive) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  // Nine lights at the even indices 0 to 16, so that the position in the active list differs from
  // the light's number. Entry 3 must hold light 6, and light 16 is the ninth and is left out.
  for (DWORD i = 0; i < 9; ++i) {
    ASSERT_EQ(dev_->SetLight(i * 2, &light), D3D_OK);
    ASSERT_EQ(dev_->LightEnable(i * 2, TRUE), D3D_OK);
  }
  dev_->SetLight(1, &light);  // set, never enabled
  // Called directly because nothing is drawn here. It rebuilds activeLights in index order from
  // the enabled lights, stops at eight and clears DirtyLights. The key bit is left out of the
  // check below.
  d_->UpdateLightList();
  EXPECT_EQ(d_->activeLightCount, 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(d_->activeLights[i], i * 2);
  EXPECT_EQ(d_->dirtyFlags & zd3d::DirtyLights, 0u);

  // A type change of an enabled light changes the key; of a disabled one it does not.
  d_->dirtyFlags = 0;
  light.Type = D3DLIGHT_SPOT;
  dev_->SetLight(1, &light);
  EXPECT_EQ(d_->dirtyFlags, 0u);
  const Serials before = Serials::Of(*d_);
  // Light 2 is enabled and was a point light, so becoming a spot light changes the key. Light 1
  // went through the same change just above without a mark, because it was never enabled.
  dev_->SetLight(2, &light);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey | zd3d::DirtyLights);
  EXPECT_EQ(Moved(before, Serials::Of(*d_)), kLight);
  d_->dirtyFlags = 0;
  light.Diffuse.r = 0.5f;
  dev_->SetLight(2, &light);
  EXPECT_EQ(d_->dirtyFlags, 0u) << "a colour change is only an upload";
}

TEST_F(DeviceStateTest, DeclarationsGetOddHandlesAndReusedSlots) {
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                        D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR), D3DVSD_END()};
  DWORD a = 0, b = 0, c = 0;
  ASSERT_EQ(dev_->CreateVertexShader(decl, nullptr, &a, 0), D3D_OK);
  ASSERT_EQ(dev_->CreateVertexShader(decl, nullptr, &b, 0), D3D_OK);
  // A handle is twice the table index plus one, so slot 1 gives 3 and slot 2 gives 5, and halving
  // the handle finds the slot again. The odd low bit is what separates handles from vertex format
  // codes.
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 5u);
  d_->dirtyFlags = 0;
  EXPECT_EQ(dev_->DeleteVertexShader(a), D3D_OK);
  // The key is marked even though this declaration was never made the current one.
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey);
  ASSERT_EQ(dev_->CreateVertexShader(decl, nullptr, &c, 0), D3D_OK);
  EXPECT_EQ(c, 3u);

  struct Bad {
    const char* name;
    DWORD handle;
  };
  // Handle 4 is the telling case: halved, it lands on slot 2, which still holds b, so the low bit
  // has to be checked before the lookup. Handle 1 would point at slot 0, and 99 at slot 49, beyond
  // the table.
  const Bad kBad[] = {{"even", 4}, {"one", 1}, {"zero", 0}, {"beyond", 99}};
  for (const Bad& x : kBad) {
    SCOPED_TRACE(x.name);
    EXPECT_EQ(dev_->DeleteVertexShader(x.handle), D3DERR_INVALIDCALL);
    DWORD size = 0;
    EXPECT_EQ(dev_->GetVertexShaderDeclaration(x.handle, nullptr, &size), D3DERR_INVALIDCALL);
  }
  dev_->DeleteVertexShader(b);
  EXPECT_EQ(dev_->DeleteVertexShader(b), D3DERR_INVALIDCALL) << "an emptied slot";

  // Deleting the declaration the draw path has cached drops that cache.
  d_->cachedLayoutShader = c;
  // Sets up by hand what a draw would leave behind. The layout lives inside the declaration, so
  // after a delete the pointer would refer to freed memory unless both cache fields are reset.
  d_->cachedLayout = &d_->decls[c / 2]->layout;
  dev_->DeleteVertexShader(c);
  EXPECT_EQ(d_->cachedLayout, nullptr);
  EXPECT_EQ(d_->cachedLayoutShader, 0xFFFFFFFFu);
}

TEST_F(DeviceStateTest, DeclarationTokensBecomeALayout) {
  // Offsets run separately for each stream and continue when a stream is selected again. Stream 0
  // stops at 32 and TEXCOORD7 later picks up there, while stream 1 carries on at 12 after the
  // extension token. A skip counts DWORDs, so D3DVSD_SKIP(2) moves on by 8 bytes.
  const DWORD decl[] = {
      D3DVSD_STREAM(0),
      D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),     // 0..12
      D3DVSD_SKIP(2),                                   // 12..20
      D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1),  // 20..24, no attribute
      D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_SHORT4),       // 24..32
      D3DVSD_CONST(0, 1),
      1,
      2,
      3,
      4,  // skipped
      D3DVSD_STREAM(1),
      D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),  // 0..4
      D3DVSD_REG(D3DVSDE_TEXCOORD2, D3DVSDT_FLOAT2),  // 4..12
      D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_EXT) | (2u << 24),
      0xFFFFFFFFu,
      0xFFFFFFFFu,                                   // skipped
      D3DVSD_REG(D3DVSDE_SPECULAR, D3DVSDT_UBYTE4),  // 12..16
      D3DVSD_STREAM(0),
      D3DVSD_REG(D3DVSDE_TEXCOORD7, D3DVSDT_SHORT2),  // 32..36
      D3DVSD_END(),
  };
  DWORD handle = 0;
  ASSERT_EQ(dev_->CreateVertexShader(decl, nullptr, &handle, 0), D3D_OK);
  const zd3d::VShaderDecl& record = *d_->decls[handle / 2];
  const zd3d::VLayout& l = record.layout;
  struct Element {
    uint8_t slot, stream, components, normalized;
    uint16_t offset;
    uint32_t type;
  };
  // Elements come in declaration order, not slot order. Texture coordinate n goes to slot 4 + n,
  // so TEXCOORD2 is 6 and TEXCOORD7 is 11. Both colours are four bytes, but the D3DCOLOR one is
  // normalized and the UBYTE4 one is not.
  const Element kExpected[] = {
      {0, 0, 3, 0, 0, GL_FLOAT}, {1, 0, 4, 0, 24, GL_SHORT},         {2, 1, 4, 1, 0, GL_UNSIGNED_BYTE},
      {6, 1, 2, 0, 4, GL_FLOAT}, {3, 1, 4, 0, 12, GL_UNSIGNED_BYTE}, {11, 0, 2, 0, 32, GL_SHORT},
  };
  ASSERT_EQ(l.count, 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const zd3d::VElement& e = l.elements[i];
    EXPECT_EQ(e.slot, kExpected[i].slot);
    EXPECT_EQ(e.stream, kExpected[i].stream);
    EXPECT_EQ(e.components, kExpected[i].components);
    EXPECT_EQ(e.normalized, kExpected[i].normalized);
    EXPECT_EQ(e.offset, kExpected[i].offset);
    EXPECT_EQ(e.type, kExpected[i].type);
  }
  // This is where stream 0 ends: TEXCOORD7 at 32 plus its two shorts. Stream 1 ends at 16. The
  // mask 3 has bits 0 and 1 set, for the two streams used.
  EXPECT_EQ(l.stride, 36u);
  EXPECT_EQ(l.streamMask, 3u);
  EXPECT_EQ(l.rhw, 0);
  EXPECT_EQ(l.normal, 1);
  EXPECT_EQ(l.diffuse, 1);
  EXPECT_EQ(l.specular, 1);
  EXPECT_EQ(l.texSize[2], 2);
  EXPECT_EQ(l.texSize[7], 2);
  EXPECT_EQ(l.texSize[0], 0);

  // The tokens come back as given, the end token included.
  DWORD size = 0;
  ASSERT_EQ(dev_->GetVertexShaderDeclaration(handle, nullptr, &size), D3D_OK);
  EXPECT_EQ(size, sizeof decl);
  // One DWORD larger than needed, because the call below claims size + 4 bytes and the buffer must
  // really have them. A size one byte short is refused, and a successful call overwrites the size
  // with the true one.
  std::vector<DWORD> copy(size / 4 + 1, 0);
  DWORD small = size - 1;
  EXPECT_EQ(dev_->GetVertexShaderDeclaration(handle, copy.data(), &small), D3DERR_MOREDATA);
  DWORD big = size + 4;
  ASSERT_EQ(dev_->GetVertexShaderDeclaration(handle, copy.data(), &big), D3D_OK);
  EXPECT_EQ(big, size);
  EXPECT_EQ(std::memcmp(copy.data(), decl, size), 0);
  EXPECT_EQ(dev_->GetVertexShaderDeclaration(handle, copy.data(), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceStateTest, DeclarationsTheDeviceCannotReadAreRefused) {
  const DWORD type9[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, 9), D3DVSD_END()};
  const size_t tableBefore = d_->decls.size();
  DWORD handle = 77;
  EXPECT_EQ(dev_->CreateVertexShader(type9, nullptr, &handle, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(d_->decls.size(), tableBefore);
  // A declaration that cannot be read leaves the handle variable as it was, whereas passing a
  // shader function, as below, sets it to 0. Callers should go by the return code and not by the
  // handle.
  EXPECT_EQ(handle, 77u) << "no handle";

  const DWORD function[] = {0xFFFE0101, 0x0000FFFF};
  const DWORD ok[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_END()};
  EXPECT_EQ(dev_->CreateVertexShader(ok, function, &handle, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(dev_->CreateVertexShader(nullptr, nullptr, &handle, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateVertexShader(ok, nullptr, nullptr, 0), D3DERR_INVALIDCALL);

  // Twenty elements: the first sixteen are kept, the offsets count all of them.
  std::vector<DWORD> many = {D3DVSD_STREAM(0)};
  // The i % 8 repeats the eight coordinate registers, as the limit concerns elements and not
  // distinct registers. Twenty floats make a stride of 20 x 4 = 80, although just 16 elements are
  // stored.
  for (int i = 0; i < 20; ++i) many.push_back(D3DVSD_REG(D3DVSDE_TEXCOORD0 + (i % 8), D3DVSDT_FLOAT1));
  many.push_back(D3DVSD_END());
  ASSERT_EQ(dev_->CreateVertexShader(many.data(), nullptr, &handle, 0), D3D_OK);
  EXPECT_EQ(d_->decls[handle / 2]->layout.count, 16);
  EXPECT_EQ(d_->decls[handle / 2]->layout.stride, 80u);
}

TEST_F(DeviceStateTest, BindingsHoldOneReferenceAndMarkPresence) {
  IDirect3DTexture8* t1 = nullptr;
  IDirect3DTexture8* t2 = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t1), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t2), D3D_OK);
  d_->dirtyFlags = 0;
  d_->drawStale = false;
  dev_->SetTexture(0, t1);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey);
  EXPECT_TRUE(d_->drawStale);
  d_->dirtyFlags = 0;
  d_->drawStale = false;
  // The key records whether a stage has a texture, not which one. Swapping t1 for t2 therefore
  // leaves it alone, but the draw must still look up its texture again, which drawStale says.
  dev_->SetTexture(0, t2);
  EXPECT_EQ(d_->dirtyFlags, 0u) << "presence unchanged";
  EXPECT_TRUE(d_->drawStale) << "another texture";
  d_->drawStale = false;
  dev_->SetTexture(0, t2);
  EXPECT_FALSE(d_->drawStale) << "the same texture again";
  EXPECT_EQ(t1->Release(), 0u) << "the slot let go of the first";
  IDirect3DBaseTexture8* got = nullptr;
  EXPECT_EQ(dev_->GetTexture(0, &got), D3D_OK);
  EXPECT_EQ(got, t2);
  // GetTexture hands out a reference of its own. Without this Release, the count at the end of the
  // texture part would be 1 instead of 0.
  got->Release();
  // Stage 9 does not exist, so the call must not take a reference either. If it did, t2's final
  // Release below would not reach 0.
  dev_->SetTexture(9, t2);
  EXPECT_EQ(dev_->GetTexture(9, &got), D3D_OK);
  EXPECT_EQ(got, nullptr);
  d_->dirtyFlags = 0;
  dev_->SetTexture(0, nullptr);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey);
  EXPECT_EQ(t2->Release(), 0u);

  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  d_->dirtyFlags = 0;
  EXPECT_EQ(dev_->SetStreamSource(3, vb, 12), D3D_OK);
  // Streams run from 0 to 15, and 16 is refused with an error, unlike an out-of-range texture
  // stage, which is silently ignored.
  EXPECT_EQ(dev_->SetStreamSource(16, vb, 12), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetIndices(ib, 40), D3D_OK);
  EXPECT_EQ(d_->dirtyFlags, 0u) << "bindings mark nothing";
  IDirect3DVertexBuffer8* gotVb = nullptr;
  UINT stride = 0;
  EXPECT_EQ(dev_->GetStreamSource(3, &gotVb, &stride), D3D_OK);
  EXPECT_EQ(gotVb, vb);
  EXPECT_EQ(stride, 12u);
  gotVb->Release();
  EXPECT_EQ(dev_->GetStreamSource(3, nullptr, &stride), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->GetStreamSource(16, &gotVb, &stride), D3DERR_INVALIDCALL);
  IDirect3DIndexBuffer8* gotIb = nullptr;
  UINT base = 0;
  EXPECT_EQ(dev_->GetIndices(&gotIb, &base), D3D_OK);
  EXPECT_EQ(gotIb, ib);
  EXPECT_EQ(base, 40u);
  gotIb->Release();
  EXPECT_EQ(dev_->GetIndices(&gotIb, nullptr), D3DERR_INVALIDCALL);
  // Our reference goes first, and the 1 that remains is the slot's. Unbinding below drops it and
  // destroys the buffers, so vb and ib must not be used after that.
  EXPECT_EQ(vb->Release(), 1u);
  EXPECT_EQ(ib->Release(), 1u);
  dev_->SetStreamSource(3, nullptr, 0);
  dev_->SetIndices(nullptr, 0);
  EXPECT_EQ(d_->streams[3].buffer, nullptr);
  EXPECT_EQ(d_->indices, nullptr);

  d_->dirtyFlags = 0;
  dev_->SetVertexShader(D3DFVF_XYZ);
  EXPECT_EQ(d_->dirtyFlags, 0u);
  dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey);
}

// A Direct3D 9 XYZW position (0x4002) has no layout here: it is refused where it comes in, and the
// layout builder gives none rather than laying it out as XYZ.
TEST_F(DeviceStateTest, PositionsWithAWAreRefusedNotTakenForXyz) {
  const DWORD kXyzw = 0x4002;
  // Puts a known format in place, so the loop can show that a refused one leaves the current
  // shader unchanged.
  ASSERT_EQ(dev_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
  d_->dirtyFlags = 0;
  for (const DWORD fvf : {kXyzw, kXyzw | D3DFVF_DIFFUSE | D3DFVF_TEX1}) {
    SCOPED_TRACE(fvf);
    EXPECT_EQ(dev_->SetVertexShader(fvf), D3DERR_INVALIDCALL);
    DWORD current = 0;
    dev_->GetVertexShader(&current);
    EXPECT_EQ(current, DWORD{D3DFVF_XYZ | D3DFVF_DIFFUSE});
    EXPECT_EQ(d_->dirtyFlags, 0u);
    zd3d::VLayout layout;
    // 0x4002 contains the D3DFVF_XYZ bit, so testing that bit alone would accept it as a
    // three-float position. On failure the layout must come back empty, with no half-filled
    // elements for a caller to use.
    EXPECT_FALSE(zd3d::BuildFVFLayout(fvf, &layout));
    EXPECT_EQ(layout.count, 0);
    EXPECT_EQ(layout.stride, 0u);
    EXPECT_EQ(zd3d::FVFStride(fvf), 0u);
  }
}

TEST_F(DeviceStateTest, StoredOnlyStateAndFixedAnswers) {
  const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(dev_->SetVertexShaderConstant(200, constants, 2), D3D_OK);
  // Storage grows to the highest register written: 200 + 2 registers of four floats are 808
  // floats. Reading two registers from 201 would need register 202, which is past the end, so that
  // read is refused.
  EXPECT_EQ(d_->vsConstants.size(), 202u * 4);
  float read[8] = {};
  EXPECT_EQ(dev_->GetVertexShaderConstant(200, read, 2), D3D_OK);
  EXPECT_EQ(std::memcmp(read, constants, sizeof read), 0);
  EXPECT_EQ(dev_->GetVertexShaderConstant(201, read, 2), D3DERR_INVALIDCALL);
  // In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a small valid end. The
  // check must therefore not rest on the wrapped sum.
  EXPECT_EQ(dev_->SetVertexShaderConstant(0xFFFFFFF0u, constants, 0x20), D3DERR_INVALIDCALL)
      << "a register range that wraps or is absurd is refused";
  EXPECT_EQ(dev_->SetVertexShaderConstant(0, nullptr, 1), D3DERR_INVALIDCALL);

  const float plane[4] = {1, 0, 0, -2};
  float back[4] = {};
  EXPECT_EQ(dev_->SetClipPlane(5, plane), D3D_OK);
  EXPECT_EQ(dev_->GetClipPlane(5, back), D3D_OK);
  EXPECT_EQ(back[3], -2.0f);
  EXPECT_EQ(dev_->SetClipPlane(6, plane), D3DERR_INVALIDCALL);

  D3DGAMMARAMP ramp{};
  ramp.green[7] = 1234;
  dev_->SetGammaRamp(0, &ramp);
  // A null ramp is ignored and does not clear the stored one, as the read below still finds 1234.
  dev_->SetGammaRamp(0, nullptr);
  D3DGAMMARAMP out{};
  dev_->GetGammaRamp(&out);
  EXPECT_EQ(out.green[7], 1234);

  // The handle is stored without being checked. No pixel shader 9 exists, and CreatePixelShader
  // below refuses to make any, yet the value reads back.
  EXPECT_EQ(dev_->SetPixelShader(9), D3D_OK);
  DWORD ps = 0;
  EXPECT_EQ(dev_->GetPixelShader(&ps), D3D_OK);
  EXPECT_EQ(ps, 9u);

  EXPECT_EQ(dev_->GetAvailableTextureMem(), 0x20000000u);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST) << "no window yet";
  EXPECT_EQ(dev_->ShowCursor(TRUE), FALSE);
  DWORD passes = 0;
  EXPECT_EQ(dev_->ValidateDevice(&passes), D3D_OK);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(dev_->GetInfo(5, nullptr, 0), S_FALSE);
  DWORD token = 0;
  EXPECT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &token), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->BeginStateBlock(), D3DERR_INVALIDCALL);
  DWORD size = 5;
  EXPECT_EQ(dev_->GetVertexShaderFunction(3, nullptr, &size), D3DERR_INVALIDCALL);
  EXPECT_EQ(size, 0u);
  DWORD psHandle = 5;
  EXPECT_EQ(dev_->CreatePixelShader(nullptr, &psHandle), D3DERR_INVALIDCALL);
  EXPECT_EQ(psHandle, 0u);
  // The output pointer starts non-null to show that a failed create clears it. The state and
  // shader queries around it start their outputs non-zero for the same purpose.
  IDirect3DCubeTexture8* cube = reinterpret_cast<IDirect3DCubeTexture8*>(1);
  EXPECT_EQ(dev_->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(cube, nullptr);
  D3DCLIPSTATUS8 clip = {5, 5};
  EXPECT_EQ(dev_->GetClipStatus(&clip), D3D_OK);
  EXPECT_EQ(clip.ClipUnion, 0u);
  D3DRASTER_STATUS raster = {TRUE, 5};
  EXPECT_EQ(dev_->GetRasterStatus(&raster), D3D_OK);
  EXPECT_EQ(raster.InVBlank, FALSE);
  EXPECT_EQ(raster.ScanLine, 0u);

  D3DDEVICE_CREATION_PARAMETERS params{};
  EXPECT_EQ(dev_->GetCreationParameters(&params), D3D_OK);
  EXPECT_EQ(params.DeviceType, D3DDEVTYPE_HAL);
  IDirect3D8* parent = nullptr;
  EXPECT_EQ(dev_->GetDirect3D(&parent), D3D_OK);
  EXPECT_EQ(parent, d3d_);
  // GetDirect3D adds a reference to the factory, and this gives it back so that the fixture's own
  // release stays balanced.
  parent->Release();
  D3DCAPS8 caps{};
  EXPECT_EQ(dev_->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.MaxActiveLights, 8u);
  EXPECT_EQ(dev_->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);

  void* same = nullptr;
  EXPECT_EQ(dev_->QueryInterface(IID_IDirect3DDevice8, &same), D3D_OK);
  EXPECT_EQ(same, dev_);
  // Returns the reference that the successful query added; the fixture's own keeps the device
  // alive. The failing query after it adds none and writes null, so it needs no matching Release.
  dev_->Release();
  EXPECT_EQ(dev_->QueryInterface(IID_IDirect3D8, &same), E_NOINTERFACE);
  EXPECT_EQ(same, nullptr);
  EXPECT_EQ(dev_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

}  // namespace

namespace {

TEST_F(DeviceStateTest, ResourcesDyingInTheirSlotsLeaveThemEmpty) {
  // The engine lets go of bound resources once too often: the slots must not keep dead objects.
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(32, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(32, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  dev_->SetStreamSource(0, vb, 12);
  dev_->SetStreamSource(5, vb, 12);
  dev_->SetIndices(ib, 0);
  dev_->SetTexture(1, texture);
  dev_->SetTexture(4, texture);
  // Counts creation plus the slots: vb is in two streams, so three releases take it to 0 while it
  // is still bound. ib has one slot and needs two, and texture has two slots and needs three. The
  // pointers are dead from here on.
  for (int i = 0; i < 3; ++i) vb->Release();
  for (int i = 0; i < 2; ++i) ib->Release();
  // Cleared between the buffers and the texture, so the DirtyKey checked below comes from the
  // texture stages becoming empty.
  d_->dirtyFlags = 0;
  for (int i = 0; i < 3; ++i) texture->Release();
  EXPECT_EQ(d_->streams[0].buffer, nullptr);
  EXPECT_EQ(d_->streams[5].buffer, nullptr);
  EXPECT_EQ(d_->indices, nullptr);
  EXPECT_EQ(d_->textures[1], nullptr);
  EXPECT_EQ(d_->textures[4], nullptr);
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyKey);
  // Setting the slots again releases nothing that is gone.
  EXPECT_EQ(dev_->SetStreamSource(0, nullptr, 0), D3D_OK);
  EXPECT_EQ(dev_->SetIndices(nullptr, 0), D3D_OK);
  EXPECT_EQ(dev_->SetTexture(1, nullptr), D3D_OK);
}

TEST(FixPPTest, CompletesPresentParameters) {
  struct Case {
    const char* name;
    UINT width, height;
    D3DFORMAT format;
    UINT count;
    BOOL autoDepth;
    D3DFORMAT depth;
    UINT wantW, wantH;
    D3DFORMAT wantFormat;
    UINT wantCount;
    D3DFORMAT wantDepth;
  };
  // No window and no render size in this process state: 1280x720 stands in.
  const Case kCases[] = {
      {"all empty", 0, 0, D3DFMT_UNKNOWN, 0, FALSE, D3DFMT_UNKNOWN, 1280, 720, D3DFMT_X8R8G8B8, 1,
       D3DFMT_UNKNOWN},
      {"width only", 800, 0, D3DFMT_R5G6B5, 2, TRUE, D3DFMT_UNKNOWN, 1280, 720, D3DFMT_R5G6B5, 2,
       D3DFMT_D24S8},
      {"given", 640, 480, D3DFMT_A8R8G8B8, 1, TRUE, D3DFMT_D16, 640, 480, D3DFMT_A8R8G8B8, 1, D3DFMT_D16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = c.width;
    pp.BackBufferHeight = c.height;
    pp.BackBufferFormat = c.format;
    pp.BackBufferCount = c.count;
    pp.EnableAutoDepthStencil = c.autoDepth;
    pp.AutoDepthStencilFormat = c.depth;
    // Works on the struct alone, without a device. If either side of the size is 0, both are
    // replaced, so 800x0 becomes 1280x720 and not 800x720. An unknown depth format is filled in
    // only when automatic depth is on, and values already given are kept.
    zd3d::FixPP(&pp);
    EXPECT_EQ(pp.BackBufferWidth, c.wantW);
    EXPECT_EQ(pp.BackBufferHeight, c.wantH);
    EXPECT_EQ(pp.BackBufferFormat, c.wantFormat);
    EXPECT_EQ(pp.BackBufferCount, c.wantCount);
    EXPECT_EQ(pp.AutoDepthStencilFormat, c.wantDepth);
  }
}

}  // namespace
