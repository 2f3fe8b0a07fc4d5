/*
 * Fills motion records from parsed motion files and keeps the records in a shared pool.
 * LoadMotionData reads two required keys and the optional accumulation, passes each known child
 * group to its reader, and finally reads the sound script whose name it derives from the motion
 * file's. The group readers move the cursor of a cached loader that other threads may use too, so
 * one lock spans the whole load, while a second guards only the pool. The record owns its events,
 * and a failed load leaves those already read in it.
 */
#include "RaceMotionData.h"

#include <cstdlib>
#include <mutex>

#include "FiniteNumber.h"
#include "MotionKey.h"
#include "NerimTrace.h"
#include "Pool.h"
#include "SoundScript.h"

CDynamicPool<CRaceMotionData> CRaceMotionData::ms_kPool;

namespace race_motion_data {

// Kept apart from g_motionFileMutex, so taking or returning a record does not wait for a file
// being read.
std::mutex s_kRaceMotionDataPoolMutex;

// Held for every motion-file read with its sound script: a file in the text reader's cache has one
// cursor for every thread.
std::mutex g_motionFileMutex;

// The first characters of a motion file's name are the resource root ("d:/tolv work/"); its sound
// script is the rest of the name under "sound/".
constexpr size_t kResourceRootLength = 13;

// Swaps the extension, then cuts the 13 characters of the root: "d:/tolv
// work/monster/wolf/run.msa" becomes "sound/monster/wolf/run.mss". A name with nothing left after
// the cut gives an empty string, which LoadMotionData takes as no sound script.
std::string SoundScriptNameOf(const char* msaFileName) {
  std::string name = msaFileName;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  name += ".mss";
  if (name.size() <= kResourceRootLength) return "";
  return "sound/" + name.substr(kResourceRootLength);
}

// The motion type of a motion index; -1 for an index outside the table.
int MotionTypeOf(DWORD index) {
  // Single indexes are settled first, and the ranges below see only what the switch let through.
  // The ranges are tested in order as well, so an index lying in two of them would get the type of
  // the first.
  switch (index) {
    case MOTION_NONE:
      return CRaceMotionData::MOTION_TYPE_NONE;
    case MOTION_WAIT:
    case MOTION_INTRO_WAIT:
    case MOTION_STOP:
      return CRaceMotionData::MOTION_TYPE_WAIT;
    case MOTION_WALK:
    case MOTION_RUN:
      return CRaceMotionData::MOTION_TYPE_MOVE;
    case MOTION_NORMAL_ATTACK:
      return CRaceMotionData::MOTION_TYPE_ATTACK;
    case MOTION_DAMAGE:
    case MOTION_DAMAGE_BACK:
      return CRaceMotionData::MOTION_TYPE_DAMAGE;
    case MOTION_DAMAGE_FLYING:
    case MOTION_DAMAGE_FLYING_BACK:
      return CRaceMotionData::MOTION_TYPE_KNOCKDOWN;
    case MOTION_DEAD:
    case MOTION_DEAD_BACK:
      return CRaceMotionData::MOTION_TYPE_DIE;
    case MOTION_STAND_UP:
    case MOTION_STAND_UP_BACK:
      return CRaceMotionData::MOTION_TYPE_STANDUP;
    case MOTION_CHANGE_WEAPON:
      return CRaceMotionData::MOTION_TYPE_EVENT;
    default:
      break;
  }
  if (index >= MOTION_COMBO_ATTACK_1 && index <= MOTION_COMBO_ATTACK_8)
    return CRaceMotionData::MOTION_TYPE_COMBO;
  if (index >= MOTION_SKILL && index <= 305) return CRaceMotionData::MOTION_TYPE_SKILL;
  if (IsFishingMotionIndex(index)) return CRaceMotionData::MOTION_TYPE_FISHING;
  // 33 to 41 are the indexes the motion list gives to its SPECIAL and ETC names.
  if ((index >= MOTION_INTRO_SELECTED && index <= MOTION_SPAWN) || (index >= 33 && index <= 41) ||
      (index >= MOTION_CLAP && index <= MOTION_DANCE_6) ||
      (index >= MOTION_CONGRATULATION && index <= MOTION_JOY))
    return CRaceMotionData::MOTION_TYPE_EVENT;
  // Not MOTION_TYPE_NONE, which is 0 and the proper answer for MOTION_NONE; SetName tells the two
  // apart by the sign.
  return -1;
}

}  // namespace race_motion_data

