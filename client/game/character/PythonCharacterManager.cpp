// The character manager: the registry of live and fading instances, the frame (update, transform,
// deform, draw), the pick, the point effects, the name-tag refreshes and the combat queries.
// What the game connection and the loader do through IAbstractCharacterManager is in
// PythonCharacterManagerEvent.cpp.
#include "PythonCharacterManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "AbstractPlayer.h"
#include "Camera.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "NerimTrace.h"
#include "NetworkActorManager.h"
#include "PhysicsWorld.h"
#include "PythonBackground.h"
#include "StateManager.h"

namespace character_manager {

// Beyond this distance from the main character a character fades out; the registry shows characters
// only below CHAR_STAGE_VIEW_BOUND, so one between the two stays as it is.
constexpr int kFadeOutBound = 20000 + 10;
// A victim with another living player this near is left to that player.
constexpr float kOtherPlayerNearTarget = 200.0f;
// The sample points of the victim search's line of sight.
constexpr int kSightSteps = 100;

// Where a character stands now, in the world's axes (y negated).
D3DXVECTOR3 WorldPosition(CInstanceBase& instance) {
  const D3DXVECTOR3& pixel = instance.NEW_GetCurPixelPositionRef();
  return D3DXVECTOR3(pixel.x, -pixel.y, pixel.z);
}

}  // namespace character_manager

// The selected pointer and the picked one follow the same rule as the main one: they borrow
// instances that the live map or the fading list owns, and __DeleteToPool clears them when such an
// instance is freed.
CPythonCharacterManager::CPythonCharacterManager()
    : m_pkInstMain(nullptr), m_pkInstPick(nullptr), m_pkInstSelected(nullptr), m_adwPointEffect{} {
  IObjectManager::ms_ObjManager = this;
}

// The instances go back to the pool before DestroySystem takes the pool down; the other way round
// DeleteAllInstances would work on freed objects.
CPythonCharacterManager::~CPythonCharacterManager() {
  DeleteAllInstances();
  CInstanceBase::DestroySystem();
  m_pkInstMain = m_pkInstPick = m_pkInstSelected = nullptr;
  // Cleared only while it still names this manager, so that a manager constructed later keeps its
  // own registration.
  if (IObjectManager::ms_ObjManager == this) IObjectManager::ms_ObjManager = nullptr;
}

// ---- registry

bool CPythonCharacterManager::__IsCreated(CInstanceBase& instance) {
  // An instance is in the live map from RegisterInstance on, but has race data only once it was
  // set up. The frame loops test this first, so that an entry without race data is neither
  // updated, transformed, drawn nor picked.
  return instance.GetGraphicThingInstanceRef().GetRaceDataPointer() != nullptr;
}

// Only the live map is tested, so a VID whose former character is still fading out can be taken
// again at once. The new instance is still blank; the map owns it from here on.
CInstanceBase* CPythonCharacterManager::RegisterInstance(DWORD vid) {
  if (m_kAliveInstMap.count(vid)) return nullptr;
  CInstanceBase* instance = CInstanceBase::New();
  m_kAliveInstMap.emplace(vid, instance);
  return instance;
}

// The instance is registered before Create runs, so its VID can already be looked up meanwhile. A
// failed Create takes the entry out again through DeleteInstance, and the caller gets null with
// nothing left behind. A main character becomes the selected one here; m_pkInstMain is set
// separately by SetMainInstance.
CInstanceBase* CPythonCharacterManager::CreateInstance(const CInstanceBase::SCreateData& data) {
  CInstanceBase* instance = RegisterInstance(data.m_dwVID);
  if (!instance) {
    TraceError("CPythonCharacterManager::CreateInstance: VID[%d] - ALREADY EXIST\n", static_cast<int>(data.m_dwVID));
    return nullptr;
  }
  if (!instance->Create(data)) {
    TraceError("CPythonCharacterManager::CreateInstance VID[%d] Race[%d]", static_cast<int>(data.m_dwVID),
               static_cast<int>(data.m_dwRace));
    DeleteInstance(data.m_dwVID);
    return nullptr;
  }
  if (data.m_isMain) m_pkInstSelected = instance;
  return instance;
}

