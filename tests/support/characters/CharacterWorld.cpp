/*
 * Builds a complete character environment in the constructor and takes it apart in the destructor,
 * with helpers between them that create characters, move the clocks and run frames. The order of
 * construction matters: clocks first, then the temporary directory, packs and resource kinds, the
 * device, the managers and doubles, and last the files, races and tables that those managers load.
 * Much of the state lives in singletons and globals of the process, so the destructor resets it by
 * hand for the next world. Characters made by Create are held both in the manager double's map,
 * which Frame walks, and in instances_, which the destructor empties.
 */
#include "characters/CharacterWorld.h"

#include <chrono>

#include "ActorResourceKinds.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectInstance.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "FlyingManager.h"
#include "GameSwitches.h"
#include "GrannyLODController.h"
#include "GrannyMaterial.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicThingInstance.h"
#include "ItemManager.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "PythonBackground.h"
#include "PythonNonPlayer.h"
#include "PythonResource.h"
#include "PythonSystem.h"
#include "RaceManager.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "lzo.h"
#include "writers/RaceFileWriters.h"
#include "writers/WorldFileWriters.h"

namespace nerim::test::characters {

namespace character_world {

// The clocks are globals because GameClock and SteadyClock are handed over as plain functions and
// have no world object to read from.
uint32_t g_gameMs = 1000;
int64_t g_steadyMs = 0;
std::unique_ptr<CLightManager> g_lights;

uint32_t GameClock() {
  return g_gameMs;
}

// Turns the milliseconds into a time point counted from the clock's epoch, so the starting 100000
// reads as 100 seconds.
std::chrono::steady_clock::time_point SteadyClock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(g_steadyMs));
}

}  // namespace character_world

CharacterWorld::CharacterWorld() : CharacterWorld(Options()) {}

CharacterWorld::CharacterWorld(Options options) : options_(std::move(options)) {
  // Set before the timer is built, since the timer's source reads g_gameMs and a previous world's
  // value would otherwise carry over.
  character_world::g_gameMs = 1000;
  character_world::g_steadyMs = 100000;
  ELTimer_SetTimeSource(character_world::GameClock);
  timer_ = std::make_unique<CTimer>();
  // A reading of 0 counts as none: frames count from here.
  character_world::g_gameMs += 1;
  timer_->Advance();
  ELTimer_SetFrameMSec();
  CInstanceBase::SetSteadyClock(character_world::SteadyClock);

  // The working directory moves into the temporary one, so relative names resolve there. The
  // destructor resets them in the opposite order, leaving the directory before it is removed.
  dir_ = std::make_unique<TempDir>();
  cwd_ = std::make_unique<ScopedCwd>(dir_->path());
  // A room's script world keeps the process's pack manager; the world uses it while it lives.
  if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
  // Remembered because the pack manager may belong to the process and outlive this world; the
  // destructor puts the mode back.
  packFirst_ = CVornPackManager::Instance().GetSearchMode() == 1;
  CVornPackManager::Instance().SetSearchMode(false);
  lzo_ = std::make_unique<CLZO>();
  TableKeys_Reset();
  RegisterGraphicResourceKinds();
  RegisterModelResourceKinds();
  RegisterEffectResourceKinds();
  RegisterWorldResourceKinds();
  RegisterActorResourceKinds();
  CTextFileLoader::SetCacheMode();
  resources_ = std::make_unique<CPythonResource>();

  if (options_.fakeDevice) {
    // The fake has to stand before the device is created on it. The window handle is only a number
    // cast to the type; no window is made here.
    fake_ = std::make_unique<d3d9fake::Fake>();
    device_ = std::make_unique<CGraphicDevice>();
    device_->Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60);
  }
  if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
  // The eye is 1000 behind and 1000 above the origin and looks at it, so the view falls at 45
  // degrees from about 1414 units away, with Z up.
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(0.0f, -1000.0f, 1000.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  if (!CSingleton<CCullingManager>::ms_singleton) culling_ = std::make_unique<CCullingManager>();
  // Held by a global, not a member, so it would not go with the world by itself; the destructor
  // destroys and resets it.
  character_world::g_lights = std::make_unique<CLightManager>();
  character_world::g_lights->Initialize();
  CGraphicImageInstance::CreateSystem(32);
  system_ = std::make_unique<CPythonSystem>();
  effects_ = std::make_unique<CEffectManager>();
  flying_ = std::make_unique<CFlyingManager>();
  races_ = std::make_unique<CRaceManager>();
  items_ = std::make_unique<CItemManager>();
  mobs_ = std::make_unique<CPythonNonPlayer>();

  if (options_.playerDouble) player_ = std::make_unique<net::RecordingPlayer>();
  manager_ = std::make_unique<net::RecordingCharacterManager>();
  tails_ = std::make_unique<TextTailDouble>();
  application_ = std::make_unique<ApplicationDouble>();

  // The files must be on disk before the registrations and table loads that follow, because those
  // are given file names, not bytes.
  const CharacterFiles& files = GetCharacterFiles();
  for (const auto& [name, bytes] : files.files) Write(name, bytes);
  if (options_.effects) RegisterEffects();
  RegisterRaces();
  LoadTables();

  // The map's files are written before the background warps, as the warp loads from them. Without
  // a map the background is still created but never warped here.
  if (options_.map) {
    const world::MapBuilder& map = *options_.map;
    map.WriteToFolder(dir_->path());
    map.WriteTextureSetToFolder(dir_->path());
    map.WriteObjectsToFolder(dir_->path());
    world::MapBuilder::WriteFilesToFolder(
        dir_->path(), {{"AtlasInfo.txt", world::ToBytes(world::WriteAtlasInfo({map.Atlas()}))}});
  }
  background_ = std::make_unique<CPythonBackground>();
  background_->Create();
  if (options_.map) background_->Warp(options_.warpX, options_.warpY);

  // These two switches are globals a test may change; the destructor restores the values found
  // here.
  savedHairColor_ = HAIR_COLOR_ENABLE;
  savedArmorSpecular_ = USE_ARMOR_SPECULAR;
}