CRaceMotionData* CRaceMotionData::New() {
  std::lock_guard<std::mutex> lock(race_motion_data::s_kRaceMotionDataPoolMutex);
  return ms_kPool.Alloc();
}

void CRaceMotionData::Delete(CRaceMotionData* data) {
  if (!data) return;
  // The events go with the destructor, outside the pool's lock.
  data->DeleteEvents();
  std::lock_guard<std::mutex> lock(race_motion_data::s_kRaceMotionDataPoolMutex);
  ms_kPool.Free(data);
}

void CRaceMotionData::DestroySystem() {
  std::lock_guard<std::mutex> lock(race_motion_data::s_kRaceMotionDataPoolMutex);
  ms_kPool.Destroy();
}

CRaceMotionData::CRaceMotionData() = default;

CRaceMotionData::~CRaceMotionData() {
  DeleteEvents();
}

// Clearing the vector makes a second call do nothing. Delete calls this and the destructor calls
// it again, so pointers left behind would be deleted twice.
void CRaceMotionData::DeleteEvents() {
  for (NMotionEvent::SMotionEventData* event : m_MotionEventDataVector) delete event;
  m_MotionEventDataVector.clear();
}

void CRaceMotionData::SetName(DWORD motionIndex) {
  m_dwMotionIndex = motionIndex;
  const int type = race_motion_data::MotionTypeOf(motionIndex);
  // The index is already stored here, so an unknown one changes GetMotionIndex while GetType still
  // answers for the earlier index.
  if (type < 0) {
    TraceError("CRaceMotionData::SetName - UNKNOWN NAME %d", static_cast<int>(motionIndex));
    return;
  }
  m_iType = type;
}

// The record keeps ownership: the pointer is good only until the events are deleted or another
// event group is read. Past the end, *data is left untouched.
bool CRaceMotionData::GetMotionEventDataPointer(size_t index,
                                                const NMotionEvent::SMotionEventData** data) const {
  if (index >= m_MotionEventDataVector.size()) return false;
  *data = m_MotionEventDataVector[index];
  return true;
}

bool CRaceMotionData::LoadMotionData(const char* msaFileName) {
  if (!msaFileName) return false;
  std::lock_guard<std::mutex> lock(race_motion_data::g_motionFileMutex);
  CTextFileLoader* loader = CTextFileLoader::Cache(msaFileName);
  if (!loader || loader->IsEmpty()) return false;
  // A cached file keeps its cursor where the last reader left it, and the keys below belong to the
  // root group.
  loader->SelectRootNode();

  if (!loader->GetTokenString("motionfilename", &m_strMotionFileName)) return false;
  if (!finite_number::GetTokenFloat(*loader, "motionduration", &m_fMotionDuration)) return false;

  const CTokenVector* accumulation = nullptr;
  // Optional: without the key the motion is simply not an accumulation motion. With it, exactly
  // three values are required, since they are taken by position as x, y and z.
  if (loader->GetTokenVector("accumulation", &accumulation)) {
    if (accumulation->size() != 3) {
      TraceError("CRaceMotioNData::LoadMotionData : syntax error on accumulation, vector size %d",
                 static_cast<int>(accumulation->size()));
      return false;
    }
    // Leniently: the leading number, 0 when there is none or it is not finite.
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) finite_number::ReadFloat((*accumulation)[i], &v[i]);
    m_accumulationPosition = D3DXVECTOR3(v[0], v[1], v[2]);
    m_isAccumulationMotion = 1;
  }

  // The groups in file order; a later group of a name overrides what an earlier one read.
  for (DWORD i = 0; i < loader->GetChildNodeCount(); ++i) {
    loader->SelectChildNodeAt(i);
    const std::string& group = loader->GetCurrentGroupName();
    // Stays true for a group name not listed below, so unknown groups are passed over instead of
    // failing the file.
    bool loaded = true;
    if (group == "comboinputdata") {
      loaded = LoadComboInputData(*loader);
    } else if (group == "attackingdata") {
      m_isAttackingMotion = 1;
      loaded = NRaceData::LoadMotionAttackData(*loader, &m_MotionAttackData);
    } else if (group == "loopdata") {
      loaded = LoadLoopData(*loader);
    } else if (group == "motioneventdata") {
      loaded = LoadMotionEventData(*loader);
    }
    // Done before the result is checked. The next SelectChildNodeAt must count from the root, and
    // a reader that failed inside a child group must not leave the cached file's cursor there.
    loader->SelectRootNode();
    if (!loaded) return false;
  }

  const std::string soundScript = race_motion_data::SoundScriptNameOf(msaFileName);
  if (!soundScript.empty()) {
    m_strSoundScriptFileName = soundScript;
    // The answer is ignored, so a motion whose sound script cannot be read still loads, only
    // without sounds. The script's name is kept either way.
    LoadSoundScriptData(soundScript.c_str());
  }
  return true;
}