// The one way an instance goes back to the pool. The caller takes it out of the live map or the
// fading list itself; this only clears the manager's three pointers, before Delete, so that
// nothing reached from the teardown finds the dying instance through them. A picked instance gets
// no OnUnselected call on this path.
void CPythonCharacterManager::__DeleteToPool(CInstanceBase* instance) {
  if (m_pkInstMain == instance) m_pkInstMain = nullptr;
  if (m_pkInstPick == instance) m_pkInstPick = nullptr;
  if (m_pkInstSelected == instance) m_pkInstSelected = nullptr;
  CInstanceBase::Delete(instance);
  // Destroy may have told the manager of a main instance anew; nothing may point at the freed one.
  if (m_pkInstMain == instance) m_pkInstMain = nullptr;
}

void CPythonCharacterManager::DeleteInstance(DWORD vid) {
  const auto found = m_kAliveInstMap.find(vid);
  if (found == m_kAliveInstMap.end()) {
    Tracef("DeleteCharacterInstance: no vid by %d\n", static_cast<int>(vid));
    return;
  }
  CInstanceBase* instance = found->second;
  // Out of the map before the teardown, so that a lookup of the VID made meanwhile gives null
  // rather than an instance half destroyed.
  m_kAliveInstMap.erase(found);
  __DeleteToPool(instance);
}

// Moves the ownership from the live map to the fading list. The instance stays valid, and the
// main, pick and selected pointers may still name it, until __UpdateDeadInstances or
// DestroyDeadInstanceList frees it. The iterator is dead afterwards, so a caller walking the map
// must have its successor already.
void CPythonCharacterManager::__FadeOut(std::map<DWORD, CInstanceBase*>::iterator entry) {
  const DWORD vid = entry->first;
  CInstanceBase* instance = entry->second;
  instance->DeleteBlendOut();
  m_kDeadInstList.push_back(instance);
  // Told while the VID still finds the character: dropping it as the target takes its ring off.
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NotifyCharacterDead(vid);
  // Erased by the VID copied above and not by the iterator: should the entry be gone after the
  // notification, this does nothing.
  m_kAliveInstMap.erase(vid);
}

void CPythonCharacterManager::DeleteInstanceByFade(DWORD vid) {
  const auto found = m_kAliveInstMap.find(vid);
  if (found == m_kAliveInstMap.end()) return;
  __FadeOut(found);
}

void CPythonCharacterManager::DeleteAllInstances() {
  DestroyDeadInstanceList();
  // Takes the first entry anew each round instead of walking the map, so no iterator is held
  // across a teardown that might change the map.
  while (!m_kAliveInstMap.empty()) {
    CInstanceBase* instance = m_kAliveInstMap.begin()->second;
    m_kAliveInstMap.erase(m_kAliveInstMap.begin());
    __DeleteToPool(instance);
  }
}

// The list is swapped into a local first. While the instances are destroyed the member is already
// empty, so IsDeadVID, for one, cannot touch a freed instance.
void CPythonCharacterManager::DestroyDeadInstanceList() {
  std::vector<CInstanceBase*> dead;
  dead.swap(m_kDeadInstList);
  for (CInstanceBase* instance : dead) __DeleteToPool(instance);
}

void CPythonCharacterManager::Destroy() {
  DeleteAllInstances();
  // The pool itself stays until the manager goes: the render targets' previews come from it too and
  // outlive the game (chr.Destroy, a disconnect, the server closing the game).
  m_pkInstMain = m_pkInstPick = m_pkInstSelected = nullptr;
}

CInstanceBase* CPythonCharacterManager::GetInstancePtr(DWORD vid) {
  const auto found = m_kAliveInstMap.find(vid);
  return found == m_kAliveInstMap.end() ? nullptr : found->second;
}

