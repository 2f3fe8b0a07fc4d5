// The game event manager: the player's position kept with y negated, and the screen waving of an
// actor's event within the event's range of it, the range squared in 32 bits. And the module eventMgr as
// the game window's script calls it: scripts/eventmgr.py sets the position with good and bad arguments
// and waves the screen through the test-only module eventmgrprobe. The script runs in the room's one
// interpreter.
#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ActorInstance.h"
#include "GameEventManager.h"
#include "GraphicBase.h"
#include "PythonEventManagerModule.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "Timer.h"

namespace nerim::test {
// Installed with the room's script world (ActorScripts.cpp).
void InitEventMgrScriptModules();
}  // namespace nerim::test

namespace nerim::test::actor_event_mgr_module_test {

uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// A game clock and a game event manager for the length of a test.
class EventMgrWorld {
 public:
  EventMgrWorld() {
    ELTimer_SetTimeSource(Clock);
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    CTimer::Instance().Advance();
    CGraphicBase::InitScreenEffect();
  }
  ~EventMgrWorld() {
    CGraphicBase::InitScreenEffect();
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
  }
  CGameEventManager events;

  // The waving power of an event of that range from an actor at (x, y) of the world's axes; 0: none.
  int Wave(float x, float y, int range) {
    CGraphicBase::InitScreenEffect();
    CActorInstance actor;
    actor.SetPixelPosition(D3DXVECTOR3(x, y, 0));
    NMotionEvent::SMotionEventDataScreenWaving event;
    event.fDuringTime = 0.5f;
    event.iPower = 4;
    event.iAffectingRange = range;
    events.ProcessEventScreenWaving(&actor, &event);
    return CGraphicBase::ms_iWavingPower;
  }

 private:
  std::unique_ptr<CTimer> timer_;
};

TEST(GameEventManagerTest, TheCentreIsThePlayersPositionWithYNegated) {
  EventMgrWorld world;
  EXPECT_EQ(world.events.GetCenterPosition(), D3DXVECTOR3(0, 0, 0));
  world.events.SetCenterPosition(100, 200, 0);
  EXPECT_EQ(world.events.GetCenterPosition(), D3DXVECTOR3(100, -200, 0));
  world.events.Update();
  EXPECT_EQ(world.events.GetCenterPosition(), D3DXVECTOR3(100, -200, 0));
}

TEST(GameEventManagerTest, TheScreenWavesForAPlayerWithinTheEventsRange) {
  EventMgrWorld world;
  world.events.SetCenterPosition(1000, 2000, 0);  // world (1000, -2000, 0)
  const struct {
    const char* name;
    float x, y;
    int range;
    bool waves;
  } kCases[] = {
      {"999 units away, range 1000", 1999, -2000, 1000, true},
      {"1000 units away", 1000, -1000, 1000, true},
      {"1001 units away", 1000, -3001, 1000, false},
      {"range 0 at the centre", 1000, -2000, 0, true},
      {"range 0 a unit off", 1001, -2000, 0, false},
      // Squared in 32 bits: 65536 squared is 0, -1 squared 1, 65537 squared 131073 (362 units).
      {"range 65536 at the centre", 1000, -2000, 65536, true},
      {"range 65536 ten units off", 1000, -2010, 65536, false},
      {"range -1 a unit off", 1000, -2001, -1, true},
      {"range -1 two units off", 1000, -2002, -1, false},
      {"range 65537 300 units off", 1000, -2300, 65537, true},
      {"range 65537 400 units off", 1000, -2400, 65537, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(world.Wave(c.x, c.y, c.range), c.waves ? 4 : 0);
  }
  // Half a second from now.
  world.Wave(1000, -2000, 100);
  EXPECT_EQ(CGraphicBase::ms_dwWavingEndTime, CTimer::Instance().GetCurrentMillisecond() + 500);
}

std::unique_ptr<EventMgrWorld> g_world;

PyObject* probeStart(PyObject*, PyObject*) {
  g_world = std::make_unique<EventMgrWorld>();
  Py_RETURN_NONE;
}

PyObject* probeStop(PyObject*, PyObject*) {
  g_world.reset();
  Py_RETURN_NONE;
}

PyObject* probeCentre(PyObject*, PyObject*) {
  const D3DXVECTOR3& centre = g_world->events.GetCenterPosition();
  return Py_BuildValue("(fff)", centre.x, centre.y, centre.z);
}

// The waving power an event of range 1000 gives an actor at (x, y) of the world's axes.
PyObject* probeWave(PyObject*, PyObject* args) {
  float x = 0, y = 0;
  if (!PyArg_ParseTuple(args, "ff", &x, &y)) return nullptr;
  return PyInt_FromLong(g_world->Wave(x, y, 1000));
}

PyMethodDef kProbeMethods[] = {
    {"Start", probeStart, METH_VARARGS, nullptr},
    {"Stop", probeStop, METH_VARARGS, nullptr},
    {"Centre", probeCentre, METH_VARARGS, nullptr},
    {"Wave", probeWave, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

TEST(EventMgrModuleTest, UpdateFromAScript) {
  ScriptWorld& world = ScriptWorld::Get();
  const bool ran = world.Run(ReadFile(NERIM_TEST_EVENTMGR_SCRIPT), "eventmgr.py");
  g_world.reset();
  ASSERT_TRUE(ran) << "the script stopped; see its traceback";
  EXPECT_EQ(world.Eval("''.join(f + '\\n' for f in FAILURES)"), "");
}

}  // namespace nerim::test::actor_event_mgr_module_test

void nerim::test::InitEventMgrScriptModules() {
  initeventmgr();
  Py_InitModule("eventmgrprobe", nerim::test::actor_event_mgr_module_test::kProbeMethods);
}
