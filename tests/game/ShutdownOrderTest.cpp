// The application ends with a thing instance still alive, as the world and the characters leave
// theirs: the instance goes with the resource owner's pools, and only then go the pools of the
// collision instances and deform buffers it gives back (AddressSanitizer sees any use of the freed
// collision pools; the deform buffer pool must be left empty). It ends with chat lines and a whisper
// window holding fonts and flag pictures, and with name tags holding their font: they go before the
// resources do; so do the minimap's pictures and buffers. The game features' managers and the feature
// windows' models live with the application and go with it. The text input and the messenger are the
// application's while it lives, and the window's characters reach the text input only while the
// window does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "BadgeNotificationManager.h"
#include "CollisionData.h"
#include "GrannyLODController.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "PythonAcce.h"
#include "PythonCharacterManager.h"
#include "PythonChat.h"
#include "PythonCubeRenewal.h"
#include "PythonEventManager.h"
#include "PythonExchange.h"
#include "PythonGuild.h"
#include "PythonIME.h"
#include "PythonItem.h"
#include "PythonMessenger.h"
#include "PythonMiniMap.h"
#include "PythonQuest.h"
#include "PythonSafeBox.h"
#include "PythonShop.h"
#include "PythonSwitchbot.h"
#include "PythonTextTail.h"
#include "PythonWiki.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "Whisper.h"
#include "writers/ChatWriters.h"
#include "writers/GrannyFileWriter.h"
#include "writers/HudArtwork.h"
#include "writers/ImageWriters.h"

namespace nerim::test::app {
namespace {

CStaticCollisionData Shape(uint32_t type, float d0, float d1) {
  CStaticCollisionData shape;
  shape.dwType = type;
  shape.v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  shape.fDimensions[0] = d0;
  shape.fDimensions[1] = d1;
  shape.fDimensions[2] = 0.0f;
  return shape;
}

TEST_F(ApplicationTest, AThingAliveAtTheEndGoesBeforeTheCollisionAndDeformPools) {
  const std::vector<uint8_t> hero = gr2::WriteFile(gr2::HeroFile());
  dir_.write("hero.gr2", std::string(hero.begin(), hero.end()));
  CResource* resource = CResourceManager::Instance().GetResourcePointer("hero.gr2");
  ASSERT_TRUE(resource && resource->IsType(CGraphicThing::Type()));

  CGraphicThingInstance* thing = CGraphicThingInstance::New();
  thing->ReserveModelInstance(1);
  thing->ReserveModelThing(1);
  thing->RegisterModelThing(0, static_cast<CGraphicThing*>(resource));
  ASSERT_TRUE(thing->SetModelInstance(0, 0, 0));
  ASSERT_NE(thing->GetLODControllerPointer(0)->GetDeformVertexBuffer(), nullptr) << "a skinned model";
  const std::vector<CStaticCollisionData> shapes = {
      Shape(CStaticCollisionData::COLLISION_TYPE_SPHERE, 50.0f, 0.0f),
      Shape(CStaticCollisionData::COLLISION_TYPE_CYLINDER, 20.0f, 100.0f)};
  thing->UpdateCollisionData(&shapes);
  ASSERT_EQ(thing->GetCollisionInstanceCount(), 2u);

  app_->Clear();
  app_->Destroy();
  app_.reset();
  for (int sizeClass = 0; sizeClass < 9; ++sizeClass)
    EXPECT_EQ(GrannySharedDeformBufferCount(sizeClass), 0u)
        << "a part's deform buffer came back after the pool was emptied";
}

// The minimap, made with its pictures and the terrain's buffers, is emptied at its place in the
// teardown: before the resource owner and the device it holds them from.
TEST_F(ApplicationTest, TheMinimapLetsItsPicturesAndBuffersGoBeforeTheirOwners) {
  const std::vector<uint8_t> mark = WriteTga(SolidImage(8, 8, 0xFFFFFFFFu));
  dir_.write("tolv work/ui/minimap/whitemark_circle.tga", std::string(mark.begin(), mark.end()));
  CPythonMiniMap& minimap = CPythonMiniMap::Instance();
  ASSERT_TRUE(minimap.Create());
  ASSERT_EQ(minimap.GetMarkImage().GetWidth(), 8);
  minimap.AddObserver(1, 100.0f, 100.0f);

  app_->Clear();
  app_->Destroy();
  EXPECT_TRUE(minimap.GetMarkImage().IsEmpty());
  EXPECT_EQ(minimap.GetVertexBuffer().GetD3DVertexBuffer(), nullptr);
  EXPECT_EQ(minimap.GetObservers().size(), 1u) << "observers stay";
  app_.reset();
  EXPECT_EQ(CPythonMiniMap::ms_singleton, nullptr);
}

TEST_F(ApplicationTest, TheChatsLinesAndWhisperWindowsGoBeforeTheirFontsAndPictures) {
  std::vector<ArtFile> art = CountryFlagArt();
  for (ArtFile& file : ChatEmpireArt()) art.push_back(std::move(file));
  ASSERT_TRUE(WriteUiArtworkArchive(dir_.file("chat_art.ipk"), art));
  ASSERT_TRUE(packs_->RegisterPack(dir_.file("chat_art.ipk").c_str(), ""));
  // Create passed its badge step; the badge and the chat are the application's.
  CBadgeNotificationManager* badge = CSingleton<CBadgeNotificationManager>::ms_singleton;
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->IsEnabled());
  EXPECT_EQ(IAbstractBadgeNotification::ms_singleton, badge);
  CPythonChat* chat = CSingleton<CPythonChat>::ms_singleton;
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(IAbstractChat::ms_singleton, chat);

