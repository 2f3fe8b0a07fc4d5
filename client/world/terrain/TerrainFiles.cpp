// The readers of a cell's raw files. Each file is read whole through the pack manager; its size
// and header are checked before a byte is copied, so a damaged file never reads past its end.
#include <cstring>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "TerrainImpl.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

bool ReadTerrainFile(const char* fileName, CMappedFile& file, const void** data) {
  // The data pointer is tested as well as the result of Get, so callers may read it without a
  // check of their own. Each caller keeps its CMappedFile alive until it has finished with the
  // bytes.
  return fileName && CVornPackManager::ms_singleton &&
         CVornPackManager::ms_singleton->Get(file, fileName, data) && *data;
}

// Joins two bytes, low one first, whatever the alignment: 0x4A, 0x0A gives 0x0A4A, or 2634, the
// attribute magic. The caller must have checked that offset + 1 is inside the file.
uint16_t TerrainFileWord(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

bool CTerrainImpl::LoadHeightMapFile(const char* fileName) {
  Tracef("LoadRawHeightMapFile %s ", fileName ? fileName : "");
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadTerrainFile(fileName, file, &data)) {
    Tracen("Error");
    TraceError("CTerrainImpl::LoadHeightMap - %s OPEN ERROR", fileName ? fileName : "");
    return false;
  }
  // The file has no header, so its exact length, 131 * 131 * 2 = 34322 bytes, is the one test
  // before the loop reads it. A wrong length leaves the old heights in place, with no error
  // traced.
  if (file.Size() != HEIGHTMAP_FILE_SIZE) return false;
  // Little-endian samples, as the host keeps them.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; i < HEIGHTMAP_RAW_XSIZE * HEIGHTMAP_RAW_YSIZE; ++i)
    m_awRawHeightMap[i] = TerrainFileWord(bytes, size_t(i) * 2);
  return true;
}

bool CTerrainImpl::RAW_LoadTileMapFile(const char* fileName) {
  Tracef("LoadSplatFile %s ", fileName ? fileName : "");
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadTerrainFile(fileName, file, &data)) {
    Tracen("Error");
    TraceError("CTerrainImpl::RAW_LoadTileMap - %s OPEN ERROR", fileName ? fileName : "");
    return false;
  }
  if (file.Size() != TILEMAP_FILE_SIZE) return false;
  std::memcpy(m_abyTileMap, data, TILEMAP_FILE_SIZE);
  return true;
}

bool CTerrainImpl::LoadAttrMapFile(const char* fileName) {
  const uint32_t start = ELTimer_GetMSec();
  Tracef("LoadAttrMapFile %s ", fileName ? fileName : "");
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadTerrainFile(fileName, file, &data)) {
    TraceError("CTerrainImpl::LoadAttrMap - %s OPEN ERROR", fileName ? fileName : "");
    return false;
  }
  const size_t size = file.Size();
  // The header is three words, and the last one reads byte 5, so at least 6 bytes are needed. This
  // also keeps size - 6 below from wrapping round.
  if (size <= 5) {
    TraceError(" CTerrainImpl::LoadAttrMap - %s FILE SIZE ERROR", fileName);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint16_t magic = TerrainFileWord(bytes, 0);
  const uint16_t width = TerrainFileWord(bytes, 2);
  const uint16_t height = TerrainFileWord(bytes, 4);
  if (magic != ATTRMAP_MAGIC) {
    TraceError("CTerrainImpl::LoadAttrMap - %s MAGIC NUMBER(%d!=MAGIC[%d]) ERROR", fileName, magic,
               ATTRMAP_MAGIC);
    return false;
  }
  if (width != ATTRMAP_XSIZE) {
    TraceError("CTerrainImpl::LoadAttrMap - kAttrMapHeader(%s).m_width(%d)!=ATTRMAP_XSIZE(%d)", fileName,
               width, ATTRMAP_XSIZE);
    return false;
  }
  if (height != ATTRMAP_YSIZE) {
    TraceError("CTerrainImpl::LoadAttrMap - kAttrMapHeader(%s).m_height(%d)!=ATTRMAP_YSIZE(%d)", fileName,
               height, ATTRMAP_YSIZE);
    return false;
  }
  // With the sides already held to 256 by 256, the body must be 65536 bytes; a file of just the
  // 6-byte header is turned away here.
  if (size - 6 != size_t(ATTRMAP_XSIZE) * ATTRMAP_YSIZE) {
    TraceError("CTerrainImpl::LoadAttrMap - %s FILE DATA SIZE(rest %d != need %d) ERROR", fileName,
               static_cast<int>(size - 6), ATTRMAP_XSIZE * ATTRMAP_YSIZE);
    return false;
  }
  std::memcpy(m_abyAttrMap, bytes + 6, sizeof(m_abyAttrMap));
  Tracef("%d\n", static_cast<int>(ELTimer_GetMSec() - start));
  return true;
}

