// Arbitrary bytes as a projectile script (.msf), registered through the flying manager and, when
// it loads, flown: one projectile toward a position and one toward a moving object, 60 steps of a
// 33 ms game clock, without a device. Spread, homing, gravity, acceleration, attachment placement
// and the trails see the fuzzed values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FlyTarget.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "FuzzScratch.h"
#include "TextFileLoader.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

uint32_t g_clockMs = 1000;

uint32_t Clock() {
  return g_clockMs;
}

// A target that walks away from the projectile.
class WalkingTarget : public IFlyTargetableObject {
 public:
  D3DXVECTOR3 OnGetFlyTargetPosition() override { return position; }
  void OnShootDamage() override {}
  D3DXVECTOR3 position{300.0f, -200.0f, 50.0f};
};

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("flying-script-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  std::atexit(CTextFileLoader::DestroySystem);
  ELTimer_SetTimeSource(Clock);
  static CTimer timer;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("shot.msf", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  {
    CFlyingManager flying;
    uint32_t id = 0;
    if (flying.RegisterFlyingData("shot.msf", id)) {
      WalkingTarget walker;
      flying.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(0, 0, 0), CFlyTarget(D3DXVECTOR3(0, -500, 0)),
                                           true);
      flying.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(10, 0, 0), CFlyTarget(&walker), true);
      for (int step = 0; step < 60 && flying.GetInstanceCount() > 0; ++step) {
        g_clockMs += 33;
        CTimer::Instance().Advance();
        walker.position.x += 5.0f;
        flying.Update();
      }
    }
    flying.Destroy();
  }
  CFlyingInstance::DestroySystem();
  CFlyTrace::DestroySystem();
  CFlyingData::DestroySystem();
  return 0;
}
