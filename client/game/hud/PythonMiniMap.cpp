/*
 * Draws the minimap around a centre point of the outdoor map: nine terrain pictures under a
 * filter, marks for the characters near the centre, and the player, camera, auto hunt and target
 * pictures on top. Update prepares a frame, first the zoom, then the centre, then the mark lists,
 * and Render draws what it left. Both work from the same centre, zoom and screen corner, which
 * __SetPosition turns into the terrain matrix, the filter matrix and the mark radius. Way points,
 * targets and signal points share one ordered list with an index by id. Create loads the pictures
 * and fills the terrain buffers that Render needs, and Destroy gives them up and puts the view
 * back to its defaults.
 */
#include "PythonMiniMap.h"

#include <algorithm>
#include <cmath>

#include "AbstractCharacterManager.h"
#include "CameraManager.h"
#include "GameUtil.h"
#include "InstanceBase.h"
#include "MiniMapCommon.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonPlayer.h"
#include "PythonSystem.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "Terrain.h"
#include "Timer.h"

namespace python_mini_map {

// Ends in a slash, because file names are appended to it directly.
constexpr const char* kImageRoot = "D:/tolv work/ui/";
// Pixels of the minimap per world unit at zoom 1.
constexpr float kPixelsPerUnit = 0.005f;
// Terrain quads: 9 of 4 vertices (position, one texture coordinate) and 6 indices.
constexpr int kQuadCount = 9;
// Must describe STerrainVertex field for field: three floats of position, then two of texture
// coordinate.
constexpr DWORD kTerrainFVF = D3DFVF_XYZ | D3DFVF_TEX1;
struct STerrainVertex {
  float x, y, z;
  float u, v;
};
// The size is also the stride given to SetStreamSource: 3 + 2 floats of 4 bytes make 20, and
// padding would shift every vertex after the first.
static_assert(sizeof(STerrainVertex) == 20);

// The game clock in milliseconds (the zoom), the engine's clock without one.
uint32_t GameMs() {
  // Zoom start times are taken from this clock and must be compared with it only; the observers
  // run on ELTimer_GetMSec throughout.
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentMillisecond() : ELTimer_GetMSec();
}

// The same choice of clock in seconds; it drives the pulse of the party marks.
float GameSeconds() {
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentSecond() : static_cast<float>(ELTimer_GetMSec()) / 1000.0f;
}

// NaN passes through unchanged, since both comparisons fail on it, so SetScale turns NaN away
// before calling this.
float Clamp(float value, float low, float high) {
  return std::min(std::max(value, low), high);
}

}  // namespace python_mini_map

using namespace python_mini_map;

// Destroy runs __Initialize too, so what must outlive a Destroy, such as the auto hunt range, the
// mark radius and the observer trace flag, is set here and not there.
CPythonMiniMap::CPythonMiniMap() {
  m_autoHuntRange = 0.0f;
  m_autoHuntRangeVisible = false;
  m_markRadius = 0.0f;
  m_markCursor = 0;
  m_cameraImageKind = -1;
  m_observerRefusalTraced = false;
  m_wayPointRefusalTraced = false;
  m_atlasDropped = false;
  __Initialize();
}

CPythonMiniMap::~CPythonMiniMap() {
  Destroy();
}

// Overwrites without releasing anything, which is why Destroy frees its pictures and buffers
// before calling it. The zoom and both ends of its animation start at 2, so __UpdateZoom has
// nothing to do until a zoom is asked for.
void CPythonMiniMap::__Initialize() {
  m_width = 128.0f;
  m_height = 128.0f;
  m_scale = 2.0f;
  m_centerX = 64.0f;
  m_centerY = 64.0f;
  m_cellOffsetX = 0.0f;
  m_cellOffsetY = 0.0f;
  m_screenX = 0.0f;
  m_screenY = 0.0f;
  // These pointers are only forgotten, not released; SetCenterPosition and Render fetch them again
  // from the terrains.
  for (IDirect3DTexture9*& texture : m_terrainTextures) texture = nullptr;
  m_atlasLoaded = false;
  m_visible = false;
  m_atlasVisible = false;
  D3DXMatrixIdentity(&m_identityMatrix);
  D3DXMatrixIdentity(&m_worldMatrix);
  D3DXMatrixIdentity(&m_filterMatrix);
  D3DXMatrixIdentity(&m_atlasMatrix);
  m_atlasScreenX = 0.0f;
  m_atlasScreenY = 0.0f;
  m_mapBaseX = 0;
  m_mapBaseY = 0;
  m_mapWidth = 0.0f;
  m_mapHeight = 0.0f;
  m_atlasImageWidth = 0.0f;
  m_atlasImageHeight = 0.0f;
  m_scaleFrom = 2.0f;
  m_scaleTo = 2.0f;
  m_scaleStartTime = 0;
  m_scaleEndTime = 0;
}

// ---- life cycle

