/*
 * Holds what the client knows of one race: its models, skins, bones, motions, attacks and smoke
 * effects, kept in maps that are filled once and then looked up. LoadRaceData fills the body,
 * hair, smoke and attachment data from a text file, while motions, combos and bone names come in
 * through the Register calls. A motion mode has to be registered before motions are added to it,
 * and a combo reserved before its steps are set. Races and mode records come from two shared pools
 * under one mutex, and Destroy is the step that hands a race's motion data and mode records back.
 * Many getters return pointers into the race's own maps, so these must not be used after Destroy.
 */
#include "RaceData.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "ActorLookups.h"
#include "AttributeData.h"
#include "EffectManager.h"
#include "FiniteNumber.h"
#include "GraphicThing.h"
#include "MotionKey.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Stl.h"

// Both pools are static and shared by all races, so each use below takes the mutex first. Motion
// data is not in them: it is made and deleted through CRaceMotionData.
CDynamicPool<CRaceData> CRaceData::ms_kPool;
CDynamicPool<CRaceData::SMotionModeData> CRaceData::ms_MotionModeDataPool;

namespace race_data {

// Guards both pools.
std::mutex s_kRaceDataPoolMutex;

// A mode and index list up to 256 variants: the variant is the low byte of a motion key.
constexpr size_t kMaxVariantCount = 256;
// A combo's steps are chosen by a byte of the actor's combo state.
constexpr DWORD kMaxComboStepCount = 255;

CGraphicThing* FindThing(const char* fileName) {
  return actor_lookups::FindResourceOf<CGraphicThing>(fileName);
}

// The indices i below count for which the group holds a child named name followed by i in two or more
// digits ("%02u"), in ascending order: a counted group visits only the children it has.
std::set<DWORD> PresentChildIndices(CTextFileLoader& loader, const std::string& name, DWORD count) {
  // With name "shapedata" and count 3, children "shapedata02" and "shapedata00" give {0, 2}.
  // "shapedata1" has too few digits, "shapedata002" is padded too far and "shapedata03" is not
  // below the count. The set also puts the indices in ascending order whatever their order in the
  // file, which the callers need because a special path carries over from one child to the next.
  std::set<DWORD> indices;
  for (DWORD c = 0; c < loader.GetChildNodeCount(); ++c) {
    loader.SelectChildNodeAt(c);
    const std::string& child = loader.GetCurrentGroupName();
    loader.SelectParentNode();
    if (child.size() < name.size() + 2 || child.compare(0, name.size(), name) != 0) continue;
    const std::string digits = child.substr(name.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() > 2 && digits[0] == '0') continue;  // "%02u" pads to two digits only
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good index.
    errno = 0;
    const unsigned long long index = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || index >= count) continue;
    indices.insert(static_cast<DWORD>(index));
  }
  return indices;
}

// Both present: the pair's values.
bool GetTokenPair(CTextFileLoader& loader, const std::string& first, const std::string& second,
                  std::string* a, std::string* b) {
  // The first value may already be written when the second key is missing, so a and b are to be
  // used only on true.
  return loader.GetTokenString(first, a) && loader.GetTokenString(second, b);
}

}  // namespace race_data

// ---- life cycle ----

CRaceData* CRaceData::New() {
  // New resets nothing itself; a race that was used before is empty because Delete ran Destroy on
  // it before freeing it.
  std::lock_guard<std::mutex> lock(race_data::s_kRaceDataPoolMutex);
  return ms_kPool.Alloc();
}

// Null is ignored. Destroy has to run before the lock is taken: it locks the same mutex for each
// mode record, and a std::mutex locked twice by one thread does not work.
void CRaceData::Delete(CRaceData* data) {
  if (!data) return;
  data->Destroy();
  std::lock_guard<std::mutex> lock(race_data::s_kRaceDataPoolMutex);
  ms_kPool.Free(data);
}

// One lock spans both pools, so no New or RegisterMotionMode can slip in between the two
// teardowns.
void CRaceData::DestroySystem() {
  // The motion data of races still in the pool go with their own pool's teardown.
  std::lock_guard<std::mutex> lock(race_data::s_kRaceDataPoolMutex);
  ms_kPool.Destroy();
  ms_MotionModeDataPool.Destroy();
}

