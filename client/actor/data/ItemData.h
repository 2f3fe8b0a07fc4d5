#pragma once

// What the client knows of one item number: its record from the item table, its description and
// summary, its icon, the models it is drawn with (worn, as a second part, lying on the ground), the
// accessory scale per job and sex, and up to three shining effects. The item manager makes and owns
// every item data; windows, the character instance and the actor read them.
//
// Resources are plain pointers from the resource manager: an item data adds no reference, and users
// that keep a resource take their own.
//
// Game thread only: the pool has no lock.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Pool.h"
#include "RaceDataRecords.h"
#include "d3dx9.h"

class CGraphicThing;
class CGraphicImage;

class CItemData {
 public:
  enum {
    ITEM_NAME_MAX_LEN = 24,
    ITEM_LIMIT_MAX_NUM = 2,
    ITEM_APPLY_MAX_NUM = 3,
    ITEM_VALUES_MAX_NUM = 6,
    ITEM_SOCKET_MAX_NUM = 3,
    ITEM_SHINING_MAX_COUNT = 3,
    ITEM_SHINING_FILE_MAX_LEN = 255,  // characters of a shining slot, without its NUL
  };

  // The item types and sub types the client itself decides on.
  enum EItemType {
    ITEM_TYPE_NONE = 0,
    ITEM_TYPE_WEAPON = 1,
    ITEM_TYPE_ARMOR = 2,
    ITEM_TYPE_USE = 3,
    ITEM_TYPE_COSTUME = 28,
  };
  enum ECostumeSubType { COSTUME_TYPE_WEAPON = 4 };
  // Sub types of weapons (GetWeaponType), as the item module names them.
  enum EWeaponSubTypes {
    WEAPON_SWORD = 0,
    WEAPON_DAGGER = 1,
    WEAPON_BOW = 2,
    WEAPON_TWO_HANDED = 3,
    WEAPON_BELL = 4,
    WEAPON_FAN = 5,
    WEAPON_ARROW = 6,
    WEAPON_MOUNT_SPEAR = 7,
    WEAPON_QUIVER = 9,
  };

  // The jobs and sexes of the accessory scales (the item scale table's rows).
  enum { SCALE_JOB_COUNT = 4, SCALE_SEX_COUNT = 2 };

#pragma pack(push, 1)
  struct SItemLimit {
    BYTE bType;
    int32_t lValue;
  };

  struct SItemApply {
    BYTE bType;
    int32_t lValue;
  };

  // The item table's record as the client keeps it (156 bytes, no padding). The fields named
  // bReserved... and dwReserved are held as loaded and read by no code of the client.
  struct SItemTable_r156 {
    DWORD dwVnum;
    DWORD dwVnumRange;  // 0: a single item
    char szName[ITEM_NAME_MAX_LEN + 1];
    char szLocaleName[ITEM_NAME_MAX_LEN + 1];
    BYTE bType;
    BYTE bSubType;
    BYTE bReserved60;
    BYTE bSize;  // inventory cells
    DWORD dwAntiFlags;
    DWORD dwFlags;
    DWORD dwWearFlags;
    DWORD dwReserved74;
    DWORD dwIBuyItemPrice;
    DWORD dwISellItemPrice;
    SItemLimit aLimits[ITEM_LIMIT_MAX_NUM];
    SItemApply aApplies[ITEM_APPLY_MAX_NUM];
    int32_t alValues[ITEM_VALUES_MAX_NUM];
    int32_t alSockets[ITEM_SOCKET_MAX_NUM];
    DWORD dwRefinedVnum;
    WORD wRefineSet;
    BYTE bReserved153;
    BYTE bSpecular;       // percent
    BYTE bGainSocketPct;  // the socket count
  };
#pragma pack(pop)

  // Turns record i of an item table's block into the client's record. The table's record size says
  // the layout: 156 and 158 bytes (the trailing two not read) are the record above, 152 bytes the
  // same without the vnum range (every later field 4 bytes earlier; the range becomes 0). Names are
  // copied up to their first NUL, at most 24 characters, and NUL-terminated. A record size of 0 (the
  // older file form) copies nothing: the record stays all zero.
  struct SItemTableAll {
    static bool IsValidStruct(DWORD stride);
    // record points at stride bytes (none for stride 0); out is cleared first.
    static void Process(const void* record, DWORD stride, SItemTable_r156* out);
  };