CGraphicImage* CPythonMiniMap::__LoadImage(const std::string& path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources ? resources->GetResourcePointer(path.c_str()) : nullptr;
  // The type is checked before the cast because a path can name a resource of another kind; that
  // counts as no picture.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

// When the picture can't be loaded the instance is left as it was, so callers check IsEmpty or the
// width where an empty picture matters.
void CPythonMiniMap::__SetImage(CGraphicImageInstance& instance, const std::string& path) {
  if (CGraphicImage* image = __LoadImage(path)) instance.SetImagePointer(image);
}

// Loads the pictures first, since the filter matrix and the auto hunt range are taken from picture
// sizes, then builds the terrain quads.
bool CPythonMiniMap::Create() {
  const std::string root = kImageRoot;
  __SetImage(m_filterImage, root + "minimap_image_filter.dds");
  UpdateFieldOfView();
  __SetImage(m_rangeImage, root + "minimap_range.tga");
  __SetImage(m_starImage, root + "minimap/star.tga");
  m_autoHuntRangeVisible = false;
  m_autoHuntRange = static_cast<float>(m_starImage.GetWidth());

  D3DXMatrixIdentity(&m_filterMatrix);
  // A filter that did not load may have no size; the check keeps the division from giving infinite
  // scales, and the matrix then stays the identity.
  const int filterWidth = m_filterImage.GetWidth(), filterHeight = m_filterImage.GetHeight();
  if (filterWidth > 0 && filterHeight > 0) {
    // Turns pixels into filter coordinates: with a filter 128 wide, 64 pixels from its left edge
    // become 0.5. __SetPosition adds the offset that puts the edge at the minimap's corner.
    m_filterMatrix._11 = 1.0f / static_cast<float>(filterWidth);
    m_filterMatrix._22 = 1.0f / static_cast<float>(filterHeight);
  }
  m_filterMatrix._33 = 0.0f;

  __SetImage(m_playerImage, root + "minimap/whitemark_circle.tga");
  __SetImage(m_markImage, root + "minimap/whitemark_circle.tga");
  __SetImage(m_bossMarkImage, root + "minimap/boss_mark_new.tga");
  __SetImage(m_dungeonMarkImage, root + "minimap/dungeon_mark.tga");

  // One row for each animation: a format taking the root and a frame number, the images to fill
  // and how many there are. The count must not exceed the array it goes with.
  struct SFrames {
    const char* format;
    CGraphicExpandedImageInstance* images;
    int count;
  };
  const SFrames frames[] = {{"%sminimap/mini_waypoint%02d.sub", m_targetAnimImages, kTargetFrameCount},
                            {"%sminimap/waypoint%02d.sub", m_wayPointAnimImages, kWayPointFrameCount},
                            {"%sminimap/targetmark%02d.sub", m_targetMarkImages, kTargetMarkFrameCount}};
  for (const SFrames& set : frames) {
    // Frames are numbered from 00, so the index in the array is also the number in the file name.
    for (int i = 0; i < set.count; ++i) {
      char path[256];
      std::snprintf(path, sizeof(path), set.format, kImageRoot, i);
      __SetImage(set.images[i], path);
      set.images[i].SetRenderingMode(CGraphicExpandedImageInstance::RENDERING_MODE_SCREEN);
    }
  }
  __SetImage(m_guildAreaImage, "d:/tolv work/ui/minimap/GuildArea01.sub");

  // The buffer lives in the default pool, which Direct3D 9 requires to be released before a device
  // reset; Destroy does that and Create builds it again.
  const bool vertices = m_vertexBuffer.Create(kQuadCount * 4, kTerrainFVF,
                                              D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
  if (vertices) {
    void* data = nullptr;
    if (m_vertexBuffer.Lock(&data) && data) {
      STerrainVertex* out = static_cast<STerrainVertex*>(data);
      for (int k = 0; k < kQuadCount; ++k) {
        // The nine quads form a 3 by 3 grid of unit squares around the origin, k % 3 the column
        // and k / 3 the row. Quad 0 runs from -1.5 to -0.5 both ways and quad 4, the middle one,
        // from -0.5 to 0.5; the world matrix scales and moves the whole grid.
        const float left = static_cast<float>(k % 3) - 1.5f, right = left + 1.0f;
        const float top = static_cast<float>(k / 3) - 1.5f, bottom = top + 1.0f;
        // Corner order is top left, bottom left, top right, bottom right; the index buffer relies
        // on it.
        out[4 * k + 0] = {left, top, 0.0f, 0.0f, 0.0f};
        out[4 * k + 1] = {left, bottom, 0.0f, 0.0f, 1.0f};
        out[4 * k + 2] = {right, top, 0.0f, 1.0f, 0.0f};
        out[4 * k + 3] = {right, bottom, 0.0f, 1.0f, 1.0f};
      }
      m_vertexBuffer.Unlock();
    }
  }
  const bool indices = m_indexBuffer.Create(kQuadCount * 6, D3DFMT_INDEX16);
  if (indices) {
    void* data = nullptr;
    if (m_indexBuffer.Lock(&data) && data) {
      WORD* out = static_cast<WORD*>(data);
      for (int k = 0; k < kQuadCount; ++k) {
        const WORD base = static_cast<WORD>(4 * k);
        // Two triangles share the edge between corners 1 and 2. Quad 1 gets 4, 5, 6 and 6, 5, 7;
        // the highest index, 35, is far within 16 bits.
        const WORD quad[6] = {base,           WORD(base + 1), WORD(base + 2),
                              WORD(base + 2), WORD(base + 1), WORD(base + 3)};
        std::copy(quad, quad + 6, out + 6 * k);
      }
      m_indexBuffer.Unlock();
    }
  }
  __RestoreDroppedAtlas();
  // Only the two buffers decide the result; a picture that failed to load does not make Create
  // fail.
  return vertices && indices;
}

// Can be followed by another Create. Observers and guild areas are kept, while way points, targets
// and signal points go.
void CPythonMiniMap::Destroy() {
  // Comes before the way point list is emptied, since each signal point is taken out of that list
  // by its id.
  ClearAllSignalPoint();
  m_atlasWindow.Reset();
  m_vertexBuffer.Destroy();
  m_indexBuffer.Destroy();

  m_playerImage.Destroy();
  m_filterImage.Destroy();
  m_cameraImage.Destroy();
  m_rangeImage.Destroy();
  m_starImage.Destroy();
  m_atlasImage.Destroy();
  m_atlasPlayerImage.Destroy();
  m_markImage.Destroy();
  m_bossMarkImage.Destroy();
  m_dungeonMarkImage.Destroy();
  for (CGraphicExpandedImageInstance& image : m_targetAnimImages) image.Destroy();
  for (CGraphicExpandedImageInstance& image : m_wayPointAnimImages) image.Destroy();
  for (CGraphicExpandedImageInstance& image : m_targetMarkImages) image.Destroy();
  m_guildAreaImage.Destroy();
  // Forgets which camera picture was loaded, so that the next UpdateFieldOfView loads one even if
  // the option is the same.
  m_cameraImageKind = -1;

  m_wayPoints.clear();
  m_wayPointIndex.clear();
  m_wayPointRefusalTraced = false;
  m_atlasDropped = true;
  __Initialize();
}

// ---- positioning

void CPythonMiniMap::__SetPosition() {
  // The radius in pixels within which marks show: 32 at zoom 1, 64 from zoom 2 on. It is set
  // before the map check, so it follows the zoom without a map as well.
  m_markRadius = std::min(m_scale * 32.0f, 64.0f);
  if (!OutdoorMap()) return;

  // At the map's edges the terrain stays where the marks are: the slots beyond draw black.
  m_worldMatrix._11 = m_scale * m_width;
  // A terrain is one unit of the grid, so it covers zoom times the minimap's size: 256 pixels at
  // zoom 2 and size 128, which agrees with 25600 units at 0.005 pixels each, doubled.
  m_worldMatrix._22 = m_scale * m_height;
  // Moves the grid so that the centre point falls in the middle of the minimap. With size 128,
  // zoom 2 and an offset of 64 cells, the middle of the terrain, it gives -128 + 192 = 64 pixels
  // from the left edge.
  m_worldMatrix._41 = -m_cellOffsetX * m_scale + m_width * (m_scale + 1.0f) * 0.5f + m_screenX;
  m_worldMatrix._42 = -m_cellOffsetY * m_scale + m_height * (m_scale + 1.0f) * 0.5f + m_screenY;

  const int filterWidth = m_filterImage.GetWidth(), filterHeight = m_filterImage.GetHeight();
  if (!m_filterImage.IsEmpty() && filterWidth > 0 && filterHeight > 0) {
    // Shifts the filter so that its first pixel lies on the minimap's corner: at screen x 1000 a
    // terrain pixel at 1000 reads filter coordinate 0.
    m_filterMatrix._41 = -m_screenX / static_cast<float>(filterWidth);
    m_filterMatrix._42 = -m_screenY / static_cast<float>(filterHeight);
  }
  // Both pictures are turned about the middle of the minimap, so each is centred by its own size.
  for (CGraphicImageInstance* image : {static_cast<CGraphicImageInstance*>(&m_playerImage),
                                       static_cast<CGraphicImageInstance*>(&m_cameraImage)}) {
    if (image->IsEmpty()) continue;
    image->SetPosition(m_screenX + (m_width - static_cast<float>(image->GetWidth())) * 0.5f,
                       m_screenY + (m_height - static_cast<float>(image->GetHeight())) * 0.5f);
  }
}

// Only stores the size; matrices and picture places take it up at the next __SetPosition.
void CPythonMiniMap::SetMiniMapSize(float width, float height) {
  m_width = width;
  m_height = height;
}

// The centre is in world units of the map. Without an outdoor map the nine pictures become null
// and the offsets are counted from terrain 0.
void CPythonMiniMap::SetCenterPosition(float x, float y) {
  m_centerX = x;
  m_centerY = y;
  CMapManager* map = OutdoorMap();
  int16_t terrainX = 0, terrainY = 0;
  // Slot k is paired with quad k when the terrain is drawn, so this order and the grid built in
  // Create have to agree.
  for (int k = 0; k < 9; ++k) {
    CTerrain* terrain = nullptr;
    m_terrainTextures[k] =
        map && map->GetMapOutdoorRef().GetTerrainPointer(static_cast<uint8_t>(k), &terrain) && terrain
            ? terrain->GetMiniMapTexture()
            : nullptr;
  }
  if (map) map->GetMapOutdoorRef().GetCurCoordinate(&terrainX, &terrainY);
  // The distance from the current terrain's corner in cells of 200 units, 128 to a terrain. A
  // centre at 60000 in terrain 2 gives (60000 - 51200) / 200 = 44.
  m_cellOffsetX = (m_centerX - static_cast<float>(terrainX) * kTerrainUnits) / 200.0f;
  m_cellOffsetY = (m_centerY - static_cast<float>(terrainY) * kTerrainUnits) / 200.0f;
  __SetPosition();
}

void CPythonMiniMap::UpdateFieldOfView() {
  CPythonSystem* system = CSingleton<CPythonSystem>::ms_singleton;
  const int kind = system && system->IsExtendedFOV() ? 1 : 0;
  // Every frame asks: the picture is looked up again only when the option changed.
  if (kind == m_cameraImageKind) return;
  // Recorded before the load, so a picture that fails to load is not asked for again every frame.
  m_cameraImageKind = kind;
  __SetImage(m_cameraImage,
             std::string(kImageRoot) + (kind ? "minimap_camera_fov.dds" : "minimap_camera.dds"));
}

void CPythonMiniMap::ChangeAutoHuntRange(float range) {
  // The stored value is a percentage of the range picture's scale at zoom 2: a range of 0 gives
  // 100, drawn at full size.
  m_autoHuntRange = range + 100.0f;
  __SetPosition();
}

// ---- zoom

void CPythonMiniMap::SetScale(float scale) {
  if (std::isnan(scale)) return;
  m_scale = Clamp(scale, kMinScale, kMaxScale);
  __SetPosition();
}

// Doubles the goal and not the zoom of the moment, so quick presses add up: from a goal of 2 two
// presses ask for 4 and then 8, each held to kMaxScale. The animation starts at the zoom now
// shown, which avoids a jump.
void CPythonMiniMap::ScaleUp() {
  m_scaleFrom = m_scale;
  m_scaleTo = std::min(m_scaleTo * 2.0f, kMaxScale);
  m_scaleStartTime = GameMs();
  m_scaleEndTime = m_scaleStartTime + kZoomMs;
}

// Mirrors ScaleUp: the goal is halved and held to kMinScale.
void CPythonMiniMap::ScaleDown() {
  m_scaleFrom = m_scale;
  m_scaleTo = std::max(m_scaleTo * 0.5f, kMinScale);
  m_scaleStartTime = GameMs();
  m_scaleEndTime = m_scaleStartTime + kZoomMs;
}

void CPythonMiniMap::__UpdateZoom() {
  if (m_scale == m_scaleTo) return;
  // Unsigned subtraction stays right when the millisecond clock wraps round to 0.
  const uint32_t elapsed = GameMs() - m_scaleStartTime;
  float value = m_scaleTo;
  if (elapsed < kZoomMs) {
    const float t = 1.0f - static_cast<float>(elapsed) / static_cast<float>(kZoomMs);
    // Starts fast and slows towards the goal. Halfway through the time t is 0.5, so 1 - 0.25 = 75
    // per cent of the way is done: from 2 to 4 the zoom is then 3.5. Once the time is over the
    // goal itself is taken, which lets the equality test above end the animation.
    value = m_scaleFrom + (m_scaleTo - m_scaleFrom) * (1.0f - t * t);
  }
  m_scale = Clamp(value, kMinScale, kMaxScale);
  __SetPosition();
}

// ---- the frame's marks

bool CPythonMiniMap::__InReach(float x, float y, float* dx, float* dy) const {
  *dx = (x - m_centerX) * kPixelsPerUnit * m_scale;
  *dy = (y - m_centerY) * kPixelsPerUnit * m_scale;
  // The two side tests spare most distant characters the square root. The offsets in pixels are
  // written even when the answer is false. At zoom 2 a pixel is 100 units, so the radius of 64
  // reaches 6400 units.
  return std::fabs(*dx) < m_markRadius && std::fabs(*dy) < m_markRadius &&
         std::sqrt(*dx * *dx + *dy * *dy) < m_markRadius;
}

// Turns an offset from the centre into the top left corner that centres a picture of the given
// size there. With a minimap 128 wide at screen x 0, an offset of 10 and a picture 8 wide, x is 10
// + 60 = 70 and the picture's middle is at 74, which is 64 + 10.
CPythonMiniMap::SMarkPosition CPythonMiniMap::__MarkAt(float dx, float dy, int width, int height,
                                                       UINT colour) const {
  SMarkPosition mark;
  mark.x = m_screenX + dx + (m_width - static_cast<float>(width)) * 0.5f;
  mark.y = m_screenY + dy + (m_height - static_cast<float>(height)) * 0.5f;
  mark.nameColor = colour;
  return mark;
}

// The zoom and the centre come before the marks, because __InReach uses the radius, zoom and
// centre they set.
void CPythonMiniMap::Update(float x, float y) {
  if (!OutdoorMap()) return;
  __RestoreDroppedAtlas();
  __UpdateZoom();
  if (x != m_centerX || y != m_centerY) SetCenterPosition(x, y);

  for (std::vector<SMarkPosition>* list :
       {&m_partyMarks, &m_pcMarks, &m_npcMarks, &m_monsterMarks, &m_warpMarks, &m_bossMarks, &m_dungeonMarks})
    list->clear();
  // The lists are already empty here, so without a main character no marks of an earlier frame are
  // drawn.
  if (!MainCharacter()) return;
  __CollectMarks();
  __CollectObservers();
  __UpdateTargets();
}

// Each character in reach goes into one list at most, by the first test that fits, so the order of
// the tests matters. Positions are screen pixels based on the corner the last Render stored.
void CPythonMiniMap::__CollectMarks() {
  IAbstractCharacterManager* characters = Characters();
  if (!characters) return;
  CInstanceBase* main = characters->GetMainInstancePtr();
  const int markWidth = m_markImage.GetWidth(), markHeight = m_markImage.GetHeight();
  characters->ForEachInstance([&](CInstanceBase& instance) {
    const D3DXVECTOR3 position = PixelPosition(instance);
    float dx = 0.0f, dy = 0.0f;
    if (!__InReach(position.x, position.y, &dx, &dy)) return true;

    if (instance.IsPC() && !instance.IsInvisibility()) {
      // The main character has its own rotating picture in __RenderOverlays.
      if (&instance == main) return true;
      const UINT colour = instance.GetNameColorIndex();
      // Tested before the party colour, so a buff NPC that counts as a player still gets an NPC
      // mark.
      if (instance.IsBuffNPC())
        m_npcMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, colour));
      else if (colour == CInstanceBase::NAMECOLOR_PARTY)
        m_partyMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, colour));
      else
        m_pcMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, colour));
    } else if (instance.IsNPC()) {
      if (GetDungeonNPC(instance.GetRace()))
        m_dungeonMarks.push_back(
            __MarkAt(dx, dy, m_dungeonMarkImage.GetWidth(), m_dungeonMarkImage.GetHeight(), 0));
      else
        m_npcMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, 0));
    } else if (instance.IsBoss()) {
      m_bossMarks.push_back(__MarkAt(dx, dy, m_bossMarkImage.GetWidth(), m_bossMarkImage.GetHeight(), 0));
    } else if (instance.IsEnemy()) {
      // The colour index 0 is not used here: monsters, like NPCs and warps, are drawn with one
      // fixed colour for the whole list.
      m_monsterMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, 0));
    } else if (instance.IsWarp()) {
      m_warpMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, 0));
    }
    // Returning true carries on with the next character; GetPickedInstanceInfo returns false to
    // stop.
    return true;
  });
}