bool CRaceMotionData::LoadComboInputData(CTextFileLoader& loader) {
  m_isComboMotion = 1;
  // The && stops at the first missing key, which fails the file; the combo flag and the times read
  // before it stay set.
  return finite_number::GetTokenFloat(loader, "preinputtime", &m_fComboInputStartTime) &&
         finite_number::GetTokenFloat(loader, "directinputtime", &m_fNextComboTime) &&
         finite_number::GetTokenFloat(loader, "inputlimittime", &m_fComboInputEndTime);
}

bool CRaceMotionData::LoadLoopData(CTextFileLoader& loader) {
  m_isLoopMotion = 1;
  // The count and the cancel flag are optional and fall back to -1 and 0, while the two loop times
  // below are required.
  if (!loader.GetTokenInteger("motionloopcount", &m_iLoopCount)) m_iLoopCount = -1;
  if (!loader.GetTokenInteger("loopcancelenable", &m_bCancelEnableSkill)) m_bCancelEnableSkill = 0;
  return finite_number::GetTokenFloat(loader, "loopstarttime", &m_fLoopStartTime) &&
         finite_number::GetTokenFloat(loader, "loopendtime", &m_fLoopEndTime);
}

bool CRaceMotionData::LoadMotionEventData(CTextFileLoader& loader) {
  DWORD count = 0;
  // Returning before DeleteEvents means that a group without a count also leaves the events of an
  // earlier group in place.
  if (!loader.GetTokenDoubleWord("motioneventdatacount", &count)) return true;  // passed over
  // Each event is a child group: a larger count fails before anything is made for it.
  if (count > loader.GetChildNodeCount()) return false;

  // A further event group replaces the earlier events instead of adding to them.
  DeleteEvents();
  m_MotionEventDataVector.reserve(count);
  for (DWORD j = 0; j < count; ++j) {
    // Events are looked up by number from 0: a count of 2 needs event 0 and event 1, and a missing
    // one fails the file.
    if (!loader.SetChildNode("event", j)) return false;
    int type = 0;
    if (!loader.GetTokenInteger("motioneventtype", &type)) return false;
    NMotionEvent::SMotionEventData* event = NMotionEvent::NewMotionEventData(type);
    // One event whose type yields no object fails the whole file, unlike an unknown group, which
    // is skipped.
    if (!event) return false;
    // A kind that misses its own keys stays with what it read.
    event->Load(loader);
    event->iType = type;
    // Stored before the starting time is read: if that read fails, the vector already owns the
    // event and DeleteEvents frees it. Returning first would leak it.
    m_MotionEventDataVector.push_back(event);
    if (type == NMotionEvent::MOTION_EVENT_TYPE_SPECIAL_ATTACKING) m_hasSplashEvent = 1;
    if (!finite_number::GetTokenFloat(loader, "startingtime", &event->fStartingTime)) return false;
    event->dwFrame = GameTimeToFrame(event->fStartingTime);
    // Back to the event group, because the next SetChildNode looks among the children of the
    // selected node. The failing returns above skip this and rely on LoadMotionData selecting the
    // root.
    loader.SelectParentNode();
  }
  return true;
}

bool CRaceMotionData::LoadSoundScriptData(const char* mssFileName) {
  std::vector<NSound::SSoundData> sounds;
  // The script is read into a local list first, so a failed read leaves the instances the record
  // already holds unchanged.
  if (!NSound::LoadSoundInformationPiece(mssFileName, sounds)) return false;
  NSound::DataToInstance(sounds, &m_SoundInstanceVector);
  return true;
}
