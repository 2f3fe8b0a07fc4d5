/*
 * Holds what the client knows of one item: its table record, the file names of its models and
 * icon, the resources found for them, and scales by sex and job. Items come from a shared pool
 * through New and go back through Delete, while DestroySystem ends the pool itself. The setters
 * store names and records, and __LoadFiles turns model names into resource pointers; the icon is
 * looked up only when GetIconImage first asks for it. The getters check their indices and answer a
 * neutral value, null or false when one is out of range.
 */
#include "ItemData.h"

#include <cstring>

#include "ActorLookups.h"
#include "GraphicImage.h"
#include "GraphicThing.h"
#include "NerimTrace.h"
#include "ResourceManager.h"

// Made by the static initialiser, destroyed by DestroySystem (or at exit).
CDynamicPool<CItemData> CItemData::ms_kPool;

namespace item_data {

// What an item without a model of its own shows on the ground.
constexpr char kItemBagModel[] = "d:/tolv work/item/etc/item_bag.gr2";
// The icon of an item whose own icon is missing.
constexpr char kFallbackIcon[] = "icon/item/27995.tga";

constexpr size_t kShortRecordSize = 152;  // no vnum range
constexpr size_t kRecordSize = 156;
constexpr size_t kLongRecordSize = 158;  // two more bytes, not read

// A name field of the table: up to its first NUL, at most ITEM_NAME_MAX_LEN characters, NUL-terminated.
void CopyItemName(char (&out)[CItemData::ITEM_NAME_MAX_LEN + 1], const BYTE* field) {
  size_t length = 0;
  while (length < CItemData::ITEM_NAME_MAX_LEN && field[length] != 0) ++length;
  std::memcpy(out, field, length);
  out[length] = '\0';
}

}  // namespace item_data

// ---- records ----

bool CItemData::SItemTableAll::IsValidStruct(DWORD stride) {
  // The record carries no version, so its size alone tells which of the three layouts it has;
  // Process relies on this before it reads at fixed offsets.
  return stride == item_data::kShortRecordSize || stride == item_data::kRecordSize ||
         stride == item_data::kLongRecordSize;
}

// Converts a raw table record of any accepted size into the one layout the rest of the class uses.
// The output must not be null; it is zeroed first, so a null record or an unknown stride leaves an
// all-zero record rather than old data.
void CItemData::SItemTableAll::Process(const void* record, DWORD stride, SItemTable_r156* out) {
  std::memset(out, 0, sizeof *out);
  if (!record || !IsValidStruct(stride)) return;
  const BYTE* bytes = static_cast<const BYTE*>(record);
  BYTE* to = reinterpret_cast<BYTE*>(out);

  // The names sit at 8 and 33 (4 and 29 in the short form); everything after them is one block that
  // the short form holds 4 bytes earlier.
  constexpr size_t kAfterNames = offsetof(SItemTable_r156, bType);
  // The short form lacks the 4-byte range after the vnum, so each later field sits 4 bytes
  // earlier: the second name, at 33 in the full form, is read from 33 - 4 = 29. The range itself
  // then keeps the zero from the memset.
  const size_t shift = stride == item_data::kShortRecordSize ? 4 : 0;
  std::memcpy(&out->dwVnum, bytes, sizeof out->dwVnum);
  if (shift == 0) std::memcpy(&out->dwVnumRange, bytes + 4, sizeof out->dwVnumRange);
  item_data::CopyItemName(out->szName, bytes + offsetof(SItemTable_r156, szName) - shift);
  item_data::CopyItemName(out->szLocaleName, bytes + offsetof(SItemTable_r156, szLocaleName) - shift);
  // One copy from bType to the end of the structure, which works only while the structure's layout
  // matches the file's byte for byte. A field added or moved there changes what is read from every
  // record.
  std::memcpy(to + kAfterNames, bytes + kAfterNames - shift, sizeof(SItemTable_r156) - kAfterNames);
}

// ---- life cycle ----

CItemData* CItemData::New() {
  return ms_kPool.Alloc();
}

// Clears the item before its slot returns to the pool, so names and resource pointers don't linger
// in a free slot. Null is ignored; the caller's pointer must not be used afterwards.
void CItemData::Delete(CItemData* item) {
  if (!item) return;
  item->Clear();
  ms_kPool.Free(item);
}

// Ends the whole pool, not one item, so pointers obtained from New must no longer be in use when
// this runs.
void CItemData::DestroySystem() {
  ms_kPool.Destroy();
}

CItemData::CItemData() {
  std::memset(&m_ItemTable, 0, sizeof m_ItemTable);
  std::memset(m_szShiningFileNames, 0, sizeof m_szShiningFileNames);
  __ClearScales();
}

CItemData::~CItemData() = default;

