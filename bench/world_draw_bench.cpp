// The outdoor map's terrain pass over a loaded 3 x 3 against plain loops making the same draws through
// the Direct3D 9 device, timed in pairs in the same run (support/FramePairs.h): "ratio" is the median
// of the pairs' ratios.
//
// BM_TerrainFrameHardware: one terrain frame on the device's transform (about 120 visible patches,
// four splats each, the baked and the character shadow on) against a loop over the same patches, in
// the same order and at the same levels, making the same state, texture and transform changes and
// the same draws. Goal: ratio <= 1.3.
// BM_TerrainFrameSoftware: the same frame transformed on the CPU against a loop doing the same
// per-vertex transform, fog and coordinate arithmetic into the same ring buffers, with the same
// draws. Goal: ratio <= 1.3.
// Both report the draws of a frame and the heap allocations of 100 frames after the first (none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "EnvironmentData.h"
#include "MapOutdoor.h"
#include "StateManager.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "world_bench.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"

namespace world_draw_bench {

namespace w = nerim::test::world;
using nerim::bench::TimeFramePairs;

// 3 x 3 cells of gentle ground where every patch holds four ground textures, with a baked shadow map.
w::MapBuilder DrawMap() {
  // The name is also the key Prepare loads by: SetName there must say "benchdraw" too, or Load
  // looks for another map.
  w::MapBuilder map("benchdraw", 3, 3);
  map.heightScale = 0.5f;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = true;
  map.miniMap = false;
  // Numbering starts at 1 to match the tile values below. The multiplier keeps each colour byte
  // from carrying into the next: texture 1 is 0xFF2F2F2F and texture 4 is 0xFFBCBCBC.
  for (int i = 1; i <= 4; ++i) {
    w::GroundTexture texture;
    texture.name = "draw" + std::to_string(i);
    texture.image = nerim::test::SolidImage(8, 8, 0xFF000000u | uint32_t(i * 0x2F2F2F));
    map.textures.push_back(texture);
  }
  map.height = [](double x, double y) { return 2000 + 200 * std::sin(x / 2100) * std::cos(y / 2700); };
  // Tiles change every 800 units, so a 3200-unit patch spans four columns and each row of squares
  // meets all four values. At (1700, 900) the sum is 2 + 2 * 1 = 4, which wraps to 0 and gives
  // tile 1; tile 0 does not occur.
  map.tile = [](double x, double y) -> uint8_t { return uint8_t(1 + (int(x / 800) + 2 * int(y / 800)) % 4); };
  // Diagonal bands 1000 units wide, one in three with the second value, so the baked shadow is not
  // a single flat colour.
  map.shadow = [](double x, double y) -> uint16_t {
    return (int(x / 1000) + int(y / 1000)) % 3 ? 0x7FFF : 0x5294;
  };
  return map;
}

// Redirects standard error for the rest of the process; nothing puts it back. RunTerrainFrame
// therefore makes it only after the scene has opened, while a failure to open can still be read.
struct DrawQuietTraces {
  DrawQuietTraces() { std::freopen("/dev/null", "w", stderr); }
};

// The middle of the 3 x 3: half of 3 * 25600 is 38400. World y runs negative across the map, so
// code that wants a positive y has to negate kPlayerY.
constexpr float kPlayerX = 38400.0f, kPlayerY = -38400.0f, kGroundZ = 1000.0f;

// One patch of a frame as the plain loops draw it.
struct PlainPatch {
  // The pointers in this struct are borrowed from the map and its textures without taking
  // references. They hold until Prepare drops the map, which is why the list is rebuilt each time.
  CTerrainPatchProxy* proxy = nullptr;
  CTerrain* cell = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  uint16_t cellX = 0, cellY = 0;
  uint8_t level = 0;
  std::vector<std::pair<IDirect3DTexture9*, IDirect3DTexture9*>> splats;  // ground texture, alpha map
  std::vector<D3DXMATRIX> splatTransforms;                                // each ground texture's own
  IDirect3DTexture9* shadow = nullptr;
  bool characterShadow = false;  // within 3000 of the player: its vertices take the shadow's coordinates
};

// Holds one map and two ways to draw it. Open registers the archive, Prepare loads the map for one
// path and records what its first frame drew, and only then can Frame and PlainFrame be timed
// against each other. PlainFrame relies on the matrices and patch order that the map's own frames
// leave behind, so it cannot run before Prepare.
class DrawBench {
 public:
  static DrawBench* Get() { return nerim::bench::OpenOnce<DrawBench>("world_bench (draw)"); }
  const char* Error() const { return error_; }

