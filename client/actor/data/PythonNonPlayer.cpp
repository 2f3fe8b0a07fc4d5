#include "PythonNonPlayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AbstractWiki.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "Stl.h"
#include "TableKeys.h"
#include "TableText.h"
#include "VornPackManager.h"
#include "lzo.h"

namespace python_non_player {

constexpr uint32_t kFourCC = 'Q' | ('M' << 8) | ('P' << 16) | ('T' << 24);  // "QMPT"
constexpr size_t kHeaderSize = 12;

constexpr DWORD kRecord235 = 235;
constexpr DWORD kRecord255 = sizeof(CPythonNonPlayer::SMobTable_r255);
constexpr DWORD kRecord256 = 256;
constexpr DWORD kRecord262 = 262;
constexpr DWORD kRecord263 = 263;

uint32_t ReadLE32(const BYTE* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Copies current-record bytes [from, to] from the file record, which holds them shift bytes further on.
void CopyShifted(BYTE* current, const BYTE* record, size_t from, size_t to, size_t shift) {
  std::memcpy(current + from, record + from + shift, to - from + 1);
}

// A text field of the record: up to its first NUL, at most its capacity less one, NUL-terminated and
// zero-padded.
template <size_t N>
void TerminateField(char (&field)[N]) {
  const size_t length = strnlen(field, N - 1);
  std::memset(field + length, 0, N - length);
}

}  // namespace python_non_player

bool CPythonNonPlayer::IsKnownRecordSize(DWORD size) {
  using namespace python_non_player;
  return size == kRecord235 || size == kRecord255 || size == kRecord256 || size == kRecord262 ||
         size == kRecord263;
}

void CPythonNonPlayer::ConvertRecord(const BYTE* record, DWORD size, SMobTable_r255* out) {
  using python_non_player::CopyShifted;
  std::memset(out, 0, sizeof *out);
  BYTE* current = reinterpret_cast<BYTE*>(out);
  switch (size) {
    case python_non_player::kRecord255:
      std::memcpy(current, record, python_non_player::kRecord255);
      break;
    case python_non_player::kRecord256:
      // One byte more before the eight bytes at 129.
      CopyShifted(current, record, 0, 128, 0);
      CopyShifted(current, record, 129, 254, 1);
      break;
    case python_non_player::kRecord262:
    case python_non_player::kRecord263:
      // One byte more after the level, three before the eight bytes at 129; the trailing bytes are
      // not read.
      CopyShifted(current, record, 0, 57, 0);
      CopyShifted(current, record, 58, 128, 1);
      CopyShifted(current, record, 129, 254, 3);
      break;
    case python_non_player::kRecord235:
      // The record ends inside the item groups: the groups at 235 to 249 stay zero, the last five
      // bytes repeat the second group.
      CopyShifted(current, record, 0, 234, 0);
      std::memcpy(current + 250, current + 230, 4);
      current[254] = current[234];
      break;
    default:
      return;
  }
  python_non_player::TerminateField(out->szName);
  python_non_player::TerminateField(out->szLocaleName);
  python_non_player::TerminateField(out->szFolder);
}

CPythonNonPlayer::CPythonNonPlayer() = default;

CPythonNonPlayer::~CPythonNonPlayer() = default;

void CPythonNonPlayer::Destroy() {
  m_NonPlayerDataMap.clear();
}

bool CPythonNonPlayer::LoadNonPlayerData(const char* fileName) {
  Tracef("CPythonNonPlayer::LoadNonPlayerData: %s, sizeof(TMobTable)=%u\n", fileName ? fileName : "",
         static_cast<unsigned>(sizeof(SMobTable_r255)));
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  const size_t fileSize = file.Size();

  if (fileSize < 4 || python_non_player::ReadLE32(bytes) != python_non_player::kFourCC) {
    TraceError("CPythonNonPlayer::LoadNonPlayerData: invalid Mob proto type %s", fileName);
    return false;
  }
  if (fileSize < python_non_player::kHeaderSize) {
    TraceError("CPythonNonPlayer::LoadNonPlayerData: %s is shorter than its header", fileName);
    return false;
  }
  const uint32_t count = python_non_player::ReadLE32(bytes + 4);
  const uint32_t packedSize = python_non_player::ReadLE32(bytes + 8);
  // Sizes from the file are held to what the file really has.
  if (packedSize > fileSize - python_non_player::kHeaderSize) {
    TraceError("CPythonNonPlayer::LoadNonPlayerData: %s packed size %u past the end of the file (%u bytes)",
               fileName, packedSize, static_cast<unsigned>(fileSize - python_non_player::kHeaderSize));
    return false;
  }

  CLZO* lzo = CLZO::ms_singleton;
  CLZObject block;
  if (!lzo ||
      !lzo->Decompress(block, bytes + python_non_player::kHeaderSize, packedSize, TableKeys_GetMobProtoKey()))
    return false;

  const uint32_t unpacked = block.GetSize();
  // A count of 0 has no record size at all.
  const uint32_t recordSize = count ? unpacked / count : 0;
  const uint32_t remainder = count ? unpacked % count : unpacked;
  if (count == 0 || (remainder != 0 && !IsKnownRecordSize(recordSize))) {
    TraceError(
        "CPythonNonPlayer::LoadNonPlayerData: invalid size %u check data format. structSize %u, structDiff "
        "%u",
        unpacked, recordSize, remainder);
    return false;
  }

  // Records of no known size convert to all-zero records; without bytes behind them (size 0) they are
  // all one vnum-0 record, made once however large the count.
  const uint32_t records = recordSize != 0 ? count : 1;
  // The encyclopedia sorts every record into its lists as it comes, and its lists once at the end.
  IAbstractWiki* wiki = IAbstractWiki::ms_singleton;
  SMobTable_r255 table;
  for (uint32_t i = 0; i < records; ++i) {
    ConvertRecord(block.GetBuffer() + size_t{i} * recordSize, recordSize, &table);
    m_NonPlayerDataMap.try_emplace(table.dwVnum, table);
    if (wiki) wiki->LoadMonster(table);
  }
  if (wiki) wiki->ListReverse();
  return true;
}

bool CPythonNonPlayer::LoadMobScale(const char* fileName) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);

  std::vector<std::string> fields;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    // Only the empty text after the last line break is no line: an empty line before it has fewer
    // than four fields like any other.
    const bool split = lines.SplitLineByTab(i, &fields);
    if (!split && i + 1 == lines.GetLineCount()) continue;
    if (!split || fields.size() < 4) {
      TraceError("LoadMobScale: invalid line %d (%s).", static_cast<int>(i), fileName);
      continue;
    }
    SMobScaleTable scale;
    if (!table_text::ReadLeadingVnum(fields[0], &scale.dwMobNum)) {
      TraceError("LoadMobScale: vnum out of range at line %d (%s).", static_cast<int>(i), fileName);
      continue;
    }
    scale.fScaleX = static_cast<float>(table_text::ReadLeadingValue(fields[1]));
    scale.fScaleY = static_cast<float>(table_text::ReadLeadingValue(fields[2]));
    scale.fScaleZ = static_cast<float>(table_text::ReadLeadingValue(fields[3]));
    m_MobScaleMap.emplace(scale.dwMobNum, scale);
  }
  return true;
}