void CItemData::Clear() {
  m_strModelFileName.clear();
  m_strSubModelFileName.clear();
  m_strDropModelFileName.clear();
  m_strIconFileName.clear();
  m_strSummary.clear();
  m_strLODModelFileNameVector.clear();

  m_pModelThing = nullptr;
  m_pSubModelThing = nullptr;
  m_pDropModelThing = nullptr;
  m_pIconImage = nullptr;
  m_pLODModelThingVector.clear();
  m_bIconMissingTraced = false;

  std::memset(&m_ItemTable, 0, sizeof m_ItemTable);
  std::memset(m_szShiningFileNames, 0, sizeof m_szShiningFileNames);
  __ClearScales();
}

void CItemData::__ClearScales() {
  for (int sex = 0; sex < SCALE_SEX_COUNT; ++sex) {
    for (int job = 0; job < SCALE_JOB_COUNT; ++job) {
      m_v3ScaleVectors[sex][job] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
      m_fParticleScales[sex][job] = 0.0f;
    }
  }
}

// ---- filling ----

void CItemData::SetDefaultItemData(const char* iconFileName, const char* modelFileName) {
  m_strModelFileName = modelFileName ? modelFileName : "";
  // Only a null model name brings in the bag model; an empty string is taken as given and leaves
  // the drop model without a name.
  m_strDropModelFileName = modelFileName ? modelFileName : item_data::kItemBagModel;
  m_strIconFileName = iconFileName ? iconFileName : "";
  m_strSubModelFileName.clear();
  m_strDescription.clear();
  m_strSummary.clear();
  // A new icon name is looked up (and, when missing, traced) afresh.
  m_pIconImage = nullptr;
  m_bIconMissingTraced = false;
  std::memset(m_ItemTable.alSockets, 0, sizeof m_ItemTable.alSockets);
  __LoadFiles();
}

// Looks up the named models again. A name that finds nothing, or a resource of another kind, sets
// its pointer to null.
void CItemData::__LoadFiles() {
  // An empty name leaves its pointer as it was.
  if (!m_strModelFileName.empty())
    m_pModelThing = actor_lookups::FindResourceOf<CGraphicThing>(m_strModelFileName);
  if (!m_strSubModelFileName.empty())
    m_pSubModelThing = actor_lookups::FindResourceOf<CGraphicThing>(m_strSubModelFileName);
  if (!m_strDropModelFileName.empty())
    m_pDropModelThing = actor_lookups::FindResourceOf<CGraphicThing>(m_strDropModelFileName);
  if (!m_strLODModelFileNameVector.empty()) {
    // Sized to match the names, so index i means the same level in both vectors; a level that was
    // not found stays as a null entry.
    m_pLODModelThingVector.resize(m_strLODModelFileNameVector.size());
    for (size_t i = 0; i < m_strLODModelFileNameVector.size(); ++i)
      m_pLODModelThingVector[i] =
          actor_lookups::FindResourceOf<CGraphicThing>(m_strLODModelFileNameVector[i]);
  }
}

void CItemData::SetItemTableData(const SItemTable_r156* table) {
  // The record is copied whole, so the caller may release its own afterwards; null leaves the
  // present record alone.
  if (table) std::memcpy(&m_ItemTable, table, sizeof m_ItemTable);
}

void CItemData::SetItemTableScaleData(BYTE job, BYTE sex, float x, float y, float z, float particleScale) {
  if (job >= SCALE_JOB_COUNT || sex >= SCALE_SEX_COUNT) return;
  // The arguments come as job, sex but the arrays are indexed sex first; the getters below swap
  // them in the same way.
  m_v3ScaleVectors[sex][job] = D3DXVECTOR3(x, y, z);
  m_fParticleScales[sex][job] = particleScale;
}

void CItemData::SetItemShiningTableData(BYTE slot, const char* fileName) {
  if (slot >= ITEM_SHINING_MAX_COUNT) return;
  char* out = m_szShiningFileNames[slot];
  // A longer name is cut at ITEM_SHINING_FILE_MAX_LEN characters. A null name counts as length 0
  // and stores an empty string, which clears the slot.
  const size_t length = fileName ? strnlen(fileName, ITEM_SHINING_FILE_MAX_LEN) : 0;
  std::memcpy(out, fileName ? fileName : "", length);
  out[length] = '\0';
}

// ---- reading ----

BYTE CItemData::GetWeaponType() const {
  // A weapon costume uses its subtype to say that it is a weapon, so the weapon's own type comes
  // from value 3, cut to a byte. Any other item answers its plain subtype, which means a weapon
  // type only if the item is a weapon.
  if (m_ItemTable.bType == ITEM_TYPE_COSTUME && m_ItemTable.bSubType == COSTUME_TYPE_WEAPON)
    return static_cast<BYTE>(m_ItemTable.alValues[3]);
  return m_ItemTable.bSubType;
}

long CItemData::GetValue(BYTE index) const {
  return index < ITEM_VALUES_MAX_NUM ? m_ItemTable.alValues[index] : 0;
}