bool CTerrainImpl::LoadWaterMapFile(const char* fileName) {
  const uint32_t start = ELTimer_GetMSec();
  const char* name = fileName ? fileName : "";
  // Unlike the other readers, a failure here empties the map: indices 255, count 0, heights -1.
  // Each early exit goes through it, so no half-read water is left behind.
  auto fail = [&]() {
    ResetWaterMap();
    TraceError("CMapOutdoor::LoadWaterMap LoadWaterMapFile(%s) Failed", name);
    return false;
  };

  CMappedFile file;
  const void* data = nullptr;
  if (!ReadTerrainFile(fileName, file, &data)) {
    Tracen("Error");
    TraceError("CTerrainImpl::LoadWaterMap - %s OPEN ERROR", name);
    return fail();
  }
  const size_t size = file.Size();
  // One byte more than the attribute header, since bytes[6] holds the number of water heights.
  if (size <= 6) {
    TraceError("CTerrainImpl::LoadWaterMap - %s FILE SIZE ERROR", name);
    return fail();
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint16_t magic = TerrainFileWord(bytes, 0);
  const uint16_t width = TerrainFileWord(bytes, 2);
  const uint16_t height = TerrainFileWord(bytes, 4);
  if (magic != WATERMAP_MAGIC) {
    TraceError("CTerrainImpl::LoadWaterMap - %s MAGIC NUMBER(%d!=MAGIC[%d]) ERROR", name, magic,
               WATERMAP_MAGIC);
    return fail();
  }
  if (width != WATERMAP_XSIZE) {
    TraceError("CTerrainImpl::LoadWaterMap - kWaterMapHeader(%s).m_width(%d)!=WATERMAP_XSIZE(%d)", name,
               width, WATERMAP_XSIZE);
    return fail();
  }
  if (height != WATERMAP_YSIZE) {
    TraceError("CTerrainImpl::LoadWaterMap - kWaterMapHeader(%s).m_height(%d)!=WATERMAP_YSIZE(%d)", name,
               height, WATERMAP_YSIZE);
    return fail();
  }

  // Set before the size is known to be right; fail() puts it back to 0. A byte holds at most 255,
  // so the heights always fit the 256 slots.
  m_byNumWater = bytes[6];
  const size_t count = m_byNumWater;
  const size_t indexBytes = size_t(WATERMAP_XSIZE) * WATERMAP_YSIZE;
  const size_t heightsAt = WATERMAP_HEADER_SIZE + indexBytes;
  bool wide = false;
  // The heights take two or four bytes each, told apart by file size alone. They start at 7 +
  // 16384 = 16391, so three heights make 16397 or 16403 bytes. With a count of 0 both sizes agree
  // and no height is read.
  if (size == heightsAt + 2 * count) {
    wide = false;
  } else if (size == heightsAt + 4 * count) {
    wide = true;
  } else {
    TraceError("CTerrainImpl::LoadWaterMap - %s FILE DATA SIZE(rest %d != need %d) ERROR", name,
               static_cast<int>(size - WATERMAP_HEADER_SIZE), static_cast<int>(indexBytes + 4 * count));
    return fail();
  }

  // Indices are not checked against the count here; CTerrain::GetWaterHeight refuses those at or
  // above it.
  std::memcpy(m_abyWaterMap, bytes + WATERMAP_HEADER_SIZE, indexBytes);
  // Slots past the count hold no water.
  for (int32_t& level : m_alWaterHeight) level = -1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + heightsAt + (wide ? 4 : 2) * i;
    // Four-byte heights are signed, so FF FF FF FF is -1; two-byte ones are not, and FF FF is
    // 65535.
    if (wide)
      m_alWaterHeight[i] = static_cast<int32_t>(uint32_t(at[0]) | (uint32_t(at[1]) << 8) |
                                                (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24));
    else
      m_alWaterHeight[i] = TerrainFileWord(at, 0);
  }
  Tracef("LoadWaterMapFile %s %d\n", name, static_cast<int>(ELTimer_GetMSec() - start));
  return true;
}

bool CTerrainImpl::LoadShadowMapFile(const char* fileName) {
  const uint32_t start = ELTimer_GetMSec();
  Tracef("LoadShadowMap %s ", fileName ? fileName : "");
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadTerrainFile(fileName, file, &data)) {
    TraceError(" CTerrain::LoadShadowMap - %s OPEN ERROR", fileName ? fileName : "");
    return false;
  }
  // There is no header to test, so only the full 256 * 256 * 2 = 131072 bytes will do; the loop
  // below then stays inside the file.
  if (file.Size() != SHADOWMAP_FILE_SIZE) {
    TraceError(" CTerrain::LoadShadowMap - %s SIZE ERROR", fileName);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; i < SHADOWMAP_XSIZE * SHADOWMAP_YSIZE; ++i)
    m_awShadowMap[i] = TerrainFileWord(bytes, size_t(i) * 2);
  Tracef("%d ms\n", static_cast<int>(ELTimer_GetMSec() - start));
  return true;
}