// Characters go first, while the managers they use still stand. The loop ends because Delete
// erases each instance from instances_.
CharacterWorld::~CharacterWorld() {
  while (!instances_.empty()) Delete(instances_.back());
  // Drops entries a test put in the double itself; clearing the map does not delete the characters
  // they point to.
  manager_->instances.clear();
  CInstanceBase::DestroySystem();
  CInstanceBase::ClearPVPKeySystem();
  // The tables and switches from here on are static or global, so whatever a test set in them
  // would show up in the next world.
  for (DWORD& id : CInstanceBase::ms_adwCRCAffectEffect) id = 0;
  for (std::string& bone : CInstanceBase::ms_astAffectEffectAttachBone) bone.clear();
  for (D3DXCOLOR& colour : g_akD3DXClrName) colour = D3DXCOLOR(0, 0, 0, 0);
  for (D3DXCOLOR& colour : g_akD3DXClrTitle) colour = D3DXCOLOR(0, 0, 0, 0);
  g_TitleNameMap.clear();
  g_isEmpireNameMode = false;
  CInstanceBase::SetDustGap(0.0f);
  CInstanceBase::SetHorseDustGap(0.0f);
  CInstanceBase::SetSteadyClock(nullptr);
  CActorInstance::ShowDirectionLine(false);
  HAIR_COLOR_ENABLE = savedHairColor_;
  USE_ARMOR_SPECULAR = savedArmorSpecular_;

  application_.reset();
  tails_.reset();
  manager_.reset();
  player_.reset();
  background_.reset();
  mobs_.reset();
  items_.reset();
  // All three are emptied before any is freed, so a Destroy that reaches another of them still
  // finds it.
  races_->Destroy();
  flying_->Destroy();
  effects_->Destroy();
  races_.reset();
  flying_.reset();
  effects_.reset();
  CEffectInstance::DestroySystem();
  system_.reset();
  character_world::g_lights->Destroy();
  character_world::g_lights.reset();
  culling_.reset();
  CGraphicThingInstance::DestroySystem();
  GrannyDestroySharedDeformBuffer();
  CGrannyMaterial::DestroySphereMap();
  // Resources are released after the managers that use them and while the device still exists.
  resources_->Destroy();
  resources_.reset();
  CTextFileLoader::DestroySystem();
  cameras_.reset();
  // The device goes before the fake it was created on. Both are empty when the test brought its
  // own device.
  if (device_) device_->Destroy();
  device_.reset();
  fake_.reset();
  TableKeys_Reset();
  lzo_.reset();
  // A pack manager that was there before this world stays, so it needs its old search mode back;
  // one owned by packs_ is freed on the next step.
  if (CVornPackManager::ms_singleton) CVornPackManager::Instance().SetSearchMode(packFirst_);
  packs_.reset();
  cwd_.reset();
  dir_.reset();
  timer_.reset();
  // Comes last, so everything torn down above still reads the test's clock.
  ELTimer_SetTimeSource(nullptr);
}