  bool Open() {
    // The scene comes first because it makes the pack manager and the device used further down.
    nerim::test::TempDir* dir = nerim::bench::OpenWorldScene();
    if (!dir) return Fail("no world scene");
    const w::MapBuilder map = DrawMap();
    nerim::test::PlovArchiveWriter archive;
    map.WriteTo(archive);
    map.WriteTextureSetTo(archive);
    const std::string path = dir->file("draw.ipk");
    if (!archive.WriteTo(path) || !CVornPackManager::Instance().RegisterPack(path.c_str(), ""))
      return Fail("the map's archive did not register");
    // The timer and camera manager are singletons that another benchmark in the program may
    // already have made. They are created, and owned here, only when absent; otherwise these
    // pointers stay null.
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    device_ = CGraphicBase::ms_lpd3dDevice;

    Environment_Init(env_);
    // These distances feed both sides: the map reads them through the pointer set in Prepare, and
    // PlainSoftware computes its fog from the same fields.
    env_.bFogEnable = TRUE;
    env_.bDensityFog = FALSE;
    env_.fFogNearDistance = 9000.0f;
    env_.fFogFarDistance = 30000.0f;
    return true;
  }

  // The map on one path, the camera over the player, one frame drawn to warm the lists; the patches
  // the frame drew, for the plain loops.
  bool Prepare(bool software) {
    // The old map is destroyed before the static switch changes and the new one is loaded after
    // it, so no map lives under both settings.
    map_.reset();
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software;
    map_ = std::make_unique<CMapOutdoor>();
    map_->SetName("benchdraw");
    // All nine cells must be present, or the frame would hold fewer patches than the benchmark is
    // meant to measure.
    if (!map_->Load(kPlayerX, kPlayerY, kGroundZ) || map_->GetTerrainVector().size() != 9)
      return Fail("the map did not load");
    map_->SetEnvironmentDataPtr(&env_);
    map_->SetDrawShadow(true);
    map_->SetDrawCharacterShadow(true);
    CGraphicBase::SetEyeCamera(kPlayerX, kPlayerY - 9000.0f, kGroundZ + 5000.0f, kPlayerX, kPlayerY, kGroundZ,
                               0, 0, 1);
    CGraphicBase::SetPerspective(90.0f, 1.0f, 100.0f, 60000.0f);
    // Update must come before the frame, and the frame before the loop below, which reads the
    // patch vector and index buffers that drawing leaves filled.
    map_->Update(kPlayerX, kPlayerY, kGroundZ);
    Frame();

    // The patches as the frame drew them: same order, same level, same splats.
    patches_.clear();
    CTextureSet* set = CTerrainImpl::GetTextureSet();
    const float noFog = map_->__GetNoFogDistance(), fog = map_->__GetFogDistance();
    // The level only rises along the list, so this relies on entries being ordered from near to
    // far. The two tests run in sequence, so an entry already past the fog distance goes from 0
    // through 1 to 2 in one step.
    uint8_t level = 0;
    for (const CMapOutdoor::TPatchEntry& entry : map_->GetPatchVector()) {
      if (level == 0 && entry.first >= noFog) level = 1;
      if (level == 1 && entry.first >= fog) level = 2;
      PlainPatch patch;
      patch.proxy = map_->GetTerrainPatchProxy(size_t(entry.second));
      if (!map_->GetTerrainPointer(patch.proxy->GetTerrainNum(), &patch.cell)) continue;
      patch.cell->GetCoordinate(&patch.cellX, &patch.cellY);
      patch.vertices = patch.proxy->HardwareTransformPatch_GetVertexBufferPtr()->GetD3DVertexBuffer();
      patch.level = level;
      const STileSplatInfo& info = patch.cell->GetTileSplatInfo();
      // Index 0 is passed over, as no tile uses it. A texture earns a draw only if its splat is
      // active in the cell and this patch has at least one tile of it, so a patch's splat count
      // can be lower than the texture count.
      for (uint32_t i = 1; i < set->GetTextureCount(); ++i) {
        if (!info.aSplat[i].bActive || info.aPatchTileCount[patch.proxy->GetPatchNum()][i] == 0) continue;
        patch.splats.emplace_back(set->GetTexture(i).m_lpTexture, info.aSplat[i].pAlphaTexture);
        patch.splatTransforms.push_back(set->GetTexture(i).m_matTransform);
      }
      patch.shadow = patch.cell->GetShadowTexture();
      // The patch test takes y as positive, hence the sign change. Doing it once is enough because
      // the player stays put for the whole run.
      patch.characterShadow = patch.proxy->IsIn(D3DXVECTOR3(kPlayerX, -kPlayerY, kGroundZ), 3000.0f);
      patches_.push_back(std::move(patch));
    }
    for (int level = 0; level < 3; ++level)
      indices_[level] = map_->GetIndexBuffer(uint8_t(level))->GetD3DIndexBuffer();
    for (int level = 0; level < 3; ++level) indexCounts_[level] = map_->GetIndexCount(uint8_t(level));
    software_ = software;
    // The ring is made on the first software run and kept for later ones. Each buffer holds one
    // patch: 17 * 17 = 289 vertices of 40 bytes, 11,560 bytes. The dynamic usage is required by
    // the discarding lock in PlainFill.
    if (software) {
      for (int i = 0; i < 8; ++i) {
        if (!ring_[i] &&
            FAILED(device_->CreateVertexBuffer(40 * 289, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                               D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
                                               D3DPOOL_DEFAULT, &ring_[i], nullptr)))
          return Fail("no ring buffer");
      }
    }
    return true;
  }

