// The atlas: the current map's picture with its fixed marks (the map's mark file, the server's NPC
// and boss lists), the way points, signal points and quest targets, the guild land and the player,
// and what lies under a point of it. Atlas positions are world positions scaled by the picture's
// size over the map's; while either size is unknown they are 0, so nothing is drawn or picked there.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AbstractCharacterManager.h"
#include "AbstractGuild.h"
#include "GameUtil.h"
#include "InstanceBase.h"
#include "MiniMapCommon.h"
#include "MultiTextData.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonMiniMap.h"
#include "PythonNonPlayer.h"
#include "PythonUtils.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace python_mini_map {

constexpr const char* kAtlasPlayerMark = "d:/tolv work/ui/minimap/playermark.sub";
// Given as the name of an area whose guild's name cannot be had; guildID is then left as the
// caller set it.
constexpr const char* kEmptyGuildArea = "empty_guild_area";
// Monster table types of the mark file's races.
constexpr BYTE kTableNPC = 1;
constexpr BYTE kTableNPCLike = 2;  // only the races below
constexpr BYTE kTableWarp = 3;
// Both ends belong to the range, so five races, 20702 to 20706, count as NPCs though their table
// type is 2.
constexpr DWORD kNPCLikeFirst = 20702, kNPCLikeLast = 20706;
// The server list's types.
constexpr BYTE kListNPC = 1;
// Not to be mixed up with the mark types: a 3 from the server means a warp, while a 3 in
// SAtlasMarkInfo::type is TYPE_NPC and a warp there is 5.
constexpr BYTE kListWarp = 3;

// A warp's name up to its first blank; a name that begins with one stays whole.
std::string CutAtFirstBlank(const std::string& name) {
  // Only a space cuts: "Forest 12" gives "Forest", while " Forest" and "Forest" come back whole.
  const size_t blank = name.find(' ');
  return blank == std::string::npos || blank == 0 ? name : name.substr(0, blank);
}

// Calls a method of the atlas window, holding it for the call.
void CallAtlasWindow(const CScriptWeakRef& window, const char* method, PyObject* args) {
  // The strong reference keeps the window alive even if its own method lets go of the last script
  // reference. The caller hands over its reference to args, so with no window left it is dropped
  // here or the tuple would leak; the X form also takes the null of a failed Py_BuildValue.
  const CScriptObjectRef held = window.Lock();
  if (!held) {
    Py_XDECREF(args);
    return;
  }
  PyCallClassMemberFunc(held.Get(), method, args);
}

// A name colour of the characters' table as the texture factor takes it.
DWORD NameColourFactor(UINT index) {
  return CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(index));
}

// What every atlas pass but the guild land's sets: atlas pixels, and the filtering.
void SaveAtlasPlacing(ScopedStates& states, const D3DXMATRIX& atlas, DWORD filter) {
  // The caller owns the ScopedStates, so the settings last for its whole pass and go back when its
  // scope ends. The matrix carries the atlas' screen position, which lets the passes place
  // pictures in plain atlas pixels.
  states.Transform(D3DTS_WORLD, &atlas);
  states.Sampler(0, D3DSAMP_MINFILTER, filter);
  states.Sampler(0, D3DSAMP_MAGFILTER, filter);
}

// The marks' tint: the picture's colour times the texture factor.
void SaveTint(ScopedStates& states, DWORD factor) {
  // The factor multiplies each channel of the picture's colour, so a white picture takes the name
  // colour as it is and a white factor leaves a picture unchanged.
  states.Render(D3DRS_TEXTUREFACTOR, factor);
  states.Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  states.Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  states.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

}  // namespace python_mini_map

using namespace python_mini_map;

// ---- scale

bool CPythonMiniMap::__HasAtlasScale() const {
  // All four sizes are asked for because the conversions divide by the map's size one way and by
  // the picture's the other; this test is what keeps them from dividing by zero.
  return m_mapWidth > 0.0f && m_mapHeight > 0.0f && m_atlasImageWidth > 0.0f && m_atlasImageHeight > 0.0f;
}

float CPythonMiniMap::__AtlasX(float x) const {
  // On a map 4 terrains wide (102400 units) with a picture 512 pixels wide, world 25600 lands on
  // atlas pixel 128.
  return __HasAtlasScale() ? x / m_mapWidth * m_atlasImageWidth : 0.0f;
}

