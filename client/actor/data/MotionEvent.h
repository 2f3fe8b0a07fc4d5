#pragma once

// The timed events of a motion file: effects, screen waving, splash attacks, sounds, projectiles,
// showing and hiding the character, warps and effects on the target. Each kind reads its own keys
// from its "event%02u" group and writes them back for tools; the motion data (RaceMotionData.h) reads
// the event type and starting time and owns the records. What an actor does when one fires belongs to
// the actor.

#include <windows.h>

#include <cstdio>
#include <string>

#include "RaceDataRecords.h"
#include "TextFileLoader.h"
#include "d3dx9.h"

namespace NMotionEvent {

// Type 3 and the types above 10 have no record.
enum EMotionEventType {
  MOTION_EVENT_TYPE_NONE = 0,
  MOTION_EVENT_TYPE_EFFECT = 1,
  MOTION_EVENT_TYPE_SCREEN_WAVING = 2,
  MOTION_EVENT_TYPE_SPECIAL_ATTACKING = 4,
  MOTION_EVENT_TYPE_SOUND = 5,
  MOTION_EVENT_TYPE_FLY = 6,
  MOTION_EVENT_TYPE_CHARACTER_SHOW = 7,
  MOTION_EVENT_TYPE_CHARACTER_HIDE = 8,
  MOTION_EVENT_TYPE_WARP = 9,
  MOTION_EVENT_TYPE_EFFECT_TO_TARGET = 10,
};

// Keys a record reads: "required" keys make Load answer false at once when missing or malformed,
// leaving the later fields as they were.
struct SMotionEventData {
  virtual ~SMotionEventData() = default;
  virtual void Save(FILE* file, int tabs) const;
  virtual bool Load(CTextFileLoader& loader);

  int iType = MOTION_EVENT_TYPE_NONE;
  DWORD dwFrame = 0;
  float fStartingTime = 0.0f;
};

struct SMotionEventDataEffect : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  BOOL isAttaching = FALSE;
  BOOL isFollowing = FALSE;
  BOOL isIndependent = FALSE;
  std::string strAttachingBoneName;
  D3DXVECTOR3 v3EffectPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  DWORD dwEffectIndex = 0;  // the case-folded CRC of the normalised file name
  std::string strEffectFileName;
};

struct SMotionEventDataScreenWaving : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  float fDuringTime = 0.0f;
  int iPower = 0;
  int iAffectingRange = 0;
};

struct SMotionEventDataAttack : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  float fDurationTime = 0.0f;
  NRaceData::SCollisionData CollisionData;
  NRaceData::SAttackData AttackData;
  BOOL isEnableHitProcess = FALSE;
};

struct SMotionEventDataSound : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  std::string strSoundFileName;
};

struct SMotionEventDataFly : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  BOOL isAttaching = FALSE;
  std::string strAttachingBoneName;
  D3DXVECTOR3 v3FlyPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  DWORD dwFlyIndex = 0;  // the case-folded CRC of the normalised file name
  std::string strFlyFileName;
};

struct SMotionEventDataCharacterShow : SMotionEventData {};
struct SMotionEventDataCharacterHide : SMotionEventData {};
struct SMotionEventDataWarp : SMotionEventData {};

struct SMotionEventDataEffectToTarget : SMotionEventData {
  void Save(FILE* file, int tabs) const override;
  bool Load(CTextFileLoader& loader) override;

  DWORD dwEffectIndex = 0;
  std::string strEffectFileName;
  D3DXVECTOR3 v3EffectPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  BOOL isFollowing = FALSE;
  BOOL isFishingEffect = FALSE;
};

// A fresh record of the type, every field zero or empty; null for a type without one.
SMotionEventData* NewMotionEventData(int type);

}  // namespace NMotionEvent
