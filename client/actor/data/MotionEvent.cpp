/*
 * Makes the event objects of a motion by type, fills them from a text script and writes them back.
 * NewMotionEventData gives an unfilled object, and its Load then reads the fields: a missing
 * required key ends it with false, a missing optional one takes a default. Events that name an
 * effect or projectile script also normalise that name, derive its id and register the script with
 * its manager, so it is known before the event is played.
 */
#include "MotionEvent.h"

#include "EffectManager.h"
#include "FiniteNumber.h"
#include "FlyingManager.h"
#include "Utils.h"

namespace motion_event {

// The normalised name (lower case, '/' separators) and its id, as the effect and flying managers
// register the script.
DWORD NormaliseScriptName(std::string* name) {
  // The name is rewritten in place before the id is taken, so spellings that differ only in case
  // or separators share one id.
  StringPath(*name);
  return GetCaseCRC32(name->c_str(), name->size());
}

void RegisterEffectScript(const std::string& name) {
  // Without an effect manager nothing is registered, yet the event still loads with its name and
  // id.
  if (CEffectManager* effects = CEffectManager::ms_singleton) effects->RegisterEffect(name.c_str());
}

}  // namespace motion_event

namespace NMotionEvent {

using NRaceData::PrintTabs;

// The base event has no fields of its own to write, and its Load succeeds without touching the
// loader.
void SMotionEventData::Save(FILE*, int) const {}

bool SMotionEventData::Load(CTextFileLoader&) {
  return true;
}

// ---- effect ----

bool SMotionEventDataEffect::Load(CTextFileLoader& loader) {
  // The default is assigned explicitly, so loading into a used object does not keep the old flag.
  if (!loader.GetTokenBoolean("independentflag", &isIndependent)) isIndependent = FALSE;
  // On a missing required key the fields read so far stay set, so an event whose Load failed
  // should be dropped, not used.
  if (!loader.GetTokenBoolean("attachingenable", &isAttaching)) return false;
  if (!loader.GetTokenString("attachingbonename", &strAttachingBoneName)) return false;
  if (!loader.GetTokenString("effectfilename", &strEffectFileName)) return false;
  if (!finite_number::GetTokenVector3(loader, "effectposition", &v3EffectPosition)) return false;
  if (!loader.GetTokenBoolean("followingenable", &isFollowing)) isFollowing = FALSE;
  // Runs after the last required key, so a script that fails to load registers nothing.
  dwEffectIndex = motion_event::NormaliseScriptName(&strEffectFileName);
  motion_event::RegisterEffectScript(strEffectFileName);
  return true;
}

// Writes the normalised file name, not the spelling first read. The effect index is left out
// because Load derives it from the name again.
void SMotionEventDataEffect::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "IndependentFlag      %d\n", isIndependent);
  PrintTabs(file, tabs, "AttachingEnable      %d\n", isAttaching);
  PrintTabs(file, tabs, "AttachingBoneName    \"%s\"\n", strAttachingBoneName.c_str());
  PrintTabs(file, tabs, "FollowingEnable      %d\n", isFollowing);
  PrintTabs(file, tabs, "EffectFileName       \"%s\"\n", strEffectFileName.c_str());
  PrintTabs(file, tabs, "EffectPosition       %f %f %f\n", v3EffectPosition.x, v3EffectPosition.y,
            v3EffectPosition.z);
}

// ---- screen waving ----

bool SMotionEventDataScreenWaving::Load(CTextFileLoader& loader) {
  if (!finite_number::GetTokenFloat(loader, "duringtime", &fDuringTime)) return false;
  if (!loader.GetTokenInteger("power", &iPower)) return false;
  // The range is optional and becomes 0 when the script does not give one.
  if (!loader.GetTokenInteger("affectingrange", &iAffectingRange)) iAffectingRange = 0;
  return true;
}

void SMotionEventDataScreenWaving::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "DuringTime           %f\n", fDuringTime);
  PrintTabs(file, tabs, "Power                %d\n", iPower);
  PrintTabs(file, tabs, "AffectingRange       %d\n", iAffectingRange);
}

// ---- splash attack ----

bool SMotionEventDataAttack::Load(CTextFileLoader& loader) {
  if (!finite_number::GetTokenFloat(loader, "duringtime", &fDurationTime)) return false;
  // This flag is on when the key is missing, unlike the other optional flags here, which default
  // to off.
  if (!loader.GetTokenBoolean("enablehitprocess", &isEnableHitProcess)) isEnableHitProcess = TRUE;
  // Attack data comes first, then collision data; if either cannot be read the whole event fails.
  if (!NRaceData::LoadAttackData(loader, &AttackData)) return false;
  return NRaceData::LoadCollisionData(loader, &CollisionData);
}