// A VID with no live character leaves the main pointer null. Update then fades nothing out by
// distance and UpdateTransform skips its collision checks until a main character is set again.
void CPythonCharacterManager::SetMainInstance(DWORD vid) {
  m_pkInstMain = GetInstancePtr(vid);
}

// Visits in ascending VID order until the visitor returns false. The visitor must not remove the
// instance it is given: the loop still needs that map entry to step on.
void CPythonCharacterManager::VisitInstances(TInstanceVisitor visit, void* context) {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (!visit(*instance, context)) return;
}

// An unknown VID leaves the former selection in place.
void CPythonCharacterManager::SelectInstance(DWORD vid) {
  CInstanceBase* instance = GetInstancePtr(vid);
  if (!instance) {
    Tracef("SelectCharacterInstance: no vid by %d\n", static_cast<int>(vid));
    return;
  }
  m_pkInstSelected = instance;
}

// A copy of the keys, so that a caller can create or delete characters while going through it.
std::vector<DWORD> CPythonCharacterManager::GetAliveVIDs() const {
  std::vector<DWORD> vids;
  vids.reserve(m_kAliveInstMap.size());
  for (const auto& [vid, instance] : m_kAliveInstMap) vids.push_back(vid);
  return vids;
}

// Searches the fading list alone. A VID can be fading and alive at the same time, when it was
// registered again before the old character had vanished.
bool CPythonCharacterManager::IsDeadVID(DWORD vid) const {
  return std::any_of(m_kDeadInstList.begin(), m_kDeadInstList.end(),
                     [vid](CInstanceBase* instance) { return instance->GetVirtualID() == vid; });
}

void CPythonCharacterManager::GetInfo(std::string* info) {
  info->append("Actor: ");
  CInstanceBase::GetInfo(info);
  // Large enough: the fixed text takes 24 characters and two ints at most 11 each, 46 in all with
  // the terminator 47.
  char text[64];
  std::snprintf(text, sizeof text, "Container - Live %d, Dead %d", static_cast<int>(m_kAliveInstMap.size()),
                static_cast<int>(m_kDeadInstList.size()));
  info->append(text);
}

// ---- per frame

void CPythonCharacterManager::Update() {
  CInstanceBase::ResetPerformanceCounter();
  // Distances are compared squared, which saves a root per character. The product, 20010 * 20010 =
  // 400,400,100, still fits a 32-bit int before the conversion.
  const float fadeBound = static_cast<float>(character_manager::kFadeOutBound * character_manager::kFadeOutBound);
  for (auto entry = m_kAliveInstMap.begin(); entry != m_kAliveInstMap.end();) {
    // The successor first: the instance may leave the map.
    const auto next = std::next(entry);
    CInstanceBase* instance = entry->second;
    if (__IsCreated(*instance)) {
      instance->Update();
      // Characters the registry shows at any distance (shown always, guild walls) are not faded:
      // the registry would make them again the next frame.
      if (m_pkInstMain && instance != m_pkInstMain &&
          instance->NEW_GetDistanceFromDestInstanceSquared(*m_pkInstMain) > fadeBound &&
          !instance->IsAffect(CInstanceBase::AFFECT_SHOW_ALWAYS) && !instance->IsGuildWall())
        __FadeOut(entry);
    }
    entry = next;
  }
  UpdateTransform();
  __UpdateDeadInstances();
  __NEW_Pick();
}

// Compacts the list in place: those still fading move down over the finished ones and keep their
// order. With A, B, C and B finished, A goes to slot 0, B to the pool, C to slot 1, and the list
// is cut to 2.
void CPythonCharacterManager::__UpdateDeadInstances() {
  size_t kept = 0;
  for (size_t i = 0; i < m_kDeadInstList.size(); ++i) {
    CInstanceBase* instance = m_kDeadInstList[i];
    if (instance->UpdateDeleting()) {
      m_kDeadInstList[kept++] = instance;
    } else {
      __DeleteToPool(instance);
    }
  }
  m_kDeadInstList.resize(kept);
}

