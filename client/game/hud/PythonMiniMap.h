#pragma once

// The round minimap of the game window and the atlas, the whole-map window, over one set of data.
//
// The minimap draws the minimap pictures of the 3 x 3 terrains around the player through a round
// mask, a mark for every character within reach (and the server's party observers), the player's
// own mark turned with the character, the camera's view cone, the automatic hunt's range circle and
// anchor, and blinking marks for quest targets on its rim; it zooms over 500 ms. The atlas
// (PythonMiniMapAtlas.cpp) draws the map's picture with its fixed NPC, warp, dungeon and boss
// marks, the animated way points, signal points and quest targets, the guild land and the blinking
// player, and names what lies under a point.
//
// Positions called world positions are the map's units in the server's axes (the characters' pixel
// positions); one terrain is 25600 units. Screen positions are pixels; atlas positions are pixels
// of the atlas picture.
//
// The scripts drive it through the miniMap module; the game connection and the player reach it as
// IAbstractMiniMap, the background (to load a new map's atlas) as IAbstractWorldMiniMap. Owned by
// the application object; game thread only, no locks.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractMiniMap.h"
#include "AbstractWorldMiniMap.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicIndexBuffer.h"
#include "GraphicVertexBuffer.h"
#include "Screen.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CInstanceBase;