// ---- lookups ----

const CPythonNonPlayer::SMobTable_r255* CPythonNonPlayer::GetTable(DWORD vnum) const {
  const auto found = m_NonPlayerDataMap.find(vnum);
  return found == m_NonPlayerDataMap.end() ? nullptr : &found->second;
}

bool CPythonNonPlayer::GetName(DWORD vnum, const char** name) const {
  const SMobTable_r255* table = GetTable(vnum);
  if (!table) return false;
  if (name) *name = table->szLocaleName;
  return true;
}

const char* CPythonNonPlayer::GetMonsterName(DWORD vnum) const {
  const SMobTable_r255* table = GetTable(vnum);
  return table ? table->szLocaleName : "";
}

bool CPythonNonPlayer::GetInstanceType(DWORD vnum, BYTE* type) const {
  const SMobTable_r255* table = GetTable(vnum);
  if (!table) return false;
  if (type) *type = table->bType;
  return true;
}

bool CPythonNonPlayer::IsMonsterStone(DWORD vnum) const {
  const SMobTable_r255* table = GetTable(vnum);
  return table && table->bType == MOB_TYPE_STONE;
}

bool CPythonNonPlayer::IsAggressive(DWORD vnum) const {
  const SMobTable_r255* table = GetTable(vnum);
  return table && (table->dwAIFlag & AIFLAG_AGGRESSIVE) != 0;
}

// The field of a known vnum, 0 for an unknown one.
#define NERIM_MOB_FIELD(name, type, expression)       \
  type CPythonNonPlayer::name(DWORD vnum) const {     \
    const SMobTable_r255* table = GetTable(vnum);     \
    return table ? static_cast<type>(expression) : 0; \
  }
NERIM_MOB_FIELD(GetEventType, BYTE, table->bOnClickType)
NERIM_MOB_FIELD(GetMonsterLevel, DWORD, table->bLevel)
NERIM_MOB_FIELD(GetMonsterColor, DWORD, table->dwMonsterColor)
NERIM_MOB_FIELD(GetMonsterMaxHP, DWORD, table->dwMaxHP)
NERIM_MOB_FIELD(GetMonsterDamage1, DWORD, table->dwDamageRange[0])
NERIM_MOB_FIELD(GetMonsterDamage2, DWORD, table->dwDamageRange[1])
NERIM_MOB_FIELD(GetMonsterExp, DWORD, table->dwExp)
NERIM_MOB_FIELD(GetMonsterDamageMultiply, float, table->fDamMultiply)
NERIM_MOB_FIELD(GetMonsterST, DWORD, table->bStr)
NERIM_MOB_FIELD(GetMonsterDX, DWORD, table->bDex)
NERIM_MOB_FIELD(GetMobRegenCycle, BYTE, table->bRegenCycle)
NERIM_MOB_FIELD(GetMobRegenPercent, BYTE, table->bRegenPercent)
NERIM_MOB_FIELD(GetMobGoldMin, DWORD, table->dwGoldMin)
NERIM_MOB_FIELD(GetMobGoldMax, DWORD, table->dwGoldMax)
NERIM_MOB_FIELD(GetMonsterPrice1, DWORD, table->dwGoldMin)
NERIM_MOB_FIELD(GetMonsterPrice2, DWORD, table->dwGoldMax)
#undef NERIM_MOB_FIELD

BYTE CPythonNonPlayer::GetMobResist(DWORD vnum, BYTE index) const {
  const SMobTable_r255* table = GetTable(vnum);
  return table && index < MOB_RESISTS_MAX_NUM ? table->cResists[index] : 0;
}

BYTE CPythonNonPlayer::GetMonsterResist(DWORD vnum, BYTE index) const {
  return GetMobResist(vnum, index);
}

bool CPythonNonPlayer::GetScale(DWORD vnum, float& x, float& y, float& z) const {
  const auto found = m_MobScaleMap.find(vnum);
  if (found == m_MobScaleMap.end()) {
    x = y = z = 1.0f;
  } else {
    x = found->second.fScaleX;
    y = found->second.fScaleY;
    z = found->second.fScaleZ;
  }
  return true;
}
