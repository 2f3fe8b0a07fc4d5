/*
 * Serves Direct3D 8 textures and surfaces from CPU memory and moves their pixels into GL ES 3
 * objects. A lock returns a pointer into a level's CPU copy and records a dirty rectangle; the
 * next SyncPending creates the GL texture if there is none, uploads the dirty levels and can have
 * GL build the mip chain. EnsureGL has to run before UploadLevel, because it fills in the upload
 * format, the conversion and the number of storage levels that the upload reads. A level surface
 * forwards its locks and reference counts to its texture, while the stand-alone kinds use their
 * own CPU block or renderbuffer.
 */
#include "zd3d_texture.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "NerimMainIOS.h"
#include "d3d8.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_log.h"

namespace {

constexpr int kLogWarn = 5;

// Halves the larger side until it reaches 1, counting the sizes passed: 256x64 gives 256, 128, ...
// 1, which is 9 levels.
uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height), length = 1;
  while (side > 1) side >>= 1, ++length;
  return length;
}

// Bytes from the start of a level (or image) to the pixel at (left, top).
size_t RectOffset(D3DFORMAT format, uint32_t pitch, const RECT* rect) {
  if (rect == nullptr) return 0;
  // An unknown format is treated as four bytes a pixel further down.
  const zd3d::FormatInfo* info = zd3d::GetFormatInfo(format);
  const size_t left = static_cast<size_t>(rect->left), top = static_cast<size_t>(rect->top);
  // For block formats the pitch spans one row of 4x4 blocks, so both coordinates are divided by 4.
  // With 8-byte blocks, left 8 and top 4 give 1 * pitch + 16. A corner inside a block is rounded
  // down to the start of that block.
  if (info != nullptr && info->blockBytes != 0) return (top / 4) * pitch + (left / 4) * info->blockBytes;
  const size_t bpp = info != nullptr ? info->bytesPerPixel : 4;
  return top * pitch + left * bpp;
}

// A locked rectangle must lie inside the surface: anything else would hand out memory outside
// the block.
bool RectInside(const RECT* rect, uint32_t width, uint32_t height) {
  // No rectangle means the whole surface, which always fits.
  if (rect == nullptr) return true;
  // The strict comparisons also refuse empty and reversed rectangles. Right and bottom are
  // exclusive, so they may equal the width and height; widening to 64 bits keeps the signed and
  // unsigned values comparable.
  return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
         static_cast<int64_t>(rect->right) <= static_cast<int64_t>(width) &&
         static_cast<int64_t>(rect->bottom) <= static_cast<int64_t>(height);
}

// Only compares pointers and never reads through device, so a destructor can ask this even after
// its device has stopped being the current one.
bool IsCurrentDevice(zd3d::Device* device) { return device != nullptr && device == zd3d::g_device; }

bool IsIdentitySwizzle(uint32_t source, int channel) {
  static const uint32_t kIdentity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  return source == kIdentity[channel];
}

}  // namespace

