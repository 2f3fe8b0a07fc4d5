// The character tables the loading thread fills (dust gaps, effect rows and emoticon effects, name and
// title colours) over the characters' world on the graphics device: registered while the d3d game
// thread runs frames of the character manager and its effects, seen by a character made after the
// join; and a script's character registration or creation made before the join waits for the thread.
#include <Python.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EffectManager.h"
#include "GraphicsFixture.h"
#include "InstanceBase.h"
#include "LoadingTables.h"
#include "PythonCharacterManager.h"
#include "PythonLoading.h"
#include "Screen.h"
#include "characters/CharacterWorld.h"
#include "writers/EffectScriptWriter.h"

namespace loading_character_tables_test {

using nerim::test::characters::CharacterWorld;

constexpr int kTablesWidth = 64;
constexpr int kTablesHeight = 48;

// A name colour the loader registers (index 7) and the one it has before.
bool NameColourRegistered() {
  const D3DXCOLOR& colour = CInstanceBase::GetIndexedNameColor(7);
  return colour.r != 0.0f || colour.g != 0.0f || colour.b != 0.0f;
}

void ClearNameColours() {
  for (D3DXCOLOR& colour : g_akD3DXClrName) colour = D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f);
}

// A loading thread held back until released, telling when its work is over.
std::atomic<bool> g_loaderReleased{false};
std::atomic<bool> g_loaderDone{false};

std::thread HeldLoadingThread(void (*body)()) {
  return std::thread([body] {
    while (!g_loaderReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    body();
    g_loaderDone.store(true);
  });
}

// The effect scripts the loader registers the character effects from.
void WriteLoaderEffects(const CharacterWorld& world) {
  const std::string text = "BoundingSphereRadius 0\n" +
                           nerim::test::ParticleGroup({{"EmitterShape", "0"}, {"CycleLength", "1"}},
                                                      {{"AttachEnable", "0"}, {"TextureFiles", "fx.png"}});
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  // Some rows name the drive in capitals; the packs find either.
  auto write = [&](std::string file) {
    if (file.size() > 1 && file[1] == ':') file[0] = static_cast<char>(std::tolower(file[0]));
    world.Write(file, bytes);
  };
  for (const SEffectData& effect : g_vEffectData)
    if (effect.file) write(effect.file);
  for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData)
    if (emoticon.file) write(emoticon.file);
}

// The effect types the loader's rows name.
size_t LoaderEffectTypes() {
  std::set<DWORD> types;
  for (const SEffectData& effect : g_vEffectData) types.insert(effect.index);
  for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData) types.insert(emoticon.index);
  return types.size();
}

CharacterWorld::Options TablesWorldOptions() {
  CharacterWorld::Options options;
  options.fakeDevice = false;  // the test's device on the null GL driver
  options.effects = false;     // the loader registers the effect rows
  return options;
}