// All collision checks run before the first Transform, so each check sees every character where
// the update left it, not some already moved. Without a main character the checks are skipped but
// the transforms still run.
void CPythonCharacterManager::UpdateTransform() {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (m_pkInstMain) {
    for (const auto& [vid, instance] : m_kAliveInstMap) {
      if (!__IsCreated(*instance)) continue;
      instance->CheckAdvancing();
      // Against the background only characters being pushed are checked here; the main character
      // is checked below in any case.
      if (background && instance->IsPushing()) background->CheckAdvancing(instance);
    }
    if (background) background->CheckAdvancing(m_pkInstMain);
  }
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) instance->Transform();
}

void CPythonCharacterManager::Deform() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) instance->Deform();
  for (CInstanceBase* instance : m_kDeadInstList) instance->Deform();
}

void CPythonCharacterManager::__RenderPass(std::vector<CInstanceBase*>& pass, bool traces) {
  // Sorts the pass vector and not the registry, whose order by VID must stay. LessRenderOrder has
  // to be a strict ordering, as std::sort requires.
  std::sort(pass.begin(), pass.end(), [](CInstanceBase* a, CInstanceBase* b) { return a->LessRenderOrder(b); });
  for (CInstanceBase* instance : pass) instance->Render();
  // Every weapon trail after every body.
  if (traces)
    for (CInstanceBase* instance : pass) instance->RenderTrace();
}

void CPythonCharacterManager::Render() {
  if (CStateManager* states = CStateManager::ms_singleton) {
    // Stage 0 multiplies the texture with the current colour, which at the first stage is the
    // diffuse one, and takes alpha from the texture alone. Stage 1 is switched off, so that a
    // setting left by earlier drawing does not blend in. The states are not restored afterwards.
    states->SetTexture(0, nullptr);
    states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    states->SetTexture(1, nullptr);
    states->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    states->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  // The render vectors are members only to keep their memory from frame to frame; their contents
  // are rebuilt here each time.
  m_kVct_pkInstAliveRender.clear();
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) m_kVct_pkInstAliveRender.push_back(instance);
  __RenderPass(m_kVct_pkInstAliveRender, true);

  // The fading ones are drawn as a pass of their own after all live bodies and trails, and without
  // trails.
  m_kVct_pkInstDeadRender.assign(m_kDeadInstList.begin(), m_kDeadInstList.end());
  __RenderPass(m_kVct_pkInstDeadRender, false);
}

void CPythonCharacterManager::RenderShadowMainInstance() {
  if (m_pkInstMain) m_pkInstMain->RenderToShadowMap();
}

void CPythonCharacterManager::RenderShadowAllInstances() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) instance->RenderToShadowMap();
}

void CPythonCharacterManager::RenderCollision() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) instance->RenderCollision();
}

// ---- picking

void CPythonCharacterManager::__SetPicked(CInstanceBase* instance) {
  // The same instance again calls nothing, so OnSelected and OnUnselected run only when the pick
  // changes, the old one being told before the new one.
  if (instance == m_pkInstPick) return;
  if (m_pkInstPick) m_pkInstPick->OnUnselected();
  m_pkInstPick = instance;
  if (m_pkInstPick) m_pkInstPick->OnSelected();
}

