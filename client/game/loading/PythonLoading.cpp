#include "PythonLoading.h"

#include <Python.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "AbstractApplication.h"
#include "AbstractCharacterManager.h"
#include "AbstractGroundItems.h"
#include "FlyingManager.h"
#include "LoadingLineTables.h"
#include "LoadingTables.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonNetworkStream.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "VornPackManager.h"

std::mutex CPythonLoading::ms_mutex;

namespace {

constexpr DWORD kBeginSleepMSec = 100;

void LoadingSystemSleep(DWORD milliseconds) {
  Sleep(milliseconds);
}

std::thread LoadingSystemThread(void (*body)()) {
  return std::thread(body);
}

CPythonLoading::TSleepFunc gs_pfnLoadingSleep = LoadingSystemSleep;
CPythonLoading::TThreadStartFunc gs_pfnLoadingStartThread = LoadingSystemThread;

// Guards every loader's m_thread and gs_running. Trivially destructible, as everything here that
// the exit's join reads.
std::mutex gs_threadLock;
CPythonLoading* gs_running = nullptr;  // the loader whose thread was begun last, while it lives
std::atomic<bool> gs_stop{false};      // the thread stops at its next step
// Where and which the thread is: a forked child has no thread to join, and the thread cannot join itself.
std::atomic<pid_t> gs_process{0};
std::atomic<std::thread::id> gs_loadingThread{};

// The whole file from the packs; false when no source holds it.
bool ReadWholeFile(const char* fileName, CMappedFile* file, const void** data) {
  return CVornPackManager::ms_singleton && CVornPackManager::Instance().Get(*file, fileName, data);
}

}  // namespace

CPythonLoading::CPythonLoading() = default;

CPythonLoading::~CPythonLoading() {
  EndThreadLoading();
  std::lock_guard<std::mutex> hold(gs_threadLock);
  if (gs_running == this) gs_running = nullptr;
}

void CPythonLoading::SetSleepFunction(TSleepFunc sleep) {
  gs_pfnLoadingSleep = sleep ? sleep : LoadingSystemSleep;
}

void CPythonLoading::SetThreadStartFunction(TThreadStartFunc start) {
  gs_pfnLoadingStartThread = start ? start : LoadingSystemThread;
}

bool CPythonLoading::BeginThreadLoading() {
  if (!IsStarted()) {
    // At each start, before the thread makes any static of its own: exit handlers and static
    // destructors run in the reverse order of their registration, so this one runs before the
    // destructors of every static made until now. A handler of an earlier start finds nothing to do.
    std::atexit(__StopAtExit);
    gs_stop.store(false);
    std::lock_guard<std::mutex> hold(gs_threadLock);
    try {
      m_thread = gs_pfnLoadingStartThread(__LoadData);
    } catch (const std::system_error& error) {
      // Uncaught, this would end the process in the crash handler.
      TraceError("CPythonLoading::BeginThreadLoading - cannot create the loading thread: %s", error.what());
      return false;
    }
    gs_running = this;
    gs_process.store(getpid());
    gs_loadingThread.store(m_thread.get_id());
    m_isStarted.store(true, std::memory_order_release);
  }
  gs_pfnLoadingSleep(kBeginSleepMSec);
  return true;
}

void CPythonLoading::JoinThreadLoading() {
  if (IsJoined() || !__JoinThread()) return;
  m_isJoined.store(true, std::memory_order_release);
}

void CPythonLoading::StopThreadLoading() {
  gs_stop.store(true);
  JoinThreadLoading();
}

void CPythonLoading::EndThreadLoading() {
  __JoinThread();
  m_isStarted.store(false, std::memory_order_release);
  m_isJoined.store(false, std::memory_order_release);
  DropCachedMotions();
  if (CResourceManager* resources = CResourceManager::ms_singleton) {
    resources->Destroy();
    resources->DestroyDeletingList();
  }
}

bool CPythonLoading::__JoinThread() {
  {
    std::lock_guard<std::mutex> hold(gs_threadLock);
    if (!m_thread.joinable()) return false;
    m_thread.join();
  }
  __RegisterEmoticonStrings();
  __RegisterDungeonMapNames();
  return true;
}

bool CPythonLoading::__IsStopping() {
  return gs_stop.load(std::memory_order_relaxed);
}

void CPythonLoading::__StopAtExit() {
  if (gs_process.load() != getpid() || gs_loadingThread.load() == std::this_thread::get_id()) return;
  gs_stop.store(true);
  // The game thread may be joining it meanwhile: then this waits for that join.
  std::lock_guard<std::mutex> hold(gs_threadLock);
  if (gs_running && gs_running->m_thread.joinable()) gs_running->m_thread.join();
}