// The string is built from a pair of iterators, so zero bytes inside binary files are kept.
void CharacterWorld::Write(const std::string& gameName, const std::vector<uint8_t>& bytes) const {
  dir_->write(LooseDataName(gameName), std::string(bytes.begin(), bytes.end()));
}

CCameraManager& CharacterWorld::cameras() {
  return CCameraManager::Instance();
}

const TempDir& CharacterWorld::dir() const {
  return *dir_;
}

// Races are created first because motions, normal attacks and combos are added to a race's data;
// an entry whose race cannot be found is skipped.
void CharacterWorld::RegisterRaces() {
  const CharacterFiles& files = GetCharacterFiles();
  for (const auto& [race, raceFile] : files.raceFiles) {
    races_->CreateRace(race);
    CRaceData* data = nullptr;
    if (!races_->GetRaceDataPointer(race, &data) || !data) continue;
    data->LoadRaceData(raceFile.c_str());
    data->RegisterAttachingBoneName(CActorInstance::PART_WEAPON, "equip_right");
    data->RegisterAttachingBoneName(CActorInstance::PART_WEAPON_LEFT, "equip_left");
  }
  for (const MotionRegistration& motion : files.motions) {
    CRaceData* data = nullptr;
    if (!races_->GetRaceDataPointer(motion.race, &data) || !data) continue;
    data->RegisterMotionMode(motion.mode);
    data->RegisterMotionData(motion.mode, motion.index, motion.file.c_str(), motion.percentage);
  }
  // The key's first half is the race, and its second half is passed on to the race's data.
  for (const auto& [key, index] : files.normalAttacks) {
    CRaceData* data = nullptr;
    if (races_->GetRaceDataPointer(key.first, &data) && data) data->RegisterNormalAttack(key.second, index);
  }
  for (const auto& [key, steps] : files.combos) {
    CRaceData* data = nullptr;
    if (!races_->GetRaceDataPointer(key.first, &data) || !data) continue;
    // Room for the whole combo is reserved before its steps are filled in: four steps reserve 4
    // and then take the indices 0 to 3.
    data->ReserveComboAttack(key.second, 0, static_cast<DWORD>(steps.size()));
    for (size_t step = 0; step < steps.size(); ++step)
      data->RegisterComboAttack(key.second, 0, static_cast<DWORD>(step), steps[step]);
  }
}

// Writes the files before loading the race file by name. Unlike RegisterRaces, it adds no weapon
// bones, normal attacks or combos. When it returns false, no motion has been registered.
bool CharacterWorld::RegisterRace(DWORD race, const CharacterRaceFiles& files) {
  for (const auto& [name, bytes] : files.files) Write(name, bytes);
  races_->CreateRace(race);
  CRaceData* data = nullptr;
  if (!races_->GetRaceDataPointer(race, &data) || !data || !data->LoadRaceData(files.raceFile.c_str()))
    return false;
  for (const MotionRegistration& motion : files.motions) {
    data->RegisterMotionMode(motion.mode);
    data->RegisterMotionData(motion.mode, motion.index, motion.file.c_str(), motion.percentage);
  }
  return true;
}

