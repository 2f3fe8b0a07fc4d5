#pragma once

// One race: a player class and sex, a monster, an NPC, a mount or a guild building. Its base and
// level-of-detail models, attribute file and optional tree, the shapes (bodies) and hair styles with
// their texture replacements, the motion modes with every motion variant and its choice percentage,
// the normal attacks and combos per mode, the bones parts attach to, attaching data, smoke effects and
// the fly-target adjustment. Read from a race file (.msm) and a motion list, and filled further by the
// start-up loader and the chrmgr module. Records come from a pool; the race manager owns them.
//
// Model resources are held as plain pointers without a reference: the resource manager keeps them, and
// actors take their own references.
//
// Threads: the race data and motion mode pools share s_kRaceDataPoolMutex, held by New, Delete and
// every take or return of a mode record. One race is filled by one thread at a time (the loading
// thread before the select phase joins it, otherwise the game thread) and read on the game thread.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Pool.h"
#include "RaceDataRecords.h"
#include "RaceMotionData.h"
#include "d3dx9.h"

class CGraphicThing;
class CAttributeData;

class CRaceData {
 public:
  enum { SMOKE_NUM = 4 };

  struct SMotion {
    BYTE byPercentage = 0;
    CGraphicThing* pMotion = nullptr;  // the animation; no reference held
    CRaceMotionData* pMotionData = nullptr;
  };
  typedef std::vector<SMotion> TMotionVector;
  typedef std::map<WORD, TMotionVector> TMotionVectorMap;

  struct SMotionModeData {
    SMotionModeData() = default;
    virtual ~SMotionModeData() = default;

    WORD wMotionModeIndex = 0;
    TMotionVectorMap MotionVectorMap;
  };
  typedef std::map<WORD, SMotionModeData*> TMotionModeDataMap;
  typedef TMotionModeDataMap::iterator TMotionModeDataIterator;

  struct SComboAttackData {
    std::vector<DWORD> ComboIndexVector;
  };
  typedef std::map<DWORD, SComboAttackData> TComboAttackDataMap;

  struct SSkin {
    DWORD m_ePart = 0;
    std::string m_stSrcFileName;  // '/' stored as '\\'
    std::string m_stDstFileName;
  };

  struct SHair {
    std::string m_stModelFileName;
    std::vector<SSkin> m_kVct_kSkin;
  };

  struct SShape {
    std::string m_stModelFileName;
    std::vector<SSkin> m_kVct_kSkin;
  };

  // Taken from the pool, empty (motion list "motlist.txt").
  static CRaceData* New();
  // Destroyed and back to the pool.
  static void Delete(CRaceData* data);
  // Both pools with every record in them (shutdown, after the race manager emptied its map).
  static void DestroySystem();

  CRaceData();
  virtual ~CRaceData();
  CRaceData(const CRaceData&) = delete;
  CRaceData& operator=(const CRaceData&) = delete;

  // Everything emptied: the motion data deleted, the mode records back to their pool.
  void Destroy();

  void SetRace(DWORD race) { m_dwRaceIndex = race; }
  DWORD GetRace() const { return m_dwRaceIndex; }

  // A race file; false when it cannot be read or at its first fault, keeping what was stored before.
  bool LoadRaceData(const char* fileName);

  // ---- motions
  // A mode registered twice keeps its first record.
  void RegisterMotionMode(WORD mode);
  // Loads the motion file and appends it as the next variant of the mode and index; the animation's
  // resource, or null when the file does not load, the mode is not registered or the index has all 256
  // variants (each traced).
  CGraphicThing* RegisterMotionData(WORD mode, WORD index, const char* msaFileName, BYTE percentage = 0);
  // Appends a loaded motion under the animation's resource, which it answers (fetched first, whatever
  // happens next). The race owns the motion data from here: it is deleted when it cannot be appended
  // (the mode is not registered, or the index has all 256 variants; both traced).
  CGraphicThing* NEW_RegisterMotion(CRaceMotionData* motionData, WORD mode, WORD index,
                                    const char* animationFileName, BYTE percentage);
  bool SetMotionRandomWeight(WORD mode, WORD index, WORD variant, BYTE percentage);

  bool CreateMotionModeIterator(TMotionModeDataIterator& it);
  bool NextMotionModeIterator(TMotionModeDataIterator& it);