namespace zd3d {

// ---- Texture ---------------------------------------------------------------------------------

Texture::Texture(Device* owner, UINT w, UINT h, UINT levelsWanted, DWORD usageBits, D3DFORMAT fmt, D3DPOOL poolKind)
    : device(owner),
      width(std::max<UINT>(w, 1)),
      height(std::max<UINT>(h, 1)),
      usage(usageBits),
      format(fmt),
      pool(poolKind) {
  const uint32_t full = FullChainLength(width, height);
  // A request for 0 levels, or for more than the chain can have, yields the full chain: 0 for a
  // 64x64 texture becomes 7.
  levelCount = (levelsWanted >= 1 && levelsWanted <= full) ? levelsWanted : full;
  levels = new Level[levelCount];
  for (uint32_t i = 0; i < levelCount; ++i) {
    Level& level = levels[i];
    // The shorter side reaches 1 before the longer one and must stay there: level 2 of an 8x2
    // texture is 2x1, not 2x0.
    level.width = std::max<uint32_t>(width >> i, 1);
    level.height = std::max<uint32_t>(height >> i, 1);
    // Pitch and size are fixed here for the texture's lifetime, while the memory itself waits for
    // LevelData.
    level.pitch = SurfacePitch(format, level.width);
    level.size = SurfaceSize(format, level.width, level.height);
  }
  isRenderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  needsSync = isRenderTarget;
}

Texture::~Texture() {
  // The device is told first, while the levels and surfaces are still intact.
  if (IsCurrentDevice(device)) device->OnTextureDestroyed(this);
  if (surfaces != nullptr) {
    // Level surfaces have no lifetime of their own: their references count on the texture, so they
    // can only go when it goes. Entries never asked for are null, which delete accepts.
    for (uint32_t i = 0; i < levelCount; ++i) delete surfaces[i];
    delete[] surfaces;
  }
  for (uint32_t i = 0; i < levelCount; ++i) std::free(levels[i].data);
  delete[] levels;
  GLDeleteTexture(glTexture);
}

HRESULT Texture::QueryInterface(REFIID riid, void** ppvObj) {
  if (ppvObj == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DTexture8) {
    AddRef();
    *ppvObj = static_cast<IDirect3DTexture8*>(this);
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

// Relaxed order is enough, since the caller already holds a reference that keeps the object alive.
ULONG Texture::AddRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG Texture::Release() {
  // Acquire-release order makes the other threads' earlier writes visible to the thread that drops
  // the last reference and runs the destructor. The result is kept in a local because the object
  // may be gone by the return.
  const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = device;
  // A texture without a device fails the call, but the output has already been set to null by
  // then.
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device->AddRef();
  return D3D_OK;
}

// Private data is accepted and dropped, so a later GetPrivateData reports it as not found.
HRESULT Texture::SetPrivateData(REFGUID, CONST void*, DWORD, DWORD) { return D3D_OK; }
HRESULT Texture::GetPrivateData(REFGUID, void*, DWORD*) { return D3DERR_NOTFOUND; }
HRESULT Texture::FreePrivateData(REFGUID) { return D3D_OK; }

DWORD Texture::SetPriority(DWORD PriorityNew) {
  const DWORD old = priority;
  priority = PriorityNew;
  return old;
}
DWORD Texture::GetPriority() { return priority; }
void Texture::PreLoad() {}
D3DRESOURCETYPE Texture::GetType() { return D3DRTYPE_TEXTURE; }

// The value is stored and handed back only; neither the uploads nor GL_TEXTURE_MAX_LEVEL in
// SyncPending depend on it.
DWORD Texture::SetLOD(DWORD LODNew) {
  const DWORD old = lod;
  lod = LODNew;
  return old;
}
DWORD Texture::GetLOD() { return lod; }
DWORD Texture::GetLevelCount() { return levelCount; }

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (pDesc == nullptr || Level >= levelCount) return D3DERR_INVALIDCALL;
  pDesc->Format = format;
  pDesc->Type = D3DRTYPE_SURFACE;
  pDesc->Usage = usage;
  pDesc->Pool = pool;
  pDesc->Size = levels[Level].size;
  pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
  pDesc->Width = levels[Level].width;
  pDesc->Height = levels[Level].height;
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) {
  if (ppSurfaceLevel == nullptr || Level >= levelCount) return D3DERR_INVALIDCALL;
  // The table and its surfaces are built on demand and cached, so asking twice for a level returns
  // the same pointer.
  if (surfaces == nullptr) {
    surfaces = new Surface*[levelCount];
    std::fill(surfaces, surfaces + levelCount, nullptr);
  }
  if (surfaces[Level] == nullptr) {
    Surface* surface = new Surface(device, kSurfTextureLevel, levels[Level].width, levels[Level].height, format,
                                   pool, usage);
    surface->texture = this;
    surface->level = Level;
    surfaces[Level] = surface;
  }
  // The reference handed to the caller is counted on the texture, matching Surface::Release, which
  // gives it back there. This keeps the texture alive as long as one of its level surfaces is
  // held.
  AddRef();
  *ppSurfaceLevel = surfaces[Level];
  return D3D_OK;
}

uint8_t* Texture::LevelData(UINT index, bool create) {
  // The index is checked before the table is touched, so callers may pass any level number.
  if (index >= levelCount) return nullptr;
  Level& level = levels[index];
  if (level.data != nullptr || !create) return level.data;
  // A size of 0 for a level of at least 1x1 means the size did not fit 32 bits.
  if (level.size == 0) return nullptr;
  level.data = static_cast<uint8_t*>(std::calloc(level.size, 1));
  // A level GL generated holds texels the CPU never had.
  const bool generated = index > 0 && autoGenMips && index < 32 && (validLevels & (1u << index)) != 0;
  // This can climb several levels: if only level 0 has a copy, asking for level 3 of a generated
  // chain also allocates and fills 2 and 1 on the way, since each fill requests the level above.
  if (level.data != nullptr && generated) FillFromLevelAbove(index);
  return level.data;
}

void Texture::FillFromLevelAbove(UINT index) {
  const uint8_t* above = LevelData(index - 1, true);
  // On this and the later early return the new copy simply stays zero-filled. The caller must
  // already have allocated dst.data.
  if (above == nullptr) return;
  const Level& src = levels[index - 1];
  Level& dst = levels[index];
  const size_t sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  std::unique_ptr<uint8_t[]> big(new (std::nothrow) uint8_t[sw * sh * 4]);
  std::unique_ptr<uint8_t[]> small(new (std::nothrow) uint8_t[dw * dh * 4]);
  if (!big || !small) return;
  // Averaging works on four plain 8-bit channels, so any source format, block-compressed ones
  // included, is decoded first and encoded again at the end.
  DecodeToBGRA8(format, above, src.pitch, src.width, src.height, big.get(), static_cast<unsigned>(sw * 4));
  for (size_t y = 0; y < dh; ++y) {
    // The clamp repeats the last row when the source is only one high: for sh = 1, both r0 and r1
    // are row 0. Columns are treated the same way below.
    const uint8_t* r0 = big.get() + std::min(2 * y, sh - 1) * sw * 4;
    const uint8_t* r1 = big.get() + std::min(2 * y + 1, sh - 1) * sw * 4;
    for (size_t x = 0; x < dw; ++x) {
      const size_t x0 = std::min(2 * x, sw - 1) * 4, x1 = std::min(2 * x + 1, sw - 1) * 4;
      for (size_t c = 0; c < 4; ++c) {
        // Adding 2 before the division rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4
        // gives 11 where plain division would give 10.
        small[(y * dw + x) * 4 + c] =
            static_cast<uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
      }
    }
  }
  EncodeFromBGRA8(format, small.get(), static_cast<unsigned>(dw * 4), dst.width, dst.height, dst.data,
                  dst.pitch);
}

void Texture::MergeDirty(Level& level, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Clipping to the level comes first, so the stored rectangle can later be used for pointer
  // arithmetic without more checks.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min<int64_t>(right, level.width);
  bottom = std::min<int64_t>(bottom, level.height);
  // Nothing left after clipping leaves the level's dirty state as it was.
  if (left >= right || top >= bottom) return;
  if (!level.dirty) {
    level.dirty = true;
    level.dirtyLeft = left, level.dirtyTop = top, level.dirtyRight = right, level.dirtyBottom = bottom;
    return;
  }
  // A level has one rectangle, so a second region grows it to the box around both: (0,0,8,8) and
  // (32,32,40,40) become (0,0,40,40). More texels may be sent than changed, but never fewer.
  level.dirtyLeft = std::min(level.dirtyLeft, left);
  level.dirtyTop = std::min(level.dirtyTop, top);
  level.dirtyRight = std::max(level.dirtyRight, right);
  level.dirtyBottom = std::max(level.dirtyBottom, bottom);
}

void Texture::MarkLevelDirty(UINT index, const RECT* rect) {
  if (index >= levelCount) return;
  Level& level = levels[index];
  if (rect == nullptr)
    MergeDirty(level, 0, 0, static_cast<int32_t>(level.width), static_cast<int32_t>(level.height));
  else
    MergeDirty(level, rect->left, rect->top, rect->right, rect->bottom);
  // Without this Sync would take its quick path and the recorded region would wait.
  AskSync();
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) {
  // Render targets cannot be locked, as their pixels exist in GL and not in a CPU copy.
  if (pLockedRect == nullptr || Level >= levelCount || isRenderTarget) return D3DERR_INVALIDCALL;
  Texture::Level& level = levels[Level];
  if (!RectInside(pRect, level.width, level.height)) return D3DERR_INVALIDCALL;
  // Fetched before anything is marked dirty or counted, so a failed allocation leaves the level's
  // state unchanged.
  uint8_t* data = LevelData(Level, true);
  if (data == nullptr) return D3DERR_OUTOFVIDEOMEMORY;

  pLockedRect->Pitch = static_cast<INT>(level.pitch);
  pLockedRect->pBits = data + RectOffset(format, level.pitch, pRect);

  // A read-only lock changes nothing, so nothing is uploaded for it.
  const bool holdsGL = (validLevels & (Level < 32 ? 1u << Level : 0u)) != 0;
  // NO_DIRTY_UPDATE is honoured only once GL has the level. Before that the region is marked
  // anyway, or the first content would never be uploaded.
  const bool noDirty = (Flags & D3DLOCK_READONLY) != 0 || ((Flags & D3DLOCK_NO_DIRTY_UPDATE) != 0 && holdsGL);
  // The region is taken from pRect at lock time; UnlockRect adds nothing to it.
  if (!noDirty) MarkLevelDirty(Level, pRect);

  ++level.lockCount;
  ++level.lockTotal;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT Level) {
  if (Level >= levelCount) return D3DERR_INVALIDCALL;
  // The guard keeps an extra unlock from driving the count below 0. SyncPending frees a generated
  // level's copy only at exactly 0, so the count has to stay true.
  if (levels[Level].lockCount > 0) --levels[Level].lockCount;
  return D3D_OK;
}

HRESULT Texture::AddDirtyRect(CONST RECT* pDirtyRect) {
  // Only level 0 is affected, and without a CPU copy there is nothing to upload, so no region is
  // recorded.
  if (levels[0].data != nullptr) {
    if (pDirtyRect == nullptr)
      MergeDirty(levels[0], 0, 0, static_cast<int32_t>(levels[0].width), static_cast<int32_t>(levels[0].height));
    else
      MergeDirty(levels[0], pDirtyRect->left, pDirtyRect->top, pDirtyRect->right, pDirtyRect->bottom);
  }
  AskSync();
  return D3D_OK;
}

void Texture::AskSync() {
  needsSync = true;
  // Draws that keep their textures from the last draw look again.
  if (device) device->drawStale = true;
}

bool Texture::EnsureGL() {
  if (glTexture != 0) return true;
  // Refusing here leaves glTexture at 0, so a later call on the render thread tries again.
  if (!Egl_IsRenderThread() || !IsCurrentDevice(device)) return false;
  if (!GetGLUploadFmt(format, isRenderTarget, &upload)) {
    __android_log_print(kLogWarn, "ZibarD3D8", "desteklenmeyen doku formati %d", static_cast<int>(format));
    return false;
  }
  // Kept apart from upload.convert because the DXT1 case below replaces it with a 16-bit variant.
  convert = upload.convert;
  if (convert == kConvertDXTRGBA8 && format == D3DFMT_DXT1) {
    // Without S3TC a DXT1 texture needs only 16 bits a pixel: 1-bit alpha if any block uses it.
    bool transparent = false;
    // Looks only at levels that have a CPU copy now, and stops at the first transparent one. The
    // choice is made once, because immutable storage cannot change its format afterwards.
    for (uint32_t i = 0; i < levelCount && !transparent; ++i) {
      if (levels[i].data != nullptr) transparent = DXT1HasTransparency(levels[i].data, levels[i].width, levels[i].height);
    }
    convert = transparent ? kConvertDXT1RGBA5551 : kConvertDXT1RGB565;
    upload.internalFormat = transparent ? GL_RGB5_A1 : GL_RGB565;
    upload.format = transparent ? GL_RGBA : GL_RGB;
    upload.type = transparent ? GL_UNSIGNED_SHORT_5_5_5_1 : GL_UNSIGNED_SHORT_5_6_5;
    upload.bytesPerPixel = 2;
  }

  // Empties errors left by earlier calls, so that the check after glTexStorage2D reports that call
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &glTexture);
  device->BindTextureUnit(0, glTexture);
  // UploadLevel skips any level at or beyond this number, so a render target has level 0 only in
  // GL.
  storageLevels = isRenderTarget ? 1 : static_cast<int32_t>(levelCount);
  glTexStorage2D(GL_TEXTURE_2D, storageLevels, upload.internalFormat, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height));
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    __android_log_print(kLogWarn, "ZibarD3D8", "glTexStorage2D %ux%u fmt=%d hata 0x%x", width, height,
                        static_cast<int>(format), error);
  }
  static const GLenum kSwizzleParam[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                          GL_TEXTURE_SWIZZLE_A};
  for (int c = 0; c < 4; ++c) {
    // A new GL texture already has the identity swizzle, so only channels that differ need a call.
    if (!IsIdentitySwizzle(upload.swizzle[c], c)) {
      glTexParameteri(GL_TEXTURE_2D, kSwizzleParam[c], static_cast<GLint>(upload.swizzle[c]));
    }
  }
  // Levels without content must not be sampled. SyncPending raises this limit as the levels are
  // filled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  maxLevel = 0;
  // Level 0 of a render target gets its content from drawing, so it counts as valid without an
  // upload.
  if (isRenderTarget) validLevels |= 1u;
  return true;
}

