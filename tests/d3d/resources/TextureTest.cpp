// Textures and surfaces on the CPU side: level chains, lock offsets and refused rectangles,
// dirty regions and read-only locks, CPU copies made on request (from the level above for levels
// GL generates), level surfaces and their reference counts, and the stand-alone surface kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d8.h"
#include "zd3d_format.h"
#include "zd3d_texture.h"

namespace {

using zd3d::Surface;
using zd3d::Texture;

// The device pointer is null, so these tests run without a Direct3D device. The new texture starts
// with one reference, which the caller must give back with Release.
Texture* MakeTexture(UINT w, UINT h, UINT levels, D3DFORMAT format, DWORD usage = 0,
                     D3DPOOL pool = D3DPOOL_MANAGED) {
  return new Texture(nullptr, w, h, levels, usage, format, pool);
}

// Right and bottom are exclusive, as usual for RECT: a rectangle ending at 16 still fits a level
// 16 texels wide.
RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

// Halving goes on until the longer side reaches 1, each side rounding down: 256x64 gives 9 levels
// and 5x3 gives 3 (5x3, 2x1, 1x1). Asking for 0 levels means the full chain, and asking for more
// than exist is cut to that length.
TEST(TextureLevelsTest, ChainLengthAndLevelSizes) {
  struct Case {
    const char* name;
    UINT w, h, asked, count;
  };
  const Case kCases[] = {
      {"256x64, all levels", 256, 64, 0, 9},
      {"256x64, too many asked", 256, 64, 12, 9},
      {"256x64, three asked", 256, 64, 3, 3},
      {"1x1", 1, 1, 0, 1},
      {"0x0 becomes 1x1", 0, 0, 4, 1},
      {"5x3", 5, 3, 0, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Texture* t = MakeTexture(c.w, c.h, c.asked, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->GetLevelCount(), c.count);
    for (UINT i = 0; i < t->levelCount; ++i) {
      // A zero side is raised to 1 before the shift and the result is clamped to 1 again after it.
      // Level 7 of 256x64 is thus 2x1, although 64 >> 7 is 0.
      const uint32_t w = std::max<uint32_t>(std::max<UINT>(c.w, 1) >> i, 1);
      const uint32_t h = std::max<uint32_t>(std::max<UINT>(c.h, 1) >> i, 1);
      D3DSURFACE_DESC desc{};
      ASSERT_EQ(t->GetLevelDesc(i, &desc), D3D_OK);
      EXPECT_EQ(desc.Width, w);
      EXPECT_EQ(desc.Height, h);
      EXPECT_EQ(desc.Size, w * h * 4);
      EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
      EXPECT_EQ(t->levels[i].pitch, w * 4);
      EXPECT_EQ(t->levels[i].data, nullptr) << "no CPU memory before it is needed";
    }
    EXPECT_EQ(t->GetLevelDesc(t->levelCount, nullptr), D3DERR_INVALIDCALL);
    // The call above has two faults, a level past the end and a null pointer. Repeating it with a
    // valid descriptor shows that the level alone is enough to be refused.
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(t->GetLevelDesc(t->levelCount, &desc), D3DERR_INVALIDCALL);
    t->Release();
  }
  Texture* t = MakeTexture(256, 64, 0, D3DFMT_DXT5);
  EXPECT_EQ(t->levels[8].width, 1u);
  EXPECT_EQ(t->levels[8].size, 16u) << "a 1x1 block level is one block";
  t->Release();
}

TEST(TextureLockTest, PointerOffsetsFollowTheFormat) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    RECT rect;
    size_t offset;  // in pitches and bytes, for a 16x16 level
  };
  // Pitches of a 16 texel wide level: 16 * 4 bytes for A8R8G8B8, and for the block formats four
  // blocks per row at 8 bytes (DXT1) or 16 bytes (DXT5).
  const uint32_t argbPitch = 64, dxt1Pitch = 32, dxt5Pitch = 64;
  // Block formats count in 4x4 blocks, rounding down to the block that holds the corner. Left 5,
  // top 9 in DXT1 is block column 1, block row 2, so the offset is 2 * 32 + 8 = 72. Left 12, top 4
  // in DXT5 is column 3, row 1, so 64 + 48 = 112.
  const Case kCases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, Rect(3, 2, 5, 4), 2 * argbPitch + 3 * 4},
      {"L8", D3DFMT_L8, Rect(7, 1, 8, 2), 1 * 16 + 7},
      {"R5G6B5", D3DFMT_R5G6B5, Rect(1, 5, 16, 16), 5 * 32 + 2},
      {"DXT1 left 5 top 9", D3DFMT_DXT1, Rect(5, 9, 8, 12), 2 * dxt1Pitch + 1 * 8},
      {"DXT5 left 12 top 4", D3DFMT_DXT5, Rect(12, 4, 16, 8), 1 * dxt5Pitch + 3 * 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Texture* t = MakeTexture(16, 16, 1, c.format);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, &c.rect, 0), D3D_OK);
    // The level's data pointer has to be read after the lock, because a level has no CPU memory
    // until something asks for it.
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), t->levels[0].data + c.offset);
    EXPECT_EQ(static_cast<uint32_t>(lr.Pitch), zd3d::SurfacePitch(c.format, 16));
    t->UnlockRect(0);
    t->Release();
  }
}