class LoadingCharacterTablesTest : public nerim::test::GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kTablesWidth, kTablesHeight), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(LoadingCharacterTablesTest,
       TheThreadFillsTheTablesWhileTheGameThreadRunsFramesAndLaterCharactersSeeThem) {
  std::vector<std::string> failures;
  bool colourBefore = true, colourAfter = false;
  size_t effectsAfter = 0, emoticonsAfter = 0;
  D3DXCOLOR monsterColour(0.0f, 0.0f, 0.0f, 0.0f);
  Game([&] {
    CPythonLoading::SetSleepFunction([](DWORD) {});
    {
      // The loader outlives the world here: its end tears down a resource manager the world's
      // managers still hold (the application empties them first), so it ends after the world.
      CPythonLoading loading;
      auto world = std::make_unique<CharacterWorld>(TablesWorldOptions());
      auto manager = std::make_unique<CPythonCharacterManager>();
      WriteLoaderEffects(*world);
      ClearNameColours();
      colourBefore = NameColourRegistered();
      if (!loading.BeginThreadLoading()) failures.push_back("no thread");
      // The application's frames while the thread works, bounded; the lock it holds for its whole
      // run tells when it is done, and the join waits for whatever is left.
      for (int frame = 0; frame < 4000; ++frame) {
        world->Advance(16);
        manager->Update();
        manager->Deform();
        if (CScreen::Begin()) {
          CScreen::Clear();
          manager->Render();
          CScreen::End();
          CScreen::Show(hwnd_);
        }
        world->effects().Update();
        if (frame >= 3 && CPythonLoading::ms_mutex.try_lock()) {
          CPythonLoading::ms_mutex.unlock();
          break;
        }
      }
      loading.JoinThreadLoading();
      colourAfter = NameColourRegistered();
      for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData)
        emoticonsAfter += CInstanceBase::GetRegisteredEffectID(emoticon.index) != 0 ? 1 : 0;
      for (UINT type = 0; type < CInstanceBase::EFFECT_NUM; ++type)
        effectsAfter += CInstanceBase::GetRegisteredEffectID(type) != 0 ? 1 : 0;
      // The scripts choose the shown colours from the registered ones; a monster made now shows the
      // monsters' colour.
      if (PyRun_SimpleString("import chrmgr\nchrmgr.SetEmpireNameMode(0)\n") != 0)
        failures.push_back("no chrmgr");
      CInstanceBase* monster =
          manager->CreateInstance(CharacterWorld::Monster(5, nerim::test::characters::kMonsterRace, 0, 0));
      if (!monster) {
        failures.push_back("no monster");
      } else {
        monsterColour = monster->GetNameColor();
        for (int frame = 0; frame < 3; ++frame) {
          world->Advance(16);
          manager->Update();
          manager->Deform();
        }
      }
      manager->Destroy();
      manager.reset();
      world.reset();
    }
    CPythonLoading::SetSleepFunction(nullptr);
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_FALSE(colourBefore);
  EXPECT_TRUE(colourAfter);
  EXPECT_EQ(emoticonsAfter, kEmotionEffectCount);
  EXPECT_EQ(effectsAfter, LoaderEffectTypes()) << "every effect row";
  // The monsters' colour of the loader's table: (235, 22, 9).
  EXPECT_FLOAT_EQ(monsterColour.r, 235.0f / 255.0f);
  EXPECT_FLOAT_EQ(monsterColour.g, 22.0f / 255.0f);
  EXPECT_FLOAT_EQ(monsterColour.b, 9.0f / 255.0f);
}

TEST_F(LoadingCharacterTablesTest, ARegistrationOrCreationOfTheScriptsBeforeTheJoinWaitsForTheThread) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case kCases[] = {
      {"a character manager registration", "import chrmgr\nchrmgr.SetEmpireNameMode(0)\n"},
      {"a character registered", "import chr\nchr.CreateInstance(77)\n"},
      {"a character created", "import chr\nchr.CreateInstance(78, {'horse': 0, 'x': 0, 'y': 0})\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool ran = false, joined = false, loaderDone = false, colour = false;
    Game([&] {
      CPythonLoading::SetSleepFunction([](DWORD) {});
      CPythonLoading::SetThreadStartFunction(HeldLoadingThread);
      g_loaderReleased = false;
      g_loaderDone = false;
      {
        CPythonLoading loading;
        auto world = std::make_unique<CharacterWorld>(TablesWorldOptions());
        auto manager = std::make_unique<CPythonCharacterManager>();
        ClearNameColours();
        loading.BeginThreadLoading();
        // The thread is let go a while after the script's call began; the call returns only after
        // the thread's work.
        std::thread releaser([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          g_loaderReleased = true;
        });
        ran = PyRun_SimpleString(c.script) == 0;
        loaderDone = g_loaderDone.load();
        joined = loading.IsJoined();
        colour = NameColourRegistered();
        releaser.join();
        loading.JoinThreadLoading();
        manager->Destroy();
        manager.reset();
        world.reset();
      }
      CPythonLoading::SetThreadStartFunction(nullptr);
      CPythonLoading::SetSleepFunction(nullptr);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(loaderDone) << "the call waited for the thread";
    EXPECT_TRUE(joined);
    EXPECT_TRUE(colour) << "and found the tables filled";
  }
}

}  // namespace loading_character_tables_test
