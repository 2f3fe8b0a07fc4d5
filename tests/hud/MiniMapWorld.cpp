/*
 * Builds a small game world for the minimap's tests: artwork, a mob table and two maps are written
 * into a temporary folder, and the real character manager, player and minimap then run on them.
 * The files must be there before the minimap is created and before a warp loads a map, which fixes
 * the order in the constructor. After that a test adds and places characters, and Frame or Update
 * passes the main character's position on to the minimap. Positions of characters are local to the
 * map, while Warp takes world positions.
 */
#include "MiniMapWorld.h"

#include <cctype>

#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonMiniMap.h"
#include "PythonNonPlayer.h"
#include "PythonPlayer.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "writers/GameTableWriters.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/RaceFileWriters.h"
#include "writers/WorldFileWriters.h"

namespace nerim::test::hud {

namespace mini_map_world {

namespace w = nerim::test::world;
using Bytes = std::vector<uint8_t>;

// A table of its own, loaded in addition to what CharacterWorld sets up.
constexpr const char* kExtraMobTable = "locale/hud_mob_proto";

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative char other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A square of flat, single-textured terrains at a base away from the builder's default, so a
// mix-up of local and world positions shows in the results.
w::MapBuilder HudMap(bool png) {
  w::MapBuilder map(kMapName, kTerrains, kTerrains);
  map.baseX = kBaseX;
  map.baseY = kBaseY;
  map.pictures = png ? w::MapBuilder::Pictures::kPng : w::MapBuilder::Pictures::kDds;
  map.shadowTexture = false;
  map.miniMap = true;
  w::GroundTexture grass;
  grass.name = "grass";
  grass.image = SolidImage(4, 4, 0xFF40A040u);
  map.textures.push_back(grass);
  map.height = [](double, double) { return 2000.0; };
  return map;
}

// The other end of a warp between maps: a single terrain at the builder's default base, with no
// minimap pictures.
w::MapBuilder FarMap(bool png) {
  w::MapBuilder map(kFarMapName, 1, 1);
  map.pictures = png ? w::MapBuilder::Pictures::kPng : w::MapBuilder::Pictures::kDds;
  map.shadowTexture = false;
  map.miniMap = false;
  w::GroundTexture grass;
  grass.name = "grass";
  grass.image = SolidImage(4, 4, 0xFF40A040u);
  map.textures.push_back(grass);
  map.height = [](double, double) { return 2000.0; };
  return map;
}

// One plain colour all over, so any pixel sampled from it tells which picture it came from.
Bytes Picture(uint32_t argb, bool png) {
  const RgbaImage image = SolidImage(8, 8, argb);
  return png ? WritePng(image) : WriteDds(DdsLayout::A8R8G8B8, {image});
}

}  // namespace mini_map_world

using namespace mini_map_world;

uint32_t TerrainColour(int x, int y) {
  // Row by row from 40, so each terrain has its own index: x 1, y 0 gives 41.
  return DistinctColour(40 + y * kTerrains + x);
}

uint32_t AtlasColour() {
  return DistinctColour(52);
}

uint32_t NameColour(UINT index) {
  // The indices repeat after twenty: 3 and 23 both give 103.
  return DistinctColour(100 + static_cast<int>(index % 20));
}

std::string DefaultMarkFile() {
  // One row for each way a race can turn out on the atlas. The last race, 777777, isn't among
  // those WriteTables adds.
  return minimap_art::AtlasPointText({
      {"0", "1000", "2000", std::to_string(kKeeperRace)},
      {"1", "3000", "4000", std::to_string(characters::kWarpSplitRace)},
      {"2", "5000", "6000", std::to_string(kDungeonRace)},
      {"3", "7000", "8000", std::to_string(kNpcLikeRace)},
      {"4", "9000", "10000", std::to_string(kOtherTypeTwoRace)},
      {"5", "11000", "12000", "777777"},
  });
}

MiniMapWorld::MiniMapWorld() : MiniMapWorld(Options()) {}

MiniMapWorld::MiniMapWorld(Options options) : options_(std::move(options)) {
  characters::CharacterWorld::Options worldOptions;
  worldOptions.fakeDevice = options_.fakeDevice;
  worldOptions.playerDouble = false;
  worldOptions.effects = false;
  world_ = std::make_unique<characters::CharacterWorld>(worldOptions);
  manager_ = std::make_unique<CPythonCharacterManager>();
  player_ = std::make_unique<CPythonPlayer>();

  for (UINT index = 0; index < CInstanceBase::NAMECOLOR_NUM; ++index) {
    const uint32_t colour = NameColour(index);
    // The colour is packed as 0xAARRGGBB; the shifts take out red, green and blue, and alpha is
    // left behind.
    CInstanceBase::RegisterNameColor(index, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
  }
  const bool png = options_.fakeDevice;
  for (const auto& [name, bytes] :
       minimap_art::MiniMapArtwork(png ? minimap_art::Encoding::kPng : minimap_art::Encoding::kByName))
    Write(name, bytes);
  WriteTables();
  WriteMaps();

  // Made once the files are written, and before the warp, so it is there when the map loads.
  minimap_ = std::make_unique<CPythonMiniMap>();
  minimap_->Create();
  // The home position is local, so the base is added for the warp. The main character is added
  // only after a warp, since it needs ground to stand on.
  if (options_.warp) Warp(kBaseX + static_cast<uint32_t>(kHomeX), kBaseY + static_cast<uint32_t>(kHomeY));
  if (options_.warp && options_.mainCharacter) AddMain(1, kHomeX, kHomeY);
}

MiniMapWorld::~MiniMapWorld() {
  // The users go before what they use: the minimap, then the player, then the characters, and last
  // the world that holds the device and the files.
  minimap_.reset();
  player_.reset();
  manager_->Destroy();
  manager_.reset();
  world_.reset();
}

void MiniMapWorld::Write(const std::string& gameName, const std::vector<uint8_t>& bytes) {
  // Names are lowered before they become a loose file's name, so the case a caller writes makes no
  // difference.
  world_->dir().write(LooseDataName(Lower(gameName)), std::string(bytes.begin(), bytes.end()));
}

void MiniMapWorld::Write(const std::string& gameName, const std::string& text) {
  Write(gameName, std::vector<uint8_t>(text.begin(), text.end()));
}

void MiniMapWorld::WriteTables() {
  struct Mob {
    DWORD vnum;
    const char* name;
    BYTE type;
    BYTE rank;
  };
  // The type and rank columns are what the marks are sorted by. The two type 0 rows differ in
  // rank, 5 against 3, and the type 2 rows stand for neither monsters nor plain NPCs.
  const Mob kMobs[] = {{kKeeperRace, "Keeper Tall", 1, 0}, {kDungeonRace, "Warden", 1, 0},
                       {kRankFiveRace, "Overlord", 0, 5},  {kRankThreeRace, "Captain", 0, 3},
                       {kNpcLikeRace, "Gardener", 2, 0},   {kOtherTypeTwoRace, "Statue", 2, 0}};
  std::vector<MobImage> mobs;
  for (const Mob& mob : kMobs) {
    MobTableRecord record;
    record.vnum = mob.vnum;
    record.name = record.localeName = mob.name;
    record.type = mob.type;
    record.rank = mob.rank;
    mobs.push_back(MakeMobImage(record));
  }
  world_->Write(kExtraMobTable, WriteMobTable(mobs, TableKeys_GetMobProtoKey()));
  CPythonNonPlayer::Instance().LoadNonPlayerData(kExtraMobTable);
  // These four get model files, so they can also be created as characters. The two type 2 races
  // exist in the table only.
  for (DWORD race : {kKeeperRace, kDungeonRace, kRankFiveRace, kRankThreeRace})
    world_->RegisterRace(race,
                         characters::MakeCharacterRaceFiles(
                             race, "d:/tolv work/character/hud/race_" + std::to_string(race) + "/", 1, 0));
}

void MiniMapWorld::WriteMaps() {
  const bool png = options_.fakeDevice;
  const w::MapBuilder map = HudMap(png);
  std::map<std::string, Bytes> files = map.MapFiles();
  for (int y = 0; y < kTerrains; ++y)
    for (int x = 0; x < kTerrains; ++x) {
      std::string folder = map.CellFolder(x, y);
      // The folder comes with backslashes, while the keys of the file list are matched with
      // forward slashes; without this the erase below would find nothing.
      std::replace(folder.begin(), folder.end(), '\\', '/');
      // One terrain is left without a picture, for the case of a missing file. The others keep the
      // .dds name even when the bytes are PNG.
      if (x == kBareTerrainX && y == kBareTerrainY)
        files.erase(folder + "minimap.dds");
      else
        files[folder + "minimap.dds"] = Picture(TerrainColour(x, y), png);
    }
  const w::MapBuilder far = FarMap(png);
  // Assigning by path lets a later file replace an earlier one of the same name, so shared texture
  // files are written once.
  for (auto& [path, bytes] : far.MapFiles()) files[path] = bytes;
  for (auto& [path, bytes] : map.TextureSetFiles()) files[path] = bytes;
  for (auto& [path, bytes] : far.TextureSetFiles()) files[path] = bytes;
  files["AtlasInfo.txt"] = w::ToBytes(w::WriteAtlasInfo({map.Atlas(), far.Atlas()}));
  w::MapBuilder::WriteFilesToFolder(world_->dir().path(), files);

  if (options_.atlasPicture)
    for (const auto& [name, bytes] :
         minimap_art::AtlasPicture(std::string(kMapName) + "/", kAtlasWidth, kAtlasHeight, AtlasColour()))
      Write(name, bytes);
  // This picture lies in the common atlas folder, while the one above lies in its map's own
  // folder, so both places are used.
  for (const auto& [name, bytes] :
       minimap_art::AtlasPicture(std::string("d:/tolv work/ui/atlas/") + kFarMapName + "/", kFarAtlasSize,
                                 kFarAtlasSize, DistinctColour(53)))
    Write(name, bytes);
  // An empty markFile option stands for the default rows; to have no file at all, a test turns
  // writeMarkFile off.
  if (options_.writeMarkFile)
    Write(std::string("locale/common/map/") + kMapName + "_point.txt",
          options_.markFile.empty() ? DefaultMarkFile() : options_.markFile);
  // The atlas list is read when the background is made: read again with the maps' lines.
  world_->background().Initialize();
}

void MiniMapWorld::RemakeMiniMap() {
  // The old minimap must be gone before the new one is made; a plain assignment would have both
  // alive for a moment. No warp follows, so the atlas is loaded by hand.
  minimap_.reset();
  minimap_ = std::make_unique<CPythonMiniMap>();
  minimap_->Create();
  minimap_->LoadAtlas();
}

void MiniMapWorld::Warp(uint32_t globalX, uint32_t globalY) {
  CPythonBackground& background = world_->background();
  // The background is made anew each time, so every call is a full map load, even to a place on
  // the map already loaded.
  background.Destroy();
  background.Create();
  background.Warp(globalX, globalY);
}

CInstanceBase* MiniMapWorld::Add(DWORD vid, BYTE type, DWORD race, float x, float y,
                                 const std::string& name) {
  CInstanceBase::SCreateData data =
      characters::CharacterWorld::Monster(vid, race, static_cast<LONG>(x), static_cast<LONG>(y));
  data.m_bType = type;
  if (type == CActorInstance::TYPE_PC) data.m_dwEmpireID = 1;
  if (!name.empty()) data.m_stName = name;
  CInstanceBase* instance = manager_->CreateInstance(data);
  // The creation data holds whole numbers, so 12345.5 would arrive as 12345; placing the character
  // afterwards restores the fraction. The result is null if the manager makes no instance.
  if (instance) Place(instance, x, y);
  return instance;
}

CInstanceBase* MiniMapWorld::AddMain(DWORD vid, float x, float y) {
  CInstanceBase::SCreateData data =
      characters::CharacterWorld::Player(vid, static_cast<LONG>(x), static_cast<LONG>(y));
  data.m_isMain = true;
  data.m_stName = "hero";
  main_ = manager_->CreateInstance(data);
  if (main_) {
    // The player learns the id only when the instance exists, so a failed creation leaves it
    // unchanged.
    player_->SetMainCharacterIndex(vid);
    Place(main_, x, y);
  }
  return main_;
}

void MiniMapWorld::Remove(DWORD vid) {
  // Cleared before the manager frees the instance, or Update would read a dead pointer.
  if (main_ && main_->GetVirtualID() == vid) main_ = nullptr;
  manager_->DeleteInstance(vid);
}

void MiniMapWorld::Place(CInstanceBase* instance, float x, float y) {
  instance->NEW_SetPixelPosition(D3DXVECTOR3(x, y, 0.0f));
}

void MiniMapWorld::Frame(uint32_t ms) {
  // The clock goes first so the characters move by the new time, and the minimap comes last so it
  // sees where they ended up.
  world_->Advance(ms);
  manager_->Update();
  Update();
}

void MiniMapWorld::Update() {
  // The connection may have made the main character.
  if (!main_) main_ = manager_->GetMainInstancePtr();
  if (!main_) {
    // Without a main character the minimap is given its own centre: it stays where it is, but its
    // zoom and marks still get their update.
    minimap_->Update(minimap_->GetCenterX(), minimap_->GetCenterY());
    return;
  }
  D3DXVECTOR3 position;
  main_->NEW_GetPixelPosition(&position);
  minimap_->Update(position.x, position.y);
}

}  // namespace nerim::test::hud