float CPythonMiniMap::__AtlasY(float y) const {
  return __HasAtlasScale() ? y / m_mapHeight * m_atlasImageHeight : 0.0f;
}

float CPythonMiniMap::__WorldX(float atlasX) const {
  // The inverse of __AtlasX: pixel 128 of a 512-pixel picture over 102400 units is world 25600. It
  // is a pure scale without an offset, so it also turns a length in pixels into one in units, as
  // GetAtlasInfo does for its reach.
  return __HasAtlasScale() ? atlasX * m_mapWidth / m_atlasImageWidth : 0.0f;
}

float CPythonMiniMap::__WorldY(float atlasY) const {
  return __HasAtlasScale() ? atlasY * m_mapHeight / m_atlasImageHeight : 0.0f;
}

// ---- loading

bool CPythonMiniMap::LoadAtlas() {
  // Off an outdoor map this leaves before the marks are touched. A mark file that fails to load
  // does not change the result: the atlas then has its picture but no marks from the file.
  if (!__LoadAtlasImage()) return false;
  __LoadAtlasMarkInfo();
  if (m_atlasVisible) CallAtlasWindow(m_atlasWindow, "Show", Py_BuildValue("()"));
  return true;
}

bool CPythonMiniMap::__LoadAtlasImage() {
  CMapManager* map = OutdoorMap();
  if (!map) return false;
  CMapOutdoor& outdoor = map->GetMapOutdoorRef();
  const std::string& mapName = outdoor.GetName();

  // Whole paths: a long map name never cuts into another file's name.
  std::string path = mapName + "/atlas.sub";
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  // A picture packed in the map's own folder wins; the user interface's folder is used when the
  // packs do not hold one or there is no pack manager.
  if (!packs || !packs->isExist(path.c_str())) path = "d:/tolv work/ui/atlas/" + mapName + "/atlas.sub";

  // Emptied first, so that the last map's picture does not stay under the new map's sizes when the
  // new one cannot be loaded.
  m_atlasImage.Destroy();
  m_atlasPlayerImage.Destroy();
  if (CGraphicImage* image = __LoadImage(path)) {
    m_atlasImage.SetImagePointer(image);
    m_atlasLoaded = !image->IsEmpty();
  }
  __SetImage(m_atlasPlayerImage, kAtlasPlayerMark);

  // Locals of the exact types the map writes through its pointers: DWORD is unsigned long, and a
  // pointer to it does not convert to uint32_t*.
  uint32_t baseX = 0, baseY = 0;
  outdoor.GetBaseXY(&baseX, &baseY);
  m_mapBaseX = baseX;
  m_mapBaseY = baseY;
  int16_t terrainsX = 0, terrainsY = 0;
  outdoor.GetTerrainCount(&terrainsX, &terrainsY);
  // Four terrains of 25600 units make a map 102400 units wide.
  m_mapWidth = static_cast<float>(terrainsX) * kTerrainUnits;
  m_mapHeight = static_cast<float>(terrainsY) * kTerrainUnits;
  // Read only after the new picture is set, as every conversion between world and atlas rests on
  // these sizes.
  m_atlasImageWidth = static_cast<float>(m_atlasImage.GetWidth());
  m_atlasImageHeight = static_cast<float>(m_atlasImage.GetHeight());
  // Cleared even when no picture was found, so __RestoreDroppedAtlas does not try the files again
  // on each Update.
  m_atlasDropped = false;
  return true;
}

void CPythonMiniMap::__RestoreDroppedAtlas() {
  // The result can be ignored: off an outdoor map the flag stays set, and a later call tries
  // again.
  if (m_atlasDropped) __LoadAtlasImage();
}

