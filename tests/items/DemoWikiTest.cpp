// The demo's encyclopedia: the data tool's refine table, chest and drop files and blacklists over the
// demo's items and monsters, taken out of its archives (the tests' pack manager keeps only loose files of
// their own) and loaded as the locale load does, and the lines its window (apps/demo-data/scripts/
// demowiki.py, from the root archive) shows: the best weapon per class, the first band's monsters
// with their drops, and the monsters that drop the sword at any level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FeatureWindowTest.h"
#include "ItemManager.h"
#include "MappedFile.h"
#include "PlovFS.h"
#include "PythonDbgModule.h"
#include "PythonMain.h"
#include "PythonNonPlayer.h"
#include "PythonNonPlayerModule.h"
#include "PythonWiki.h"
#include "PythonWikiModule.h"
#include "PythonWindowManagerModule.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "lzo.h"

namespace nerim::test::items {
namespace {

// The files of an archive of the demo, written below dir under their names.
void Extract(const char* archive, std::initializer_list<const char*> names, const TempDir& dir) {
  PlovFS::Archive plov;
  const std::string path = std::string(NERIM_ITEMS_TEST_DEMO) + "/pack/" + archive;
  const std::wstring wide(path.begin(), path.end());
  ASSERT_EQ(plov.load(wide.c_str()), 0) << path;
  for (const char* name : names) {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(plov.getAllocated(name, &bytes, &size), 0) << name;
    dir.write(name, std::string(reinterpret_cast<const char*>(bytes), size));
    delete[] bytes;
  }
}

TEST(DemoWikiTest, TheWindowsLinesFromTheDemosData) {
  RegisterFeatureModules();
  static const bool registered = [] {
    initdbg();
    initNonPlayer();
    initwndMgr();
    return true;
  }();
  ASSERT_TRUE(registered);
  TempDir dir;
  ScopedCwd cwd(dir.path());
  Extract("locale.ipk",
          {"locale/tr/item_proto", "locale/tr/mob_proto", "locale/common/refine_table.txt",
           "locale/common/special_item_group.txt", "locale/common/mob_drop_item.txt",
           "locale/common/wiki_item_blacklist.txt", "locale/common/wiki_mob_blacklist.txt"},
          dir);
  Extract("root.ipk", {"demowiki.py"}, dir);
  TableKeys_Reset();
  std::unique_ptr<CLZO> lzo;
  if (!CLZO::ms_singleton) lzo = std::make_unique<CLZO>();
  {
    CItemManager items;
    CPythonNonPlayer monsters;
    CPythonWiki wiki;
    testing::internal::CaptureStderr();
    wiki.ReadData("locale/tr");
    ASSERT_TRUE(items.LoadItemTable("locale/tr/item_proto"));
    ASSERT_TRUE(monsters.LoadNonPlayerData("locale/tr/mob_proto"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("CPythonWiki"), std::string::npos) << "the demo's files load cleanly:\n" << log;
    ASSERT_NE(wiki.GetRefine(1), nullptr);
    EXPECT_EQ(wiki.GetChestDrops(50082).size(), 3u);
    // The demo's blacklists in place of the built-in ones.
    EXPECT_TRUE(wiki.IsBlackListedItem(50001));
    EXPECT_TRUE(wiki.IsBlackListedItem(13001));
    EXPECT_FALSE(wiki.IsBlackListedItem(9510));
    EXPECT_TRUE(wiki.IsBlackListedMonster(20001));
    EXPECT_FALSE(wiki.IsBlackListedMonster(7022));

    CMappedFile file;
    const void* data = nullptr;
    ASSERT_TRUE(CVornPackManager::Instance().Get(file, "demowiki.py", &data));
    PyObject* source =
        PyString_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(file.Size()));
    ASSERT_NE(source, nullptr);
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "_demowiki_source", source);
    Py_DECREF(source);
    ASSERT_TRUE(
        Script("import imp\n"
               "demowiki = imp.new_module('demowiki')\n"
               "exec compile(_demowiki_source, 'demowiki.py', 'exec') in demowiki.__dict__\n"));
    EXPECT_EQ(PyEval("repr(demowiki.pages())"),
              "['Best weapons', "
              "'  warrior: Uzun kilic+9', '  assassin: Uzun kilic+9', '  shaman: Avci yayi+9', "
              "'  sura: Uzun kilic+9', "
              "'Monsters of levels 1 to 75', "
              "'  Sokak kopegi: Kirmizi iksir x1, Uzun kilic+9 x1', "
              "'  Kurt: Kirmizi iksir x1, Yesil tas x1, Uzun kilic x1', "
              "'The sword, at any level, drops from: Kurt, Sokak kopegi']");
    items.Destroy();
  }
}

}  // namespace
}  // namespace nerim::test::items