// Moves each observer in a straight line from its source to its destination and adds it to the
// party marks. A quarter of the time into a move from 1000 to 2000 it stands at 1250; after the
// end it stays at the destination.
void CPythonMiniMap::__CollectObservers() {
  const DWORD now = ELTimer_GetMSec();
  const int markWidth = m_markImage.GetWidth(), markHeight = m_markImage.GetHeight();
  for (auto& [id, observer] : m_observers) {
    // A span of 0 counts as a finished move, which avoids dividing by it.
    const DWORD span = observer.endTime - observer.startTime;
    const float ratio =
        span ? std::min(static_cast<float>(now - observer.startTime) / static_cast<float>(span), 1.0f) : 1.0f;
    observer.curX = observer.srcX + (observer.dstX - observer.srcX) * ratio;
    observer.curY = observer.srcY + (observer.dstY - observer.srcY) * ratio;
    float dx = 0.0f, dy = 0.0f;
    if (__InReach(observer.curX, observer.curY, &dx, &dy))
      m_partyMarks.push_back(__MarkAt(dx, dy, markWidth, markHeight, CInstanceBase::NAMECOLOR_PARTY));
  }
}

// Refreshes the minimap place of each target. Unlike other marks a target is not dropped when it
// is too far away but held at the rim, where it shows the direction.
void CPythonMiniMap::__UpdateTargets() {
  IAbstractCharacterManager* characters = Characters();
  const float markWidth = static_cast<float>(m_markImage.GetWidth());
  const float markHeight = static_cast<float>(m_markImage.GetHeight());
  for (SAtlasMarkInfo& target : m_wayPoints) {
    if (target.type != TYPE_TARGET) continue;
    CInstanceBase* instance =
        target.targetVID && characters ? characters->GetInstancePtr(target.targetVID) : nullptr;
    // A target whose character is gone, or that never had one, keeps its last position.
    if (instance) {
      const D3DXVECTOR3 position = PixelPosition(*instance);
      target.x = static_cast<float>(TruncToInt(position.x));
      target.y = static_cast<float>(TruncToInt(position.y));
      target.atlasX = __AtlasX(target.x);
      target.atlasY = __AtlasY(target.y);
    }
    float dx = (target.x - m_centerX) * kPixelsPerUnit * m_scale;
    float dy = (target.y - m_centerY) * kPixelsPerUnit * m_scale;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Scales the offset to the length kTargetRim, then adds 2 pixels both ways. An offset of 300
    // and 400 has length 500, so it becomes 0.6 and 0.8 of the rim, plus 2.
    if (length >= kTargetRim) {
      dx = dx / length * kTargetRim + 2.0f;
      dy = dy / length * kTargetRim + 2.0f;
    }
    target.miniMapX = m_screenX + dx + (m_width - markWidth) * 0.5f;
    target.miniMapY = m_screenY + dy + (m_height - markHeight) * 0.5f;
  }
}