void Texture::UploadLevel(UINT index) {
  if (index >= levelCount) return;
  Level& level = levels[index];
  // No CPU copy means nothing to send, and the level's valid bit is left as it is.
  if (level.data == nullptr || static_cast<int32_t>(index) >= storageLevels) return;

  const FormatInfo* info = GetFormatInfo(format);
  const bool blocks = info != nullptr && info->blockBytes != 0;
  const uint32_t bit = index < 32 ? 1u << index : 0u;
  int32_t left = 0, top = 0, right = static_cast<int32_t>(level.width), bottom = static_cast<int32_t>(level.height);
  // A partial upload needs two things: GL must already hold the rest of the level, and the format
  // must be addressable by pixel. First uploads and block formats therefore send the whole level.
  if ((validLevels & bit) != 0 && !blocks) {
    if (level.dirty) {
      left = level.dirtyLeft, top = level.dirtyTop, right = level.dirtyRight, bottom = level.dirtyBottom;
    } else {
      // The level is valid and unchanged, so the region is made empty and the check below returns.
      right = bottom = 0;
    }
  }
  level.dirty = false;
  if (left >= right || top >= bottom) return;

  StatTimer timer(kStatTex);
  timer.bytes = level.size;
  const GLint mip = static_cast<GLint>(index);
  const GLsizei regionW = right - left, regionH = bottom - top;
  // Function-wide scratch buffers that only grow: no allocation per upload once warm.
  static std::vector<uint8_t> s_decoded;
  // Both buffers are shared by every texture, which works because uploads happen on one thread
  // only.
  static std::vector<uint8_t> s_converted;

  // The device takes the blocks as they are, so the CPU copy goes out without conversion.
  if (upload.compressed) {
    glCompressedTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, static_cast<GLsizei>(level.width),
                              static_cast<GLsizei>(level.height), upload.internalFormat,
                              static_cast<GLsizei>(level.size), level.data);
  } else if (convert == kConvertDXTRGBA8 || convert == kConvertDXT1RGB565 || convert == kConvertDXT1RGBA5551) {
    // Full decoding takes 4 bytes a pixel, the two DXT1 variants 2: a 64x64 level needs 16384 or
    // 8192 bytes.
    const size_t bytes = size_t{level.width} * level.height * (convert == kConvertDXTRGBA8 ? 4 : 2);
    if (s_decoded.size() < bytes) s_decoded.resize(bytes);
    DecodeDXTLevel(format, level.data, level.width, level.height, s_decoded.data(), convert);
    glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height),
                    upload.format, upload.type, s_decoded.data());
  } else if (convert == kConvertA1R5G5B5 || convert == kConvertX1R5G5B5 || convert == kConvertR8G8B8) {
    const size_t srcBpp = info != nullptr ? info->bytesPerPixel : 4;
    // Converted rows are packed without padding, so this stride covers the region and not the
    // level's pitch.
    const size_t rowBytes = size_t(regionW) * upload.bytesPerPixel;
    const size_t bytes = rowBytes * static_cast<size_t>(regionH);
    if (s_converted.size() < bytes) s_converted.resize(bytes);
    for (GLsizei row = 0; row < regionH; ++row) {
      // The source still has the level's layout: with 3 bytes a pixel, top 2 and left 10, the
      // first row starts at 2 * pitch + 30.
      const uint8_t* src = level.data + size_t(top + row) * level.pitch + size_t(left) * srcBpp;
      ConvertUploadRow(convert, src, static_cast<unsigned>(regionW), s_converted.data() + size_t(row) * rowBytes);
    }
    glTexSubImage2D(GL_TEXTURE_2D, mip, left, top, regionW, regionH, upload.format, upload.type,
                    s_converted.data());
  } else {
    const size_t bpp = upload.bytesPerPixel != 0 ? upload.bytesPerPixel : 4;
    const uint8_t* src = level.data + size_t(top) * level.pitch + size_t(left) * bpp;
    const bool narrower = static_cast<uint32_t>(regionW) < level.width;
    // A region narrower than the level leaves unused texels between its rows, so GL must be told
    // the real row length. It counts in pixels: a pitch of 1024 bytes at 4 bytes a pixel gives
    // 256.
    if (narrower) glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(level.pitch / bpp));
    glTexSubImage2D(GL_TEXTURE_2D, mip, left, top, regionW, regionH, upload.format, upload.type, src);
    // This is context state; left set, it would make the next upload from a packed buffer read
    // with the wrong stride.
    if (narrower) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  // From here on partial uploads and D3DLOCK_NO_DIRTY_UPDATE apply to this level.
  validLevels |= bit;
}

