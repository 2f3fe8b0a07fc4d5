#pragma once

// One motion file (.msa): the animation it plays and for how long, root-motion accumulation, the combo
// input window, the attack of an attacking motion with its hit windows, the loop window and the timed
// events, and the sounds of its sound script. The race data owns one per registered variant; actors
// read it while the motion plays. Records come from a pool.
//
// Threads: races load on the data-loading thread and the game thread. The pool has its own lock. The
// parsed motion files come from the text reader's shared cache, where one parsed file has one cursor,
// so every LoadMotionData (with the sound script it reads) holds one lock common to all motion-file
// reads, taken before the effect, flying, resource and text-cache locks. A loaded record is only read.

#include <windows.h>

#include <string>
#include <vector>

#include "MotionEvent.h"
#include "Pool.h"
#include "RaceDataRecords.h"
#include "SoundData.h"
#include "d3dx9.h"

class CRaceMotionData {
 public:
  enum EMotionType {
    MOTION_TYPE_NONE = 0,
    MOTION_TYPE_WAIT = 1,
    MOTION_TYPE_MOVE = 2,
    MOTION_TYPE_ATTACK = 3,
    MOTION_TYPE_COMBO = 4,
    MOTION_TYPE_DAMAGE = 5,
    MOTION_TYPE_KNOCKDOWN = 6,
    MOTION_TYPE_DIE = 7,
    MOTION_TYPE_SKILL = 8,
    MOTION_TYPE_STANDUP = 9,
    MOTION_TYPE_EVENT = 10,
    MOTION_TYPE_FISHING = 11,
  };

  typedef std::vector<NMotionEvent::SMotionEventData*> TMotionEventDataVector;

  // A record from the pool, cleared to its defaults.
  static CRaceMotionData* New();
  // Its events deleted, flags and sounds cleared, back to the pool.
  static void Delete(CRaceMotionData* data);
  static void DestroySystem();

  CRaceMotionData();
  virtual ~CRaceMotionData();
  CRaceMotionData(const CRaceMotionData&) = delete;
  CRaceMotionData& operator=(const CRaceMotionData&) = delete;

  // False for a missing or empty file and for the faults of the format; what was read before a fault
  // stays (the race data deletes such a record).
  bool LoadMotionData(const char* msaFileName);
  // The sounds of a sound script (.mss) as frame-numbered instances; the reader's answer.
  bool LoadSoundScriptData(const char* mssFileName);

  // The motion index, and the motion type it gives (an index outside the table keeps the type).
  void SetName(DWORD motionIndex);

  int GetType() const { return m_iType; }
  DWORD GetMotionIndex() const { return m_dwMotionIndex; }
  int GetLoopCount() const { return m_iLoopCount; }
  float GetMotionDuration() const { return m_fMotionDuration; }
  const char* GetMotionFileName() const { return m_strMotionFileName.c_str(); }
  bool IsAccumulationMotion() const { return m_isAccumulationMotion != 0; }
  const D3DXVECTOR3& GetAccumulationPosition() const { return m_accumulationPosition; }

  bool IsComboInputTimeData() const { return m_isComboMotion != 0; }
  float GetComboInputStartTime() const { return m_fComboInputStartTime; }
  float GetNextComboTime() const { return m_fNextComboTime; }
  float GetComboInputEndTime() const { return m_fComboInputEndTime; }

  bool isAttackingMotion() const { return m_isAttackingMotion != 0; }
  const NRaceData::SMotionAttackData* GetMotionAttackDataPointer() const { return &m_MotionAttackData; }
  bool HasSplashMotionEvent() const { return m_hasSplashEvent != 0; }
  bool IsCancelEnableSkill() const { return m_bCancelEnableSkill != 0; }

  bool IsLoopMotion() const { return m_isLoopMotion != 0; }
  float GetLoopStartTime() const { return m_fLoopStartTime; }
  float GetLoopEndTime() const { return m_fLoopEndTime; }

  size_t GetMotionEventDataCount() const { return m_MotionEventDataVector.size(); }
  // False past the end.
  bool GetMotionEventDataPointer(size_t index, const NMotionEvent::SMotionEventData** data) const;

  const std::vector<NSound::SSoundInstance>* GetSoundInstanceVectorPointer() const {
    return &m_SoundInstanceVector;
  }
  const char* GetSoundScriptFileName() const { return m_strSoundScriptFileName.c_str(); }

 private:
  void DeleteEvents();
  bool LoadComboInputData(CTextFileLoader& loader);
  bool LoadLoopData(CTextFileLoader& loader);
  bool LoadMotionEventData(CTextFileLoader& loader);

  int m_iType = MOTION_TYPE_NONE;
  DWORD m_dwMotionIndex = 0;
  int m_iLoopCount = 0;
  std::string m_strMotionFileName;
  std::string m_strSoundScriptFileName;
  float m_fMotionDuration = 0.0f;
  DWORD m_isAccumulationMotion = 0;
  D3DXVECTOR3 m_accumulationPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  DWORD m_isComboMotion = 0;
  float m_fComboInputStartTime = 0.0f;
  float m_fNextComboTime = 0.0f;
  float m_fComboInputEndTime = 0.0f;
  DWORD m_isLoopMotion = 0;
  float m_fLoopStartTime = 0.0f;
  float m_fLoopEndTime = 0.0f;
  DWORD m_isAttackingMotion = 0;
  NRaceData::SMotionAttackData m_MotionAttackData;
  int m_bCancelEnableSkill = 0;
  TMotionEventDataVector m_MotionEventDataVector;
  std::vector<NSound::SSoundInstance> m_SoundInstanceVector;
  DWORD m_hasSplashEvent = 0;

  static CDynamicPool<CRaceMotionData> ms_kPool;  // guarded by its own mutex (New, Delete, DestroySystem)
};
