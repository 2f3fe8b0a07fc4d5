// The items' sound files: the loading thread sets the defaults under its lock while the d3d game
// thread runs the ground items' frames, and a script's item.SetUseSoundFileName or
// SetDropSoundFileName made before the join waits for the thread, so the script's file is the one
// that stays.
#include <Python.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "GraphicsFixture.h"
#include "LoadingTables.h"
#include "PythonItem.h"
#include "PythonItemModule.h"
#include "PythonLoading.h"

namespace loading_item_sounds_test {

std::atomic<bool> g_loaderReleased{false};

// A loading thread held back until released.
std::thread HeldLoadingThread(void (*body)()) {
  return std::thread([body] {
    while (!g_loaderReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    body();
  });
}

class LoadingItemSoundsTest : public nerim::test::GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(64, 48), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(LoadingItemSoundsTest, TheScriptsFileWaitsForTheThreadsDefaultsWhileFramesRun) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case kCases[] = {
      {"a use sound", "item.SetUseSoundFileName(1, 'sound/ui/mine.wav')\n"},
      {"a drop sound", "item.SetDropSoundFileName(0, 'sound/ui/mine.wav')\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool ran = false, joined = false;
    std::string use1, use6, drop0, drop2;
    Game([&] {
      static const bool started = [] {
        initItem();
        return PyRun_SimpleString("import item\n") == 0;
      }();
      ASSERT_TRUE(started);
      CPythonLoading::SetSleepFunction([](DWORD) {});
      CPythonLoading::SetThreadStartFunction(HeldLoadingThread);
      g_loaderReleased = false;
      {
        CPythonLoading loading;
        CPythonItem items;
        loading.BeginThreadLoading();
        g_loaderReleased = true;
        // The application's frames while the thread works, until its lock is free (bounded).
        for (int frame = 0; frame < 4000; ++frame) {
          items.Update(POINT{10, 10});
          std::string info;
          items.GetInfo(&info);
          if (frame >= 3 && CPythonLoading::ms_mutex.try_lock()) {
            CPythonLoading::ms_mutex.unlock();
            break;
          }
        }
        ran = PyRun_SimpleString(c.script) == 0;
        joined = loading.IsJoined();
        use1 = items.GetUseSoundFileName(1);
        use6 = items.GetUseSoundFileName(6);
        drop0 = CPythonItem::SGroundItemInstance::ms_astDropSoundFileName[0];
        drop2 = CPythonItem::SGroundItemInstance::ms_astDropSoundFileName[2];
        loading.JoinThreadLoading();
      }
      CPythonLoading::SetThreadStartFunction(nullptr);
      CPythonLoading::SetSleepFunction(nullptr);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(joined) << "the setter joined the thread first";
    const bool use = std::string(c.name) == "a use sound";
    EXPECT_EQ(use1, use ? "sound/ui/mine.wav" : "sound/ui/drop.wav");
    EXPECT_EQ(drop0, use ? "sound/ui/drop.wav" : "sound/ui/mine.wav");
    EXPECT_EQ(use6, "sound/ui/eat_potion.wav");
    EXPECT_EQ(drop2, "sound/ui/equip_metal_weapon.wav");
  }
}

}  // namespace loading_item_sounds_test