CRaceData::CRaceData() = default;

// Does not call Destroy. Motion data and mode records are held by plain pointers, so going through
// Delete is what gives them back. Calling Destroy here would also take the pool mutex, which
// Delete and DestroySystem hold while they work on the pool.
CRaceData::~CRaceData() = default;

// Brings the race back to its starting state so that the object can serve another race. A new
// field needs its reset here too, or its value carries over to the next user.
void CRaceData::Destroy() {
  m_ShapeMap.clear();
  m_HairMap.clear();
  m_AttachingBoneNameMap.clear();
  m_ComboAttackDataMap.clear();
  m_NormalAttackIndexMap.clear();
  m_AttachingDataVector.clear();

  // The motion data goes first, while the mode record that lists it is still ours. The lock covers
  // only the Free, so CRaceMotionData::Delete runs outside it.
  for (auto& [mode, modeData] : m_pMotionModeDataMap) {
    for (auto& [index, motions] : modeData->MotionVectorMap)
      for (SMotion& motion : motions) CRaceMotionData::Delete(motion.pMotionData);
    std::lock_guard<std::mutex> lock(race_data::s_kRaceDataPoolMutex);
    ms_MotionModeDataPool.Free(modeData);
  }
  m_pMotionModeDataMap.clear();

  m_strBaseModelFileName.clear();
  m_strTreeFileName.clear();
  m_strAttributeFileName.clear();
  m_strSmokeBoneName.clear();
  // The list name goes back to a default rather than to empty, since a race file may leave out
  // "motionlistfilename".
  m_strMotionListFileName = "motlist.txt";
  m_dwRaceIndex = 0;
  for (DWORD& id : m_adwSmokeEffectID) id = 0;
  // With both pointers null, the getters look the models up again under the next base model name.
  m_pBaseModelThing = nullptr;
  m_pLODModelThing = nullptr;
  m_isFlyTargetAdjust = 0;
  m_v3FlyTargetAdjust = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// ---- race file ----

bool CRaceData::LoadRaceData(const char* fileName) {
  // False means the file could not be loaded or its smoke, fly target or attaching data was bad.
  // What was read up to then stays in the race, so a failed load is not undone. Missing top-level
  // names and incomplete shape or hair children do not fail it.
  CTextFileLoader loader;
  if (!fileName || !loader.Load(fileName)) return false;

  loader.GetTokenString("basemodelfilename", &m_strBaseModelFileName);
  loader.GetTokenString("treefilename", &m_strTreeFileName);
  loader.GetTokenString("attributefilename", &m_strAttributeFileName);
  loader.GetTokenString("smokebonename", &m_strSmokeBoneName);
  loader.GetTokenString("motionlistfilename", &m_strMotionListFileName);

  // Only the tree name is normalised here, to forward slashes and lower case; the other names stay
  // as written.
  for (char& c : m_strTreeFileName) c = c == '\\' ? '/' : korean_tolower(c);

  const CTokenVector* smoke = nullptr;
  // The list is made of pairs, slot then effect file: four tokens "0", "a.mse", "1", "b.mse" fill
  // slots 0 and 1. An odd number of tokens leaves a slot without a file and fails the load before
  // any effect is registered.
  if (loader.GetTokenVector("smokefilename", &smoke)) {
    if (smoke->size() % 2 != 0) {
      TraceError("SmokeFileName ArgCount[%d]%%2==0", static_cast<int>(smoke->size()));
      return false;
    }
    for (size_t i = 0; i < smoke->size(); i += 2) {
      // Checked as read, before it becomes a slot: "4294967296" is no slot 0.
      const long read = std::strtol((*smoke)[i].c_str(), nullptr, 10);
      if (read < 0 || read >= SMOKE_NUM) {
        TraceError("SmokeFileName SmokeNum[%d] OUT OF RANGE",
                   static_cast<int>(std::clamp<long>(read, INT_MIN, INT_MAX)));
        return false;
      }
      const DWORD slot = static_cast<DWORD>(read);
      const char* effect = (*smoke)[i + 1].c_str();
      unsigned id = 0;
      CEffectManager* effects = CEffectManager::ms_singleton;
      if (!effects || !effects->RegisterEffect2(effect, &id)) {
        TraceError("CRaceData::RegisterEffect2(%s) ERROR", effect);
        // The slot is cleared so that it does not keep an effect from before; slots set by earlier
        // pairs stay.
        m_adwSmokeEffectID[slot] = 0;
        return false;
      }
      m_adwSmokeEffectID[slot] = id;
    }
  }

  // Selecting a child group moves the loader into it, so each block returns to the root before the
  // next group is looked for.
  if (loader.SelectChildNode("shapedata")) {
    __LoadShapeData(loader);
    loader.SelectRootNode();
  }
  if (loader.SelectChildNode("hairdata")) {
    __LoadHairData(loader);
    loader.SelectRootNode();
  }
  // The group may be missing, but once it is there it needs a valid position. The flag is set only
  // after the vector has been read, so a flag of 1 means there is a usable value.
  if (loader.SelectChildNode("flytargetadjustposition")) {
    if (!finite_number::GetTokenVector3(loader, "adjustposition", &m_v3FlyTargetAdjust)) return false;
    m_isFlyTargetAdjust = 1;
    loader.SelectRootNode();
  }
  if (loader.SelectChildNode("attachingdata")) {
    if (!NRaceData::LoadAttachingData(loader, &m_AttachingDataVector)) return false;
    loader.SelectRootNode();
  }
  return true;
}

// Without a path name or with a count of 0, no shapes are read and the load still goes on. Every
// way out of a child must select the parent again, or the next SetChildNode would search inside
// the wrong group.
void CRaceData::__LoadShapeData(CTextFileLoader& loader) {
  std::string path;
  DWORD count = 0;
  if (!loader.GetTokenString("pathname", &path) || !loader.GetTokenDoubleWord("shapedatacount", &count) ||
      count == 0)
    return;

  for (DWORD i : race_data::PresentChildIndices(loader, "shapedata", count)) {
    loader.SetChildNode("shapedata", i);
    // A special path stays in force for the children after this one.
    loader.GetTokenString("specialpath", &path);

    // The special path has been taken by now, so even a child skipped for lack of a shape index or
    // model changes the path for those after it.
    DWORD shape = 0;
    std::string model;
    if (!loader.GetTokenDoubleWord("shapeindex", &shape)) {
      loader.SelectParentNode();
      continue;
    }
    // "model" wins over "local_model" when both are present. Only the first gets the path in
    // front; local names are used as they stand.
    if (loader.GetTokenString("model", &model)) {
      SetShapeModel(shape, (path + model).c_str());
    } else if (loader.GetTokenString("local_model", &model)) {
      SetShapeModel(shape, model.c_str());
    } else {
      loader.SelectParentNode();
      continue;
    }

    // Skins are appended in a fixed order: local pairs first, then those under the path, each
    // starting with the plain key and going on with suffixes 2 to 9. The numbers may have gaps,
    // since each pair is looked up on its own.
    std::string source, target;
    if (race_data::GetTokenPair(loader, "local_sourceskin", "local_targetskin", &source, &target))
      AppendShapeSkin(shape, 0, source.c_str(), target.c_str());
    for (int n = 2; n <= 9; ++n) {
      const std::string suffix = std::to_string(n);
      if (race_data::GetTokenPair(loader, "local_sourceskin" + suffix, "local_targetskin" + suffix, &source,
                                  &target))
        AppendShapeSkin(shape, 0, source.c_str(), target.c_str());
    }
    if (race_data::GetTokenPair(loader, "sourceskin", "targetskin", &source, &target))
      AppendShapeSkin(shape, 0, (path + source).c_str(), (path + target).c_str());
    for (int n = 2; n <= 9; ++n) {
      const std::string suffix = std::to_string(n);
      if (race_data::GetTokenPair(loader, "sourceskin" + suffix, "targetskin" + suffix, &source, &target))
        AppendShapeSkin(shape, 0, (path + source).c_str(), (path + target).c_str());
    }
    loader.SelectParentNode();
  }
}

// Follows the shape loader in its path and count rules, but a hair needs its model and both skin
// names together or nothing is stored for that form.
void CRaceData::__LoadHairData(CTextFileLoader& loader) {
  std::string path;
  DWORD count = 0;
  if (!loader.GetTokenString("pathname", &path) || !loader.GetTokenDoubleWord("hairdatacount", &count) ||
      count == 0)
    return;

  for (DWORD i : race_data::PresentChildIndices(loader, "hairdata", count)) {
    loader.SetChildNode("hairdata", i);
    loader.GetTokenString("specialpath", &path);

    DWORD hair = 0;
    if (!loader.GetTokenDoubleWord("hairindex", &hair)) {
      loader.SelectParentNode();
      continue;
    }
    std::string model, source, target;
    if (loader.GetTokenString("model", &model) &&
        race_data::GetTokenPair(loader, "sourceskin", "targetskin", &source, &target))
      SetHairSkin(hair, 0, (path + model).c_str(), (path + source).c_str(), (path + target).c_str());
    // Not an alternative to the block above: when a child has both forms, both skins are appended
    // and the local model, set last, replaces the other.
    if (loader.GetTokenString("local_model", &model) &&
        race_data::GetTokenPair(loader, "local_sourceskin", "local_targetskin", &source, &target))
      SetHairSkin(hair, 0, model.c_str(), source.c_str(), target.c_str());
    loader.SelectParentNode();
  }
}

// ---- motions ----

CRaceData::SMotionModeData* CRaceData::__FindMotionMode(WORD mode) {
  auto it = m_pMotionModeDataMap.find(mode);
  return it == m_pMotionModeDataMap.end() ? nullptr : it->second;
}

// Registering a mode twice changes nothing, so its motions are kept.
void CRaceData::RegisterMotionMode(WORD mode) {
  if (__FindMotionMode(mode)) return;
  SMotionModeData* modeData = nullptr;
  {
    std::lock_guard<std::mutex> lock(race_data::s_kRaceDataPoolMutex);
    modeData = ms_MotionModeDataPool.Alloc();
  }
  modeData->wMotionModeIndex = mode;
  // A record that came back from the pool with its old lists would hold pointers to motion data
  // that Destroy has deleted.
  modeData->MotionVectorMap.clear();
  m_pMotionModeDataMap.emplace(mode, modeData);
}

// Null does not always mean that nothing was registered: when the motion file loads but its
// animation is not found, the entry is still added with a null animation.
CGraphicThing* CRaceData::RegisterMotionData(WORD mode, WORD index, const char* msaFileName,
                                             BYTE percentage) {
  CRaceMotionData* motionData = CRaceMotionData::New();
  if (!motionData->LoadMotionData(msaFileName)) {
    TraceError("CRaceData::RegisterMotionData - LoadMotionData(c_szFileName=%s) ERROR",
               msaFileName ? msaFileName : "");
    CRaceMotionData::Delete(motionData);
    return nullptr;
  }
  motionData->SetName(index);
  CGraphicThing* motion = race_data::FindThing(motionData->GetMotionFileName());
  if (!__AppendMotion(motionData, mode, index, motion, percentage)) return nullptr;
  return motion;
}

// The motion data belongs to the race from this call on, even when it is refused and deleted. The
// animation is returned in both cases, so the result does not tell whether the motion was added.
CGraphicThing* CRaceData::NEW_RegisterMotion(CRaceMotionData* motionData, WORD mode, WORD index,
                                             const char* animationFileName, BYTE percentage) {
  CGraphicThing* motion = race_data::FindThing(animationFileName);
  __AppendMotion(motionData, mode, index, motion, percentage);
  return motion;
}

// Takes ownership of motionData: it is either stored in the list or deleted here, and callers must
// not touch it after false. The variant number is the place in the list, so the order of
// registration decides the low byte of the motion key.
bool CRaceData::__AppendMotion(CRaceMotionData* motionData, WORD mode, WORD index, CGraphicThing* motion,
                               BYTE percentage) {
  SMotionModeData* modeData = __FindMotionMode(mode);
  if (!modeData) {
    TraceError("Failed getting motion mode data!");
    CRaceMotionData::Delete(motionData);
    return false;
  }
  // A new index gets its list here and, being empty, passes the limit below and receives an entry
  // at once. No empty list is left behind, so a listed index has a variant 0, which GetMotionKey
  // relies on.
  TMotionVector& motions = modeData->MotionVectorMap[index];
  if (motions.size() >= race_data::kMaxVariantCount) {
    // A 257th variant would share variant 0's key.
    TraceError("CRaceData::RegisterMotion(mode=%d, index=%d) - no variant past %u: %s refused", mode, index,
               static_cast<unsigned>(race_data::kMaxVariantCount), motionData->GetMotionFileName());
    CRaceMotionData::Delete(motionData);
    return false;
  }
  SMotion entry;
  entry.byPercentage = percentage;
  entry.pMotion = motion;
  entry.pMotionData = motionData;
  motions.push_back(entry);
  return true;
}

// The variant counts from 0 in order of registration. An unknown mode or variant fails silently;
// only an unknown index is traced.
bool CRaceData::SetMotionRandomWeight(WORD mode, WORD index, WORD variant, BYTE percentage) {
  SMotionModeData* modeData = __FindMotionMode(mode);
  if (!modeData) return false;
  auto it = modeData->MotionVectorMap.find(index);
  if (it == modeData->MotionVectorMap.end()) {
    TraceError(
        "CRaceData::SetMotionRandomWeight(wMotionModeIndex=%d, wMotionIndex=%d, wMotionSubIndex=%d, "
        "byPercentage=%d) - Find Motion(wMotionIndex=%d) FAILED",
        mode, index, variant, percentage, index);
    return false;
  }
  if (variant >= it->second.size()) return false;
  it->second[variant].byPercentage = percentage;
  return true;
}

// False when there is no mode at all, in which case the iterator is left unset. Otherwise it
// stands on the first mode, so callers use it before asking for the next one.
bool CRaceData::CreateMotionModeIterator(TMotionModeDataIterator& it) {
  if (m_pMotionModeDataMap.empty()) return false;
  it = m_pMotionModeDataMap.begin();
  return true;
}

// Steps first and then tests, so after false the iterator is at the end and must be neither read
// nor advanced again.
bool CRaceData::NextMotionModeIterator(TMotionModeDataIterator& it) {
  ++it;
  return it != m_pMotionModeDataMap.end();
}

// Gives the key of variant 0; choosing another variant is left to the caller. On false the key is
// not written.
bool CRaceData::GetMotionKey(WORD mode, WORD index, DWORD* key) {
  SMotionModeData* modeData = __FindMotionMode(mode);
  // The fallback is for a registered mode that lacks the motion. A mode that was never registered
  // fails here without trying another.
  if (!modeData) return false;
  if (modeData->MotionVectorMap.count(index)) {
    *key = MakeMotionKey(mode, index);
    return true;
  }
  // Mounted weapon modes 10 to 15 borrow from mode 9, the others from mode 1. Mode 11 without
  // index 3 gives 0x09000300 if the horse mode has it, while mode 2 would give 0x01000300. There
  // is one step only: a motion missing from the horse mode is not looked for in the general one.
  const WORD fallback = mode >= MOTION_MODE_HORSE_ONEHAND_SWORD && mode <= MOTION_MODE_HORSE_BELL
                            ? MOTION_MODE_HORSE
                            : MOTION_MODE_GENERAL;
  SMotionModeData* fallbackData = __FindMotionMode(fallback);
  if (!fallbackData || !fallbackData->MotionVectorMap.count(index)) return false;
  *key = MakeMotionKey(fallback, index);
  return true;
}

// Hands out the race's own list, not a copy, and no fallback mode is tried.
bool CRaceData::GetMotionVectorPointer(WORD mode, WORD index, const TMotionVector** motions) {
  SMotionModeData* modeData = __FindMotionMode(mode);
  if (!modeData) return false;
  auto it = modeData->MotionVectorMap.find(index);
  if (it == modeData->MotionVectorMap.end()) return false;
  *motions = &it->second;
  return true;
}

// Splits the key again: 0x01000E02 is mode 1, index 14, variant 2, so that list needs at least
// three entries. The race keeps ownership of the data.
bool CRaceData::GetMotionDataPointer(DWORD key, CRaceMotionData** data) {
  const TMotionVector* motions = nullptr;
  if (!GetMotionVectorPointer(GetMotionModeOfKey(key), GetMotionIndexOfKey(key), &motions)) return false;
  const size_t variant = GetMotionVariantOfKey(key);
  if (variant >= motions->size() || !(*motions)[variant].pMotionData) return false;
  *data = (*motions)[variant].pMotionData;
  return true;
}

// ---- attacks ----

void CRaceData::RegisterNormalAttack(WORD mode, WORD index) {
  // The first index registered for a mode stays; emplace ignores a later one.
  m_NormalAttackIndexMap.emplace(mode, index);
}

bool CRaceData::GetNormalAttackIndex(WORD mode, WORD* index) {
  auto it = m_NormalAttackIndexMap.find(mode);
  if (it == m_NormalAttackIndexMap.end()) return false;
  *index = static_cast<WORD>(it->second);
  return true;
}

// Makes room for the steps, each 0 (MOTION_NONE) until it is registered. The first reservation of
// a mode and type stays, so a second call does not resize it.
void CRaceData::ReserveComboAttack(WORD mode, WORD comboType, DWORD count) {
  if (count > race_data::kMaxComboStepCount) {
    TraceError("CRaceData::ReserveComboAttack(mode=%d, type=%d, count=%u) - more steps than %u", mode,
               comboType, static_cast<unsigned>(count), static_cast<unsigned>(race_data::kMaxComboStepCount));
    return;
  }
  SComboAttackData combo;
  combo.ComboIndexVector.assign(count, 0);
  // Mode and type share one number: mode 2 with type 1 is 131073. The type is below 65536, so two
  // pairs cannot meet, and the cast keeps a large mode from overflowing a signed int.
  m_ComboAttackDataMap.emplace(static_cast<DWORD>(mode) * 65536 + comboType, std::move(combo));
}

// Steps count from 0 and must lie within the reserved count. Without a reservation the call is
// dropped silently.
void CRaceData::RegisterComboAttack(WORD mode, WORD comboType, DWORD step, WORD index) {
  auto it = m_ComboAttackDataMap.find(static_cast<DWORD>(mode) * 65536 + comboType);
  if (it == m_ComboAttackDataMap.end()) return;
  if (step >= it->second.ComboIndexVector.size()) {
    TraceError("CRaceData::RegisterCombo - Strange combo index!");
    return;
  }
  it->second.ComboIndexVector[step] = index;
}

bool CRaceData::GetComboDataPointer(WORD mode, WORD comboType, SComboAttackData** data) {
  auto it = m_ComboAttackDataMap.find(static_cast<DWORD>(mode) * 65536 + comboType);
  if (it == m_ComboAttackDataMap.end()) return false;
  *data = &it->second;
  return true;
}

// ---- bodies and parts ----

void CRaceData::SetShapeModel(DWORD shape, const char* fileName) {
  // Creates the shape if it is new. Setting it again replaces the model but keeps the skins
  // already appended.
  m_ShapeMap[shape].m_stModelFileName = fileName ? fileName : "";
}

// Skins add up and are never replaced here, and the shape is created if it has no model yet. Only
// the source name is turned to backslashes; the target keeps its slashes.
void CRaceData::AppendShapeSkin(DWORD shape, DWORD part, const char* source, const char* target) {
  SSkin skin;
  skin.m_ePart = part;
  skin.m_stSrcFileName = source ? source : "";
  for (char& c : skin.m_stSrcFileName)
    if (c == '/') c = '\\';
  skin.m_stDstFileName = target ? target : "";
  m_ShapeMap[shape].m_kVct_kSkin.push_back(std::move(skin));
}

void CRaceData::SetHairSkin(DWORD hair, DWORD part, const char* model, const char* source,
                            const char* target) {
  SSkin skin;
  skin.m_ePart = part;
  skin.m_stSrcFileName = source ? source : "";
  for (char& c : skin.m_stSrcFileName)
    if (c == '/') c = '\\';
  skin.m_stDstFileName = target ? target : "";
  // One hair holds one model but a list of skins: a further call adds a skin and overwrites the
  // model.
  SHair& entry = m_HairMap[hair];
  entry.m_kVct_kSkin.push_back(std::move(skin));
  entry.m_stModelFileName = model ? model : "";
}

CRaceData::SShape* CRaceData::FindShape(DWORD shape) {
  auto it = m_ShapeMap.find(shape);
  return it == m_ShapeMap.end() ? nullptr : &it->second;
}

CRaceData::SHair* CRaceData::FindHair(DWORD hair) {
  auto it = m_HairMap.find(hair);
  if (it != m_HairMap.end()) return &it->second;
  // A missing hair 0 gives null without a trace; other missing numbers are reported.
  if (hair != 0) TraceError("Hair number %d is not exist.", static_cast<int>(hair));
  return nullptr;
}

// The first bone name given for a part stays, and a null name is stored as empty.
void CRaceData::RegisterAttachingBoneName(DWORD part, const char* bone) {
  m_AttachingBoneNameMap.emplace(part, bone ? bone : "");
}

bool CRaceData::GetAttachingBoneName(DWORD part, const char** bone) {
  auto it = m_AttachingBoneNameMap.find(part);
  if (it == m_AttachingBoneNameMap.end()) return false;
  *bone = it->second.c_str();
  return true;
}

bool CRaceData::GetAttachingDataPointer(DWORD index, const NRaceData::SAttachingData** data) {
  if (index >= m_AttachingDataVector.size()) return false;
  *data = &m_AttachingDataVector[index];
  return true;
}

// ---- files and other data ----

CGraphicThing* CRaceData::GetBaseModelThing() {
  // Looked up on first use and then kept. A null result is not remembered, so the next call tries
  // again.
  if (!m_pBaseModelThing) m_pBaseModelThing = race_data::FindThing(m_strBaseModelFileName.c_str());
  return m_pBaseModelThing;
}

// Derives the name from the base model: "body.gr2" becomes "body_lod_01.gr2". The file is checked
// for first, so a race without one simply gives null, and the check is repeated at each call until
// a model is found.
CGraphicThing* CRaceData::GetLODModelThing() {
  if (m_pLODModelThing) return m_pLODModelThing;
  std::string lod = m_strBaseModelFileName;
  const size_t dot = lod.rfind('.');
  if (dot != std::string::npos) lod.erase(dot);
  lod += "_lod_01.gr2";
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (resources && resources->IsFileExist(lod.c_str())) m_pLODModelThing = race_data::FindThing(lod.c_str());
  return m_pLODModelThing;
}

// Not kept in the race: each call checks the file and asks for the resource again. Null when no
// name is set or the file does not exist.
CAttributeData* CRaceData::GetAttributeDataPtr() {
  if (m_strAttributeFileName.empty()) return nullptr;
  if (!actor_lookups::FileExists(m_strAttributeFileName.c_str())) return nullptr;
  return actor_lookups::FindResourceOf<CAttributeData>(m_strAttributeFileName);
}

// An unset slot also gives 0, so only the trace tells it from a slot out of range.
DWORD CRaceData::GetSmokeEffectID(DWORD slot) {
  if (slot >= SMOKE_NUM) {
    TraceError("CRaceData::GetSmokeEffectID(eSmoke=%d)", static_cast<int>(slot));
    return 0;
  }
  return m_adwSmokeEffectID[slot];
}

BYTE CRaceData::GetFlyTargetAdjustPosition(D3DXVECTOR3* out) const {
  // Without an adjustment the output is left as it was, so callers must check the result or set a
  // value beforehand.
  if (m_isFlyTargetAdjust == 1 && out) *out = m_v3FlyTargetAdjust;
  return m_isFlyTargetAdjust;
}