TEST(TextureLockTest, RefusedLocks) {
  Texture* t = MakeTexture(16, 8, 2, D3DFMT_A8R8G8B8);
  D3DLOCKED_RECT lr{};
  // In order: negative corners, a right or bottom edge past the 16x8 level, empty and inverted
  // rectangles, and one that starts exactly on the right edge. Rectangles are refused, not
  // clamped, unlike in MarkLevelDirty.
  const RECT kBad[] = {
      Rect(-1, 0, 4, 4),  Rect(0, -2, 4, 4),  Rect(0, 0, 17, 4), Rect(0, 0, 4, 9),
      Rect(4, 0, 4, 4),   Rect(5, 0, 4, 4),   Rect(0, 3, 4, 3),  Rect(16, 0, 20, 4),
      Rect(0, 0, 9, 5),  // inside level 0 but not level 1 (8x4)
  };
  for (const RECT& r : kBad) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    // A right edge of 9 occurs only in the last rectangle, so it serves to pick out the one case
    // that is tried on level 1.
    const UINT level = (r.right == 9) ? 1 : 0;
    EXPECT_EQ(t->LockRect(level, &lr, &r, 0), D3DERR_INVALIDCALL);
  }
  EXPECT_EQ(t->levels[0].lockTotal, 0) << "a refused lock counts nothing";
  EXPECT_FALSE(t->levels[0].dirty);
  EXPECT_EQ(t->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
  // Level 2 is the first index past this two-level chain.
  EXPECT_EQ(t->LockRect(2, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->UnlockRect(2), D3DERR_INVALIDCALL);
  t->Release();

  Texture* rt = MakeTexture(16, 16, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  EXPECT_TRUE(rt->isRenderTarget);
  EXPECT_TRUE(rt->needsSync) << "its GL texture is made at the first Sync";
  EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  // The refusal must also hold through the level surface, which is a second way to the same
  // memory. Getting the surface adds a reference to the texture, hence the two releases at the
  // end.
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  level->Release();
  rt->Release();
}

TEST(TextureDirtyTest, LocksMergeIntoOneRegionPerLevel) {
  Texture* t = MakeTexture(32, 32, 2, D3DFMT_A8R8G8B8);
  D3DLOCKED_RECT lr{};
  // The merged region is the bounding box of both: left min(2, 10) = 2, top min(3, 1) = 1, right
  // max(6, 12) = 12, bottom max(8, 4) = 8. It also covers texels that neither lock touched.
  const RECT a = Rect(2, 3, 6, 8), b = Rect(10, 1, 12, 4);
  ASSERT_EQ(t->LockRect(0, &lr, &a, 0), D3D_OK);
  ASSERT_EQ(t->LockRect(0, &lr, &b, 0), D3D_OK);
  const Texture::Level& l0 = t->levels[0];
  EXPECT_TRUE(l0.dirty);
  EXPECT_EQ(l0.dirtyLeft, 2);
  EXPECT_EQ(l0.dirtyTop, 1);
  EXPECT_EQ(l0.dirtyRight, 12);
  EXPECT_EQ(l0.dirtyBottom, 8);
  // The second lock came without an unlock between, so locks on one level nest and are counted.
  EXPECT_EQ(l0.lockCount, 2);
  EXPECT_FALSE(t->levels[1].dirty);
  EXPECT_TRUE(t->needsSync);

  // Before any upload NO_DIRTY_UPDATE still marks: GL holds nothing yet.
  ASSERT_EQ(t->LockRect(1, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  EXPECT_TRUE(t->levels[1].dirty);
  EXPECT_EQ(t->levels[1].dirtyRight, 16);
  EXPECT_EQ(t->levels[1].dirtyBottom, 16);

  // Once GL holds level 1, NO_DIRTY_UPDATE leaves the region alone.
  t->levels[1].dirty = false;
  // validLevels is a bit mask, not a count: 2 is bit 1, so it says that GL holds level 1 and
  // leaves level 0 unmarked.
  t->validLevels = 2;
  ASSERT_EQ(t->LockRect(1, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  EXPECT_FALSE(t->levels[1].dirty);

  // MarkLevelDirty clamps to the level; AddDirtyRect works on level 0.
  t->levels[0].dirty = false;
  // Clamped to the 32x32 level this becomes 0, 0, 32, 3.
  const RECT wide = Rect(-5, -5, 100, 3);
  t->MarkLevelDirty(0, &wide);
  EXPECT_EQ(t->levels[0].dirtyLeft, 0);
  EXPECT_EQ(t->levels[0].dirtyTop, 0);
  EXPECT_EQ(t->levels[0].dirtyRight, 32);
  EXPECT_EQ(t->levels[0].dirtyBottom, 3);
  // This rectangle is merged into the region left by MarkLevelDirty, giving 0, 0, 32, 24, so only
  // the bottom edge moves.
  const RECT lower = Rect(4, 20, 8, 24);
  EXPECT_EQ(t->AddDirtyRect(&lower), D3D_OK);
  EXPECT_EQ(t->levels[0].dirtyBottom, 24);
  t->Release();

  // A texture that was never locked has no CPU copy. AddDirtyRect still succeeds and asks for a
  // sync, but leaves the level's dirty flag unset.
  Texture* fresh = MakeTexture(8, 8, 1, D3DFMT_A8R8G8B8);
  EXPECT_EQ(fresh->AddDirtyRect(nullptr), D3D_OK);
  EXPECT_FALSE(fresh->levels[0].dirty) << "no CPU copy: nothing to mark";
  EXPECT_TRUE(fresh->needsSync);
  fresh->Release();
}

TEST(TextureLockTest, ReadOnlyLocksMarkNothing) {
  struct Case {
    const char* name;
    DWORD flags;
    bool uploaded;  // GL already holds the level
    bool dirty;
  };
  // D3DLOCK_READONLY keeps the level unmarked whether or not GL holds it. D3DLOCK_NO_DIRTY_UPDATE
  // does so only once GL holds the level, since the first upload would otherwise be missed. With
  // both flags before the first upload, read-only wins.
  const Case kCases[] = {
      {"write", 0, true, true},
      {"read-only", D3DLOCK_READONLY, true, false},
      {"read-only before the first upload", D3DLOCK_READONLY, false, false},
      {"no dirty update, uploaded", D3DLOCK_NO_DIRTY_UPDATE, true, false},
      {"no dirty update before the first upload", D3DLOCK_NO_DIRTY_UPDATE, false, true},
      {"both", D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE, false, false},
  };
  const RECT part = Rect(2, 2, 6, 6);
  for (const Case& c : kCases) {
    // The cast gives both list elements the type const RECT*; a bare nullptr would keep the loop's
    // list type from being deduced.
    for (const RECT* rect : {static_cast<const RECT*>(nullptr), &part}) {
      SCOPED_TRACE(testing::Message() << c.name << (rect ? ", rectangle" : ", whole level"));
      Texture* t = MakeTexture(8, 8, 0, D3DFMT_A8R8G8B8);
      // Bit 0 stands for level 0, the only level locked here, so it alone simulates a finished
      // upload.
      if (c.uploaded) t->validLevels = 1;
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(t->LockRect(0, &lr, rect, c.flags), D3D_OK);
      EXPECT_NE(lr.pBits, nullptr);
      EXPECT_EQ(t->levels[0].dirty, c.dirty);
      // A managed texture starts with needsSync unset, so the flag shows whether this one lock
      // asked for an upload.
      EXPECT_EQ(t->needsSync, c.dirty);
      EXPECT_EQ(t->levels[0].lockCount, 1);
      EXPECT_EQ(t->UnlockRect(0), D3D_OK);
      t->Release();
    }
  }
}

TEST(TextureCpuCopyTest, LevelDataMakesAZeroedCopyOnRequest) {
  Texture* t = MakeTexture(8, 8, 0, D3DFMT_A8R8G8B8);
  // With false, LevelData only looks up an existing copy; with true, it makes one if there is
  // none. Later lookups must return the same pointer.
  EXPECT_EQ(t->LevelData(0, false), nullptr);
  uint8_t* data = t->LevelData(0, true);
  ASSERT_NE(data, nullptr);
  for (uint32_t i = 0; i < t->levels[0].size; ++i) ASSERT_EQ(data[i], 0);
  EXPECT_EQ(t->LevelData(0, false), data);
  // An 8x8 chain has 4 levels, so index 9 gives null even when a copy is requested.
  EXPECT_EQ(t->LevelData(9, true), nullptr);
  EXPECT_FALSE(t->levels[0].dirty) << "asking for the copy is no change";
  t->Release();
}

// A level GL generated has no CPU copy until a lock asks for one; it is then made from the level
// above (2x2 boxes, rounded), as far down the chain as needed.
TEST(TextureCpuCopyTest, AGeneratedLevelIsMadeFromTheLevelAbove) {
  // The chain is 4x2, 2x1, 1x1, so building the last level needs the middle one first.
  Texture* t = MakeTexture(4, 2, 0, D3DFMT_A8R8G8B8);
  ASSERT_EQ(t->levelCount, 3u);
  t->autoGenMips = true;
  uint8_t* top = t->LevelData(0, true);
  // Two rows of four texels. The left 2x2 box is the first two texels of each row, the right box
  // the last two.
  const uint8_t texels[8][4] = {{0, 0, 0, 255}, {4, 8, 12, 255}, {10, 10, 10, 0}, {20, 20, 20, 0},
                                {1, 1, 1, 255}, {3, 3, 3, 255},  {30, 30, 30, 0}, {41, 41, 41, 0}};
  std::memcpy(top, texels, sizeof texels);
  t->validLevels = 0x7;  // as after glGenerateMipmap

  D3DLOCKED_RECT lr{};
  ASSERT_EQ(t->LockRect(2, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t* one = t->levels[1].data;
  ASSERT_NE(one, nullptr) << "the level between was made on the way";
  // First byte of the left box: (0 + 4 + 1 + 3) / 4 = 2. For the right box: (10 + 20 + 30 + 41) /
  // 4 = 25.25, rounded to 25. Alpha is averaged like the other channels.
  EXPECT_EQ(std::vector<uint8_t>(one, one + 8), (std::vector<uint8_t>{2, 3, 4, 255, 25, 25, 25, 0}));
  const uint8_t* last = static_cast<const uint8_t*>(lr.pBits);
  // Averaging the two texels of level 1 gives 13.5, 14, 14.5 and 127.5, and halves round up.
  // Truncating would give 13, 14, 14, 127, so these values pin the rounding.
  EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{14, 14, 15, 128}));
  EXPECT_FALSE(t->levels[2].dirty);
  t->UnlockRect(2);

  // Without generation (or before it) a missing level is simply empty.
  Texture* plain = MakeTexture(4, 2, 0, D3DFMT_A8R8G8B8);
  // Same texels and same mask as above, but autoGenMips stays unset. The mask alone must not cause
  // level 1 to be computed from level 0.
  std::memcpy(plain->LevelData(0, true), texels, sizeof texels);
  plain->validLevels = 0x7;
  const uint8_t* empty = plain->LevelData(1, true);
  EXPECT_EQ(std::vector<uint8_t>(empty, empty + 8), std::vector<uint8_t>(8, 0));
  plain->Release();
  t->Release();
}

TEST(TextureLockTest, ASizeBeyond32BitsCannotBeLocked) {
  // 65536 * 65536 * 4 is 2^34 bytes, more than a 32-bit size can hold. The texture can still be
  // created; the level records size 0, and the lock fails without being counted.
  Texture* t = MakeTexture(0x10000, 0x10000, 1, D3DFMT_A8R8G8B8);
  EXPECT_EQ(t->levels[0].size, 0u) << "the size does not fit";
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(t->levels[0].lockCount, 0);
  t->Release();
}

TEST(TextureSurfaceTest, LevelSurfacesAreStableViewsCountedOnTheTexture) {
  Texture* t = MakeTexture(32, 16, 0, D3DFMT_X1R5G5B5);
  IDirect3DSurface8* a = nullptr;
  IDirect3DSurface8* b = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(1, &a), D3D_OK);
  ASSERT_EQ(t->GetSurfaceLevel(1, &b), D3D_OK);
  EXPECT_EQ(a, b) << "the same surface for the same level";
  // One reference from creation and one for each GetSurfaceLevel call.
  EXPECT_EQ(t->refCount.load(), 3u);
  // The refused call must leave the pointer as it was, since it is compared with a newly fetched
  // surface at the end of the test.
  EXPECT_EQ(t->GetSurfaceLevel(t->levelCount, &a), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);

  Surface* s = static_cast<Surface*>(b);
  EXPECT_EQ(s->kind, zd3d::kSurfTextureLevel);
  EXPECT_EQ(s->texture, t);
  EXPECT_EQ(s->level, 1u);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(b->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 16u);
  EXPECT_EQ(desc.Height, 8u);
  EXPECT_EQ(desc.Format, D3DFMT_X1R5G5B5);
  EXPECT_EQ(desc.Size, 16u * 8u * 2u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  // The top bit of X1R5G5B5 is unused, so the format carries no alpha.
  EXPECT_FALSE(s->ColorHasAlpha());

  EXPECT_EQ(b->AddRef(), 4u) << "level surfaces count on the texture";
  void* out = nullptr;
  EXPECT_EQ(b->QueryInterface(IID_IDirect3DSurface8, &out), S_OK);
  EXPECT_EQ(out, b);
  EXPECT_EQ(t->refCount.load(), 5u);
  // A successful GetContainer also adds a reference, taking the texture from 5 to 6. The failing
  // calls after it add none, and the refused interface clears the output pointer.
  EXPECT_EQ(b->GetContainer(IID_IDirect3DTexture8, &out), D3D_OK);
  EXPECT_EQ(out, static_cast<IDirect3DTexture8*>(t));
  EXPECT_EQ(b->GetContainer(IID_IDirect3DDevice8, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(b->GetContainer(IID_IUnknown, nullptr), D3DERR_INVALIDCALL);

  // Writes through the surface land in the texture's level and mark it dirty.
  D3DLOCKED_RECT lr{};
  const RECT r = Rect(2, 2, 4, 4);
  ASSERT_EQ(b->LockRect(&lr, &r, 0), D3D_OK);
  // Level 1 is 16 texels of 2 bytes wide, so its pitch is 32 and the offset is 2 * 32 + 2 * 2 =
  // 68.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), t->levels[1].data + 2 * 32 + 2 * 2);
  EXPECT_TRUE(t->levels[1].dirty);
  EXPECT_EQ(b->UnlockRect(), D3D_OK);
  // Unlocking through the surface lowers the lock count of the texture's level; both share one
  // count.
  EXPECT_EQ(t->levels[1].lockCount, 0);
  UINT pitch = 0;
  EXPECT_EQ(s->CpuData(&pitch), t->levels[1].data);
  EXPECT_EQ(pitch, 32u);

  // Released as often as obtained: the texture lives on while it is referenced itself.
  for (int i = 0; i < 5; ++i) b->Release();
  // The five releases match two GetSurfaceLevel calls, AddRef, QueryInterface and GetContainer.
  // What remains is the reference from creation.
  EXPECT_EQ(t->refCount.load(), 1u);
  IDirect3DSurface8* again = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(1, &again), D3D_OK);
  EXPECT_EQ(again, a) << "still the same surface";
  again->Release();
  EXPECT_EQ(t->Release(), 0u);
}

TEST(TextureComTest, InterfacesAndStoredValues) {
  Texture* t = MakeTexture(8, 8, 0, D3DFMT_A4R4G4B4);
  void* out = nullptr;
  EXPECT_EQ(t->QueryInterface(IID_IDirect3DTexture8, nullptr), E_POINTER);
  EXPECT_EQ(t->QueryInterface(IID_IDirect3DTexture8, &out), S_OK);
  EXPECT_EQ(out, static_cast<IDirect3DTexture8*>(t));
  EXPECT_EQ(t->QueryInterface(IID_IUnknown, &out), S_OK);
  // A non-null value is put in first, so that the null found afterwards proves the failing query
  // cleared it.
  out = t;
  EXPECT_EQ(t->QueryInterface(IID_IDirect3DSurface8, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Two successful queries on top of the first reference make 3; the failed ones must not have
  // added any.
  EXPECT_EQ(t->Release(), 2u);
  EXPECT_EQ(t->Release(), 1u);
  EXPECT_EQ(t->GetType(), D3DRTYPE_TEXTURE);
  // SetLOD and SetPriority return the previous value, so each result shows what the call before it
  // stored. 3 is the last level index of an 8x8 chain.
  EXPECT_EQ(t->SetLOD(3), 0u);
  EXPECT_EQ(t->SetLOD(1), 3u);
  EXPECT_EQ(t->GetLOD(), 1u);
  EXPECT_EQ(t->SetPriority(5), 0u);
  EXPECT_EQ(t->GetPriority(), 5u);
  EXPECT_EQ(t->SetPrivateData(IID_IUnknown, "x", 1, 0), D3D_OK);
  EXPECT_EQ(t->GetPrivateData(IID_IUnknown, nullptr, nullptr), D3DERR_NOTFOUND);
  EXPECT_EQ(t->FreePrivateData(IID_IUnknown), D3D_OK);
  EXPECT_EQ(t->GetDevice(nullptr), D3DERR_INVALIDCALL);
  t->PreLoad();
  EXPECT_EQ(t->Release(), 0u);
}

TEST(SurfaceTest, ImageSurfacesLiveInCpuMemory) {
  Surface* s = new Surface(nullptr, zd3d::kSurfImage, 10, 6, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, 0);
  ASSERT_NE(s->data, nullptr);
  EXPECT_EQ(s->pitch, 20u);
  D3DLOCKED_RECT lr{};
  const RECT r = Rect(3, 4, 10, 6);
  ASSERT_EQ(s->LockRect(&lr, &r, 0), D3D_OK);
  // Row 4 at 20 bytes per row plus 3 texels of 2 bytes: byte 86. The rectangle reaches exactly to
  // the right and bottom edges, which is allowed.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), s->data + 4 * 20 + 3 * 2);
  EXPECT_EQ(lr.Pitch, 20);
  EXPECT_TRUE(s->locked);
  EXPECT_EQ(s->UnlockRect(), D3D_OK);
  EXPECT_FALSE(s->locked);
  // One texel past the width of 10 is enough to be refused.
  const RECT outside = Rect(3, 4, 11, 6);
  EXPECT_EQ(s->LockRect(&lr, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(s->LockRect(nullptr, nullptr, 0), D3DERR_INVALIDCALL);
  UINT pitch = 0;
  EXPECT_EQ(s->CpuData(&pitch), s->data);
  EXPECT_EQ(pitch, 20u);
  EXPECT_EQ(s->Renderbuffer(), 0u);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(s->GetDesc(&desc), D3D_OK);
  // 6 rows of 20 bytes.
  EXPECT_EQ(desc.Size, 120u);
  EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
  EXPECT_EQ(s->GetDesc(nullptr), D3DERR_INVALIDCALL);
  void* out = nullptr;
  EXPECT_EQ(s->GetContainer(IID_IDirect3DTexture8, &out), E_NOINTERFACE);
  // A stand-alone surface keeps its own count, starting at 1, where a level surface counts on its
  // texture.
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_EQ(s->Release(), 0u);  // destroyed: the sanitizers see a leak or double free
}

TEST(SurfaceTest, KindsThatCannotBeLockedAndDeviceOwnedCounts) {
  struct Case {
    zd3d::SurfKind kind;
    D3DFORMAT format;
    DWORD usage;
    bool alpha;
  };
  // Alpha depends on the kind as well as the format: A8R8G8B8 has alpha on a render target but not
  // on the back buffer.
  const Case kCases[] = {
      {zd3d::kSurfDepthStencil, D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, false},
      {zd3d::kSurfRenderTarget, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, true},
      {zd3d::kSurfRenderTarget, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, false},
      {zd3d::kSurfAutoDepthStencil, D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, false},
      {zd3d::kSurfBackBuffer, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Surface* s = new Surface(nullptr, c.kind, 8, 8, c.format, D3DPOOL_DEFAULT, c.usage);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "no device, or no CPU side";
    EXPECT_EQ(s->CpuData(nullptr), nullptr);
    EXPECT_EQ(s->ColorHasAlpha(), c.alpha);
    EXPECT_EQ(s->Renderbuffer(), 0u) << "off the render thread none is made";
    // These two kinds outlive a count of 0, so using the surface after Release is valid here.
    // Release never frees them, which is why this branch has to end with Destroy.
    if (c.kind == zd3d::kSurfBackBuffer || c.kind == zd3d::kSurfAutoDepthStencil) {
      EXPECT_EQ(s->Release(), 0u);
      EXPECT_EQ(s->Release(), 0u) << "never below 0, never destroyed by Release";
      // Getting exactly 1 shows that the extra Release did not wrap the count around.
      EXPECT_EQ(s->AddRef(), 1u);
      // Size and format change in place, so pointers to the surface stay usable.
      s->Resize(16, 4, D3DFMT_X8R8G8B8);
      EXPECT_EQ(s->width, 16u);
      EXPECT_EQ(s->height, 4u);
      EXPECT_EQ(s->format, D3DFMT_X8R8G8B8);
      s->Destroy();
    } else {
      // For the other kinds the last Release destroys the surface, so nothing may touch it after
      // this.
      EXPECT_EQ(s->Release(), 0u);
    }
  }
}

}  // namespace
