// Every interface a lower layer calls up through has the product's implementation registered once the
// application is made: a table of the abstract singletons of the client, one row each, none left
// unregistered, each the product's class (the recording doubles live only in the tests), and every
// registration gone with the application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "BadgeNotificationManager.h"
#include "CullingManager.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "PythonAcce.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonChat.h"
#include "PythonCubeRenewal.h"
#include "PythonEventManager.h"
#include "PythonExchange.h"
#include "PythonGuild.h"
#include "PythonItem.h"
#include "PythonMessenger.h"
#include "PythonMiniMap.h"
#include "PythonOskeltShop.h"
#include "PythonPlayer.h"
#include "PythonQuest.h"
#include "PythonSafeBox.h"
#include "PythonShop.h"
#include "PythonSkill.h"
#include "PythonSwitchbot.h"
#include "PythonTextTail.h"
#include "PythonWiki.h"
#include "RenderTargetManager.h"
#include "VoiceChat.h"

namespace nerim::test::app {
namespace {

// One row of the table. Plain function pointers are enough because the lambdas in Row capture
// nothing, and the name is what a failure prints.
struct Interface {
  const char* name;
  bool (*registered)();  // something is registered
  bool (*product)();     // what is registered is the product's class
};

template <class I, class Product>
constexpr Interface Row(const char* name) {
  // The lambdas read ms_singleton when they are called, not when the row is built, so one table
  // serves both before and after the teardown. A null pointer makes the cast null too, so an
  // unregistered interface also counts as not the product's.
  return {name, [] { return I::ms_singleton != nullptr; },
          [] { return dynamic_cast<Product*>(I::ms_singleton) != nullptr; }};
}

// Each interface has its own ms_singleton, even where one object stands behind several:
// CPythonCharacterManager fills three rows, CPythonMiniMap and CPythonOskeltShop two each. Nothing
// finds interfaces by itself, so a new one is checked only after it gets a row here.
const Interface kInterfaces[] = {
    Row<IAbstractAcce, CPythonAcce>("IAbstractAcce"),
    Row<IAbstractApplication, CPythonApplication>("IAbstractApplication"),
    Row<IAbstractBackground, CPythonBackground>("IAbstractBackground"),
    Row<IAbstractBadgeNotification, CBadgeNotificationManager>("IAbstractBadgeNotification"),
    Row<IAbstractCharacterManager, CPythonCharacterManager>("IAbstractCharacterManager"),
    Row<IAbstractChat, CPythonChat>("IAbstractChat"),
    Row<IAbstractCubeRenewal, CPythonCubeRenewal>("IAbstractCubeRenewal"),
    Row<IAbstractCullingManager, CCullingManager>("IAbstractCullingManager"),
    Row<IAbstractEventManager, CPythonEventManager>("IAbstractEventManager"),
    Row<IAbstractExchange, CPythonExchange>("IAbstractExchange"),
    Row<IAbstractGroundItems, CPythonItem>("IAbstractGroundItems"),
    Row<IAbstractGuild, CPythonGuild>("IAbstractGuild"),
    Row<IAbstractGuildMarkDownloader, CGuildMarkDownloader>("IAbstractGuildMarkDownloader"),
    Row<IAbstractGuildMarkManager, CGuildMarkManager>("IAbstractGuildMarkManager"),
    Row<IAbstractGuildMarkUploader, CGuildMarkUploader>("IAbstractGuildMarkUploader"),
    Row<IAbstractMessenger, CPythonMessenger>("IAbstractMessenger"),
    Row<IAbstractMiniMap, CPythonMiniMap>("IAbstractMiniMap"),
    Row<IAbstractOskeltShop, CPythonOskeltShop>("IAbstractOskeltShop"),
    Row<IAbstractPlayer, CPythonPlayer>("IAbstractPlayer"),
    Row<IAbstractQuest, CPythonQuest>("IAbstractQuest"),
    Row<IAbstractRenderTargetManager, CRenderTargetManager>("IAbstractRenderTargetManager"),
    Row<IAbstractSafeBox, CPythonSafeBox>("IAbstractSafeBox"),
    Row<IAbstractSelectedCharacter, CPythonCharacterManager>("IAbstractSelectedCharacter"),
    Row<IAbstractShop, CPythonShop>("IAbstractShop"),
    Row<IAbstractShopEntities, CPythonOskeltShop>("IAbstractShopEntities"),
    Row<IAbstractSkill, CPythonSkill>("IAbstractSkill"),
    Row<IAbstractSwitchbot, CPythonSwitchbot>("IAbstractSwitchbot"),
    Row<IAbstractTextTail, CPythonTextTail>("IAbstractTextTail"),
    Row<IAbstractVoiceChat, VoiceChat>("IAbstractVoiceChat"),
    Row<IAbstractWiki, CPythonWiki>("IAbstractWiki"),
    Row<IAbstractWorldCharacters, CPythonCharacterManager>("IAbstractWorldCharacters"),
    Row<IAbstractWorldMiniMap, CPythonMiniMap>("IAbstractWorldMiniMap"),
};

// The fixture's SetUp has already created the application, so the test starts with the finished
// registrations.
TEST_F(ApplicationTest, EveryInterfaceHasTheProductsImplementationAndGoesWithTheApplication) {
  for (const Interface& i : kInterfaces) {
    SCOPED_TRACE(i.name);
    // An assertion, because the class check below has no meaning without an object. A wrong class
    // is merely noted, and the loop goes on to the next row.
    ASSERT_TRUE(i.registered()) << "nothing implements it";
    EXPECT_TRUE(i.product()) << "something other than the product's class implements it";
  }
  // The same three steps in the same order as the fixture's TearDown, which then finds app_ empty
  // and skips them.
  app_->Clear();
  app_->Destroy();
  // The registrations are checked after this line, when the application object itself has been
  // destroyed and not just cleared.
  app_.reset();
  // Collects the names first, so that a single failure lists every interface that is still
  // registered.
  std::vector<std::string> left;
  for (const Interface& i : kInterfaces)
    if (i.registered()) left.push_back(i.name);
  EXPECT_EQ(left, std::vector<std::string>{}) << "registered past the application";
}

}  // namespace
}  // namespace nerim::test::app