void SMotionEventDataAttack::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "DuringTime           %f\n", fDurationTime);
  PrintTabs(file, tabs, "EnableHitProcess     %d\n", isEnableHitProcess);
  PrintTabs(file, tabs, "\n");
  NRaceData::SaveAttackData(file, tabs, AttackData);
  NRaceData::SaveCollisionData(file, tabs, CollisionData);
}

// ---- sound ----

bool SMotionEventDataSound::Load(CTextFileLoader& loader) {
  // The name is kept as the script spells it: no normalising, no id and no registration here.
  return loader.GetTokenString("soundfilename", &strSoundFileName);
}

void SMotionEventDataSound::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "SoundFileName        \"%s\"\n", strSoundFileName.c_str());
}

// ---- projectile ----

bool SMotionEventDataFly::Load(CTextFileLoader& loader) {
  // All four keys are required for a projectile; there is no optional one to fall back on.
  if (!loader.GetTokenBoolean("attachingenable", &isAttaching)) return false;
  if (!loader.GetTokenString("attachingbonename", &strAttachingBoneName)) return false;
  if (!loader.GetTokenString("flyfilename", &strFlyFileName)) return false;
  if (!finite_number::GetTokenVector3(loader, "flyposition", &v3FlyPosition)) return false;
  // The same normalising as for effects, but the script goes to the flying manager. It is
  // registered under the rewritten name, so the id and the registered name agree.
  dwFlyIndex = motion_event::NormaliseScriptName(&strFlyFileName);
  if (CFlyingManager* flying = CFlyingManager::ms_singleton)
    flying->RegisterFlyingData(strFlyFileName.c_str());
  return true;
}

void SMotionEventDataFly::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "AttachingEnable      %d\n", isAttaching);
  PrintTabs(file, tabs, "AttachingBoneName    \"%s\"\n", strAttachingBoneName.c_str());
  PrintTabs(file, tabs, "FlyFileName       \"%s\"\n", strFlyFileName.c_str());
  PrintTabs(file, tabs, "FlyPosition       %f %f %f\n", v3FlyPosition.x, v3FlyPosition.y, v3FlyPosition.z);
}

// ---- effect on the target ----

bool SMotionEventDataEffectToTarget::Load(CTextFileLoader& loader) {
  // There is no bone or attaching flag to read here; the position and the two optional flags are
  // all that go with the file name.
  if (!loader.GetTokenString("effectfilename", &strEffectFileName)) return false;
  if (!finite_number::GetTokenVector3(loader, "effectposition", &v3EffectPosition)) return false;
  if (!loader.GetTokenBoolean("followingenable", &isFollowing)) isFollowing = FALSE;
  if (!loader.GetTokenBoolean("fishingeffectflag", &isFishingEffect)) isFishingEffect = FALSE;
  // As with the plain effect event, the id and the registration wait until the required keys are
  // read.
  dwEffectIndex = motion_event::NormaliseScriptName(&strEffectFileName);
  motion_event::RegisterEffectScript(strEffectFileName);
  return true;
}

void SMotionEventDataEffectToTarget::Save(FILE* file, int tabs) const {
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "EffectFileName       \"%s\"\n", strEffectFileName.c_str());
  PrintTabs(file, tabs, "EffectPosition       %f %f %f\n", v3EffectPosition.x, v3EffectPosition.y,
            v3EffectPosition.z);
  PrintTabs(file, tabs, "FollowingEnable      %d\n", isFollowing);
  PrintTabs(file, tabs, "FishingEffectFlag    %d\n", isFishingEffect);
}

// The caller owns the new object and must still call Load on it. An unknown type gives null, which
// has to be tested before that call. A new event type needs its case here, or its events cannot be
// made.
SMotionEventData* NewMotionEventData(int type) {
  switch (type) {
    case MOTION_EVENT_TYPE_EFFECT:
      return new SMotionEventDataEffect;
    case MOTION_EVENT_TYPE_SCREEN_WAVING:
      return new SMotionEventDataScreenWaving;
    case MOTION_EVENT_TYPE_SPECIAL_ATTACKING:
      return new SMotionEventDataAttack;
    case MOTION_EVENT_TYPE_SOUND:
      return new SMotionEventDataSound;
    case MOTION_EVENT_TYPE_FLY:
      return new SMotionEventDataFly;
    case MOTION_EVENT_TYPE_CHARACTER_SHOW:
      return new SMotionEventDataCharacterShow;
    case MOTION_EVENT_TYPE_CHARACTER_HIDE:
      return new SMotionEventDataCharacterHide;
    case MOTION_EVENT_TYPE_WARP:
      return new SMotionEventDataWarp;
    case MOTION_EVENT_TYPE_EFFECT_TO_TARGET:
      return new SMotionEventDataEffectToTarget;
    default:
      return nullptr;
  }
}

}  // namespace NMotionEvent