  ~DrawBench() {
    // The ring buffers are the only device objects this class owns a reference to, so they are the
    // only ones released here.
    for (IDirect3DVertexBuffer9* buffer : ring_)
      if (buffer) buffer->Release();
    // The map holds a pointer to env_, which is declared after map_ and would be destroyed before
    // it. Resetting here makes the map go first.
    map_.reset();
  }

  void Frame() {
    CScreen::Begin();
    CGraphicBase::UpdatePipeLineMatrix();
    // Besides serving the map's own draw, this leaves the shadow matrices that the plain loops
    // read back from the map.
    map_->SetInverseViewAndDynamicShaodwMatrices();
    CStateManager::Instance().SetRenderState(D3DRS_FOGENABLE, TRUE);
    map_->ApplyLight(1, env_.DirLights[0]);
    map_->RenderTerrain();
    CScreen::End();
  }

  int Patches() const { return int(patches_.size()); }
  int Draws() const {
    int n = 0;
    // The extra one is the shadow pass: a patch with four splats counts 5, so 120 such patches
    // make 600 draws.
    for (const PlainPatch& patch : patches_) n += int(patch.splats.size()) + 1;
    return n;
  }

  // ---- the plain loops ----------------------------------------------------------------------------

  void PlainFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    software_ ? PlainSoftware() : PlainHardware();
    state.EndScene();
  }

