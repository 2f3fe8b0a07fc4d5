// The actor world with the game tables: the block reader, the item manager and the monster table, the
// table keys at the build's values, and helpers that write tables and register an icon archive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ActorWorld.h"
#include "ItemManager.h"
#include "PythonNonPlayer.h"
#include "TableKeys.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"

namespace nerim::test {

class GameTableWorld : public ActorWorld {
 public:
  GameTableWorld() {
    TableKeys_Reset();
    // The override scan names what it found on the first lookup of the process: not the tables' trace.
    testing::internal::CaptureStderr();
    CVornPackManager::Instance().isExist("locale/none");
    testing::internal::GetCapturedStderr();
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    items_ = std::make_unique<CItemManager>();
    mobs_ = std::make_unique<CPythonNonPlayer>();
  }
  ~GameTableWorld() {
    // Before the resource owner's teardown destroys the item pool.
    mobs_.reset();
    items_.reset();
    TableKeys_Reset();
  }

  void WriteBytes(const std::string& gameName, const std::vector<uint8_t>& bytes) const {
    Write(gameName, std::string(bytes.begin(), bytes.end()));
  }
  void WriteItemTable(const std::string& gameName, const std::vector<ItemTableRecord>& items,
                      const ItemTableOptions& options = {}) const {
    WriteBytes(gameName, nerim::test::WriteItemTable(items, TableKeys_GetItemProtoKey(), options));
  }
  void WriteMobTable(const std::string& gameName, const std::vector<MobImage>& mobs,
                     const MobTableOptions& options = {}) const {
    WriteBytes(gameName, nerim::test::WriteMobTable(mobs, TableKeys_GetMobProtoKey(), options));
  }
  // An archive of icons for the vnums, registered with the pack manager.
  void AddIconArchive(const std::vector<uint32_t>& vnums, const std::string& name = "icons.plv") const {
    ASSERT_TRUE(WriteItemIconArchive(dir().file(name), vnums));
    ASSERT_TRUE(CVornPackManager::Instance().RegisterPack(dir().file(name).c_str(), "*"));
  }

  CItemManager& items() { return *items_; }
  CPythonNonPlayer& mobs() { return *mobs_; }

 private:
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CPythonNonPlayer> mobs_;
};

// The vnums of the item table, in order.
inline std::vector<uint32_t> ItemVnums(const CItemManager& items) {
  std::map<DWORD, std::string> names;
  items.GetItemsNameMap(names);
  std::vector<uint32_t> vnums;
  for (const auto& [vnum, name] : names) vnums.push_back(vnum);
  return vnums;
}

}  // namespace nerim::test