// Needs the item and monster managers made and the fixture's files written, since each load takes
// a file name.
void CharacterWorld::LoadTables() {
  const CharacterFiles& files = GetCharacterFiles();
  items_->LoadItemList(files.itemList.c_str());
  items_->LoadItemTable(files.itemTable.c_str());
  items_->LoadItemScale(files.itemScale.c_str());
  items_->LoadShiningTable(files.shiningTable.c_str());
  mobs_->LoadNonPlayerData(files.mobTable.c_str());
  mobs_->LoadMobScale(files.mobScale.c_str());
}

void CharacterWorld::RegisterEffects() {
  for (unsigned type = 0; type < CInstanceBase::EFFECT_NUM; ++type) {
    const std::string bone = EffectBone(type);
    CInstanceBase::RegisterEffect(type, bone.c_str(), EffectFileName(type).c_str(), false);
    // Records the reverse way, from effect ID to type, for EffectTypeOf. Should two types share an
    // ID, the later one stands.
    effectTypes_[CInstanceBase::GetRegisteredEffectID(type)] = static_cast<int>(type);
  }
}

// ---- characters

CInstanceBase* CharacterWorld::Create(const CInstanceBase::SCreateData& data) {
  CInstanceBase* instance = CInstanceBase::New();
  // Listed before its creation runs, so a lookup of the VID during creation already finds it.
  manager_->instances[data.m_dwVID] = instance;
  if (!instance->Create(data)) {
    manager_->instances.erase(data.m_dwVID);
    // A failed character may already have been named the main one; clearing the VID keeps the
    // double from naming a character that is gone.
    if (manager_->mainVID == data.m_dwVID) manager_->mainVID = 0;
    CInstanceBase::Delete(instance);
    return nullptr;
  }
  instances_.push_back(instance);
  return instance;
}

void CharacterWorld::Delete(CInstanceBase* instance) {
  if (!instance) return;
  // Destroyed while the manager still lists it, as the manager deletes (the main one is cleared).
  CInstanceBase::Delete(instance);
  // Searches by pointer, because the instance is already deleted and cannot be asked for its VID.
  // The loop must stop after the erase, which invalidates the iterator.
  for (auto it = manager_->instances.begin(); it != manager_->instances.end(); ++it)
    if (it->second == instance) {
      manager_->instances.erase(it);
      break;
    }
  std::erase(instances_, instance);
}

CInstanceBase::SCreateData CharacterWorld::Player(DWORD vid, LONG x, LONG y, DWORD race) {
  CInstanceBase::SCreateData data;
  data.m_bType = CActorInstance::TYPE_PC;
  data.m_dwVID = vid;
  data.m_dwRace = race;
  data.m_lPosX = x;
  data.m_lPosY = y;
  data.m_dwMovSpd = 100;
  data.m_dwAtkSpd = 100;
  data.m_dwEmpireID = 1;
  data.m_stName = "player" + std::to_string(vid);
  return data;
}

// Sets no empire, so that field keeps the record's own default. VID 7 gets the name "monster7".
CInstanceBase::SCreateData CharacterWorld::Monster(DWORD vid, DWORD race, LONG x, LONG y) {
  CInstanceBase::SCreateData data;
  data.m_bType = CActorInstance::TYPE_ENEMY;
  data.m_dwVID = vid;
  data.m_dwRace = race;
  data.m_lPosX = x;
  data.m_lPosY = y;
  data.m_dwMovSpd = 100;
  data.m_dwAtkSpd = 100;
  data.m_stName = "monster" + std::to_string(vid);
  return data;
}

CInstanceBase::SCreateData CharacterWorld::Stone(DWORD vid, LONG x, LONG y) {
  // Only the type differs from a monster's record, so a stone with VID 9 is named "monster9".
  CInstanceBase::SCreateData data = Monster(vid, kStoneRace, x, y);
  data.m_bType = CActorInstance::TYPE_STONE;
  return data;
}