// ---- drawing

void CPythonMiniMap::Render(float x, float y) {
  CMapManager* map = OutdoorMap();
  if (!map || !m_visible || !map->IsMapReady() || !HasDevice()) return;
  // The screen corner is part of the terrain and filter matrices, so a moved minimap needs them
  // worked out again before drawing.
  if (x != m_screenX || y != m_screenY) {
    m_screenX = x;
    m_screenY = y;
    __SetPosition();
  }
  // A warp may have replaced the terrains since the last recentring: their pictures are read now.
  for (int k = 0; k < 9; ++k) {
    CTerrain* terrain = nullptr;
    m_terrainTextures[k] =
        map->GetMapOutdoorRef().GetTerrainPointer(static_cast<uint8_t>(k), &terrain) && terrain
            ? terrain->GetMiniMapTexture()
            : nullptr;
  }
  // Later passes cover earlier ones: terrain, then marks, then overlays.
  __RenderTerrain();
  __RenderMarks();
  __RenderOverlays();
}

// Stage 0 supplies the terrain picture or black; stage 1 multiplies it by the filter's colour and
// takes the alpha from the filter alone, so the filter decides where the terrain is seen.
void CPythonMiniMap::__RenderTerrain() {
  if (!m_vertexBuffer.GetD3DVertexBuffer() || !m_indexBuffer.GetD3DIndexBuffer()) return;
  // Saves 21 states in this pass. ScopedStates holds 32 and aborts beyond that, so count them when
  // adding more.
  ScopedStates states;
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    states.Sampler(0, filter, D3DTEXF_POINT);
  states.Sampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  states.Sampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  states.Sampler(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  states.Sampler(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  states.Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  states.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  states.Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  states.Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // The vertices carry only one texture coordinate, so the filter's is made from the camera space
  // position, which m_filterMatrix turns into filter coordinates.
  states.Stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  states.Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  states.Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  states.Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  states.Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  states.Stage(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  states.Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  states.Transform(D3DTS_TEXTURE1, &m_filterMatrix);
  states.Render(D3DRS_TEXTUREFACTOR, 0xFF000000);
  states.Transform(D3DTS_WORLD, &m_worldMatrix);

  CStateManager& state = states.state();
  CGraphicTexture* filter = m_filterImage.GetTexturePointer();
  state.SetTexture(1, filter ? filter->GetD3DTexture() : nullptr);
  state.SetFVF(kTerrainFVF);
  state.SetStreamSource(0, m_vertexBuffer.GetD3DVertexBuffer(), sizeof(STerrainVertex));
  state.SetIndices(m_indexBuffer.GetD3DIndexBuffer(), 0);
  for (int k = 0; k < kQuadCount; ++k) {
    IDirect3DTexture9* texture = m_terrainTextures[k];
    // Without a picture the quad takes the texture factor: black.
    const DWORD argument = texture ? D3DTA_TEXTURE : D3DTA_TFACTOR;
    // Set without saving, since stage 0's colour and alpha arguments were already saved above and
    // are put back when the pass ends.
    state.SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    state.SetTextureStageState(0, D3DTSS_ALPHAARG1, argument);
    state.SetTexture(0, texture);
    // Indices count from the start of the vertex buffer, so quad k uses vertices from 4k and
    // indices from 6k: quad 2 starts at 8 and 12.
    state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4 * k, 4, 6 * k, 2);
  }
  // Textures are not among the saved states, so the filter is taken off stage 1 by hand.
  state.SetTexture(1, nullptr);
}

// A negative colour means each mark's own name colour; otherwise the whole list takes the one
// given. The tint travels in the texture factor, so the caller must have set stage 0 to multiply
// by it, as __RenderMarks does.
void CPythonMiniMap::__RenderMarkList(const std::vector<SMarkPosition>& marks, int colour, float brightness) {
  CStateManager& state = CStateManager::Instance();
  for (const SMarkPosition& mark : marks) {
    D3DXCOLOR tint =
        CInstanceBase::GetIndexedNameColor(colour < 0 ? mark.nameColor : static_cast<UINT>(colour));
    tint.r *= brightness;
    tint.g *= brightness;
    tint.b *= brightness;
    state.SetRenderState(D3DRS_TEXTUREFACTOR, PackColour(tint));
    m_markImage.SetPosition(mark.x, mark.y);
    m_markImage.Render();
  }
}

void CPythonMiniMap::__RenderMarks() {
  SetDiffuseOperation();
  ScopedStates states;
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    states.Sampler(0, filter, D3DTEXF_POINT);
  states.Transform(D3DTS_WORLD, &m_identityMatrix);
  states.Render(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  states.Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  states.Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  states.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  states.Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  states.Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  // Monsters and players only from zoom 2; party members pulse between 60 and 100 per cent.
  if (m_scale >= 2.0f) {
    __RenderMarkList(m_monsterMarks, CInstanceBase::NAMECOLOR_NORMAL_MOB, 1.0f);
    __RenderMarkList(m_pcMarks, -1, 1.0f);
    // The sine plus 1 runs from 0 to 2, a fifth of it from 0 to 0.4, and 0.6 is added; one pulse
    // takes about 1.05 seconds.
    __RenderMarkList(m_partyMarks, CInstanceBase::NAMECOLOR_PARTY,
                     (std::sin(GameSeconds() * 6.0f) + 1.0f) / 5.0f + 0.6f);
  }
  __RenderMarkList(m_npcMarks, CInstanceBase::NAMECOLOR_NORMAL_NPC, 1.0f);
  // The list before left its tint in the texture factor; white lets dungeon and boss pictures show
  // their own colours.
  states.state().SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  for (const SMarkPosition& mark : m_dungeonMarks) {
    m_dungeonMarkImage.SetPosition(mark.x, mark.y);
    m_dungeonMarkImage.Render();
  }
  for (const SMarkPosition& mark : m_bossMarks) {
    m_bossMarkImage.SetPosition(mark.x, mark.y);
    m_bossMarkImage.Render();
  }
  __RenderMarkList(m_warpMarks, CInstanceBase::NAMECOLOR_WARP, 1.0f);
}

void CPythonMiniMap::__RenderOverlays() {
  ScopedStates states;
  states.Sampler(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  states.Sampler(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

  if (m_autoHuntRangeVisible && !m_rangeImage.IsEmpty()) {
    // The picture is taken as 100 pixels wide and grows with range and zoom: a stored range of 100
    // at zoom 2 gives scale 1. The cap of 1.2 keeps it to 120 pixels.
    const float s = std::min(m_scale * 0.5f * m_autoHuntRange * 0.01f, 1.2f);
    m_rangeImage.SetScale(s, s);
    m_rangeImage.SetPosition(m_screenX + (m_width - s * 100.0f) * 0.5f,
                             m_screenY + (m_height - s * 100.0f) * 0.5f);
    m_rangeImage.SetDiffuseColor(1.0f, 1.0f, 1.0f, 0.2f);
    m_rangeImage.Render();
  }
  CPythonPlayer* player = CPythonPlayer::ms_singleton;
  if (player && player->IsAutoHunting() && !m_starImage.IsEmpty()) {
    // Comes to half the zoom, so the star, taken as 15 pixels wide, has its natural size at zoom
    // 2.
    const float k = m_scale * 0.5f * 15.0f * 0.06666667f;
    const float size = k * 15.0f;
    m_starImage.SetScale(k, k);
    const D3DXVECTOR3& anchor = player->GetAutoHuntAnchor();
    float dx = (anchor.x - m_centerX) * kPixelsPerUnit * m_scale;
    float dy = (anchor.y - m_centerY) * kPixelsPerUnit * m_scale;
    // Half the shorter side less half the star, so the whole star stays inside: 64 - 7.5 = 56.5
    // for a minimap of 128 at zoom 2. An anchor further away is pulled back along its direction.
    const float limit = std::min(m_width, m_height) * 0.5f - size * 0.5f;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > limit && length > 0.0f) {
      dx = dx / length * limit;
      dy = dy / length * limit;
    }
    m_starImage.SetPosition((m_width - size) * 0.5f + dx + m_screenX,
                            (m_height - size) * 0.5f + dy + m_screenY);
    m_starImage.Render();
  }
  if (CInstanceBase* main = MainCharacter()) {
    // Turns the opposite way to the character's rotation, with half a turn added: 0 gives 180, and
    // 90 gives 450, wrapped to 90.
    m_playerImage.SetRotation(WrapDegrees(540.0f - main->GetRotation()));
    m_playerImage.Render();
  }

  // All targets show the same frame, which changes every 80 milliseconds.
  const DWORD frame = (ELTimer_GetMSec() / 80) % kTargetMarkFrameCount;
  CGraphicExpandedImageInstance& targetMark = m_targetMarkImages[frame];
  const int markWidth = m_markImage.GetWidth(), markHeight = m_markImage.GetHeight();
  for (const SAtlasMarkInfo& target : m_wayPoints) {
    // The comparisons are negated so that a NaN position is skipped too.
    if (target.type != TYPE_TARGET || !(target.miniMapX > 0.0f) || !(target.miniMapY > 0.0f)) continue;
    // The stored place is a corner meant for m_markImage. Adding half of that picture and taking
    // off half of this one keeps the middle: with widths 8 and 16, 70 becomes 66 and the middle
    // stays at 74.
    targetMark.SetPosition(
        static_cast<float>(TruncToInt(target.miniMapX) + markWidth / 2 - targetMark.GetWidth() / 2),
        static_cast<float>(TruncToInt(target.miniMapY) + markHeight / 2 - targetMark.GetHeight() / 2));
    targetMark.Render();
  }

  CCameraManager* cameras = CCameraManager::ms_singleton;
  if (CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr) {
    m_cameraImage.SetRotation(WrapDegrees(camera->GetRoll()));
    m_cameraImage.Render();
  }
}

// ---- observers

void CPythonMiniMap::AddObserver(DWORD id, float x, float y) {
  auto found = m_observers.find(id);
  if (found == m_observers.end()) {
    if (m_observers.size() >= kMaxObservers) {
      if (!m_observerRefusalTraced)
        TraceError("CPythonMiniMap::AddObserver - full at %zu: %u refused", m_observers.size(),
                   static_cast<unsigned>(id));
      // One trace is enough until RemoveObserver frees a place.
      m_observerRefusalTraced = true;
      return;
    }
    found = m_observers.emplace(id, SObserver()).first;
  }
  SObserver& observer = found->second;
  observer.curX = observer.srcX = observer.dstX = x;
  observer.curY = observer.srcY = observer.dstY = y;
  observer.startTime = ELTimer_GetMSec();
  observer.endTime = observer.startTime + kObserverMoveMs;
}

void CPythonMiniMap::MoveObserver(DWORD id, float x, float y) {
  auto found = m_observers.find(id);
  if (found == m_observers.end()) return;
  SObserver& observer = found->second;
  observer.startTime = ELTimer_GetMSec();
  observer.endTime = observer.startTime + kObserverMoveMs;
  // The new move starts where __CollectObservers last put the observer, so a move given in the
  // middle of another doesn't jump.
  observer.srcX = observer.curX;
  observer.srcY = observer.curY;
  observer.dstX = x;
  observer.dstY = y;
}

void CPythonMiniMap::RemoveObserver(DWORD id) {
  if (m_observers.erase(id)) m_observerRefusalTraced = false;
}

// ---- way points, targets and signal points

CPythonMiniMap::SAtlasMarkInfo* CPythonMiniMap::__FindWayPoint(DWORD id) {
  auto found = m_wayPointIndex.find(id);
  return found == m_wayPointIndex.end() ? nullptr : &m_wayPoints[found->second];
}

bool CPythonMiniMap::AddWayPoint(BYTE type, DWORD id, float x, float y, const std::string& text,
                                 DWORD chrVID) {
  auto found = m_wayPointIndex.find(id);
  if (found != m_wayPointIndex.end()) {
    // A known id changes nothing in its point: the new position, text and character are dropped,
    // the cursor is set to it, and the call still succeeds.
    m_markCursor = found->second;
    return true;
  }
  if (m_wayPoints.size() >= kMaxWayPoints) {
    if (!m_wayPointRefusalTraced)
      TraceError("CPythonMiniMap::AddWayPoint - full at %zu: %u refused", m_wayPoints.size(),
                 static_cast<unsigned>(id));
    m_wayPointRefusalTraced = true;
    return false;
  }
  SAtlasMarkInfo point;
  point.type = type;
  point.id = id;
  point.x = x;
  point.y = y;
  point.atlasX = __AtlasX(x);
  point.atlasY = __AtlasY(y);
  point.targetVID = chrVID;
  point.name = text;
  // The size before the push is the index the new point is about to get.
  m_wayPointIndex.emplace(id, m_wayPoints.size());
  m_wayPoints.push_back(point);
  return true;
}

// Keeps the list's order at the cost of a pass over the points behind the removed one; an unknown
// id is ignored.
void CPythonMiniMap::RemoveWayPoint(DWORD id) {
  auto found = m_wayPointIndex.find(id);
  if (found == m_wayPointIndex.end()) return;
  const size_t at = found->second;
  m_wayPointIndex.erase(found);
  m_wayPoints.erase(m_wayPoints.begin() + static_cast<std::ptrdiff_t>(at));
  // The ones behind it keep their order, one place up.
  for (size_t i = at; i < m_wayPoints.size(); ++i) m_wayPointIndex[m_wayPoints[i].id] = i;
  m_wayPointRefusalTraced = false;
}

// The target sits at 0, 0 until UpdateTarget places it. The id is cast to unsigned the same way in
// all target calls, so a negative id is found again.
void CPythonMiniMap::CreateTarget(int id, const char* name) {
  AddWayPoint(TYPE_TARGET, static_cast<DWORD>(id), 0.0f, 0.0f, name ? name : "", 0);
}

// With a character's id the target follows that character, and __UpdateTargets sets its position
// from the next update on.
void CPythonMiniMap::CreateTarget(int id, const char* name, DWORD vid) {
  AddWayPoint(TYPE_TARGET, static_cast<DWORD>(id), 0.0f, 0.0f, name ? name : "", vid);
}

// Takes a global position and stores it relative to the map's base: with a base of 409600, 412800
// becomes 3200. A position outside the map leaves the target where it was; the far edges still
// count as inside.
void CPythonMiniMap::UpdateTarget(int id, int x, int y) {
  SAtlasMarkInfo* target = __FindWayPoint(static_cast<DWORD>(id));
  if (!target) return;
  IAbstractCharacterManager* characters = Characters();
  // While the target's character exists its own position counts, and __UpdateTargets supplies
  // that.
  if (target->targetVID && characters && characters->GetInstancePtr(target->targetVID)) return;
  // In 64 bits: a global position far from a base near the top of the range must not wrap in.
  const int64_t localX = int64_t{x} - int64_t{m_mapBaseX};
  const int64_t localY = int64_t{y} - int64_t{m_mapBaseY};
  if (localX < 0 || localY < 0) return;
  if (int64_t{x} > int64_t{m_mapBaseX} + static_cast<int64_t>(m_mapWidth)) return;
  if (int64_t{y} > int64_t{m_mapBaseY} + static_cast<int64_t>(m_mapHeight)) return;
  target->x = static_cast<float>(localX);
  target->y = static_cast<float>(localY);
  target->atlasX = __AtlasX(target->x);
  target->atlasY = __AtlasY(target->y);
}

void CPythonMiniMap::DeleteTarget(int id) {
  RemoveWayPoint(static_cast<DWORD>(id));
}

void CPythonMiniMap::AddSignalPoint(float x, float y) {
  // The counter runs on for the whole session, across Destroy too, and a refused point also uses
  // up its number, so a later point does not take the id of an earlier one.
  static DWORD s_nextID = kFirstSignalPointID;
  const DWORD id = s_nextID++;
  if (!AddWayPoint(TYPE_WAYPOINT, id, x, y, "", 0)) return;
  // Recorded only once the way point is in the list, since this list tells ClearAllSignalPoint
  // what to remove.
  m_signalPoints.push_back({x, y, id});
}

void CPythonMiniMap::ClearAllSignalPoint() {
  for (const TSignalPoint& point : m_signalPoints) RemoveWayPoint(point.wayPointID);
  m_signalPoints.clear();
}

// ---- guild land

void CPythonMiniMap::ClearGuildArea() {
  m_guildAreas.clear();
}

// Areas are simply appended: registering one twice keeps both, until ClearGuildArea empties the
// list.
void CPythonMiniMap::RegisterGuildArea(DWORD, DWORD guildID, int64_t x, int64_t y, int64_t width,
                                       int64_t height) {
  SGuildAreaInfo area;
  area.guildID = guildID;
  area.x = x;
  area.y = y;
  area.width = width;
  area.height = height;
  m_guildAreas.push_back(area);
}

DWORD CPythonMiniMap::GetGuildAreaID(DWORD x, DWORD y) {
  // Widened to 64 bits to match the areas, so that adding a width to a position cannot wrap.
  const int64_t px = x, py = y;
  for (const SGuildAreaInfo& area : m_guildAreas) {
    // Both edges belong to the area: x 1000 with width 500 covers 1000 to 1500. Where areas touch
    // or overlap, the one registered first answers.
    if (area.x <= px && px <= area.x + area.width && area.y <= py && py <= area.y + area.height)
      return area.guildID;
  }
  return kNoGuildArea;
}

// ---- picking

bool CPythonMiniMap::GetPickedInstanceInfo(float screenX, float screenY, std::string& name, float* x,
                                           float* y, DWORD* colour) {
  const float dx = screenX - m_screenX - m_width * 0.5f;
  const float dy = screenY - m_screenY - m_height * 0.5f;
  // Written as a negated test so that NaN coordinates are refused as well.
  if (!(std::sqrt(dx * dx + dy * dy) <= m_markRadius)) return false;
  // Reverses the scaling of __InReach: 10 pixels right of the middle at zoom 2 are 10 / 2 * 200 =
  // 1000 units.
  const float pickedX = m_centerX + dx / m_scale * 200.0f;
  const float pickedY = m_centerY + dy / m_scale * 200.0f;

  CInstanceBase* answer = nullptr;
  IAbstractCharacterManager* characters = Characters();
  if (CInstanceBase* main = MainCharacter()) {
    const D3DXVECTOR3 position = PixelPosition(*main);
    // Dividing by the zoom keeps the tolerance constant on screen: 1200 units are always 6 pixels,
    // and below 1000 are 5 and 600 are 3.
    const float tolerance = 1200.0f / m_scale;
    if (std::fabs(position.x - pickedX) < tolerance && std::fabs(position.y - pickedY) < tolerance)
      answer = main;
  }
  // The main character has been tried first and wins over others at the same spot. Below zoom 1
  // nobody else can be picked.
  if (!answer && characters && m_scale >= 1.0f) {
    characters->ForEachInstance([&](CInstanceBase& instance) {
      if (instance.IsInvisibility()) return true;
      // Matches the drawing, which shows monster and player marks only from zoom 2.
      if ((instance.IsEnemy() || instance.IsPC()) && m_scale < 2.0f) return true;
      const bool large = instance.IsBoss() || (instance.IsNPC() && GetDungeonNPC(instance.GetRace()));
      const float tolerance = (large ? 1000.0f : 600.0f) / m_scale;
      const D3DXVECTOR3 position = PixelPosition(instance);
      if (std::fabs(position.x - pickedX) < tolerance && std::fabs(position.y - pickedY) < tolerance) {
        // The first character within tolerance is taken, not the nearest one.
        answer = &instance;
        return false;
      }
      return true;
    });
  }
  // The output arguments are left untouched when nothing was picked.
  if (!answer) return false;
  const D3DXVECTOR3 position = PixelPosition(*answer);
  name = answer->GetNameString();
  *x = position.x;
  *y = position.y;
  *colour = PackColour(answer->GetNameColor());
  return true;
}

// ---- helpers

float CPythonMiniMap::WrapDegrees(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  // fmod keeps the sign of its input, so a negative rest needs a full turn added: -90 becomes 270,
  // while 540 gives 180.
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  return wrapped;
}

DWORD CPythonMiniMap::PackColour(const D3DXCOLOR& colour) {
  auto channel = [](float value) -> DWORD {
    // Written this way round so that NaN becomes 0 as well; converting NaN to an integer would be
    // undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<DWORD>(value * 255.0f + 0.5f);
  };
  // Alpha goes in the top byte, then red, green and blue, the order Direct3D expects in a
  // D3DCOLOR; opaque red is 0xFFFF0000.
  return (channel(colour.a) << 24) | (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}