// Collects what the cursor may mean, sorts it, then chooses in three steps: the first candidate
// whose bounding box is hit, else the first hit at all, else the main character. The main
// character is thus picked only when nothing else is under the cursor.
void CPythonCharacterManager::__NEW_Pick() {
  // Without a camera the distances are taken from the map's origin; the pick still works, only the
  // order of the candidates changes.
  D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
  if (CCameraManager* cameras = CCameraManager::ms_singleton) {
    if (CCamera* camera = cameras->GetCurrentCamera()) {
      eye = camera->GetEye();
      eye.y = -eye.y;  // into the map's orientation
    }
  }

  m_kVct_kPickCandidates.clear();
  for (const auto& [vid, instance] : m_kAliveInstMap) {
    if (!__IsCreated(*instance) || !instance->CanPickInstance()) continue;
    const bool dead = instance->IsDead();
    // The living are gathered by the defending sphere and the dead by the box, so a corpse never
    // comes in by its sphere alone.
    const bool hit = dead ? instance->IntersectBoundingBox() : instance->IntersectDefendingSphere();
    if (!hit) continue;
    const D3DXVECTOR3 gap = instance->NEW_GetCurPixelPositionRef() - eye;
    m_kVct_kPickCandidates.push_back(SPickCandidate{instance, dead, D3DXVec3LengthSq(&gap)});
  }
  // Living before dead, then nearest to the eye; equals keep their VID order.
  std::sort(m_kVct_kPickCandidates.begin(), m_kVct_kPickCandidates.end(),
            [](const SPickCandidate& a, const SPickCandidate& b) {
              if (a.isDead != b.isDead) return !a.isDead;
              if (a.distanceSquared != b.distanceSquared) return a.distanceSquared < b.distanceSquared;
              return a.instance->GetVirtualID() < b.instance->GetVirtualID();
            });
  // The sorted order is kept here too; the fallback below relies on it to take the nearest living
  // one first.
  m_kVct_pkInstPicked.clear();
  for (const SPickCandidate& candidate : m_kVct_kPickCandidates) m_kVct_pkInstPicked.push_back(candidate.instance);

  // Example: living A at squared distance 100 is hit by its sphere only, living B at 400 by sphere
  // and box. A sorts first but fails the box, so B is picked. If B's box is missed too, a dead C
  // takes the pick by its box; without C it falls back to A.
  CInstanceBase* picked = nullptr;
  for (const SPickCandidate& candidate : m_kVct_kPickCandidates) {
    if (candidate.instance == m_pkInstMain) continue;
    // A dead one was tested by its box already.
    if (candidate.isDead || candidate.instance->IntersectBoundingBox()) {
      picked = candidate.instance;
      break;
    }
  }
  if (!picked) {
    for (CInstanceBase* instance : m_kVct_pkInstPicked) {
      if (instance == m_pkInstMain) continue;
      picked = instance;
      break;
    }
  }
  if (!picked && m_pkInstMain &&
      std::find(m_kVct_pkInstPicked.begin(), m_kVct_pkInstPicked.end(), m_pkInstMain) != m_kVct_pkInstPicked.end())
    picked = m_pkInstMain;
  __SetPicked(picked);
}

// The result of the last pick, not a new test. On false *vid is left untouched.
bool CPythonCharacterManager::OLD_GetPickedInstanceVID(DWORD* vid) {
  if (!m_pkInstPick) return false;
  *vid = m_pkInstPick->GetVirtualID();
  return true;
}

// Tests afresh and returns the lowest VID whose sphere is hit, not the nearest, the main character
// and the dead included; 0xFFFFFFFF means none.
DWORD CPythonCharacterManager::PickAll() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance) && instance->IntersectDefendingSphere()) return vid;
  return 0xFFFFFFFF;
}

// ---- effects, relations, name tags

bool CPythonCharacterManager::RegisterPointEffect(DWORD index, const char* fileName) {
  // Guards the table of POINT_EFFECT_NUM entries. Past this check the result is true even without
  // an effect manager, and the entry then keeps its former value.
  if (index >= POINT_EFFECT_NUM) return false;
  if (CEffectManager* effects = CEffectManager::ms_singleton) {
    unsigned id = 0;
    effects->RegisterEffect2(fileName, &id, false);
    m_adwPointEffect[index] = id;
  }
  return true;
}

void CPythonCharacterManager::ShowPointEffect(DWORD type, DWORD vid) {
  // 0xFFFFFFFF stands for the main character. Types other than the two below do nothing.
  CInstanceBase* instance = vid == 0xFFFFFFFF ? m_pkInstMain : GetInstancePtr(vid);
  if (!instance) return;
  if (type == POINT_LEVEL)
    instance->LevelUp();
  else if (type == POINT_SKILL)
    instance->SkillUp();
}