bool Texture::SyncPending() {
  if (!EnsureGL()) return false;
  if (!needsSync) return true;
  needsSync = false;
  // A render target needs only its GL texture; there is no CPU copy to send.
  if (isRenderTarget) return true;

  // The uploads, the mipmap generation and the parameter calls below all act on the bound texture.
  device->BindTextureUnit(0, glTexture);
  // Read before the loop, because UploadLevel clears the flag and the mipmap decision below still
  // needs it.
  const bool level0Dirty = levels[0].dirty;
  for (uint32_t i = 0; i < levelCount; ++i) {
    if (levels[i].dirty) UploadLevel(i);
  }
  // The chain is rebuilt only when level 0 changed, since that is the level it is made from.
  if (autoGenMips && level0Dirty && storageLevels > 1) {
    // Generation stops at GL_TEXTURE_MAX_LEVEL, so it must reach the last level first.
    if (maxLevel != storageLevels - 1) {
      maxLevel = storageLevels - 1;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    // Marks all storage levels valid: 9 levels give (1 << 9) - 1 = 0x1FF. The case of 32 is
    // separate because shifting a 32-bit value by 32 is undefined.
    validLevels |= storageLevels >= 32 ? 0xFFFFFFFFu : (1u << storageLevels) - 1;
    // Copies of the generated levels no longer match GL: a later lock makes them again from
    // level 0. A level locked right now keeps the copy its caller holds.
    for (uint32_t i = 1; i < levelCount; ++i) {
      Level& level = levels[i];
      if (level.lockCount == 0 && level.data != nullptr) {
        std::free(level.data);
        level.data = nullptr;
        level.dirty = false;
      }
    }
  }

  int32_t filled = 0;
  while (filled < 32 && filled < storageLevels && (validLevels & (1u << filled)) != 0) ++filled;
  // Sampling may go only as far as the unbroken run of valid levels from 0. With levels 0, 1 and 3
  // valid, filled is 2 and the limit is 1; level 3 waits until level 2 arrives.
  const int32_t newMax = filled > 0 ? filled - 1 : 0;
  if (newMax != maxLevel) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, newMax);
    maxLevel = newMax;
  }
  return true;
}