  // The device's transform: per patch two texture transforms and the buffer, per splat its transform,
  // textures and alpha set-up and a draw, then the shadow's set-up, draw and the splat set-up again.
  void PlainHardware() {
    IDirect3DDevice9Ex* d = device_;
    D3DXMATRIX viewInverse, tile, translation;
    // Each texture matrix below starts with the inverse view, which takes a camera-space position
    // back to world space before the world-to-texture part applies.
    viewInverse = CCameraManager::Instance().GetCurrentCamera()->GetInverseViewMatrix();
    // 0.0015625 is 1/640, so the texture repeats every 640 units: x = 1280 gives u = 2. The y
    // scale is negative because world y is.
    D3DXMatrixScaling(&tile, 0.0015625f, -0.0015625f, 0.0f);
    D3DXMatrixIdentity(&translation);
    const D3DXMATRIX& splat = map_->GetSplatAlphaMatrix();
    const D3DXMATRIX& shadow = map_->GetStaticShadowMatrix();
    const D3DXMATRIX& dynamic = map_->GetDynamicShadowMatrix();
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    d->SetTransform(D3DTS_WORLD, &translation);
    // No patch has level -1, so the first one always binds its index buffer; later ones bind only
    // when the level changes.
    int level = -1;
    for (const PlainPatch& patch : patches_) {
      if (patch.level != level) {
        level = patch.level;
        d->SetIndices(indices_[level]);
      }
      // Level 0 is a strip, where n indices make n - 2 triangles; the other levels are lists with
      // three indices each. 100 strip indices give 98 triangles, 96 list indices give 32.
      const UINT count = level == 0 ? indexCounts_[0] - 2 : indexCounts_[level] / 3;
      const D3DPRIMITIVETYPE type = level == 0 ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
      // Moves world positions into the cell's own range. In cell (1, 1) the point (30000, -30000)
      // becomes (4400, -4400).
      translation._41 = -float(patch.cellX) * 25600.0f;
      translation._42 = float(patch.cellY) * 25600.0f;
      D3DXMATRIX m = viewInverse * translation * splat;
      d->SetTransform(D3DTS_TEXTURE1, &m);
      m = viewInverse * tile;
      d->SetTransform(D3DTS_TEXTURE0, &m);
      d->SetStreamSource(0, patch.vertices, 0, 24);
      for (size_t i = 0; i < patch.splats.size(); ++i) {
        m = viewInverse * patch.splatTransforms[i];
        d->SetTransform(D3DTS_TEXTURE0, &m);
        d->SetTexture(0, patch.splats[i].first);
        d->SetTexture(1, patch.splats[i].second);
        // The first splat is the base layer and keeps its alpha map out of the result; the later
        // ones take stage 1's alpha so that they blend over it.
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, i == 0 ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
        d->DrawIndexedPrimitive(type, 0, 0, 289, 0, count);
      }
      // A patch with a single splat leaves stage 1's alpha disabled, so it is put back whatever
      // the loop did.
      d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      PlainShadowSetUp(viewInverse * translation * shadow, dynamic, patch.shadow);
      d->DrawIndexedPrimitive(type, 0, 0, 289, 0, count);
      // Undoes the shadow's state so the next patch's splats start from the same set-up as this
      // one's. A state added to PlainShadowSetUp needs its counterpart in PlainSplatSetUp.
      PlainSplatSetUp();
    }
  }