void CPythonMiniMap::__LoadAtlasMarkInfo() {
  // Cleared before anything can fail, so marks and guild land of the last map never stay on the
  // new one. This also empties the boss list, which the file does not fill again.
  ClearAtlasMarkInfo();
  m_guildAreas.clear();
  CMapManager* map = OutdoorMap();
  if (!map) return;

  const std::string path = "locale/common/map/" + map->GetMapOutdoorRef().GetName() + "_point.txt";
  CTokenVectorMap marks;
  if (!LoadMultipleTextData(path.c_str(), marks)) {
    TraceError(" CPythonMiniMap::__LoadAtlasMarkInfo File Load %s ERROR\n", path.c_str());
    return;
  }
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  const size_t count = marks.size();
  // Entries are keyed by their number as text, "0", "1" and so on, and are taken in that order,
  // which is also the order they are drawn and picked in. A missing number or an entry with fewer
  // than three tokens (x, y, race) is skipped.
  for (size_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "%lu", static_cast<unsigned long>(i));
    auto found = marks.find(key);
    if (found == marks.end() || found->second.size() < 3) continue;
    const std::vector<std::string>& tokens = found->second;
    const DWORD race = static_cast<DWORD>(std::strtoul(tokens[2].c_str(), nullptr, 10));
    const CPythonNonPlayer::SMobTable_r255* table = mobs ? mobs->GetTable(race) : nullptr;
    // The table's type decides the list, so a race without a table gets no mark. Past this line
    // mobs is known not to be null.
    if (!table) continue;

    // atlasX and atlasY stay 0 here; __RenderAtlasMarks works out the place of these marks from x
    // and y at each draw.
    SAtlasMarkInfo mark;
    mark.x = static_cast<float>(std::atof(tokens[0].c_str()));
    mark.y = static_cast<float>(std::atof(tokens[1].c_str()));
    mark.name = mobs->GetMonsterName(race);
    if (table->bType == kTableWarp) {
      mark.type = TYPE_WARP;
      mark.name = CutAtFirstBlank(mark.name);
      m_atlasWarpMarks.push_back(mark);
    } else if (table->bType == kTableNPC) {
      mark.type = TYPE_NPC;
      (GetDungeonNPC(race) ? m_atlasDungeonMarks : m_atlasNpcMarks).push_back(mark);
    } else if (table->bType == kTableNPCLike && race >= kNPCLikeFirst && race <= kNPCLikeLast) {
      mark.type = TYPE_NPC;
      m_atlasNpcMarks.push_back(mark);
    }
  }
}

// ---- the server's lists

void CPythonMiniMap::ClearAtlasMarkInfo() {
  // Bosses go as well, so a boss list has to be registered after this call, not before it. Way
  // points and guild areas are kept.
  m_atlasNpcMarks.clear();
  m_atlasWarpMarks.clear();
  m_atlasDungeonMarks.clear();
  m_atlasBossMarks.clear();
}

void CPythonMiniMap::RegisterAtlasMark(BYTE type, const char* name, int64_t x, int64_t y) {
  SAtlasMarkInfo mark;
  mark.x = static_cast<float>(x);
  mark.y = static_cast<float>(y);
  // The picture's top-left corner, so that its middle lies on the spot: a mark at atlas pixel 128
  // with a picture 8 wide gets 124.
  mark.atlasX = __AtlasX(mark.x) - static_cast<float>(m_markImage.GetWidth()) * 0.5f;
  mark.atlasY = __AtlasY(mark.y) - static_cast<float>(m_markImage.GetHeight()) * 0.5f;
  mark.name = name ? name : "";
  // A mark of another type is dropped without a word. Nothing looks for duplicates: the same mark
  // registered twice is held twice.
  if (type == kListNPC) {
    mark.type = TYPE_NPC;
    m_atlasNpcMarks.push_back(mark);
  } else if (type == kListWarp) {
    mark.type = TYPE_WARP;
    mark.name = CutAtFirstBlank(mark.name);
    m_atlasWarpMarks.push_back(mark);
  }
}

void CPythonMiniMap::ClearAtlasMarkInfoBoss() {
  m_atlasBossMarks.clear();
}

void CPythonMiniMap::RegisterAtlasMarkBoss(BYTE, const char* name, int64_t x, int64_t y, DWORD race,
                                           DWORD value) {
  // The race alone decides; the list's type is not looked at.
  if (!IsBoss(race)) return;
  SAtlasMarkInfo mark;
  mark.type = TYPE_NPC;
  mark.bossValue = value;
  mark.x = static_cast<float>(x);
  mark.y = static_cast<float>(y);
  // Fixed here once and drawn as stored, unlike the other lists' places, so the atlas' sizes and
  // the boss picture must be loaded before the server's bosses are registered.
  mark.atlasX = __AtlasX(mark.x) - static_cast<float>(m_bossMarkImage.GetWidth()) * 0.5f;
  mark.atlasY = __AtlasY(mark.y) - static_cast<float>(m_bossMarkImage.GetHeight()) * 0.5f;
  mark.name = name ? name : "";
  m_atlasBossMarks.push_back(mark);
}

// ---- the frame

