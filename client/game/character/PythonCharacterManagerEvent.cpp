// What the game connection's handlers and the start-up loader do to the characters through
// IAbstractCharacterManager: each call takes an instance the connection looked up and forwards it.
#include "FlyTarget.h"
#include "FlyingManager.h"
#include "PythonCharacterManager.h"

// ---- questions

bool CPythonCharacterManager::CanAct(CInstanceBase* instance) {
  // The pointer is used unchecked, here and in the forwarders below, so a caller whose lookup
  // found no character has to stop before the call.
  return instance->CanAct();
}

bool CPythonCharacterManager::IsAttacking(CInstanceBase* instance) {
  return instance->IsAttacking();
}

bool CPythonCharacterManager::IsDead(CInstanceBase* instance) {
  return instance->IsDead();
}

bool CPythonCharacterManager::IsBuilding(CInstanceBase* instance) {
  return instance->IsBuilding();
}

bool CPythonCharacterManager::IsPC(CInstanceBase* instance) {
  return instance->IsPC();
}

bool CPythonCharacterManager::IsNPC(CInstanceBase* instance) {
  return instance->IsNPC();
}

bool CPythonCharacterManager::IsEnemy(CInstanceBase* instance) {
  return instance->IsEnemy();
}

// Fishing is answered from the instance's mode, which is a state, and not from the motion it
// happens to play.
bool CPythonCharacterManager::IsFishing(CInstanceBase* instance) {
  return instance->IsFishingMode();
}

// The target is handed on as a reference, so both pointers must be valid; the same holds for the
// other character in IsSameEmpire, LookAt and ActDualEmotion.
bool CPythonCharacterManager::CanViewTargetHP(CInstanceBase* viewer, CInstanceBase* target) {
  return viewer->CanViewTargetHP(*target);
}

bool CPythonCharacterManager::IsSameEmpire(CInstanceBase* instance, CInstanceBase* other) {
  return instance->IsSameEmpire(*other);
}

DWORD CPythonCharacterManager::GetEmpireID(CInstanceBase* instance) {
  return instance->GetEmpireID();
}

DWORD CPythonCharacterManager::GetGuildID(CInstanceBase* instance) {
  return instance->GetGuildID();
}

DWORD CPythonCharacterManager::GetLevel(CInstanceBase* instance) {
  return instance->GetLevel();
}

// The instance's own pointer is passed through without a copy, so a caller that needs the name
// beyond the instance's life must copy it.
const char* CPythonCharacterManager::GetNameString(CInstanceBase* instance) {
  return instance->GetNameString();
}

void CPythonCharacterManager::GetPixelPosition(CInstanceBase* instance, D3DXVECTOR3* position) {
  instance->NEW_GetPixelPosition(position);
}

DWORD CPythonCharacterManager::GetDuelMode(CInstanceBase* instance) {
  return instance->GetDuelMode();
}

// ---- what happens to a character

void CPythonCharacterManager::SetDuelMode(CInstanceBase* instance, DWORD mode) {
  instance->SetDuelMode(mode);
}

void CPythonCharacterManager::Die(CInstanceBase* instance) {
  instance->Die();
}

void CPythonCharacterManager::Stun(CInstanceBase* instance) {
  instance->Stun();
}

void CPythonCharacterManager::SetLevel(CInstanceBase* instance, DWORD level) {
  // The level goes to two places, the instance and the text tail that displays it. Both calls take
  // the same value and belong together, or the tag could show another level than the one GetLevel
  // returns.
  instance->SetLevel(level);
  instance->UpdateTextTailLevel(level);
}

void CPythonCharacterManager::AddDamageEffect(CInstanceBase* instance, DWORD damage, BYTE flag, bool self,
                                              bool target) {
  // The interface speaks bool while the instance takes BOOL, hence the explicit TRUE and FALSE.
  instance->AddDamageEffect(damage, flag, self ? TRUE : FALSE, target ? TRUE : FALSE);
}

void CPythonCharacterManager::PushOnceMotion(CInstanceBase* instance, WORD motion, float blendTime, float speed) {
  instance->PushOnceMotion(motion, blendTime, speed);
}

void CPythonCharacterManager::LookAt(CInstanceBase* instance, CInstanceBase* target) {
  instance->NEW_LookAtDestInstance(*target);
}

void CPythonCharacterManager::SetWalkMode(CInstanceBase* instance, bool walk) {
  // There are only two gaits here: false does not merely end walking, it selects the run mode.
  if (walk)
    instance->SetWalkMode();
  else
    instance->SetRunMode();
}

void CPythonCharacterManager::ActEmotion(CInstanceBase* instance, WORD motion) {
  instance->ActEmotion(motion);
}

// The partner's motion comes before the instance's own. Both are plain WORDs, so swapping them
// would compile without complaint and give each character the other's part.
void CPythonCharacterManager::ActDualEmotion(CInstanceBase* instance, CInstanceBase* partner, WORD partnerMotion,
                                             WORD ownMotion) {
  instance->ActDualEmotion(*partner, partnerMotion, ownMotion);
}