void CPythonLoading::__RegisterDungeonMapNames() {
  // On the game thread, whatever the map's state: the background is the game thread's alone, and
  // no map is ready while the loading thread runs.
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (!background) return;
  for (const char* name : g_vDungeonMapName) background->RegisterDungeonMapName(name);
}

void CPythonLoading::__RegisterEmoticonStrings() {
  // The scripts may register and send emoticons on the game thread while the loading thread runs,
  // so the loader's texts join the list here, after the thread, ahead of any a script registered:
  // the position of a text in the table is its emoticon number.
  CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton;
  if (!network) return;
  std::vector<std::string> texts;
  for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData) texts.emplace_back(emoticon.text);
  network->RegisterEmoticonStringsFirst(texts);
}

// ---- the loading thread ----

void CPythonLoading::__LoadData() {
  std::lock_guard<std::mutex> lock(ms_mutex);
  if (IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton) {
    characters->SetDustGap(kDustGap);
    characters->SetHorseDustGap(kHorseDustGap);
  }
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
    player->RegisterEffect(0, "d:/tolv work/effect/etc/click/click.mse", true);
  // The item sounds, which the game thread plays only after the join.
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton) {
    for (const SSoundData& sound : g_vUseSoundData) items->SetUseSoundFileName(sound.slot, sound.file);
    for (const SSoundData& sound : g_vDropSoundData) items->SetDropSoundFileName(sound.slot, sound.file);
  }
  // The dungeon names are registered at the join, on the game thread.
  for (void (*step)() :
       {__LoadEffect, __LoadNPCList, __LoadRaceHeight, __LoadRace, __RegisterColor, __RegisterEmotionIcon}) {
    if (__IsStopping()) return;
    step();
  }
}

void CPythonLoading::__LoadEffect() {
  // The characters' effects: each script is registered by its path, nothing loaded yet.
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (characters) {
    for (const SEffectData& effect : g_vEffectData) {
      if (__IsStopping()) return;
      characters->RegisterEffect(effect.index, effect.bone, effect.file, effect.cache);
    }
  }
  // The indexed projectiles: each script is read here and its bomb and attached effects registered
  // uncached, so nothing of them loads until the game thread starts one.
  if (CFlyingManager* flying = CFlyingManager::ms_singleton) {
    for (const SFlyEffectData& fly : g_vFlyEffectData) {
      if (__IsStopping()) return;
      flying->RegisterIndexedFlyData(fly.index, fly.flyType, fly.file);
    }
  }
  // The emoticons' effects; their texts go to the network client at the join, on the game thread.
  if (characters) {
    for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData)
      characters->RegisterEffect(emoticon.index, emoticon.bone, emoticon.file, emoticon.cache);
  }
}

void CPythonLoading::__RegisterColor() {
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (!characters) return;
  for (const SColorData& colour : g_mNameColor)
    characters->RegisterNameColor(colour.index, static_cast<UINT>(colour.red), static_cast<UINT>(colour.green),
                                  static_cast<UINT>(colour.blue));
  for (const SColorData& colour : g_mTitleNameColor)
    characters->RegisterTitleColor(colour.index, static_cast<UINT>(colour.red), static_cast<UINT>(colour.green),
                                   static_cast<UINT>(colour.blue));
}

// The player keeps the icons behind its own lock: the scripts may read and register them meanwhile.
void CPythonLoading::__RegisterEmotionIcon() {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (!player) return;
  for (const SEmotionIconData& icon : g_vEmotionIcon) player->RegisterEmotionIcon(icon.emotion, icon.file);
}

void CPythonLoading::__LoadNPCList() {
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadWholeFile(g_stNPCList_FileName, &file, &data)) {
    TraceError("CPythonLoading::LoadNPCList(): Failed to load file %s", g_stNPCList_FileName);
    return;
  }
  SNPCList list;
  ParseNPCList(data, file.Size(), &list);
  CRaceManager* races = CRaceManager::ms_singleton;
  if (!races) return;
  for (const SRaceNameRow& row : list.names) races->RegisterRaceName(row.race, row.name.c_str());
  for (const SRaceSrcNameRow& row : list.srcNames)
    races->RegisterRaceSrcName(row.name.c_str(), row.srcName.c_str());
}

