#pragma once

// What the game connection, the local player and the quest dialogues ask of the minimap (the HUD's
// CPythonMiniMap): the connection hands it the server's observers, quest targets, guild land and the
// atlas' NPC and boss lists; the player asks which guild's land holds a point and keeps the automatic
// hunt's range and display there; a dialogue puts signals on the atlas and opens it. Without a minimap
// nothing is kept: the player stands in no guild land and the hunt's stored range is 0.

#include <windows.h>

#include <cstdint>

#include "Singleton.h"

class IAbstractMiniMap : public TAbstractSingleton<IAbstractMiniMap> {
 public:
  IAbstractMiniMap() = default;
  ~IAbstractMiniMap() override = default;

  // ---- the player
  // The guild id whose area holds the point (the server's axes), 0xFFFFFFFF outside every area.
  virtual DWORD GetGuildAreaID(DWORD x, DWORD y) = 0;
  // The automatic hunt's range as the minimap stores it (the scripts' range plus 100).
  virtual float GetAutoHuntRange() = 0;
  // Whether the minimap shows that the automatic hunt runs.
  virtual void SetAutoHuntDisplay(bool on) = 0;

  // ---- the connection (positions in the map's units, the server's axes)
  // A party observer placed at once, moved over 1000 ms, gone.
  virtual void AddObserver(DWORD id, float x, float y) = 0;
  virtual void MoveObserver(DWORD id, float x, float y) = 0;
  virtual void RemoveObserver(DWORD id) = 0;
  // A quest target by id: a mark of its own, or one following the character of the VID.
  virtual void CreateTarget(int id, const char* name) = 0;
  virtual void CreateTarget(int id, const char* name, DWORD vid) = 0;
  // A global position; ignored outside the current map or while the target's character lives.
  virtual void UpdateTarget(int id, int x, int y) = 0;
  virtual void DeleteTarget(int id) = 0;
  // The server's guild land, every area of every guild.
  virtual void ClearGuildArea() = 0;
  virtual void RegisterGuildArea(DWORD areaID, DWORD guildID, int64_t x, int64_t y, int64_t width,
                                 int64_t height) = 0;
  // The atlas' NPC and warp marks, and its boss marks (only races the monster table ranks as bosses).
  virtual void ClearAtlasMarkInfo() = 0;
  virtual void RegisterAtlasMark(BYTE type, const char* name, int64_t x, int64_t y) = 0;
  virtual void ClearAtlasMarkInfoBoss() = 0;
  virtual void RegisterAtlasMarkBoss(BYTE type, const char* name, int64_t x, int64_t y, DWORD race,
                                     DWORD value) = 0;

  // ---- the quest dialogues (positions in the map's units)
  // A signal point at the position, shown until cleared.
  virtual void AddSignalPoint(float x, float y) = 0;
  virtual void ClearAllSignalPoint() = 0;
  // The atlas window's "Show", and its centre moved to the position, when a window is registered.
  virtual void OpenAtlasWindow() = 0;
  virtual void SetAtlasCenterPosition(int x, int y) = 0;
};