  // The key of variant 0 of the mode and index; a listed mode without the index falls back to the
  // index under MOTION_MODE_HORSE (modes 10 to 15) or MOTION_MODE_GENERAL (the others), and the key
  // then carries the mode that answered.
  bool GetMotionKey(WORD mode, WORD index, DWORD* key);
  bool GetMotionVectorPointer(WORD mode, WORD index, const TMotionVector** motions);
  bool GetMotionDataPointer(DWORD key, CRaceMotionData** data);

  // ---- attacks
  void RegisterNormalAttack(WORD mode, WORD index);
  bool GetNormalAttackIndex(WORD mode, WORD* index);
  // A combo of count steps, all MOTION_NONE, unless one is reserved; a count above 255 is refused
  // (traced).
  void ReserveComboAttack(WORD mode, WORD comboType, DWORD count);
  void RegisterComboAttack(WORD mode, WORD comboType, DWORD step, WORD index);
  bool GetComboDataPointer(WORD mode, WORD comboType, SComboAttackData** data);

  // ---- bodies and parts
  void SetShapeModel(DWORD shape, const char* fileName);
  void AppendShapeSkin(DWORD shape, DWORD part, const char* source, const char* target);
  void SetHairSkin(DWORD hair, DWORD part, const char* model, const char* source, const char* target);
  SShape* FindShape(DWORD shape);
  SHair* FindHair(DWORD hair);

  // The first registration of a part wins.
  void RegisterAttachingBoneName(DWORD part, const char* bone);
  bool GetAttachingBoneName(DWORD part, const char** bone);
  DWORD GetAttachingDataCount() const { return static_cast<DWORD>(m_AttachingDataVector.size()); }
  bool GetAttachingDataPointer(DWORD index, const NRaceData::SAttachingData** data);

  // ---- files and other data
  CGraphicThing* GetBaseModelThing();
  // The base model's "<name>_lod_01.gr2" once that file exists, looked for on every call until then.
  CGraphicThing* GetLODModelThing();
  CAttributeData* GetAttributeDataPtr();
  const char* GetSmokeBone() const { return m_strSmokeBoneName.c_str(); }
  DWORD GetSmokeEffectID(DWORD slot);
  bool IsTree() const { return !m_strTreeFileName.empty(); }
  const char* GetTreeFileName() const { return m_strTreeFileName.c_str(); }
  const char* GetBaseModelFileName() const { return m_strBaseModelFileName.c_str(); }
  const char* GetAttributeFileName() const { return m_strAttributeFileName.c_str(); }
  const char* GetMotionListFileName() const { return m_strMotionListFileName.c_str(); }
  // The flag; out gets the position when it is 1.
  BYTE GetFlyTargetAdjustPosition(D3DXVECTOR3* out) const;

  static CDynamicPool<CRaceData> ms_kPool;
  static CDynamicPool<SMotionModeData> ms_MotionModeDataPool;

 private:
  // Appends the motion; false (the motion data deleted) when it cannot be.
  bool __AppendMotion(CRaceMotionData* motionData, WORD mode, WORD index, CGraphicThing* motion,
                      BYTE percentage);
  SMotionModeData* __FindMotionMode(WORD mode);
  void __LoadShapeData(CTextFileLoader& loader);
  void __LoadHairData(CTextFileLoader& loader);

  DWORD m_dwRaceIndex = 0;
  DWORD m_adwSmokeEffectID[SMOKE_NUM] = {};
  CGraphicThing* m_pBaseModelThing = nullptr;
  CGraphicThing* m_pLODModelThing = nullptr;
  std::string m_strBaseModelFileName;
  std::string m_strTreeFileName;
  std::string m_strAttributeFileName;
  std::string m_strMotionListFileName = "motlist.txt";
  std::string m_strSmokeBoneName;
  TMotionModeDataMap m_pMotionModeDataMap;
  std::map<DWORD, std::string> m_AttachingBoneNameMap;
  TComboAttackDataMap m_ComboAttackDataMap;
  std::map<DWORD, DWORD> m_NormalAttackIndexMap;
  std::map<DWORD, SHair> m_HairMap;
  std::map<DWORD, SShape> m_ShapeMap;
  NRaceData::TAttachingDataVector m_AttachingDataVector;
  BYTE m_isFlyTargetAdjust = 0;
  D3DXVECTOR3 m_v3FlyTargetAdjust = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