// ---- Surface ---------------------------------------------------------------------------------

Surface::Surface(Device* owner, SurfKind surfaceKind, UINT w, UINT h, D3DFORMAT fmt, D3DPOOL poolKind, DWORD usageBits)
    : device(owner), kind(surfaceKind), width(w), height(h), format(fmt), pool(poolKind), usage(usageBits) {
  // Only image surfaces get memory up front. A back buffer gets it while locked, a level surface
  // uses its texture's copy, and the other kinds get a renderbuffer on first use.
  if (kind == kSurfImage) {
    pitch = SurfacePitch(format, width);
    const uint32_t size = SurfaceSize(format, width, height);
    // A size that did not fit 32 bits leaves no data: locks then fail.
    if (size != 0) data = static_cast<uint8_t*>(std::calloc(size_t{size} + 16, 1));
  }
}

Surface::~Surface() {
  // As with textures, the device hears of it before anything is released. For a level surface data
  // is null, since the texture owns the texels.
  if (IsCurrentDevice(device)) device->OnSurfaceDestroyed(this);
  GLDeleteRenderbuffer(renderbuffer);
  std::free(data);
}

void Surface::Destroy() { delete this; }

HRESULT Surface::QueryInterface(REFIID riid, void** ppvObj) {
  if (ppvObj == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
    AddRef();
    *ppvObj = static_cast<IDirect3DSurface8*>(this);
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

ULONG Surface::AddRef() {
  // A level surface lives inside its texture, so a reference to one must keep the other alive.
  if (kind == kSurfTextureLevel) return texture->AddRef();
  return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG Surface::Release() {
  if (kind == kSurfTextureLevel) return texture->Release();
  if (kind == kSurfBackBuffer || kind == kSurfAutoDepthStencil) {
    // The device owns these: the count never goes below 0 and never destroys them.
    uint32_t count = refCount.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so each retry tests the latest value. From 1 the count
    // drops to 0 and 0 is returned; a further Release finds 0, skips the loop and returns 0 again.
    while (count > 0 && !refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    return count > 0 ? count - 1 : 0;
  }
  const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = device;
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device->AddRef();
  return D3D_OK;
}

HRESULT Surface::SetPrivateData(REFGUID, CONST void*, DWORD, DWORD) { return D3D_OK; }
HRESULT Surface::GetPrivateData(REFGUID, void*, DWORD*) { return D3DERR_NOTFOUND; }
HRESULT Surface::FreePrivateData(REFGUID) { return D3D_OK; }

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer) {
  if (ppContainer == nullptr) return D3DERR_INVALIDCALL;
  // A level belongs to its texture and every other kind to the device; the container is returned
  // with a reference the caller must release. An interface that does not fit gives null and
  // E_NOINTERFACE.
  if (kind == kSurfTextureLevel) {
    if (riid == IID_IUnknown || riid == IID_IDirect3DTexture8) {
      texture->AddRef();
      *ppContainer = static_cast<IDirect3DTexture8*>(texture);
      return D3D_OK;
    }
  } else if (device != nullptr && (riid == IID_IUnknown || riid == IID_IDirect3DDevice8)) {
    device->AddRef();
    *ppContainer = static_cast<IDirect3DDevice8*>(device);
    return D3D_OK;
  }
  *ppContainer = nullptr;
  return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  pDesc->Format = format;
  pDesc->Type = D3DRTYPE_SURFACE;
  pDesc->Usage = usage;
  pDesc->Pool = pool;
  pDesc->Size = SurfaceSize(format, width, height);
  pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
  pDesc->Width = width;
  pDesc->Height = height;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, CONST RECT* pRect, DWORD Flags) {
  if (pLockedRect == nullptr) return D3DERR_INVALIDCALL;
  switch (kind) {
    case kSurfTextureLevel:
      // The texture does the checks, the dirty tracking and the lock count, so locking through
      // either object has the same effect.
      return texture->LockRect(level, pLockedRect, pRect, Flags);
    case kSurfImage:
      if (!RectInside(pRect, width, height)) return D3DERR_INVALIDCALL;
      if (data == nullptr) return D3DERR_OUTOFVIDEOMEMORY;
      pLockedRect->Pitch = static_cast<INT>(pitch);
      pLockedRect->pBits = data + RectOffset(format, pitch, pRect);
      locked = true;
      return D3D_OK;
    case kSurfBackBuffer: {
      // The pixels have to be read back from GL, which needs the current device and its render
      // thread.
      if (!IsCurrentDevice(device) || !Egl_IsRenderThread()) return D3DERR_INVALIDCALL;
      if (!RectInside(pRect, width, height)) return D3DERR_INVALIDCALL;
      // A second lock without an unlock in between replaces the earlier copy, so the pointer from
      // the first lock is no longer valid.
      std::free(data);
      data = nullptr;
      const size_t rowBytes = size_t{width} * 4;
      // The pitch is handed out as a signed 32-bit INT, so a longer row could not be expressed.
      // The copy uses 4 bytes a pixel whatever the surface's format field says.
      if (rowBytes > 0x7FFFFFFF) return D3DERR_INVALIDCALL;
      data = static_cast<uint8_t*>(std::calloc(std::max<size_t>(rowBytes * height, 16), 1));
      if (data == nullptr) return D3DERR_INVALIDCALL;
      // On failure data returns to null, so no half-read copy remains.
      if (!device->ReadBackbuffer(data, static_cast<uint32_t>(rowBytes))) {
        std::free(data);
        data = nullptr;
        return D3DERR_INVALIDCALL;
      }
      pitch = static_cast<uint32_t>(rowBytes);
      const size_t offset = pRect != nullptr ? size_t(pRect->top) * pitch + size_t(pRect->left) * 4 : 0;
      pLockedRect->Pitch = static_cast<INT>(pitch);
      pLockedRect->pBits = data + offset;
      locked = true;
      return D3D_OK;
    }
    default:
      return D3DERR_INVALIDCALL;
  }
}

HRESULT Surface::UnlockRect() {
  if (kind == kSurfTextureLevel) {
    texture->UnlockRect(level);
  } else if (kind == kSurfBackBuffer) {
    // The copy is dropped without being written back, so changes made through the lock do not
    // reach the back buffer. The locked pointer ends here; an image surface keeps its memory.
    std::free(data);
    data = nullptr;
  }
  locked = false;
  return D3D_OK;
}

uint8_t* Surface::CpuData(UINT* pitchOut) {
  if (kind == kSurfImage) {
    if (pitchOut != nullptr) *pitchOut = pitch;
    return data;
  }
  // Marks nothing dirty: a caller that writes through this pointer has to call MarkLevelDirty for
  // the change to be uploaded.
  if (kind == kSurfTextureLevel) {
    if (pitchOut != nullptr) *pitchOut = texture->levels[level].pitch;
    return texture->LevelData(level, true);
  }
  return nullptr;
}

bool Surface::ColorHasAlpha() const {
  if (kind == kSurfTextureLevel) {
    const D3DFORMAT f = texture->format;
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4;
  }
  // The back buffer counts as opaque whatever its format.
  if (kind == kSurfBackBuffer) return false;
  return format == D3DFMT_A8R8G8B8;
}

uint32_t Surface::Renderbuffer() {
  // An existing renderbuffer is returned on any thread, but creating one needs the render thread.
  if (renderbuffer != 0 || !Egl_IsRenderThread()) return renderbuffer;
  GLenum storage;
  if (kind == kSurfDepthStencil || kind == kSurfAutoDepthStencil) {
    // Both 16-bit depth formats map to 16-bit storage without stencil; any other format gets
    // 24-bit depth with 8-bit stencil.
    storage = (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE) ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
  } else if (kind == kSurfRenderTarget) {
    storage = format == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
  } else {
    return 0;
  }
  glGenRenderbuffers(1, &renderbuffer);
  // The new renderbuffer stays bound to GL_RENDERBUFFER on return; a call that finds an existing
  // one leaves the binding alone.
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, storage, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  return renderbuffer;
}

void Surface::Resize(UINT newWidth, UINT newHeight, D3DFORMAT newFormat) {
  GLDeleteRenderbuffer(renderbuffer);
  // Zero is what makes Renderbuffer allocate again, then with the size and format set below.
  renderbuffer = 0;
  width = newWidth;
  height = newHeight;
  format = newFormat;
}

}  // namespace zd3d