  void PlainShadowSetUp(const D3DXMATRIX& staticShadow, const D3DXMATRIX& dynamicShadow,
                        IDirect3DTexture9* shadow) {
    IDirect3DDevice9Ex* d = device_;
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // With the blend set below, the result is the ground colour times the shadow colour, so white
    // changes nothing. White fog therefore fades a distant shadow away instead of painting fog
    // over the ground a second time.
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    d->SetTransform(D3DTS_TEXTURE0, &staticShadow);
    d->SetTexture(0, shadow);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Clamping keeps coordinates just past the edge of the shadow picture from wrapping round to
    // its opposite side.
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTransform(D3DTS_TEXTURE1, &dynamicShadow);
    d->SetTexture(1, map_->GetCharacterShadowTexture());
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Multiplies the character's shadow into the baked one, so a single draw lays down both.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  void PlainSplatSetUp() {
    IDirect3DDevice9Ex* d = device_;
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF808080);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
  }

  // On the CPU: per patch the 289 vertices transformed with their coordinates and fog into the next
  // ring buffer, the splat draws, then the shadow vertices into the next buffer and the shadow's draw.
  void PlainSoftware() {
    IDirect3DDevice9Ex* d = device_;
    D3DXMATRIX view, projection, m, shadowMatrix;
    CStateManager::Instance().GetTransform(D3DTS_VIEW, &view);
    CStateManager::Instance().GetTransform(D3DTS_PROJECTION, &projection);
    m = view * projection;
    shadowMatrix = map_->GetDynamicShadowMatrix();
    // Half the size of a 64 x 64 target. Clip x from -1 to 1 becomes 0 to 64, and the negative
    // height turns y over: clip y = 1 lands on row 0 and -1 on row 64.
    const float halfW = 32.0f, halfH = -32.0f;
    // Fog is measured in projected depth, so both fog distances are projected first. They are
    // negative because the camera looks down -z.
    const D3DXVECTOR3 nearPoint(0, 0, -env_.fFogNearDistance), farPoint(0, 0, -env_.fFogFarDistance);
    D3DXVECTOR3 nearZ, farZ;
    D3DXVec3TransformCoord(&nearZ, &nearPoint, &projection);
    D3DXVec3TransformCoord(&farZ, &farPoint, &projection);
    const float fogInv = 1.0f / (farZ.z - nearZ.z);
    // One patch width of 3200 is taken off the near distance, so a patch whose entry lies at 5800
    // or more gets fog even though fog starts at 9000.
    const float fogSplit = env_.fFogNearDistance - 3200.0f;
    const D3DXMATRIX& splat = map_->GetSplatAlphaMatrix();
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    int level = -1;
    size_t index = 0;
    for (const PlainPatch& patch : patches_) {
      // The distance is read by position, so patches_ and the map's patch vector must match entry
      // for entry.
      const bool fog = map_->GetPatchVector()[index++].first >= fogSplit;
      if (patch.level != level) {
        level = patch.level;
        d->SetIndices(indices_[level]);
      }
      const UINT count = level == 0 ? indexCounts_[0] - 2 : indexCounts_[level] / 3;
      const D3DPRIMITIVETYPE type = level == 0 ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
      const SoftwareTransformPatch_SLitVertex* lit =
          patch.proxy->SoftwareTransformPatch_GetTerrainVertexDataPtr();
      // The cell shift of the hardware path's translation, here added straight to the position,
      // with a small constant offset in front.
      const float m0 = (1.0f / 3200.0f) * 12.30769f - float(patch.cellX) * 25600.0f;
      const float n0 = (1.0f / 3200.0f) * 12.30769f + float(patch.cellY) * 25600.0f;
      for (int i = 0; i < 289; ++i) {
        const D3DXVECTOR3& p = lit[i].Position;
        WorkVertex& v = work_[i];
        // The row vector (x, y, z, 1) times the view-projection matrix, written out. The
        // perspective divide follows by hand because the vertex format tells the device the
        // positions are already transformed.
        const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
        const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
        const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
        const float wv = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
        const float rhw = 1.0f / wv;
        v.x = (x * rhw + 1.0f) * halfW;
        v.y = (y * rhw - 1.0f) * halfH;
        v.z = z * rhw;
        v.rhw = rhw;
        v.u0 = p.x * 0.0015625f;
        v.v0 = p.y * -0.0015625f;
        v.u1 = (p.x + m0) * splat._11 + splat._41;
        v.v1 = (p.y + n0) * splat._22 + splat._42;
        // A cell is 25600 units wide, so this runs from 0 to 1 across it: 4400 into the cell gives
        // about 0.17. v is negated because y is negative there.
        shadowUV_[i][0] = (p.x + m0) / 25600.0f;
        shadowUV_[i][1] = -(p.y + n0) / 25600.0f;
        if (patch.characterShadow) {
          shadowUV_[i][2] =
              p.x * shadowMatrix._11 + p.y * shadowMatrix._21 + p.z * shadowMatrix._31 + shadowMatrix._41;
          shadowUV_[i][3] =
              p.x * shadowMatrix._12 + p.y * shadowMatrix._22 + p.z * shadowMatrix._32 + shadowMatrix._42;
        }
        if (fog) {
          // 1 at the near fog distance, 0 at the far one, clamped outside. The factor replaces the
          // top byte of the vertex colour: f = 0.5 gives alpha 127 and leaves the lower 24 bits
          // alone.
          const float f = (farZ.z - v.z) * fogInv;
          const DWORD alpha = f < 0 ? 0 : f > 1 ? 255 : DWORD(f * 255.0f);
          v.diffuse = v.specular = (lit[i].Diffuse & 0xFFFFFF) | (alpha << 24);
        } else {
          v.diffuse = lit[i].Diffuse;
          // For transformed vertices the device takes the fog factor from specular alpha, where
          // 255 means no fog.
          v.specular = 0xFFFFFFFF;
        }
      }
      PlainFill(work_, false);
      // A fogged patch blends by the diffuse alpha computed above; an unfogged one selects a
      // single argument and does not use that alpha.
      d->SetTextureStageState(0, D3DTSS_COLOROP, fog ? D3DTOP_BLENDDIFFUSEALPHA : D3DTOP_SELECTARG1);
      for (size_t i = 0; i < patch.splats.size(); ++i) {
        d->SetTexture(0, patch.splats[i].first);
        d->SetTexture(1, patch.splats[i].second);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, i == 0 ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1);
        d->DrawIndexedPrimitive(type, 0, 0, 289, 0, count);
      }
      d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      // The same positions go out again with only the coordinates changed, so the shadow falls on
      // exactly the pixels the splats drew.
      PlainFill(work_, true);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      d->SetTexture(1, map_->GetCharacterShadowTexture());
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetTexture(0, patch.shadow);
      // The splats carry their fog in the diffuse alpha, so device fog is on only for the shadow's
      // draw, where it works from the specular alpha.
      if (fog) d->SetRenderState(D3DRS_FOGENABLE, TRUE);
      d->DrawIndexedPrimitive(type, 0, 0, 289, 0, count);
      if (fog) d->SetRenderState(D3DRS_FOGENABLE, FALSE);
      d->SetTexture(1, nullptr);
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
  }

  // The next ring buffer: the splat vertices, or the shadow's (their two coordinate sets swapped in).
  template <typename Vertex>
  void PlainFill(const Vertex* vertices, bool shadow) {
    // Each patch fills twice, so a buffer comes round again after four patches. The counter may
    // overflow without breaking the cycle, since 8 divides 2^32.
    IDirect3DVertexBuffer9* buffer = ring_[ringPos_++ % 8];
    void* data = nullptr;
    // Discarding lets the driver hand out fresh memory while earlier draws still read the old
    // contents. On failure the previous buffer stays bound.
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) return;
    Vertex* out = static_cast<Vertex*>(data);
    for (int i = 0; i < 289; ++i) {
      out[i] = vertices[i];
      if (shadow) {
        out[i].u0 = shadowUV_[i][0];
        out[i].v0 = shadowUV_[i][1];
        out[i].u1 = shadowUV_[i][2];
        out[i].v1 = shadowUV_[i][3];
      }
    }
    buffer->Unlock();
    device_->SetStreamSource(0, buffer, 0, 40);
  }

  uint64_t FramesAllocations() {
    uint64_t allocations = 0;
    // Prepare has already drawn a frame, so first-time growth of the map's lists is not counted.
    nerim::bench::CountAllocationsOf(&allocations, [&] {
      for (int i = 0; i < 100; ++i) Frame();
    });
    return allocations;
  }

 private:
  bool Fail(const char* why) {
    // Keeps the pointer and not a copy, so the reason must be a string literal or live as long.
    // Returning false lets callers fail in one statement.
    error_ = why;
    return false;
  }

  // The field order and the 40-byte size must match the vertex format given to SetFVF, the size in
  // CreateVertexBuffer and the stride in PlainFill.
  struct WorkVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u0, v0, u1, v1;
  };

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CMapOutdoor> map_;
  SEnvironmentData env_;
  IDirect3DDevice9Ex* device_ = nullptr;
  std::vector<PlainPatch> patches_;
  IDirect3DIndexBuffer9* indices_[3] = {};
  uint16_t indexCounts_[3] = {};
  IDirect3DVertexBuffer9* ring_[8] = {};
  uint32_t ringPos_ = 0;
  WorkVertex work_[289];
  // For each vertex, the baked shadow's u and v, then the character shadow's u and v. They are
  // computed in the splat pass and wait here for the second fill.
  float shadowUV_[289][4];
  bool software_ = false;
  const char* error_ = nullptr;
};