bool CPythonCharacterManager::UseSkill(CInstanceBase* instance, DWORD skill, DWORD motionIndex, DWORD loopCount,
                                       bool moving) {
  return instance->NEW_UseSkill(skill, motionIndex, loopCount, moving);
}

void CPythonCharacterManager::SetEmoticon(CInstanceBase* instance, UINT index) {
  instance->SetEmoticon(index);
}

void CPythonCharacterManager::AttachSpecialEffect(CInstanceBase* instance, DWORD type) {
  instance->AttachSpecialEffect(type);
}

void CPythonCharacterManager::CreateSpecialEffect(CInstanceBase* instance, DWORD type) {
  instance->CreateSpecialEffect(type);
}

// ---- projectiles

void CPythonCharacterManager::CreateIndexedFly(DWORD index, CInstanceBase* shooter, CInstanceBase* target) {
  // Without a flying manager the projectile is dropped silently. Shooter and target must both be
  // valid, as each is dereferenced for its actor; this differs from SetFlyTarget, which accepts a
  // null target.
  CFlyingManager* flying = CFlyingManager::ms_singleton;
  if (!flying) return;
  flying->CreateIndexedFly(index, &shooter->GetGraphicThingInstanceRef(), &target->GetGraphicThingInstanceRef());
}

void CPythonCharacterManager::SetFlyTarget(CInstanceBase* shooter, CInstanceBase* target,
                                           const D3DXVECTOR3& position, bool add) {
  // Fly targets belong to the actor inside the instance, so the shooter and a target character are
  // both reduced to their actors first.
  CActorInstance& actor = shooter->GetGraphicThingInstanceRef();
  // Replacing starts from an empty target list. Adding skips this, so the targets given by earlier
  // calls stay and one volley can collect several.
  if (!add) actor.ClearFlyTarget();
  // A character takes precedence over the point: position is read only when target is null, which
  // is how a shot at the ground is expressed.
  const CFlyTarget flyTarget =
      target ? CFlyTarget(&target->GetGraphicThingInstanceRef()) : CFlyTarget(position);
  if (add)
    actor.AddFlyTarget(flyTarget);
  else
    actor.SetFlyTarget(flyTarget);
}

// ---- fishing

void CPythonCharacterManager::StartFishing(CInstanceBase* instance, float rotation) {
  instance->StartFishing(rotation);
}

void CPythonCharacterManager::StopFishing(CInstanceBase* instance) {
  instance->StopFishing();
}

void CPythonCharacterManager::ReactFishing(CInstanceBase* instance) {
  // Two separate things happen on a bite: the emoticon is set first, then the character's reaction
  // is started.
  instance->SetFishEmoticon();
  instance->ReactFishing();
}

void CPythonCharacterManager::CatchSuccess(CInstanceBase* instance) {
  instance->CatchSuccess();
}

void CPythonCharacterManager::CatchFail(CInstanceBase* instance) {
  instance->CatchFail();
}

// ---- fight pairs

void CPythonCharacterManager::InsertGVGKey(DWORD guildA, DWORD guildB) {
  // The fight-pair calls in this group are static on the instance class. They need no live
  // character, and a pair applies to characters made later as well.
  CInstanceBase::InsertGVGKey(guildA, guildB);
}

void CPythonCharacterManager::RemoveGVGKey(DWORD guildA, DWORD guildB) {
  CInstanceBase::RemoveGVGKey(guildA, guildB);
}

void CPythonCharacterManager::InsertDUELKey(DWORD vidA, DWORD vidB) {
  CInstanceBase::InsertDUELKey(vidA, vidB);
}

void CPythonCharacterManager::ClearPVPKeySystem() {
  CInstanceBase::ClearPVPKeySystem();
}

// ---- the loader's registrations

bool CPythonCharacterManager::RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) {
  // The effect table is class-wide too, so one registration serves all instances. The result is
  // passed back because the loader can only learn of a failure here.
  return CInstanceBase::RegisterEffect(type, bone, fileName, cache);
}

void CPythonCharacterManager::SetDustGap(float gap) {
  CInstanceBase::SetDustGap(gap);
}

void CPythonCharacterManager::SetHorseDustGap(float gap) {
  CInstanceBase::SetHorseDustGap(gap);
}

void CPythonCharacterManager::RegisterNameColor(UINT index, UINT red, UINT green, UINT blue) {
  CInstanceBase::RegisterNameColor(index, red, green, blue);
}

void CPythonCharacterManager::RegisterTitleColor(UINT index, UINT red, UINT green, UINT blue) {
  CInstanceBase::RegisterTitleColor(index, red, green, blue);
}

// The index is signed here, unlike the unsigned ones of the colour tables, and goes on unchecked.
void CPythonCharacterManager::RegisterTitleName(int index, const char* name) {
  CInstanceBase::RegisterTitleName(index, name);
}