  // A new item data from the pool: every text empty, every pointer null, the record, the shining
  // slots and the scales zero.
  static CItemData* New();
  // Clear, then back to the pool.
  static void Delete(CItemData* item);
  // Destroys the pool with every item data still in it (shutdown).
  static void DestroySystem();

  CItemData();
  virtual ~CItemData();
  CItemData(const CItemData&) = delete;
  CItemData& operator=(const CItemData&) = delete;

  // Empties the file names (but the description), the summary and the level-of-detail names, drops
  // the resource pointers, and zeroes the record, the shining slots and the scales.
  void Clear();

  // ---- filling (the item manager) ----
  // model null: no worn model, and the item bag on the ground. The sub model, description and
  // summary become empty and the socket values 0; the models' resources are looked up.
  void SetDefaultItemData(const char* iconFileName, const char* modelFileName = nullptr);
  void SetItemTableData(const SItemTable_r156* table);
  void SetDescription(const std::string& description) {
    m_strDescription = description;
  }
  void SetSummary(const std::string& summary) {
    m_strSummary = summary;
  }
  // job 0..3, sex 0..1; others are ignored.
  void SetItemTableScaleData(BYTE job, BYTE sex, float x, float y, float z, float particleScale);
  // Slots 0..2; at most 255 characters are kept, null is empty; other slots are ignored.
  void SetItemShiningTableData(BYTE slot, const char* fileName);

  // ---- reading ----
  const SItemTable_r156* GetTable() const {
    return &m_ItemTable;
  }
  DWORD GetIndex() const {
    return m_ItemTable.dwVnum;
  }
  const char* GetName() const {
    return m_ItemTable.szLocaleName;
  }
  const char* GetDescription() const {
    return m_strDescription.c_str();
  }
  const char* GetSummary() const {
    return m_strSummary.c_str();
  }
  BYTE GetType() const {
    return m_ItemTable.bType;
  }
  BYTE GetSubType() const {
    return m_ItemTable.bSubType;
  }
  BYTE GetSize() const {
    return m_ItemTable.bSize;
  }
  // A costume weapon answers the weapon type in its value 3; any other item its sub type.
  BYTE GetWeaponType() const;
  // Value i for i <= 5, else 0.
  long GetValue(BYTE index) const;
  // Socket i for i <= 2, else -1.
  long GetSocket(BYTE index) const;
  BYTE GetSocketCount() const {
    return m_ItemTable.bGainSocketPct;
  }
  bool GetLimit(BYTE index, SItemLimit* limit) const;
  bool GetApply(BYTE index, SItemApply* apply) const;
  bool IsAntiFlag(DWORD mask) const {
    return (m_ItemTable.dwAntiFlags & mask) != 0;
  }
  bool IsFlag(DWORD mask) const {
    return (m_ItemTable.dwFlags & mask) != 0;
  }
  bool IsWearableFlag(DWORD mask) const {
    return (m_ItemTable.dwWearFlags & mask) != 0;
  }
  DWORD GetWearFlags() const {
    return m_ItemTable.dwWearFlags;
  }
  DWORD GetIBuyItemPrice() const {
    return m_ItemTable.dwIBuyItemPrice;
  }
  DWORD GetISellItemPrice() const {
    return m_ItemTable.dwISellItemPrice;
  }
  bool HasNextGrade() const {
    return m_ItemTable.dwRefinedVnum != 0;
  }
  DWORD GetRefinedVnum() const {
    return m_ItemTable.dwRefinedVnum;
  }
  WORD GetRefinedSet() const {
    return m_ItemTable.wRefineSet;
  }
  // The refine level: the vnum's last decimal digit.
  DWORD GetRefine() const {
    return m_ItemTable.dwVnum % 10;
  }
  bool IsEquipment() const;
  float GetSpecularPowerf() const {
    return static_cast<float>(m_ItemTable.bSpecular) / 100.0f;
  }
  // The accessory scale of a job and sex; null for a job above 3 or a sex above 1.
  const D3DXVECTOR3* GetItemScaleVector(BYTE job, BYTE sex) const;
  // The particle scale stored beside it (1 where the scale table had none; 0 where it had no row).
  float GetItemParticleScale(BYTE job, BYTE sex) const;
  // Slot i's effect file, "" when empty or past the last slot.
  const char* GetItemShiningFileName(BYTE slot) const;

