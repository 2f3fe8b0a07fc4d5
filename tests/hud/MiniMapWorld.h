// The minimap's world for the HUD room's tests, fuzz targets and benchmarks: the characters' world
// with the real character manager and player, the minimap's pictures (HudArtwork.h), a monster table
// of the marks' races, and two maps written by MapBuilder:
// - "hudmap", 3 x 3 terrains at global (256000, 512000), each terrain's "minimap.dds" a colour of its
//   own but terrain (1, 2), which has none; its atlas picture "hudmap/atlas.sub" (256 x 192) and its
//   mark file;
// - the far map, one terrain at global (0, 0), whose atlas picture is only in the shared atlas folder;
//   its name is longer than the fixed buffers paths were once cut to.
// The minimap is made and created before any warp. Positions are the map's units in the server's
// axes (the characters' pixel positions) unless named global. Game thread only; one world at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "characters/CharacterWorld.h"
#include "writers/HudArtwork.h"

class CPythonCharacterManager;
class CPythonMiniMap;
class CPythonPlayer;

namespace nerim::test::hud {

// "hudmap": its base, size and the player's usual place (the middle of terrain (1, 1)).
inline constexpr const char* kMapName = "hudmap";
inline constexpr uint32_t kBaseX = 256000, kBaseY = 512000;
inline constexpr int kTerrains = 3;
inline constexpr float kMapUnits = 25600.0f * kTerrains;
inline constexpr float kHomeX = 38400.0f, kHomeY = 38400.0f;
// The terrain without a minimap picture.
inline constexpr int kBareTerrainX = 1, kBareTerrainY = 2;
inline constexpr int kAtlasWidth = 256, kAtlasHeight = 192;
// The far map.
inline constexpr const char* kFarMapName = "hudfar_a_map_whose_name_runs_on_past_the_old_path_buffers";
inline constexpr int kFarAtlasSize = 64;

// The minimap colour of terrain (x, y) of "hudmap" (none for the bare one).
uint32_t TerrainColour(int x, int y);
uint32_t AtlasColour();

// Races the world's monster table adds to the fixture's: an NPC, a dungeon NPC, a second boss, a
// monster of rank 3 (no boss), and for the mark file only an NPC-like race of type 2 and one outside
// 20702 to 20706.
inline constexpr DWORD kKeeperRace = 20;           // type 1, "Keeper Tall"
inline constexpr DWORD kDungeonRace = 9257;        // type 1, a dungeon NPC
inline constexpr DWORD kRankFiveRace = 104;        // type 0, rank 5
inline constexpr DWORD kRankThreeRace = 105;       // type 0, rank 3
inline constexpr DWORD kNpcLikeRace = 20703;       // type 2
inline constexpr DWORD kOtherTypeTwoRace = 20707;  // type 2
// The name colours the world registers (index -> 0xFFRRGGBB).
uint32_t NameColour(UINT index);

class MiniMapWorld {
 public:
  struct Options {
    // The recording Direct3D 9 fake and a device on it; false when the test made its device.
    bool fakeDevice = true;
    // Warp into "hudmap", and make the main character (VID 1, "hero") at home.
    bool warp = true;
    bool mainCharacter = true;
    // The mark file of "hudmap" ("locale/common/map/hudmap_point.txt"); the default when empty.
    std::string markFile;
    bool writeMarkFile = true;
    // The atlas picture of "hudmap".
    bool atlasPicture = true;
  };

  MiniMapWorld();
  explicit MiniMapWorld(Options options);
  ~MiniMapWorld();
  MiniMapWorld(const MiniMapWorld&) = delete;
  MiniMapWorld& operator=(const MiniMapWorld&) = delete;

  // ---- the world
  characters::CharacterWorld& world() { return *world_; }
  CPythonCharacterManager& manager() { return *manager_; }
  CPythonPlayer& player() { return *player_; }
  CPythonMiniMap& minimap() { return *minimap_; }
  // A new minimap, created, in place of the one there (nothing of the last one's data stays).
  void RemakeMiniMap();
  // Enters the map holding the global position.
  void Warp(uint32_t globalX, uint32_t globalY);
  // Writes a game file below the world's data directory (lower-cased, as the resource manager asks).
  void Write(const std::string& gameName, const std::vector<uint8_t>& bytes);
  void Write(const std::string& gameName, const std::string& text);

  // ---- characters (positions in the map's units)
  CInstanceBase* Main() const { return main_; }
  CInstanceBase* Add(DWORD vid, BYTE type, DWORD race, float x, float y, const std::string& name = "");
  CInstanceBase* AddMain(DWORD vid, float x, float y);
  void Remove(DWORD vid);
  // Moves a character there at once.
  static void Place(CInstanceBase* instance, float x, float y);

  // ---- frames: the clock moves on (ms), the characters update, then the minimap's Update at the
  // main character (or the given point).
  void Frame(uint32_t ms = 17);
  void Update();

 private:
  void WriteMaps();
  void WriteTables();

  Options options_;
  std::unique_ptr<characters::CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<CPythonPlayer> player_;
  std::unique_ptr<CPythonMiniMap> minimap_;
  CInstanceBase* main_ = nullptr;
};

// The default mark file of "hudmap": keys 0 to 5 (a keeper, a warp with a blank in its name, a
// dungeon NPC, the NPC-like race, the other type-2 race, an unknown race).
std::string DefaultMarkFile();

}  // namespace nerim::test::hud