class CPythonMiniMap : public CScreen,
                       public CSingleton<CPythonMiniMap>,
                       public IAbstractMiniMap,
                       public IAbstractWorldMiniMap {
 public:
  // Mark types of the atlas and the way points (the miniMap module's TYPE_NPC, TYPE_WARP and
  // TYPE_WAYPOINT), and quest targets.
  enum {
    TYPE_NPC = 3,
    TYPE_WARP = 5,
    TYPE_WAYPOINT = 6,
    TYPE_TARGET = 13,
  };
  static constexpr int kTargetFrameCount = 12;
  static constexpr int kWayPointFrameCount = 15;
  static constexpr int kTargetMarkFrameCount = 2;
  // The first signal point's way-point id.
  static constexpr DWORD kFirstSignalPointID = 255;
  static constexpr float kMinScale = 0.5f;
  static constexpr float kMaxScale = 4.0f;
  static constexpr uint32_t kZoomMs = 500;
  static constexpr uint32_t kObserverMoveMs = 1000;
  // A quest target farther out sits on this rim (pixels), shifted by 2 on each axis.
  static constexpr float kTargetRim = 55.0f;
  static constexpr DWORD kNoGuildArea = 0xFFFFFFFF;
  // What the server and the scripts may add: a new observer or way point (the scripts', signal points
  // and quest targets together) beyond these is refused. Ids already held are placed or kept as ever.
  static constexpr size_t kMaxObservers = 256;
  static constexpr size_t kMaxWayPoints = 256;

  struct SMarkPosition {
    float x = 0.0f, y = 0.0f;  // the mark picture's top-left corner on the screen
    UINT nameColor = 0;        // the name-colour index it is tinted with
  };
  struct SObserver {
    float curX = 0.0f, curY = 0.0f;
    float srcX = 0.0f, srcY = 0.0f;
    float dstX = 0.0f, dstY = 0.0f;
    DWORD startTime = 0, endTime = 0;  // the engine's milliseconds
  };
  struct SAtlasMarkInfo {
    BYTE type = 0;
    DWORD id = 0;
    float x = 0.0f, y = 0.0f;                // world
    float atlasX = 0.0f, atlasY = 0.0f;      // atlas picture
    float miniMapX = 0.0f, miniMapY = 0.0f;  // screen, quest targets only
    DWORD targetVID = 0;                     // the character a target follows, 0 for none
    std::string name;
    DWORD bossValue = 0;  // what the server sends with a boss
  };
  struct SGuildAreaInfo {
    DWORD guildID = 0;
    int64_t x = 0, y = 0, width = 0, height = 0;  // world
    // Atlas picture.
    float atlasLeft = 0.0f, atlasTop = 0.0f, atlasRight = 0.0f, atlasBottom = 0.0f;
  };
  struct TSignalPoint {
    float x = 0.0f, y = 0.0f;
    DWORD wayPointID = 0;
  };

  CPythonMiniMap();
  ~CPythonMiniMap() override;
  CPythonMiniMap(const CPythonMiniMap&) = delete;
  CPythonMiniMap& operator=(const CPythonMiniMap&) = delete;

  using CSingleton<CPythonMiniMap>::ms_singleton;

  // ---- life cycle
  // The pictures and the terrain's buffers; true when both buffers were made.
  bool Create();
  // Everything released and back to its start values, but the observers, the atlas marks and the
  // guild areas; the atlas picture of the map entered comes back with the next Create or Update.
  void Destroy();

  // ---- the minimap
  // The zoom's step, recentring on the player's world position, and this frame's marks.
  void Update(float x, float y);
  // Draws at the screen position (outdoor map, shown, map ready).
  void Render(float x, float y);
  void Show() { m_visible = true; }
  void Hide() { m_visible = false; }
  bool CanShow() const { return m_visible; }
  // At once, within 0.5 to 4; the zoom's target stays, so the next Update goes back to it.
  void SetScale(float scale);
  // A 500 ms zoom to twice or half the current target (4 and 0.5 at most).
  void ScaleUp();
  void ScaleDown();
  float GetScale() const { return m_scale; }
  float GetScaleTarget() const { return m_scaleTo; }
  float GetMarkRadius() const { return m_markRadius; }
  // Stored only: the next change repositions.
  void SetMiniMapSize(float width, float height);
  void SetCenterPosition(float x, float y);
  // The camera picture of the current field-of-view option.
  void UpdateFieldOfView();
  void ChangeAutoHuntRange(float range);
  void SetAutoHuntRangeVisible(bool visible) { m_autoHuntRangeVisible = visible; }
  bool IsAutoHuntRangeVisible() const { return m_autoHuntRangeVisible; }

  // ---- observers, way points, targets, signal points, guild land
  void AddObserver(DWORD id, float x, float y) override;
  void MoveObserver(DWORD id, float x, float y) override;
  void RemoveObserver(DWORD id) override;
  // Nothing changes when a way point of the id exists. False only when a new one is refused (full).
  bool AddWayPoint(BYTE type, DWORD id, float x, float y, const std::string& text, DWORD chrVID);
  void RemoveWayPoint(DWORD id);
  void CreateTarget(int id, const char* name) override;
  void CreateTarget(int id, const char* name, DWORD vid) override;
  void UpdateTarget(int id, int x, int y) override;
  void DeleteTarget(int id) override;
  void AddSignalPoint(float x, float y) override;
  void ClearAllSignalPoint() override;
  void ClearGuildArea() override;
  void RegisterGuildArea(DWORD areaID, DWORD guildID, int64_t x, int64_t y, int64_t width,
                         int64_t height) override;
  DWORD GetGuildAreaID(DWORD x, DWORD y) override;
  // The character under a screen point of the minimap: its name, world position and name colour
  // (0xAARRGGBB).
  bool GetPickedInstanceInfo(float screenX, float screenY, std::string& name, float* x, float* y,
                             DWORD* colour);

  // ---- the player's automatic hunt
  float GetAutoHuntRange() override { return m_autoHuntRange; }
  void SetAutoHuntDisplay(bool on) override { m_autoHuntRangeVisible = on; }

  // ---- the atlas (PythonMiniMapAtlas.cpp)
  bool LoadAtlas() override;
  void ClearAtlasMarkInfo() override;
  void RegisterAtlasMark(BYTE type, const char* name, int64_t x, int64_t y) override;
  void ClearAtlasMarkInfoBoss() override;
  void RegisterAtlasMarkBoss(BYTE type, const char* name, int64_t x, int64_t y, DWORD race,
                             DWORD value) override;
  void UpdateAtlas();
  void RenderAtlas(float x, float y);
  // What lies under a screen point of the atlas; outputs a branch does not set keep their values.
  bool GetAtlasInfo(float screenX, float screenY, std::string& name, float* x, float* y, DWORD* colour,
                    DWORD* guildID, DWORD* bossValue, bool* boss);
  // The atlas picture's size; false (nothing written) off an outdoor map.
  bool GetAtlasSize(float* width, float* height);
  bool IsAtlas() const { return m_atlasLoaded; }
  void ShowAtlas() { m_atlasVisible = true; }
  void HideAtlas() { m_atlasVisible = false; }
  bool CanShowAtlas() const { return m_atlasVisible; }
  // Held weakly: the scripts' collection destroys the window. None or null forgets it.
  void RegisterAtlasWindow(PyObject* window);
  void UnregisterAtlasWindow();
  PyObject* GetAtlasWindow() const { return m_atlasWindow.Get(); }
  // The window's "Show" and "SetCenterPositionAdjust" (x, y), when one is registered.
  void OpenAtlasWindow() override;
  void SetAtlasCenterPosition(int x, int y) override;

  // ---- what the tests and benchmarks read
  const std::vector<SMarkPosition>& GetPartyMarks() const { return m_partyMarks; }
  const std::vector<SMarkPosition>& GetPCMarks() const { return m_pcMarks; }
  const std::vector<SMarkPosition>& GetNPCMarks() const { return m_npcMarks; }
  const std::vector<SMarkPosition>& GetMonsterMarks() const { return m_monsterMarks; }
  const std::vector<SMarkPosition>& GetWarpMarks() const { return m_warpMarks; }
  const std::vector<SMarkPosition>& GetBossMarks() const { return m_bossMarks; }
  const std::vector<SMarkPosition>& GetDungeonMarks() const { return m_dungeonMarks; }
  const std::map<DWORD, SObserver>& GetObservers() const { return m_observers; }
  const std::vector<SAtlasMarkInfo>& GetWayPoints() const { return m_wayPoints; }
  const std::vector<SAtlasMarkInfo>& GetAtlasNPCMarks() const { return m_atlasNpcMarks; }
  const std::vector<SAtlasMarkInfo>& GetAtlasWarpMarks() const { return m_atlasWarpMarks; }
  const std::vector<SAtlasMarkInfo>& GetAtlasDungeonMarks() const { return m_atlasDungeonMarks; }
  const std::vector<SAtlasMarkInfo>& GetAtlasBossMarks() const { return m_atlasBossMarks; }
  const std::vector<SGuildAreaInfo>& GetGuildAreas() const { return m_guildAreas; }
  const std::vector<TSignalPoint>& GetSignalPoints() const { return m_signalPoints; }
  float GetCenterX() const { return m_centerX; }
  float GetCenterY() const { return m_centerY; }
  float GetCellOffsetX() const { return m_cellOffsetX; }
  float GetCellOffsetY() const { return m_cellOffsetY; }
  float GetScreenX() const { return m_screenX; }
  float GetScreenY() const { return m_screenY; }
  float GetWidth() const { return m_width; }
  float GetHeight() const { return m_height; }
  const D3DXMATRIX& GetWorldMatrix() const { return m_worldMatrix; }
  const D3DXMATRIX& GetFilterMatrix() const { return m_filterMatrix; }
  IDirect3DTexture9* GetTerrainTexture(int slot) const { return m_terrainTextures[slot]; }
  const CGraphicVertexBuffer& GetVertexBuffer() const { return m_vertexBuffer; }
  const CGraphicIndexBuffer& GetIndexBuffer() const { return m_indexBuffer; }
  // The pictures, by their roles.
  CGraphicImageInstance& GetMarkImage() { return m_markImage; }
  CGraphicImageInstance& GetBossMarkImage() { return m_bossMarkImage; }
  CGraphicImageInstance& GetDungeonMarkImage() { return m_dungeonMarkImage; }
  CGraphicImageInstance& GetFilterImage() { return m_filterImage; }
  CGraphicExpandedImageInstance& GetCameraImage() { return m_cameraImage; }
  CGraphicExpandedImageInstance& GetPlayerImage() { return m_playerImage; }
  CGraphicExpandedImageInstance& GetRangeImage() { return m_rangeImage; }
  CGraphicExpandedImageInstance& GetStarImage() { return m_starImage; }
  CGraphicExpandedImageInstance& GetAtlasPlayerImage() { return m_atlasPlayerImage; }
  CGraphicImageInstance& GetAtlasImage() { return m_atlasImage; }
  CGraphicImageInstance& GetGuildAreaImage() { return m_guildAreaImage; }
  CGraphicExpandedImageInstance& GetTargetFrame(int frame) { return m_targetAnimImages[frame]; }
  CGraphicExpandedImageInstance& GetWayPointFrame(int frame) { return m_wayPointAnimImages[frame]; }
  CGraphicExpandedImageInstance& GetTargetMarkFrame(int frame) { return m_targetMarkImages[frame]; }
  float GetAtlasScreenX() const { return m_atlasScreenX; }
  float GetAtlasScreenY() const { return m_atlasScreenY; }
  float GetMapWidth() const { return m_mapWidth; }
  float GetMapHeight() const { return m_mapHeight; }
  float GetAtlasImageWidth() const { return m_atlasImageWidth; }
  float GetAtlasImageHeight() const { return m_atlasImageHeight; }
  DWORD GetMapBaseX() const { return m_mapBaseX; }
  DWORD GetMapBaseY() const { return m_mapBaseY; }

  // An angle in degrees brought into 0..360 (the remainder; 0 for a number that is not finite).
  static float WrapDegrees(float degrees);
  // A name colour as 8-bit A, R, G, B, each channel rounded from 0..1 and clamped (NaN gives 0).
  static DWORD PackColour(const D3DXCOLOR& colour);

 private:
  void __Initialize();
  // After every change of size, zoom, centre or screen position.
  void __SetPosition();
  void __UpdateZoom();
  void __CollectMarks();
  void __CollectObservers();
  void __UpdateTargets();
  // The way point of the id, or null.
  SAtlasMarkInfo* __FindWayPoint(DWORD id);
  // Places a mark d pixels from the centre for a picture of the size.
  SMarkPosition __MarkAt(float dx, float dy, int width, int height, UINT colour) const;
  // d = (position - centre) x 0.005 x scale, and whether it lies within the marks' reach.
  bool __InReach(float x, float y, float* dx, float* dy) const;
  void __RenderTerrain();
  void __RenderMarks();
  void __RenderOverlays();
  // Each mark in the name colour (-1: the mark's own), its red, green and blue times brightness.
  void __RenderMarkList(const std::vector<SMarkPosition>& marks, int colour, float brightness);
  // An image by path: the resource manager's picture, or null when it cannot be had.
  static CGraphicImage* __LoadImage(const std::string& path);
  static void __SetImage(CGraphicImageInstance& instance, const std::string& path);

  // ---- the atlas (PythonMiniMapAtlas.cpp)
  // The current outdoor map's atlas picture, the player's mark on it, the map's base and sizes; false
  // off an outdoor map.
  bool __LoadAtlasImage();
  // Destroy drops the picture, base and sizes while the map stays entered, and the background loads
  // an atlas only when a warp changes the map: the next Create or Update on an outdoor map loads them
  // again (the marks, which Destroy keeps, stay as they are).
  void __RestoreDroppedAtlas();
  void __LoadAtlasMarkInfo();
  // World to atlas picture, 0 while the map's or the picture's size is unknown.
  float __AtlasX(float x) const;
  float __AtlasY(float y) const;
  // Screen point to world, 0 likewise.
  float __WorldX(float atlasX) const;
  float __WorldY(float atlasY) const;
  bool __HasAtlasScale() const;
  // The atlas' drawing passes, in their order; each saves the states it sets and gives them back.
  void __RenderAtlasPicture();
  void __RenderAtlasFixedMarks();
  void __RenderAtlasWayPoints();
  void __RenderAtlasPlayer();
  void __RenderAtlasGuildAreas();
  void __RenderAtlasMarks(const std::vector<SAtlasMarkInfo>& marks, CGraphicImageInstance& image);

  float m_width;
  float m_height;
  float m_scale;
  float m_centerX;
  float m_centerY;
  float m_cellOffsetX;
  float m_cellOffsetY;
  float m_screenX;
  float m_screenY;
  float m_markRadius;

  IDirect3DTexture9* m_terrainTextures[9];

  CGraphicImageInstance m_filterImage;
  CGraphicExpandedImageInstance m_cameraImage;
  int m_cameraImageKind;  // the field of view its picture was chosen for: 0 normal, 1 wide, -1 none
  float m_autoHuntRange;
  bool m_autoHuntRangeVisible;
  CGraphicExpandedImageInstance m_rangeImage;
  CGraphicExpandedImageInstance m_starImage;
  CGraphicExpandedImageInstance m_playerImage;
  CGraphicImageInstance m_markImage;
  CGraphicImageInstance m_bossMarkImage;
  CGraphicImageInstance m_dungeonMarkImage;

  std::vector<SMarkPosition> m_partyMarks;
  std::vector<SMarkPosition> m_pcMarks;
  std::vector<SMarkPosition> m_npcMarks;
  std::vector<SMarkPosition> m_monsterMarks;
  std::vector<SMarkPosition> m_warpMarks;
  std::vector<SMarkPosition> m_bossMarks;
  std::vector<SMarkPosition> m_dungeonMarks;
  std::map<DWORD, SObserver> m_observers;
  // The first refusal of a full list is traced, the next only after one went (a burst of refusals
  // leaves one line).
  bool m_observerRefusalTraced;

  bool m_atlasLoaded;
  // Destroy dropped the atlas picture of the map entered.
  bool m_atlasDropped;
  bool m_visible;

  CGraphicVertexBuffer m_vertexBuffer;
  CGraphicIndexBuffer m_indexBuffer;

  D3DXMATRIX m_identityMatrix;
  D3DXMATRIX m_worldMatrix;
  D3DXMATRIX m_filterMatrix;

  bool m_atlasVisible;
  CGraphicImageInstance m_atlasImage;
  D3DXMATRIX m_atlasMatrix;
  CGraphicExpandedImageInstance m_atlasPlayerImage;
  float m_atlasScreenX;
  float m_atlasScreenY;
  DWORD m_mapBaseX;
  DWORD m_mapBaseY;
  float m_mapWidth;
  float m_mapHeight;
  float m_atlasImageWidth;
  float m_atlasImageHeight;
  // The way point an AddWayPoint of an existing id reached (an index into the way points).
  size_t m_markCursor;

  std::vector<SAtlasMarkInfo> m_atlasNpcMarks;
  std::vector<SAtlasMarkInfo> m_atlasWarpMarks;
  std::vector<SAtlasMarkInfo> m_atlasDungeonMarks;
  std::vector<SAtlasMarkInfo> m_atlasBossMarks;

  CGraphicExpandedImageInstance m_targetAnimImages[kTargetFrameCount];
  CGraphicExpandedImageInstance m_wayPointAnimImages[kWayPointFrameCount];
  CGraphicExpandedImageInstance m_targetMarkImages[kTargetMarkFrameCount];
  CGraphicImageInstance m_guildAreaImage;

  std::vector<SAtlasMarkInfo> m_wayPoints;
  // Way point id to its place in m_wayPoints.
  std::unordered_map<DWORD, size_t> m_wayPointIndex;
  bool m_wayPointRefusalTraced;
  std::vector<SGuildAreaInfo> m_guildAreas;
  std::vector<TSignalPoint> m_signalPoints;

  CScriptWeakRef m_atlasWindow;

  float m_scaleFrom;
  float m_scaleTo;
  DWORD m_scaleStartTime;
  DWORD m_scaleEndTime;
};
