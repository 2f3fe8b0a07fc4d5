/*
 * Builds the files and objects that ground item tests need on top of a character world.
 * GroundItemsParts writes models, icons, sounds and item tables into the world, starts a sound
 * engine, then creates the item manager and gives it its sound files. Both fixtures create these
 * parts after their base SetUp and drop them before the base TearDown, because the parts use the
 * world. The session fixture also supplies a sloped map and a frame step that updates the session
 * before the items.
 */
#include "GroundItemsFixture.h"

#include <cmath>
#include <cstring>

#include "ItemData.h"
#include "ItemManager.h"
#include "LoadingTables.h"
#include "MaSoundInstance.h"
#include "Screen.h"
#include "TableKeys.h"
#include "writers/EffectScriptWriter.h"
#include "writers/GameTableWriters.h"
#include "writers/SoundWriters.h"

namespace nerim::test::items {

namespace {

struct TableItem {
  DWORD vnum;
  BYTE type, subType;
  float x, y, z;  // the model's extents
  const char* name;
};

// The single source for the written files, ModelExtents and TableItems. Rows stand in ascending
// vnum, which TableItems relies on for its promised order, so a new row must be put in its place.
const TableItem kTable[] = {
    {kSword, 1, 0, 10, 40, 80, "Sword"},       {kArmour, 2, 0, 40, 10, 80, "Armour"},
    {kBow, 1, 2, 40, 80, 10, "Bow"},           {kRing, 2, 5, 20, 20, 60, "Ring"},
    {kArrow, 1, 6, 20, 30, 40, "Arrow"},       {kQuiver, 1, 9, 20, 30, 40, "Quiver"},
    {kHelmet, 2, 1, 20, 30, 40, "Helmet"},     {kEarring, 2, 6, 20, 30, 40, "Earring"},
    {kPotion, 3, 0, 20, 30, 40, "Potion"},     {kFastPotion, 3, 11, 20, 30, 40, "Swift potion"},
    {kTalisman, 3, 1, 20, 30, 40, "Talisman"}, {kAbilityUp, 3, 7, 20, 30, 40, "Elixir"},
    {kScroll, 3, 2, 20, 30, 40, "Scroll"},     {kStone, 5, 0, 20, 30, 40, "Stone"},
    {kRangeFirst, 5, 0, 20, 30, 40, "Pebble"}, {kFallback, 5, 0, 20, 30, 40, "Bag"},
};

// The same string names the written model and appears in the item list; if the two differed, the
// list would point to a model that was never written.
std::string ModelFile(DWORD vnum) {
  return "d:/tolv work/item/ground/" + std::to_string(vnum) + ".gr2";
}

std::string EffectScriptOfDrop() {
  return "BoundingSphereRadius 0\n" +
         ParticleGroup({{"EmitterShape", "0"},
                        {"TimeEventEmissionCountPerSecond", "0 10"},
                        {"TimeEventLifeTime", "0 100"},
                        {"CycleLength", "100"},
                        {"CycleLoopEnable", "0"},
                        {"TimeEventEmittingVelocity", "0 0"}},
                       {{"AttachEnable", "1"}, {"BillboardType", "0"}, {"TextureFiles", "\"fx.png\""}});
}

// The table's items into the world's item manager, with their models, icons and the drop effect.
void WriteItems(characters::CharacterWorld& world) {
  // The lambda is called on the spot to turn the script text into the bytes that Write takes.
  world.Write(CPythonItem::kDropEffectFileName, [] {
    const std::string text = EffectScriptOfDrop();
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  // Long tones: a voice that started still plays when the test looks.
  WavTone tone;
  tone.seconds = 5.0;
  // Each default sound gets a file of its own name, so a playing voice can be traced back to the
  // slot that chose it.
  for (const SSoundData& sound : g_vUseSoundData) world.Write(sound.file, WriteWavTone(tone));
  for (const SSoundData& sound : g_vDropSoundData) world.Write(sound.file, WriteWavTone(tone));

  std::vector<ItemTableRecord> records;
  std::vector<TextRow> list;
  for (const TableItem& item : kTable) {
    for (const auto& [name, bytes] : ItemModelFiles(ModelFile(item.vnum), item.x, item.y, item.z, 0xFF808080))
      world.Write(name, bytes);
    world.Write(ItemIconName(item.vnum), ItemIconBytes());
    ItemTableRecord record;
    record.vnum = item.vnum;
    // A range of 10 makes vnums 2000 to 2009 one item; the other rows stand for a single vnum.
    record.vnumRange = item.vnum == kRangeFirst ? 10 : 0;
    record.name = item.name;
    record.localeName = item.name;
    record.type = item.type;
    record.subType = item.subType;
    records.push_back(record);
    list.push_back(ItemListRow(item.vnum, ItemIconName(item.vnum), ModelFile(item.vnum)));
  }
  const std::string text = WriteTextTable(list);
  world.Write("items/ground_item_list.txt", std::vector<uint8_t>(text.begin(), text.end()));
  world.Write("items/ground_item_proto", WriteItemTable(records, TableKeys_GetItemProtoKey()));
  CItemManager& manager = CItemManager::Instance();
  // These checks do not stop the setup, so a failed load is reported here and may be followed by
  // further failures in the test.
  EXPECT_TRUE(manager.LoadItemList("items/ground_item_list.txt"));
  EXPECT_TRUE(manager.LoadItemTable("items/ground_item_proto"));
}

}  // namespace

// Only a row's own vnum matches: 2000 gives (20, 30, 40), but 2005, though within the range item,
// gives zeros, as does an unknown vnum.
D3DXVECTOR3 ModelExtents(DWORD vnum) {
  for (const TableItem& item : kTable)
    if (item.vnum == vnum) return D3DXVECTOR3(item.x, item.y, item.z);
  return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

std::vector<DWORD> TableItems() {
  std::vector<DWORD> vnums;
  for (const TableItem& item : kTable) vnums.push_back(item.vnum);
  return vnums;
}

// The order matters: the files are in place before anything can load them, and the sound engine
// exists before the item manager.
GroundItemsParts::GroundItemsParts(characters::CharacterWorld& world) {
  WriteItems(world);
  RenewSound();
  items_ = std::make_unique<CPythonItem>();
  items_->Create();
  for (const SSoundData& sound : g_vUseSoundData) items_->SetUseSoundFileName(sound.slot, sound.file);
  for (const SSoundData& sound : g_vDropSoundData) items_->SetDropSoundFileName(sound.slot, sound.file);
}

// The items are destroyed while the sound engine still exists, the reverse of construction.
GroundItemsParts::~GroundItemsParts() {
  if (items_) items_->Destroy();
  items_.reset();
  sound_.reset();
}

void GroundItemsParts::RenewSound() {
  // Without this reset the new engine would be constructed while the old one was still alive,
  // since assignment frees the old object last.
  sound_.reset();
  sound_ = std::make_unique<SoundEngine>();
  EXPECT_TRUE(sound_->Initialize());
}

// Counts voices, not files, so a sound started twice and still playing gives 2.
int GroundItemsParts::Playing3D(const std::string& file) {
  int playing = 0;
  for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) {
    const MaSoundInstance& voice = sound_->GetInstance3D(i);
    if (voice.IsPlaying() && voice.GetFileName() == file) ++playing;
  }
  return playing;
}

bool GroundItemsParts::Playing2D(const std::string& file) {
  // The engine may hold no voice for the file; a null pointer counts as not playing.
  const MaSoundInstance* voice = sound_->GetInstance2D(file);
  return voice && voice->IsPlaying();
}

void GroundItemsTest::SetUp() {
  CharacterManagerTest::SetUp();
  parts_ = std::make_unique<GroundItemsParts>(world());
  // The frustum is static and outlives a test, so one built from a camera in an earlier test would
  // otherwise decide what is in sight here.
  CScreen::ms_frustum = Frustum();
}

void GroundItemsTest::TearDown() {
  parts_.reset();
  CharacterManagerTest::TearDown();
}

characters::CharacterWorld::Options GroundItemsSessionTest::WorldOptions() {
  characters::CharacterWorld::Options options = CharacterSessionTest::WorldOptions();
  world::MapBuilder map("items_slope", 1, 1);
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  // The tangent of 20 degrees is about 0.364, so a point 1000 units east of kSlopeX lies about 364
  // high. At kSlopeX itself the height is 0, so the two halves meet without a step.
  const double rise = std::tan(kSlopeDegrees * 3.14159265358979 / 180.0);
  // The rise is captured by value because the map keeps this function after WorldOptions has
  // returned.
  map.height = [rise](double x, double) { return x < kSlopeX ? 0.0 : (x - kSlopeX) * rise; };
  options.map = map;
  options.warpX = 12800;
  options.warpY = 12800;
  return options;
}

void GroundItemsSessionTest::SetUp() {
  CharacterSessionTest::SetUp();
  parts_ = std::make_unique<GroundItemsParts>(world());
  CScreen::ms_frustum = Frustum();
}

void GroundItemsSessionTest::TearDown() {
  parts_.reset();
  CharacterSessionTest::TearDown();
}

// The session goes first, so the items update on the state this frame left. The cursor is the
// fixture's public member, which a test sets beforehand.
void GroundItemsSessionTest::ItemFrame(uint32_t ms) {
  SessionFrame(ms);
  items().Update(cursor);
}

}  // namespace nerim::test::items