  const std::string& GetModelFileName() const {
    return m_strModelFileName;
  }
  const std::string& GetSubModelFileName() const {
    return m_strSubModelFileName;
  }
  const std::string& GetDropModelFileName() const {
    return m_strDropModelFileName;
  }
  const std::string& GetIconFileName() const {
    return m_strIconFileName;
  }
  CGraphicThing* GetModelThing() const {
    return m_pModelThing;
  }
  // The second part's model when there is one, else the worn model.
  CGraphicThing* GetSubModelThing() const {
    return m_pSubModelThing ? m_pSubModelThing : m_pModelThing;
  }
  CGraphicThing* GetDropModelThing() const {
    return m_pDropModelThing;
  }
  // The icon, looked up on the first call that finds it: the item's icon file, else (traced once per
  // item) "icon/item/27995.tga"; null when neither exists, and the next call looks again.
  CGraphicImage* GetIconImage();
  DWORD GetLODModelThingCount() const {
    return static_cast<DWORD>(m_pLODModelThingVector.size());
  }
  bool GetLODModelThingPointer(DWORD index, CGraphicThing** thing) const;
  DWORD GetAttachingDataCount() const {
    return static_cast<DWORD>(m_AttachingDataVector.size());
  }
  bool GetAttachingDataPointer(DWORD index, const NRaceData::SAttachingData** data) const;
  // The name of a use item's kind ("USE_TUNING", ...); "NOT_USE_TYPE" for other items.
  const char* GetUseTypeString() const;

 private:
  // The models' resources, looked up once (no file is read).
  void __LoadFiles();
  void __ClearScales();

  std::string m_strModelFileName;
  std::string m_strSubModelFileName;
  std::string m_strDropModelFileName;
  std::string m_strIconFileName;
  std::string m_strDescription;
  std::string m_strSummary;
  std::vector<std::string> m_strLODModelFileNameVector;  // no loader fills it

  CGraphicThing* m_pModelThing = nullptr;
  CGraphicThing* m_pSubModelThing = nullptr;
  CGraphicThing* m_pDropModelThing = nullptr;
  CGraphicImage* m_pIconImage = nullptr;
  std::vector<CGraphicThing*> m_pLODModelThingVector;

  NRaceData::TAttachingDataVector m_AttachingDataVector;  // no loader fills it
  SItemTable_r156 m_ItemTable;
  char m_szShiningFileNames[ITEM_SHINING_MAX_COUNT][ITEM_SHINING_FILE_MAX_LEN + 1];
  D3DXVECTOR3 m_v3ScaleVectors[SCALE_SEX_COUNT][SCALE_JOB_COUNT];
  float m_fParticleScales[SCALE_SEX_COUNT][SCALE_JOB_COUNT];
  // A missing icon is traced once per item, though the lookup repeats on every call.
  bool m_bIconMissingTraced = false;

  static CDynamicPool<CItemData> ms_kPool;
};

static_assert(sizeof(CItemData::SItemLimit) == 5);
static_assert(sizeof(CItemData::SItemTable_r156) == 156);
static_assert(offsetof(CItemData::SItemTable_r156, bType) == 58);
static_assert(offsetof(CItemData::SItemTable_r156, aLimits) == 86);
static_assert(offsetof(CItemData::SItemTable_r156, aApplies) == 96);
static_assert(offsetof(CItemData::SItemTable_r156, alValues) == 111);
static_assert(offsetof(CItemData::SItemTable_r156, alSockets) == 135);
static_assert(offsetof(CItemData::SItemTable_r156, dwRefinedVnum) == 147);
static_assert(offsetof(CItemData::SItemTable_r156, bGainSocketPct) == 155);
