// The locale's game tables (app.LoadLocaleData): the encyclopedia's files, items, locale texts,
// monsters, skills, the insult list, the guild building list (which the guild keeps), shining effects
// and monster scales.
#include <string>

#include "ItemManager.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonGuild.h"
#include "PythonLoading.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"
#include "PythonNonPlayer.h"
#include "PythonSkill.h"
#include "PythonWiki.h"

// Fills the client's tables for one locale and records that locale as loaded only after the last
// required table is in. A required table that fails returns false at once and leaves the recorded
// path empty, so the next call starts over. The item list, item descriptions, insult list, guild
// buildings and shining table are optional: their failure is traced and the load goes on. Files
// that differ by language come from the given folder, shared ones from locale/common. Asking again
// for the recorded locale returns true without touching a table.
bool LoadLocaleData(const char* localePath) {
  CPythonApplication* app = CPythonApplication::ms_pInstance;
  if (!app || !localePath) return false;
  const std::string locale = localePath;
  // An empty recorded path means that no locale is loaded, so it must not count as a match even
  // when the caller passes an empty path.
  if (!app->GetLocaleDataPath().empty() && app->GetLocaleDataPath() == locale) return true;

  // The encyclopedia reads its files once, before the monster table hands it its records.
  if (CPythonWiki* wiki = CSingleton<CPythonWiki>::ms_singleton) wiki->ReadData(localePath);
  CItemManager& items = CItemManager::Instance();
  CPythonNonPlayer& mobs = CPythonNonPlayer::Instance();
  CPythonLocale& texts = CPythonLocale::Instance();
  CPythonSkill& skills = CPythonSkill::Instance();
  // The tables are emptied: no locale is loaded until this one completes (a stop would otherwise
  // leave an earlier locale answering true over empty tables).
  app->SetLocaleDataPath("");
  mobs.Destroy();
  items.Destroy();
  skills.Destroy();

  // For the locale "locale/de" the name "item_proto" becomes "locale/de/item_proto". The lambda
  // holds the string by reference and may not outlive this call.
  auto inLocale = [&](const char* name) { return locale + "/" + name; };

  const std::string itemList = "locale/common/item_list.txt";
  if (!items.LoadItemList(itemList.c_str()))
    TraceError("LoadLocaleData - LoadItemList(%s) Error", itemList.c_str());

  const std::string itemProto = inLocale("item_proto");
  if (!items.LoadItemTable(itemProto.c_str())) {
    TraceError("LoadLocaleData - LoadItemProto(%s) Error", itemProto.c_str());
    return false;
  }

  const std::string itemDesc = inLocale("itemdesc.txt");
  if (!items.LoadItemDesc(itemDesc.c_str()))
    Tracenf("LoadLocaleData - LoadItemDesc(%s) Error", itemDesc.c_str());

  const std::string localeString = inLocale("locale_string.txt");
  if (!texts.LoadLocaleString(localeString.c_str())) {
    TraceError("LoadLocaleData - LoadLocaleString(%s) Error", localeString.c_str());
    return false;
  }
  const std::string questString = inLocale("locale_quest.txt");
  if (!texts.LoadQuestLocaleString(questString.c_str())) {
    TraceError("LoadLocaleData - LoadQuestLocaleString(%s) Error", questString.c_str());
    return false;
  }
  const std::string quizString = inLocale("locale_quiz.txt");
  if (!texts.LoadOXQuizLocaleString(quizString.c_str())) {
    TraceError("LoadLocaleData - LoadOXQuizLocaleString(%s) Error", quizString.c_str());
    return false;
  }

  const std::string itemScale = "locale/common/item_scale.txt";
  // Stops the load although it is traced in the milder way of the optional tables: without the
  // scales the locale does not count as loaded.
  if (!items.LoadItemScale(itemScale.c_str())) {
    Tracenf("LoadLocaleData: error while loading %s.", itemScale.c_str());
    return false;
  }

  const std::string mobProto = inLocale("mob_proto");
  if (!mobs.LoadNonPlayerData(mobProto.c_str())) {
    TraceError("LoadLocaleData - LoadMobProto(%s) Error", mobProto.c_str());
    return false;
  }

  const std::string skillDesc = inLocale("SkillDesc.txt");
  if (!skills.RegisterSkillDesc(skillDesc.c_str())) {
    TraceError("LoadLocaleData - RegisterSkillDesc(%s) Error", skillDesc.c_str());
    return false;
  }
  const std::string skillTable = "locale/common/SkillTable.txt";
  if (!skills.RegisterSkillTable(skillTable.c_str())) {
    TraceError("LoadLocaleData - RegisterSkillTable(%s) Error", skillTable.c_str());
    return false;
  }

  const std::string insult = inLocale("insult.txt");
  if (!CPythonNetworkStream::Instance().LoadInsultList(insult.c_str()))
    Tracenf("CPythonApplication - CPythonNetworkStream::LoadInsultList(%s)", insult.c_str());

  const std::string guildBuilding = inLocale("guildbuildinglist.txt");
  // Starts as null so that the test after the call can tell whether a list was handed over,
  // whatever the loader returned.
  PyObject* buildings = nullptr;
  if (!CPythonLoading::LoadGuildBuilding(guildBuilding.c_str(), &buildings))
    Tracenf("LoadLocaleData - LoadGuildBuilding(%s) Error", guildBuilding.c_str());
  if (buildings) {
    if (CPythonGuild* guild = CPythonGuild::ms_singleton) guild->SetGuildBuildingList(buildings);
    // Gives up this function's own reference, whether or not a guild was there to take the list;
    // keeping it would leak the list on each load.
    Py_DECREF(buildings);
  }

  const std::string shining = "locale/common/shining_table.txt";
  if (!items.LoadShiningTable(shining.c_str()))
    Tracenf("LoadLocaleData - LoadShiningTable(%s) Error", shining.c_str());

  const std::string mobScale = "locale/common/mob_scale.txt";
  if (!mobs.LoadMobScale(mobScale.c_str())) {
    TraceError("LoadMobScale  Error(%s)", mobScale.c_str());
    return false;
  }

  // Written last, behind each failing return, because the early return at the top relies on this
  // path alone.
  app->SetLocaleDataPath(locale);
  return true;
}