void CPythonMiniMap::UpdateAtlas() {
  // Without a main character the player's mark keeps its last place and angle, while the guild
  // areas below are still brought up to date.
  if (CInstanceBase* main = MainCharacter()) {
    D3DXVECTOR3 position;
    main->NEW_GetPixelPosition(&position);
    m_atlasPlayerImage.SetPosition(
        __AtlasX(position.x) - static_cast<float>(m_atlasPlayerImage.GetWidth()) * 0.5f,
        __AtlasY(position.y) - static_cast<float>(m_atlasPlayerImage.GetHeight()) * 0.5f);
    // 540 is 180 plus a full turn, which keeps the difference positive for rotations up to 360: 0
    // gives 180, and 90 gives 450, wrapped to 90.
    m_atlasPlayerImage.SetRotation(WrapDegrees(540.0f - main->GetRotation()));
  }
  // Drawing and picking both use these rectangles, so they are worked out anew from the world
  // values to follow a change of the map's or the picture's size.
  for (SGuildAreaInfo& area : m_guildAreas) {
    area.atlasLeft = __AtlasX(static_cast<float>(area.x));
    area.atlasTop = __AtlasY(static_cast<float>(area.y));
    area.atlasRight = __AtlasX(static_cast<float>(area.x + area.width));
    area.atlasBottom = __AtlasY(static_cast<float>(area.y + area.height));
  }
}

void CPythonMiniMap::__RenderAtlasMarks(const std::vector<SAtlasMarkInfo>& marks,
                                        CGraphicImageInstance& image) {
  const float halfWidth = static_cast<float>(image.GetWidth()) * 0.5f;
  const float halfHeight = static_cast<float>(image.GetHeight()) * 0.5f;
  for (const SAtlasMarkInfo& mark : marks) {
    // One picture is moved from mark to mark, and its place is taken from the world position each
    // time, so a newly loaded atlas needs no update of the marks.
    image.SetPosition(__AtlasX(mark.x) - halfWidth, __AtlasY(mark.y) - halfHeight);
    image.Render();
  }
}

void CPythonMiniMap::RenderAtlas(float x, float y) {
  if (!m_atlasVisible || !HasDevice()) return;
  // _41 and _42 are the matrix's shift in x and y. GetAtlasInfo subtracts the same stored
  // position, so a point is looked up where the atlas was last drawn.
  if (x != m_atlasScreenX || y != m_atlasScreenY) {
    m_atlasScreenX = x;
    m_atlasScreenY = y;
    m_atlasMatrix._41 = x;
    m_atlasMatrix._42 = y;
  }
  // In atlas pixels up to the guild land, which is placed on the screen.
  __RenderAtlasPicture();
  // The order is the painting order: the picture has to come first or it would cover the marks,
  // and the guild land ends up on top.
  __RenderAtlasFixedMarks();
  __RenderAtlasWayPoints();
  __RenderAtlasPlayer();
  __RenderAtlasGuildAreas();
}

void CPythonMiniMap::__RenderAtlasPicture() {
  ScopedStates states;
  SaveAtlasPlacing(states, m_atlasMatrix, D3DTEXF_POINT);
  // The place within the atlas is its origin; the world matrix does the move to the screen.
  m_atlasImage.SetPosition(0.0f, 0.0f);
  m_atlasImage.Render();
}

void CPythonMiniMap::__RenderAtlasFixedMarks() {
  ScopedStates states;
  SaveAtlasPlacing(states, m_atlasMatrix, D3DTEXF_POINT);
  SaveTint(states, NameColourFactor(CInstanceBase::NAMECOLOR_NORMAL_NPC));
  __RenderAtlasMarks(m_atlasNpcMarks, m_markImage);
  // Each list in its colour; dungeon NPCs and bosses in their own pictures' colours.
  CStateManager& state = states.state();
  // Set directly because SaveTint has already saved the factor; the scope's end brings back the
  // value from before the pass, not the NPC colour.
  state.SetRenderState(D3DRS_TEXTUREFACTOR, NameColourFactor(CInstanceBase::NAMECOLOR_WARP));
  __RenderAtlasMarks(m_atlasWarpMarks, m_markImage);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  __RenderAtlasMarks(m_atlasDungeonMarks, m_dungeonMarkImage);
  // Drawn from the corner stored at registration, not through __RenderAtlasMarks.
  for (const SAtlasMarkInfo& mark : m_atlasBossMarks) {
    m_bossMarkImage.SetPosition(mark.atlasX, mark.atlasY);
    m_bossMarkImage.Render();
  }
}