// ---- clocks

uint32_t CharacterWorld::GameMs() const {
  return character_world::g_gameMs;
}

// The clock moves before the timer reads it, and the frame time is taken after that. The
// application double gets seconds: 17 ms become 0.017. The steady clock is left alone.
void CharacterWorld::Advance(uint32_t ms) {
  character_world::g_gameMs += ms;
  timer_->Advance();
  ELTimer_SetFrameMSec();
  application_->elapsed = static_cast<float>(ms) / 1000.0f;
  application_->globalTime += application_->elapsed;
}

void CharacterWorld::SetServerOffset(int32_t offset) {
  // A negative offset works through unsigned wraparound: at 1200 ms an offset of -200 gives 1000.
  ELTimer_SetServerMSec(timer_->GetCurrentMillisecond() + static_cast<uint32_t>(offset));
}

uint32_t CharacterWorld::ServerMs() const {
  return ELTimer_GetServerFrameMSec();
}

// Sets an absolute reading, not a step. The world starts it at 100000, so 102500 means 2.5 seconds
// later.
void CharacterWorld::SetSteadyMs(int64_t ms) {
  character_world::g_steadyMs = ms;
}

int64_t CharacterWorld::SteadyMs() {
  return character_world::g_steadyMs;
}

// ---- frames

void CharacterWorld::Frame(bool render) {
  // The step is chosen before the frame is counted, so the first frame takes 17 ms, the second 16,
  // and two frames 33. Calling Advance directly does not change this alternation.
  Advance(NextStep());
  ++frames_;
  // The passes walk a copy, so a change to the manager's map during an update cannot break the
  // loops. A character added meanwhile waits for the next frame; none may be deleted before the
  // passes end.
  std::vector<CInstanceBase*> live;
  for (const auto& [vid, instance] : manager_->instances) live.push_back(instance);
  for (CInstanceBase* instance : live) instance->Update();
  for (CInstanceBase* instance : live) instance->Transform();
  for (CInstanceBase* instance : live) instance->Deform();
  if (render)
    for (CInstanceBase* instance : live) instance->Render();
  effects_->Update();
}

void CharacterWorld::Frames(int count, bool render) {
  for (int i = 0; i < count; ++i) Frame(render);
}

// ---- effects

int CharacterWorld::EffectTypeOf(DWORD index) {
  CEffectInstance* instance = effects_->GetInstance(index);
  if (!instance) return -1;
  // Finds the type by comparing effect data pointers against those of the registered IDs. With
  // Options::effects off the map is empty, so the answer is -1.
  for (const auto& [id, type] : effectTypes_) {
    CEffectData* data = nullptr;
    if (effects_->GetEffectData(id, &data) && data == instance->GetEffectDataPointer()) return type;
  }
  return -1;
}

std::vector<int> CharacterWorld::AttachedEffectTypes(CInstanceBase& instance) {
  std::vector<int> types;
  // An attachment whose effect has ended or is not one of the fixture's gives -1, so the result
  // keeps one entry per attachment.
  for (const CActorInstance::TAttachingEffect& effect :
       instance.GetGraphicThingInstanceRef().GetAttachingEffects())
    types.push_back(EffectTypeOf(effect.dwEffectIndex));
  return types;
}

bool CharacterWorld::IsEffectOf(DWORD index, const std::string& file) {
  CEffectInstance* instance = effects_->GetInstance(index);
  CEffectData* data = nullptr;
  // The ID is derived from the file name, so the name must match the registered one. The pointers
  // are compared only after both lookups succeed; a dead index gives false.
  return instance && effects_->GetEffectData(CEffectManager::GetEffectID(file.c_str()), &data) &&
         data == instance->GetEffectDataPointer();
}

bool CharacterWorld::IsEffectAlive(DWORD index) {
  return effects_->GetInstance(index) != nullptr;
}

}  // namespace nerim::test::characters