void CPythonLoading::__LoadRaceHeight() {
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadWholeFile(g_stRaceHeight_FileName, &file, &data)) {
    TraceError("CPythonLoading::LoadRaceHeight(): Failed to load file %s", g_stRaceHeight_FileName);
    return;
  }
  std::vector<SRaceHeightRow> heights;
  ParseRaceHeight(data, file.Size(), &heights);
  CRaceManager* races = CRaceManager::ms_singleton;
  if (!races) return;
  for (const SRaceHeightRow& row : heights) races->SetRaceHeight(static_cast<int>(row.race), row.height);
}

// ---- game thread ----

std::vector<CPythonLoading::SSkillSlot> CPythonLoading::RegisterSkills(BYTE job, BYTE skillGroup,
                                                                       BYTE empire) {
  std::vector<SSkillSlot> slots;
  if (job > 3) return slots;

  for (const SPlayerSkillIndex& entry : g_vMapPlayerSkillIndex) {
    if (entry.job != job || entry.group != skillGroup) continue;
    for (size_t i = 0; i < entry.count; ++i) {
      if (i == 6 || i == 7) continue;  // slots 7 and 8 keep what they hold
      slots.push_back(SSkillSlot{static_cast<DWORD>(i + 1), entry.skills[i]});
    }
  }

  for (size_t i = 0; i < kSupportSkillCount; ++i)
    slots.push_back(SSkillSlot{static_cast<DWORD>(101 + i), g_vSupportSkillIndex[i]});

  if (empire != 0) {
    // The languages of the other empires.
    std::vector<DWORD> languages;
    switch (empire) {
      case 1:
        languages = {127, 128};
        break;
      case 2:
        languages = {126, 128};
        break;
      case 3:
        languages = {126, 127};
        break;
      default:
        languages = {126, 127, 128};
        break;
    }
    for (size_t i = 0; i < languages.size(); ++i)
      slots.push_back(SSkillSlot{static_cast<DWORD>(101 + i), languages[i]});
  }

  slots.push_back(SSkillSlot{200, g_dwGuildPassiveSkillIndex});
  for (size_t i = 0; i < kGuildActiveSkillCount; ++i)
    slots.push_back(SSkillSlot{static_cast<DWORD>(210 + i), g_vGuildActiveSkillIndex[i]});
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
    for (const SSkillSlot& slot : slots) player->SetSkill(slot.slot, slot.skill);
  return slots;
}

void CPythonLoading::LoadBackground(long x, long y) {
  CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton;
  if (!network) return;
  network->Warp(x, y);
  RegisterSkills(static_cast<BYTE>(network->GetMainActorRace() % 4),
                 static_cast<BYTE>(network->GetMainActorSkillGroup()),
                 static_cast<BYTE>(network->GetMainActorEmpire()));
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton) {
    background->SetViewDistanceSet(CPythonBackground::DISTANCE0, 25600.0f);
    background->SelectViewDistanceNum(CPythonBackground::DISTANCE0);
    if (background->IsMapReady()) {
      // The application's global centre: the map-local position at the map's height there.
      LONG localX = static_cast<LONG>(x), localY = static_cast<LONG>(y);
      background->GlobalPositionToLocalPosition(localX, localY);
      const float height = background->GetHeight(static_cast<float>(localX), static_cast<float>(localY));
      if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
        application->SetCenterPosition(static_cast<float>(localX), static_cast<float>(localY), height);
    }
  }
  network->StartGame();
}

std::vector<std::string> CPythonLoading::RegisterLocaleNames() {
  static bool s_bDone = false;
  if (s_bDone) return {};
  s_bDone = true;
  std::vector<std::string> names = __RegisterTitleName();
  if (Py_IsInitialized()) PyErr_Clear();
  if (IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton) {
    for (size_t i = 0; i < names.size(); ++i) characters->RegisterTitleName(static_cast<int>(i), names[i].c_str());
  }
  return names;
}

std::vector<std::string> CPythonLoading::__RegisterTitleName() {
  std::vector<std::string> names(kTitleNameCount, "NoName");
  if (!Py_IsInitialized()) return names;
  // Imported, not added: an empty module left under the name would hide the real one from every
  // later import of the scripts.
  PyObject* module = PyImport_ImportModule("localeInfo");
  if (!module) {
    PyErr_Clear();
    return names;
  }
  for (size_t i = 0; i < kTitleNameCount; ++i) {
    PyObject* text = PyObject_GetAttrString(module, g_vTitleName[i]);
    if (text && PyString_Check(text) && PyString_GET_SIZE(text) > 0)
      names[i].assign(PyString_AS_STRING(text), static_cast<size_t>(PyString_GET_SIZE(text)));
    Py_XDECREF(text);
    PyErr_Clear();
  }
  Py_DECREF(module);
  return names;
}