  chat->CreateChatSet(0);
  chat->AppendChat(0, "hello", 0, 1, "tr");
  chat->AppendWhisper(0, "Elif", "hi", 2, "tr");
  ASSERT_EQ(chat->GetHistory().size(), 1u);
  ASSERT_NE(chat->GetHistory()[0]->pCountryFlag, nullptr);
  ASSERT_NE(chat->GetHistory()[0]->pEmpireFlag, nullptr);
  ASSERT_NE(chat->GetHistory()[0]->Instance.GetTextPointer(), nullptr);
  CWhisper* whisper = nullptr;
  ASSERT_TRUE(chat->GetWhisper("Elif", &whisper));
  ASSERT_NE(whisper->GetLines()[0]->pCountryFlag, nullptr);
  // A frame passes the mouse on to the chat.
  app_->OnMouseMove(120, 80);
  app_->UpdateGame();

  app_->Clear();
  app_->Destroy();
  EXPECT_TRUE(chat->GetHistory().empty());
  EXPECT_EQ(chat->GetWhisperCount(), 0u);
  EXPECT_EQ(CPythonChat::SChatLine::ms_kPool.GetSlotCount(), 0u);
  app_.reset();
  EXPECT_EQ(CSingleton<CPythonChat>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractChat::ms_singleton, nullptr);
  EXPECT_EQ(CSingleton<CBadgeNotificationManager>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractBadgeNotification::ms_singleton, nullptr);
}

TEST_F(ApplicationTest, TheNameTagsAndTheirFontGoBeforeTheResources) {
  CPythonTextTail* tails = CPythonTextTail::ms_singleton;
  ASSERT_NE(tails, nullptr);
  tails->RegisterItemTextTail(1, "Sword", nullptr);
  tails->SetItemTextTailOwner(1, "Elif");
  ASSERT_NE(tails->GetItemTails().at(1)->ownerText, nullptr);
  ASSERT_NE(NerimTailFont(), nullptr);

  app_->Clear();
  app_->Destroy();
  EXPECT_TRUE(tails->GetItemTails().empty());
  EXPECT_EQ(tails->GetPoolSize(), 0u);
  EXPECT_EQ(CPythonTextTail::GetDefaultFont(), nullptr) << "the kept font let go";
  app_.reset();
  EXPECT_EQ(CPythonTextTail::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractTextTail::ms_singleton, nullptr);
}

// The characters still in the world at the end delete their own tags, which are still there: none is
// looked for in vain.
TEST_F(ApplicationTest, TheCharactersLeftAtTheEndDeleteTheirTagsBeforeTheTagsGo) {
  CPythonTextTail* tails = CPythonTextTail::ms_singleton;
  ASSERT_NE(tails, nullptr);
  CRaceManager::Instance().CreateRace(0);
  for (DWORD vid : {1000u, 2001u}) {
    CInstanceBase::SCreateData data;
    data.m_bType = CActorInstance::TYPE_PC;
    data.m_dwVID = vid;
    data.m_stName = "Aylin";
    ASSERT_NE(CPythonCharacterManager::Instance().CreateInstance(data), nullptr);
  }
  ASSERT_EQ(tails->GetCharacterTails().size(), 2u);

  app_->Clear();
  testing::internal::CaptureStderr();
  app_->Destroy();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("DeleteCharacterTextTail"), std::string::npos) << log;
  EXPECT_TRUE(tails->GetCharacterTails().empty());
  EXPECT_EQ(tails->GetPoolSize(), 0u);
}