void CPythonCharacterManager::InsertPVPKey(DWORD vidA, DWORD vidB) {
  // The relation is stored before the tags are refreshed, so that they are rebuilt with it in
  // place. Either character may be absent; the pair is recorded all the same.
  CInstanceBase::InsertPVPKey(vidA, vidB);
  if (CInstanceBase* a = GetInstancePtr(vidA)) a->RefreshTextTail();
  if (CInstanceBase* b = GetInstancePtr(vidB)) b->RefreshTextTail();
}

void CPythonCharacterManager::RemovePVPKey(DWORD vidA, DWORD vidB) {
  CInstanceBase::RemovePVPKey(vidA, vidB);
  if (CInstanceBase* a = GetInstancePtr(vidA)) a->RefreshTextTail();
  if (CInstanceBase* b = GetInstancePtr(vidB)) b->RefreshTextTail();
}

void CPythonCharacterManager::ChangeGVG(DWORD guildA, DWORD guildB) {
  for (const auto& [vid, instance] : m_kAliveInstMap) {
    const DWORD guild = instance->GetGuildID();
    if (guild == guildA || guild == guildB) instance->RefreshTextTail();
  }
}

void CPythonCharacterManager::ChangeGVGList(const std::vector<DWORD>& guildIDs) {
  if (guildIDs.empty()) return;
  // A sorted copy without duplicates lets one pass over the characters serve all guilds, each tag
  // being refreshed once at most: {7, 3, 7} becomes {3, 7}, and a member of 7 is found once.
  std::vector<DWORD> guilds(guildIDs);
  std::sort(guilds.begin(), guilds.end());
  guilds.erase(std::unique(guilds.begin(), guilds.end()), guilds.end());
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (std::binary_search(guilds.begin(), guilds.end(), instance->GetGuildID())) instance->RefreshTextTail();
}

void CPythonCharacterManager::RefreshAllPCTextTail() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (instance->IsPC()) instance->RefreshTextTail();
}

void CPythonCharacterManager::RefreshAllGuildMark() {
  for (const auto& [vid, instance] : m_kAliveInstMap) {
    if (!instance->IsPC()) continue;
    // Sets the guild the character already has, to make ChangeGuild do its work again; the name
    // tag is refreshed after it.
    instance->ChangeGuild(instance->GetGuildID());
    instance->RefreshTextTail();
  }
}

void CPythonCharacterManager::RefreshAllCharacterCountryFlags() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (instance->IsTextTailAttached()) instance->UpdateCountryFlagTextTail();
}

void CPythonCharacterManager::RefreshAllMobAIFlags() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance) && instance->IsEnemy()) instance->MobInfoAiFlagRefresh();
}

void CPythonCharacterManager::RefreshAllMobLevels() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance) && instance->IsEnemy()) instance->MobInfoLevelRefresh();
}

void CPythonCharacterManager::RefreshAllShiningEffects() {
  for (const auto& [vid, instance] : m_kAliveInstMap)
    if (__IsCreated(*instance)) instance->__RequestShiningEffectRebuild();
}

// ---- combat queries

void CPythonCharacterManager::AdjustCollisionWithOtherObjects(CActorInstance* actor) {
  // Only for players, and only against what is neither player, NPC nor enemy. The first obstacle
  // hit ends the search.
  if (!actor || !actor->IsPC()) return;
  for (const auto& [vid, instance] : m_kAliveInstMap) {
    CActorInstance& other = instance->GetGraphicThingInstanceRef();
    if (&other == actor || other.IsPC() || other.IsNPC() || other.IsEnemy()) continue;
    if (!__IsCreated(*instance)) continue;
    if (actor->TestPhysicsBlendingCollision(other)) {
      // The actor's own current position becomes the blend's target, so it is not carried further
      // into the obstacle.
      actor->SetBlendingPosition(actor->GetPosition(), 1.0f);
      return;
    }
  }
}