void CPythonMiniMap::__RenderAtlasWayPoints() {
  ScopedStates states;
  SaveAtlasPlacing(states, m_atlasMatrix, D3DTEXF_LINEAR);
  SaveTint(states, NameColourFactor(CInstanceBase::NAMECOLOR_WAYPOINT));
  // Placed way points only, each at its frame of the animation in whole pixels.
  const DWORD frame = ELTimer_GetMSec() / 67;
  for (const SAtlasMarkInfo& point : m_wayPoints) {
    // 0 is the mark of a point not placed yet, and the negated test also skips NaN.
    if (!(point.atlasX > 0.0f) || !(point.atlasY > 0.0f)) continue;
    // A frame lasts 67 ms, so a target's 12 frames loop in 804 ms and a way point's 15 in 1005 ms.
    // At 1000 ms the count is 14: target frame 2, way point frame 14.
    CGraphicExpandedImageInstance& image = point.type == TYPE_TARGET
                                               ? m_targetAnimImages[frame % kTargetFrameCount]
                                               : m_wayPointAnimImages[frame % kWayPointFrameCount];
    // Here atlasX is the middle of the picture, not its corner: 100.7 with a picture 32 wide
    // starts at 100 - 16 = 84.
    image.SetPosition(static_cast<float>(TruncToInt(point.atlasX) - image.GetWidth() / 2),
                      static_cast<float>(TruncToInt(point.atlasY) - image.GetHeight() / 2));
    image.Render();
  }
}

void CPythonMiniMap::__RenderAtlasPlayer() {
  // The player blinks: 500 ms shown, 500 ms not.
  if ((ELTimer_GetMSec() / 500) % 2 == 0) return;
  // Reached in the odd half seconds of the engine's clock, 500 to 999 ms for example. Place and
  // angle are those of the last UpdateAtlas.
  ScopedStates states;
  SaveAtlasPlacing(states, m_atlasMatrix, D3DTEXF_LINEAR);
  m_atlasPlayerImage.Render();
}

void CPythonMiniMap::__RenderAtlasGuildAreas() {
  ScopedStates states;
  // With the identity matrix nothing adds the atlas' screen position, so it is added by hand
  // below.
  states.Transform(D3DTS_WORLD, &m_identityMatrix);
  // Each area's mark at the middle of its rectangle, on the screen.
  const float halfWidth = static_cast<float>(m_guildAreaImage.GetWidth()) / 2.0f;
  const float halfHeight = static_cast<float>(m_guildAreaImage.GetHeight()) / 2.0f;
  for (const SGuildAreaInfo& area : m_guildAreas) {
    m_guildAreaImage.SetPosition((area.atlasLeft + area.atlasRight) * 0.5f + m_atlasScreenX - halfWidth,
                                 (area.atlasTop + area.atlasBottom) * 0.5f + m_atlasScreenY - halfHeight);
    m_guildAreaImage.Render();
  }
}

// ---- questions