TEST_F(ApplicationTest, TheTextInputAndTheMessengerAreTheApplicationsUntilItGoes) {
  CPythonIME* ime = CSingleton<CPythonIME>::ms_singleton;
  ASSERT_NE(ime, nullptr);
  EXPECT_EQ(CIME::ms_pEvent, ime);
  CPythonMessenger* messenger = CSingleton<CPythonMessenger>::ms_singleton;
  ASSERT_NE(messenger, nullptr);
  EXPECT_EQ(IAbstractMessenger::ms_singleton, messenger);

  // The window's characters reach the buffer, which Create emptied.
  ime->SetMax(8);
  ime->EnableCaptureInput();
  EXPECT_EQ(Message(WM_CHAR, 'a', 1), 0);
  std::string text;
  ime->GetText(text);
  EXPECT_EQ(text, "a");

  app_->Clear();
  app_->Destroy();
  // The window has gone: a late character goes to the default procedure, not to the buffer.
  Message(WM_CHAR, 'b', 1);
  text.clear();
  ime->GetText(text);
  EXPECT_EQ(text, "a");
  ime->DisableCaptureInput();
  app_.reset();
  EXPECT_EQ(CSingleton<CPythonIME>::ms_singleton, nullptr);
  EXPECT_EQ(CIME::ms_pEvent, nullptr);
  EXPECT_EQ(CSingleton<CPythonMessenger>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractMessenger::ms_singleton, nullptr);
}

// The trade, the guild, the guild marks and the mark server's connections live and go with the
// application; the mark manager made the folder of the images in the data directory.
TEST_F(ApplicationTest, TheTradeTheGuildAndTheMarksGoWithTheApplication) {
  EXPECT_NE(CPythonExchange::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractExchange::ms_singleton, CPythonExchange::ms_singleton);
  EXPECT_NE(CPythonGuild::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuild::ms_singleton, CPythonGuild::ms_singleton);
  EXPECT_NE(CGuildMarkManager::ms_singleton, nullptr);
  EXPECT_TRUE(dir_.exists("mark"));
  // The connection reaches the manager and the mark server's two connections through their interfaces.
  EXPECT_EQ(IAbstractGuildMarkManager::ms_singleton, CGuildMarkManager::ms_singleton);
  EXPECT_NE(CGuildMarkDownloader::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuildMarkDownloader::ms_singleton, CGuildMarkDownloader::ms_singleton);
  EXPECT_NE(CGuildMarkUploader::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuildMarkUploader::ms_singleton, CGuildMarkUploader::ms_singleton);
  app_->Clear();
  app_->Destroy();
  app_.reset();
  EXPECT_EQ(CPythonExchange::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractExchange::ms_singleton, nullptr);
  EXPECT_EQ(CPythonGuild::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuild::ms_singleton, nullptr);
  EXPECT_EQ(CGuildMarkManager::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuildMarkManager::ms_singleton, nullptr);
  EXPECT_EQ(CGuildMarkDownloader::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuildMarkDownloader::ms_singleton, nullptr);
  EXPECT_EQ(CGuildMarkUploader::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGuildMarkUploader::ms_singleton, nullptr);
}

// The shop and the safebox are the stores the game connection fills, and go with the application.
TEST_F(ApplicationTest, TheStoresAreTheApplicationsAndGoWithIt) {
  EXPECT_NE(CPythonShop::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractShop::ms_singleton, CPythonShop::ms_singleton);
  EXPECT_NE(CPythonSafeBox::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractSafeBox::ms_singleton, CPythonSafeBox::ms_singleton);
  app_->Clear();
  app_->Destroy();
  app_.reset();
  EXPECT_EQ(CPythonShop::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractShop::ms_singleton, nullptr);
  EXPECT_EQ(CPythonSafeBox::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractSafeBox::ms_singleton, nullptr);
}