long CItemData::GetSocket(BYTE index) const {
  // Out of range gives -1, unlike GetValue's 0, so it can be told from a socket holding 0.
  return index < ITEM_SOCKET_MAX_NUM ? m_ItemTable.alSockets[index] : -1;
}

bool CItemData::GetLimit(BYTE index, SItemLimit* limit) const {
  // On false the caller's structure is left untouched, so the result must be checked before it is
  // read; GetApply works the same way.
  if (index >= ITEM_LIMIT_MAX_NUM || !limit) return false;
  *limit = m_ItemTable.aLimits[index];
  return true;
}

bool CItemData::GetApply(BYTE index, SItemApply* apply) const {
  if (index >= ITEM_APPLY_MAX_NUM || !apply) return false;
  *apply = m_ItemTable.aApplies[index];
  return true;
}

bool CItemData::IsEquipment() const {
  return m_ItemTable.bType == ITEM_TYPE_WEAPON || m_ItemTable.bType == ITEM_TYPE_ARMOR;
}

const D3DXVECTOR3* CItemData::GetItemScaleVector(BYTE job, BYTE sex) const {
  if (job >= SCALE_JOB_COUNT || sex >= SCALE_SEX_COUNT) return nullptr;
  // Points into the item itself, so a later SetItemTableScaleData or Clear changes what the caller
  // sees. A pair that was never set reads as a zero vector, not as null.
  return &m_v3ScaleVectors[sex][job];
}

float CItemData::GetItemParticleScale(BYTE job, BYTE sex) const {
  if (job >= SCALE_JOB_COUNT || sex >= SCALE_SEX_COUNT) return 0.0f;
  return m_fParticleScales[sex][job];
}

const char* CItemData::GetItemShiningFileName(BYTE slot) const {
  return slot < ITEM_SHINING_MAX_COUNT ? m_szShiningFileNames[slot] : "";
}

// Finds the icon on first use and keeps it, so later calls return at once. The result may be null:
// with no icon name, or when neither the icon nor the fallback can be had.
CGraphicImage* CItemData::GetIconImage() {
  if (m_pIconImage) return m_pIconImage;
  if (m_strIconFileName.empty()) return nullptr;

  if (actor_lookups::FileExists(m_strIconFileName.c_str())) {
    // A file that exists but is not held as an image gives null here, with no trace and no
    // fallback, and is looked up again on the next call.
    m_pIconImage = actor_lookups::FindResourceOf<CGraphicImage>(m_strIconFileName.c_str());
    return m_pIconImage;
  }
  // Slots redraw their icons every frame: a missing one is named once, not on every redraw.
  if (!m_bIconMissingTraced) {
    TraceError("%s not found. CItemData::__SetIconImage", m_strIconFileName.c_str());
    m_bIconMissingTraced = true;
  }
  // A fallback that is found is kept like a real icon and ends the search. If it is missing too,
  // each call checks both files again, and only the flag keeps the trace from repeating.
  if (actor_lookups::FileExists(item_data::kFallbackIcon))
    m_pIconImage = actor_lookups::FindResourceOf<CGraphicImage>(item_data::kFallbackIcon);
  return m_pIconImage;
}

bool CItemData::GetLODModelThingPointer(DWORD index, CGraphicThing** thing) const {
  // True says only that the index exists; the model handed out can still be null when its file was
  // not found.
  if (index >= m_pLODModelThingVector.size() || !thing) return false;
  *thing = m_pLODModelThingVector[index];
  return true;
}

bool CItemData::GetAttachingDataPointer(DWORD index, const NRaceData::SAttachingData** data) const {
  if (index >= m_AttachingDataVector.size() || !data) return false;
  *data = &m_AttachingDataVector[index];
  return true;
}

const char* CItemData::GetUseTypeString() const {
  // Names the use subtype as a string literal the caller never frees. A subtype not listed, such
  // as 3, gives USE_UNKNOWN_TYPE, while an item of another type gives NOT_USE_TYPE whatever its
  // subtype.
  if (m_ItemTable.bType != ITEM_TYPE_USE) return "NOT_USE_TYPE";
  switch (m_ItemTable.bSubType) {
    case 2:
      return "USE_TUNING";
    case 14:
      return "USE_DETACHMENT";
    case 17:
      return "USE_CLEAN_SOCKET";
    case 18:
      return "USE_CHANGE_ATTRIBUTE";
    case 19:
      return "USE_ADD_ATTRIBUTE";
    case 20:
      return "USE_ADD_ACCESSORY_SOCKET";
    case 21:
      return "USE_PUT_INTO_ACCESSORY_SOCKET";
    case 22:
      return "USE_ADD_ATTRIBUTE2";
    case 29:
      return "USE_PUT_INTO_BELT_SOCKET";
    case 30:
      return "USE_PUT_INTO_RING_SOCKET";
    case 31:
      return "USE_CHANGE_COSTUME_ATTR";
    case 32:
      return "USE_RESET_COSTUME_ATTR";
    default:
      return "USE_UNKNOWN_TYPE";
  }
}