bool CPythonMiniMap::GetAtlasInfo(float screenX, float screenY, std::string& name, float* x, float* y,
                                  DWORD* colour, DWORD* guildID, DWORD* bossValue, bool* boss) {
  // Without the map's and the picture's sizes no point of the atlas means a place.
  if (!__HasAtlasScale()) return false;
  // Both coordinates are written before the search, so they hold the point's world position even
  // when nothing is found and the answer is false.
  const float px = __WorldX(screenX - m_atlasScreenX);
  const float py = __WorldY(screenY - m_atlasScreenY);
  *x = px;
  *y = py;
  // Five atlas pixels as a world distance, so the reach looks the same on maps of all sizes: 1000
  // units for 102400 units on 512 pixels.
  const float tx = __WorldX(5.0f), ty = __WorldY(5.0f);

  // Asked first, so the player wins over a mark at the same spot.
  if (CInstanceBase* main = MainCharacter()) {
    D3DXVECTOR3 position;
    main->NEW_GetPixelPosition(&position);
    if (std::fabs(position.x - px) < tx && std::fabs(position.y - py) < ty) {
      name = main->GetNameString();
      *x = position.x;
      *y = position.y;
      *colour = PackColour(main->GetNameColor());
      return true;
    }
  }

  // The reach is 2.5 pixels to the left and above but 5 to the right and below, limits excluded:
  // with tx 1000, a mark at 10000 answers from above 9500 to below 11000.
  auto hit = [&](const SAtlasMarkInfo& mark) {
    return mark.x - tx / 2.0f < px && px < mark.x + tx && mark.y - ty / 2.0f < py && py < mark.y + ty;
  };
  // The coordinates become the mark's own, replacing those of the point.
  auto answer = [&](const SAtlasMarkInfo& mark, UINT index) {
    name = mark.name;
    *x = mark.x;
    *y = mark.y;
    *colour = PackColour(CInstanceBase::GetIndexedNameColor(index));
  };
  struct SList {
    const std::vector<SAtlasMarkInfo>& marks;
    UINT colour;
    bool placedOnly;  // way points count only where the atlas shows them
  };
  const SList lists[] = {{m_atlasNpcMarks, CInstanceBase::NAMECOLOR_NORMAL_NPC, false},
                         {m_atlasWarpMarks, CInstanceBase::NAMECOLOR_WARP, false},
                         {m_wayPoints, CInstanceBase::NAMECOLOR_WAYPOINT, true}};
  // The order decides between marks that overlap: NPCs, warps, then way points, and within a list
  // the earliest entry. These answers leave bossValue and boss unwritten, so the caller must set
  // them beforehand.
  for (const SList& list : lists) {
    for (const SAtlasMarkInfo& mark : list.marks) {
      if (list.placedOnly && !(mark.atlasX > 0.0f && mark.atlasY > 0.0f)) continue;
      if (!hit(mark)) continue;
      answer(mark, list.colour);
      return true;
    }
  }
  // Kept out of the table above because dungeon NPCs and bosses also write bossValue and boss.
  for (const SAtlasMarkInfo& mark : m_atlasDungeonMarks) {
    if (!hit(mark)) continue;
    answer(mark, CInstanceBase::NAMECOLOR_NORMAL_NPC);
    *bossValue = 0;
    *boss = false;
    return true;
  }
  for (const SAtlasMarkInfo& mark : m_atlasBossMarks) {
    if (!hit(mark)) continue;
    answer(mark, CInstanceBase::NAMECOLOR_NORMAL_MOB);
    *bossValue = mark.bossValue;
    *boss = true;
    return true;
  }

  // Guild land comes last, so a mark standing on it is found before the land. The test is in atlas
  // pixels, edges included, against the rectangles of the last UpdateAtlas.
  const float ax = screenX - m_atlasScreenX, ay = screenY - m_atlasScreenY;
  for (const SGuildAreaInfo& area : m_guildAreas) {
    if (!(area.atlasLeft <= ax && ax <= area.atlasRight && area.atlasTop <= ay && ay <= area.atlasBottom))
      continue;
    std::string guildName;
    IAbstractGuild* guild = IAbstractGuild::ms_singleton;
    if (guild && guild->GetGuildName(area.guildID, &guildName)) {
      name = guildName;
      *guildID = area.guildID;
    } else {
      name = kEmptyGuildArea;
    }
    *x = static_cast<float>(area.x + area.width / 2);
    *y = static_cast<float>(area.y + area.height / 2);
    *colour = PackColour(CInstanceBase::GetIndexedNameColor(CInstanceBase::NAMECOLOR_PARTY));
    return true;
  }
  return false;
}

bool CPythonMiniMap::GetAtlasSize(float* width, float* height) {
  if (!OutdoorMap()) return false;
  *width = m_atlasImageWidth;
  *height = m_atlasImageHeight;
  return true;
}

// ---- the window

void CPythonMiniMap::RegisterAtlasWindow(PyObject* window) {
  // None is turned into null, as a reference to None would otherwise pass for a window and get the
  // calls. The script has to keep the window alive itself.
  m_atlasWindow.Reset(window == Py_None ? nullptr : window);
}

void CPythonMiniMap::UnregisterAtlasWindow() {
  m_atlasWindow.Reset();
}

void CPythonMiniMap::OpenAtlasWindow() {
  // Does not ask for m_atlasVisible, unlike LoadAtlas, and does not set it either.
  CallAtlasWindow(m_atlasWindow, "Show", Py_BuildValue("()"));
}

void CPythonMiniMap::SetAtlasCenterPosition(int x, int y) {
  // The tuple gives the method x and y as two separate arguments; CallAtlasWindow takes it over,
  // also when no window is registered.
  CallAtlasWindow(m_atlasWindow, "SetCenterPositionAdjust", Py_BuildValue("(ii)", x, y));
}