TEST_F(ApplicationTest, TheFeatureWindowsModelsAreTheApplicationsAndGoWithIt) {
  // Each model is the one the game connection (or the monster table's loader) reaches.
  EXPECT_EQ(IAbstractAcce::ms_singleton, CSingleton<CPythonAcce>::ms_singleton);
  EXPECT_EQ(IAbstractCubeRenewal::ms_singleton, CSingleton<CPythonCubeRenewal>::ms_singleton);
  EXPECT_EQ(IAbstractSwitchbot::ms_singleton, CSingleton<CPythonSwitchbot>::ms_singleton);
  EXPECT_EQ(IAbstractWiki::ms_singleton, CSingleton<CPythonWiki>::ms_singleton);
  for (const void* model : {static_cast<const void*>(CSingleton<CPythonAcce>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonCubeRenewal>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonSwitchbot>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonWiki>::ms_singleton)})
    EXPECT_NE(model, nullptr);

  app_->Clear();
  app_->Destroy();
  app_.reset();
  for (bool registered : {IAbstractAcce::ms_singleton != nullptr, IAbstractCubeRenewal::ms_singleton != nullptr,
                          IAbstractSwitchbot::ms_singleton != nullptr, IAbstractWiki::ms_singleton != nullptr,
                          CSingleton<CPythonAcce>::ms_singleton != nullptr,
                          CSingleton<CPythonCubeRenewal>::ms_singleton != nullptr,
                          CSingleton<CPythonSwitchbot>::ms_singleton != nullptr,
                          CSingleton<CPythonWiki>::ms_singleton != nullptr})
    EXPECT_FALSE(registered);
}

// The quest dialogues' sets go first at teardown, before the resources their lines' font is one of;
// the engine and the quest list are the ones the connection reaches, and go with the application.
TEST_F(ApplicationTest, TheQuestDialoguesGoFirstAndTheQuestListGoesWithTheApplication) {
  CPythonEventManager* events = CSingleton<CPythonEventManager>::ms_singleton;
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(IAbstractEventManager::ms_singleton, events);
  EXPECT_EQ(IAbstractQuest::ms_singleton, CSingleton<CPythonQuest>::ms_singleton);
  EXPECT_NE(CSingleton<CPythonQuest>::ms_singleton, nullptr);
  ASSERT_EQ(events->RegisterEventSetFromString("Hello[ENTER]there"), 0);
  events->AllProcessEventSet(0);

  app_->Clear();
  app_->Destroy();
  EXPECT_EQ(events->GetSlotCount(), 0u) << "the sets went at teardown";
  EXPECT_EQ(events->GetTextLineSlotCount(), 0u) << "the text lines' pool went at teardown";
  app_.reset();
  EXPECT_EQ(CSingleton<CPythonEventManager>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractEventManager::ms_singleton, nullptr);
  EXPECT_EQ(CSingleton<CPythonQuest>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractQuest::ms_singleton, nullptr);
}

// The ground items are the application's: Create registered their drop effect, the status line of
// kind 2 is theirs, and they go with the application (after the name tags they registered with).
TEST_F(ApplicationTest, TheGroundItemsAreTheApplicationsAndGoWithIt) {
  CPythonItem* items = CSingleton<CPythonItem>::ms_singleton;
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(IAbstractGroundItems::ms_singleton, items);
  EXPECT_EQ(items->GetDropEffectID(), CEffectManager::GetEffectID(CPythonItem::kDropEffectFileName));
  std::string info;
  app_->GetInfo(2, &info);
  EXPECT_EQ(info, "Item: Inst 0, Pool 0");

  app_->Clear();
  app_->Destroy();
  app_.reset();
  EXPECT_EQ(CSingleton<CPythonItem>::ms_singleton, nullptr);
  EXPECT_EQ(IAbstractGroundItems::ms_singleton, nullptr);
}

}  // namespace
}  // namespace nerim::test::app