// True means the target is to be passed over: there is none, it is dead, or a living player other
// than the attacker stands nearer than 200 to it. At exactly 200 it is still free. FindVictim
// skips a candidate on true.
bool CPythonCharacterManager::CanAttackToTarget(CInstanceBase* attacker, CInstanceBase* target) {
  if (!target || target->IsDead()) return true;
  for (const auto& [vid, instance] : m_kAliveInstMap) {
    // The target itself counts when it is a player: the hunt leaves players alone.
    if (instance == attacker || !instance->IsPC() || instance->IsDead()) continue;
    if (instance->GetDistance(target) < character_manager::kOtherPlayerNearTarget) return true;
  }
  return false;
}

// The nearest attackable character around center, or null. Center must be in the world's axes with
// y negated, as it is compared with WorldPosition. The cheap tests come first, the line of sight
// and the search for other players last, as they cost most per candidate.
CInstanceBase* CPythonCharacterManager::FindVictim(CInstanceBase* attacker, float range, const D3DXVECTOR3* center,
                                                   bool includeMonsters, bool includeStones) {
  IPhysicsWorld* world = IPhysicsWorld::ms_pWorld;
  if (!attacker || !world || !center) return nullptr;

  const D3DXVECTOR3 attackerPosition = character_manager::WorldPosition(*attacker);
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // Zero means no such VID, so without a player object both exclusions below are off.
  const DWORD targetVID = player ? player->GetTargetVID() : 0;
  const DWORD abandonedVID = player ? player->GetAutoHuntAbandonedVictimVID() : 0;

  CInstanceBase* victim = nullptr;
  for (const auto& [vid, candidate] : m_kAliveInstMap) {
    if (candidate == attacker || !__IsCreated(*candidate) || candidate->IsDead()) continue;
    if (targetVID != 0 && vid == targetVID) continue;
    if (!attacker->IsAttackableInstance(*candidate)) continue;
    if (abandonedVID != 0 && vid == abandonedVID) continue;
    // A stone of the second kind may count as an enemy as well; it is exempt here so that only
    // includeStones decides about it.
    if (candidate->IsEnemy() && !candidate->IsStoneV2() && !includeMonsters) continue;
    if ((candidate->IsStone() || candidate->IsStoneV2()) && !includeStones) continue;

    const D3DXVECTOR3 position = character_manager::WorldPosition(*candidate);
    const float dx = position.x - center->x;
    const float dy = position.y - center->y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a distance that is not a number is rejected too.
    if (!(distance < range)) continue;

    // In sight: 100 points from the attacker toward the candidate at the attacker's height.
    const D3DXVECTOR3 step((position.x - attackerPosition.x) / character_manager::kSightSteps,
                           (position.y - attackerPosition.y) / character_manager::kSightSteps, 0.0f);
    bool blocked = false;
    D3DXVECTOR3 probe = attackerPosition;
    for (int i = 0; i < character_manager::kSightSteps && !blocked; ++i) {
      blocked = world->isPhysicalCollision(probe);
      probe += step;
    }
    if (blocked) continue;
    if (CanAttackToTarget(attacker, candidate)) continue;
    victim = candidate;
    // The range shrinks only once a candidate has passed every test, so a near one out of sight
    // does not hide a farther one. With range 1000 and candidates at 800, 900 and 300, 800 is
    // taken, 900 rejected, and 300 wins. At equal distance the lower VID stays.
    range = distance;
  }
  return victim;
}

// ---- the world and the effect module

bool CPythonCharacterManager::GetCharacterPosition(uint32_t vid, D3DXVECTOR3* pixelPosition) {
  // Looks among the live characters only; for a fading or unknown VID it returns false and leaves
  // the output as it was.
  CInstanceBase* instance = GetInstancePtr(vid);
  if (!instance) return false;
  instance->NEW_GetPixelPosition(pixelPosition);
  return true;
}

bool CPythonCharacterManager::GetSelectedCharacterPixelPosition(D3DXVECTOR3* position) {
  // The selection is the last main character created, unless SelectInstance chose another since;
  // it is null once that character was freed.
  if (!m_pkInstSelected) return false;
  m_pkInstSelected->NEW_GetPixelPosition(position);
  return true;
}