// Both benchmarks go through here with one shared DrawBench. Prepare reloads the map for the path
// asked for, so neither depends on which ran first.
void RunTerrainFrame(benchmark::State& state, bool software) {
  DrawBench* bench = DrawBench::Get();
  if (!bench) {
    state.SkipWithError("no scene");
    return;
  }
  static DrawQuietTraces quiet;
  if (!bench->Prepare(software)) {
    state.SkipWithError(bench->Error());
    return;
  }
  const auto times = TimeFramePairs(
      state, [&] { bench->Frame(); }, [&] { bench->PlainFrame(); });
  nerim::bench::ReportFramePairs(state, times, "map_ms", "plain_ms");
  state.counters["patches"] = bench->Patches();
  state.counters["draws"] = bench->Draws();
  // Counted after the timed pairs, so the 100 extra frames and the counting itself stay out of the
  // times.
  state.counters["frame_allocations"] = double(bench->FramesAllocations());
  state.SetLabel(nerim::bench::kDriverLabel);
}

void BM_TerrainFrameHardware(benchmark::State& state) {
  RunTerrainFrame(state, false);
}
// A fixed count gives both benchmarks the same 200 iterations, whatever the speed of the machine.
BENCHMARK(BM_TerrainFrameHardware)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TerrainFrameSoftware(benchmark::State& state) {
  RunTerrainFrame(state, true);
}
BENCHMARK(BM_TerrainFrameSoftware)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace world_draw_bench
