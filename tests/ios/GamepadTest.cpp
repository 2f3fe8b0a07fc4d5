// Gamepads end to end: SDL virtual joysticks stand in for the controllers, every SDL event goes
// through the host's event handler, and the shared input state is checked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "NerimHost.h"
#include "ZibarInput.h"

namespace {

// The strings are copies, so a line can still be checked after the log call that passed its
// pointers has returned.
struct LogLine {
  bool error;
  std::string tag;
  std::string text;
};

// The sink is a free function without access to the fixture, so the captured log lives at
// namespace scope and outlasts a test; SetUp empties it.
std::mutex g_logLock;
std::vector<LogLine> g_log;  // guarded by g_logLock

// A null tag or text is stored as an empty string, because building a std::string from a null
// pointer is undefined behaviour.
void CaptureLog(bool error, const char* tag, const char* text) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_log.push_back({error, tag ? tag : "", text ? text : ""});
}

// One reading of the shared input state. The zero defaults keep the comparisons defined even for a
// value the read does not fill in.
struct PadState {
  int connected = 0;
  int mask = 0;
  float axes[kZibarPadAxes] = {};
};

PadState ReadPad() {
  PadState s;
  s.connected = ZibarInput_GetPad(&s.mask, s.axes);
  return s;
}

// One virtual controller, opened by the test as well so that it can move the controls.
struct VirtualPad {
  // The instance id stays with the device while it is attached. A device index does not: it can
  // shift when another joystick leaves.
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
};

// Each test gets a fresh SDL session and a reset input state. A test changes a virtual control,
// pumps so that the change becomes an SDL event and reaches the host, then reads the result with
// ReadPad or Logged. Without the pump in between, the state read is still the old one.
class GamepadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Only the virtual joysticks: no udev, no HID devices, no window focus needed.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }

  void SetUp() override {
    ZibarInput_Reset();
    {
      std::lock_guard<std::mutex> lock(g_logLock);
      g_log.clear();
    }
    // The sink goes in before StartGamepads, so lines logged while watching starts are captured
    // too.
    nerim::host::SetSystemLogSink(CaptureLog);
    // A fatal failure here leaves SetUp at once, so StartGamepads does not run without SDL.
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    StartGamepads();
  }

  void TearDown() override {
    // The handles are closed while SDL is still running, since SDL_Quit ends their use. Pads a
    // test has already detached are in the list too: detaching removes the device but does not
    // close the handle.
    for (VirtualPad& pad : pads_) SDL_JoystickClose(pad.joystick);
    nerim::host::Gamepad_StopObserving();
    SDL_Quit();
    nerim::host::SetSystemLogSink(nullptr);
  }

  // Hands every pending SDL event to the host, as the shell's loop does.
  static void Pump() {
    // Polling also makes SDL update its joysticks, and this is what turns values set on a virtual
    // pad into events.
    SDL_Event e;
    while (SDL_PollEvent(&e)) nerim::host::HandleHostEvent(&e);
  }

  // Pumps until pred() holds, waiting on SDL's queue, for at most timeoutMs.
  template <typename Pred>
  static bool PumpUntil(Pred pred, Uint64 timeoutMs = 5000) {
    const Uint64 deadline = SDL_GetTicks64() + timeoutMs;
    for (;;) {
      Pump();
      // The condition is tested before the deadline, so it gets at least one check even with a
      // timeout of 0.
      if (pred()) return true;
      if (SDL_GetTicks64() >= deadline) return false;
      SDL_Event e;
      // The wait removes the event from the queue, so it must be handed over here or the host
      // would miss it. The 20 ms limit lets the loop come back to the condition and the deadline
      // when no event arrives.
      if (SDL_WaitEventTimeout(&e, 20)) nerim::host::HandleHostEvent(&e);
    }
  }

  // Attaches a controller with every button and axis; type UNKNOWN gives one without a mapping.
  VirtualPad Attach(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    // With as many axes and buttons as SDL's controller enums have, the tests can use the
    // SDL_CONTROLLER_ values directly as raw control numbers.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    VirtualPad pad;
    pad.joystick = SDL_JoystickOpen(index);
    EXPECT_NE(pad.joystick, nullptr) << SDL_GetError();
    // The index is good only for opening the device; from here on the pad is known by its instance
    // id.
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    pads_.push_back(pad);
    // Triggers rest at the bottom of the raw range.
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    // Raw 0 is the middle of the trigger's range and would read as a half pull, so rest has to be
    // set explicitly.
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    return pad;
  }

  // SDL detaches by device index, so the current index is looked up from the instance id each
  // time. The loop returns right after detaching because the device list has then changed.
  void Detach(const VirtualPad& pad) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        return;
      }
    }
    ADD_FAILURE() << "no virtual joystick " << pad.id;
  }

  // ASSERT macros need a function returning void, and a failure leaves only this helper; the test
  // itself carries on. The new value reaches the host at the next pump.
  static void SetButton(const VirtualPad& pad, int button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad.joystick, button, down ? 1 : 0), 0) << SDL_GetError();
  }
  static void SetAxis(const VirtualPad& pad, int axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad.joystick, axis, value), 0) << SDL_GetError();
  }

  // Returns a copy and leaves the log as it is, so lines add up until a test clears them. Each
  // call also checks that no line is an error and that all carry the expected tag.
  static std::vector<std::string> Logged() {
    std::lock_guard<std::mutex> lock(g_logLock);
    std::vector<std::string> out;
    for (const LogLine& line : g_log) {
      EXPECT_FALSE(line.error) << line.text;
      EXPECT_EQ(line.tag, "NerimIOS") << line.text;
      out.push_back(line.text);
    }
    return out;
  }

  std::vector<VirtualPad> pads_;
};

using Lines = std::vector<std::string>;

TEST_F(GamepadTest, ConnectLogsTheNameAndMarksThePadConnected) {
  EXPECT_EQ(ReadPad().connected, 0);
  Attach("Pad Um");
  Pump();
  EXPECT_EQ(Logged(), Lines{"controle conectado: Pad Um"});
  PadState s = ReadPad();
  EXPECT_EQ(s.connected, 1);
  EXPECT_EQ(s.mask, 0);
  for (float axis : s.axes) EXPECT_EQ(axis, 0.0f);
}

// StopObserving undoes the start made in SetUp, so the pad really is there before watching begins.
TEST_F(GamepadTest, ControllerPresentBeforeStartIsWatchedOnce) {
  nerim::host::Gamepad_StopObserving();
  VirtualPad pad = Attach("Pad Antigo");
  SetButton(pad, SDL_CONTROLLER_BUTTON_Y, true);
  // Applies the button press without polling, which leaves the pad's arrival event in the queue
  // for the later Pump.
  SDL_JoystickUpdate();
  // Its arrival is still queued when watching starts; it must not count twice.
  StartGamepads();
  // Read before any pump: the held button must come from the pad's state at the start, not from an
  // event.
  EXPECT_EQ(ReadPad().mask, static_cast<int>(ZIBAR_PAD_Y));
  Pump();
  EXPECT_EQ(Logged(), Lines{"controle conectado: Pad Antigo"});
  EXPECT_EQ(nerim::host::Gamepad_Connected(), std::vector<nerim::host::GamepadId>{pad.id});
  EXPECT_EQ(ReadPad().connected, 1);
}

TEST_F(GamepadTest, ButtonAAndDpadLeftTogetherGive16385) {
  VirtualPad pad = Attach("Pad Um");
  Pump();
  SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
  SetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  Pump();
  // A is bit 0 and d-pad left is bit 14: 1 + 16384 = 16385. Releasing A must clear its own bit
  // alone and leave 16384.
  EXPECT_EQ(ReadPad().mask, 16385);
  SetButton(pad, SDL_CONTROLLER_BUTTON_A, false);
  Pump();
  EXPECT_EQ(ReadPad().mask, 16384);
}

TEST_F(GamepadTest, EachControlSetsItsOwnBitAlone) {
  struct Case {
    const char* name;
    int button;  // SDL button, or -1 for a trigger
    int axis;    // SDL trigger axis when button is -1
    int bit;
  };
  const Case kCases[] = {
      {"A", SDL_CONTROLLER_BUTTON_A, 0, 1},
      {"B", SDL_CONTROLLER_BUTTON_B, 0, 2},
      {"X", SDL_CONTROLLER_BUTTON_X, 0, 4},
      {"Y", SDL_CONTROLLER_BUTTON_Y, 0, 8},
      {"left shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 16},
      {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 32},
      {"left trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 64},
      {"right trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 128},
      {"left stick button", SDL_CONTROLLER_BUTTON_LEFTSTICK, 0, 256},
      {"right stick button", SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0, 512},
      {"menu (start)", SDL_CONTROLLER_BUTTON_START, 0, 1024},
      {"options (back)", SDL_CONTROLLER_BUTTON_BACK, 0, 2048},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 4096},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 8192},
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 16384},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 32768},
      {"home (guide)", SDL_CONTROLLER_BUTTON_GUIDE, 0, 65536},
  };
  VirtualPad pad = Attach("Pad Um");
  Pump();
  int seen = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Triggers have no SDL button, so a press is a full swing of the axis from -32768 to 32767 and
    // the release is the way back.
    auto press = [&](bool down) {
      if (c.button >= 0) {
        SetButton(pad, c.button, down);
      } else {
        SetAxis(pad, c.axis, down ? SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MIN);
      }
      Pump();
    };
    press(true);
    EXPECT_EQ(ReadPad().mask, c.bit);
    press(false);
    // SDL holds a quick home press down for a moment before it reports the release.
    EXPECT_TRUE(PumpUntil([] { return ReadPad().mask == 0; })) << ReadPad().mask;
    // Collects the bits 1 to 65536 of the table; together they are 2^17 - 1 = 0x1FFFF, so a
    // missing or doubled row would show in the final check.
    seen |= c.bit;
  }
  EXPECT_EQ(seen, 0x1FFFF);  // every bit of the mask has its control
}

TEST_F(GamepadTest, AxesAreNormalisedWithStickYNegated) {
  // SDL's stick y grows downwards; the shared state keeps down positive, up negative.
  struct Case {
    const char* name;
    int sdlAxis;
    Sint16 raw;
    int index;
    float value;
    // A trigger at 0.75 or 1.0 counts as pressed and one at 0.25 does not, so the threshold lies
    // between them.
    int mask;  // trigger pressed bits
  };
  const Case kCases[] = {
      {"left x full left", SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -1.0f, 0},
      {"left x full right", SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 1.0f, 0},
      {"left y full up", SDL_CONTROLLER_AXIS_LEFTY, -32768, 1, -1.0f, 0},
      {"left y full down", SDL_CONTROLLER_AXIS_LEFTY, 32767, 1, 1.0f, 0},
      {"right x half right", SDL_CONTROLLER_AXIS_RIGHTX, 16384, 2, 0.5f, 0},
      {"right y half up", SDL_CONTROLLER_AXIS_RIGHTY, -16384, 3, -0.5f, 0},
      {"right y full down", SDL_CONTROLLER_AXIS_RIGHTY, 32767, 3, 1.0f, 0},
      // Raw trigger values span the whole range; the controller sees 0 to 1.
      {"left trigger full", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 4, 1.0f, 64},
      {"left trigger a quarter", SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16384, 4, 0.25f, 0},
      {"right trigger three quarters", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 5, 0.75f, 128},
      {"right trigger a quarter", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -16384, 5, 0.25f, 0},
  };
  VirtualPad pad = Attach("Pad Um");
  Pump();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetAxis(pad, c.sdlAxis, c.raw);
    Pump();
    PadState s = ReadPad();
    EXPECT_EQ(s.connected, 1);
    EXPECT_EQ(s.mask, c.mask);
    for (int i = 0; i < kZibarPadAxes; ++i) {
      // Every other axis must stay at 0, which catches a control written to the wrong slot. The
      // tolerance covers rounding: 16384 / 32767 is about 0.50002, not 0.5.
      EXPECT_NEAR(s.axes[i], i == c.index ? c.value : 0.0f, 1e-3f) << "axis " << i;
      // The bounds are exact where the check above is not: -32768 / 32767 is about -1.00003, which
      // passes the tolerance but fails here unless it is limited to -1.
      EXPECT_GE(s.axes[i], i >= 4 ? 0.0f : -1.0f) << "axis " << i;
      EXPECT_LE(s.axes[i], 1.0f) << "axis " << i;
    }
    const bool trigger =
        c.sdlAxis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.sdlAxis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // Back to rest so the next row starts clean. No pump is needed, since the next row's Pump
    // comes before its read; if that row moves the same axis, its later value replaces this one.
    SetAxis(pad, c.sdlAxis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
  }
}

TEST_F(GamepadTest, DisconnectOfOneOfTwoLeavesTheStateFromTheOther) {
  struct Case {
    const char* name;
    int leaving;  // index into the two pads
  };
  const Case kCases[] = {{"first leaves", 0}, {"second leaves", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both pads of the previous round are detached by its end, so each round starts with two new
    // ones.
    VirtualPad pads[2] = {Attach("Pad Um"), Attach("Pad Dois")};
    Pump();
    SetButton(pads[0], SDL_CONTROLLER_BUTTON_B, true);
    SetAxis(pads[0], SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Pump();
    // The second pad moves after the first one's input has been pumped, so its input is the
    // latest. When it leaves, the first pad's B and left x must show although nothing on that pad
    // has just changed.
    SetButton(pads[1], SDL_CONTROLLER_BUTTON_X, true);
    SetAxis(pads[1], SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    Pump();
    {
      // Drops the connection lines, so the check below sees only what the detach logs.
      std::lock_guard<std::mutex> lock(g_logLock);
      g_log.clear();
    }

    Detach(pads[c.leaving]);
    Pump();
    EXPECT_EQ(Logged(), Lines{"controle desconectado"});
    PadState s = ReadPad();
    EXPECT_EQ(s.connected, 1);
    if (c.leaving == 0) {
      EXPECT_EQ(s.mask, static_cast<int>(ZIBAR_PAD_X));
      EXPECT_NEAR(s.axes[0], 0.0f, 1e-6f);
      EXPECT_NEAR(s.axes[3], 1.0f, 1e-6f);
    } else {
      EXPECT_EQ(s.mask, static_cast<int>(ZIBAR_PAD_B));
      EXPECT_NEAR(s.axes[0], -1.0f, 1e-6f);
      EXPECT_NEAR(s.axes[3], 0.0f, 1e-6f);
    }
    // 1 - leaving picks the pad that stayed: 1 for 0 and 0 for 1.
    Detach(pads[1 - c.leaving]);
    Pump();
    EXPECT_EQ(ReadPad().connected, 0);
  }
}

TEST_F(GamepadTest, LastControllerGoneClearsTheState) {
  VirtualPad pad = Attach("Pad Um");
  Pump();
  SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
  SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 20000);
  SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Pump();
  // Makes sure there is something to clear; otherwise the zeros below would prove nothing.
  ASSERT_NE(ReadPad().mask, 0);

  Detach(pad);
  Pump();
  PadState s = ReadPad();
  EXPECT_EQ(s.connected, 0);
  EXPECT_EQ(s.mask, 0);
  for (float axis : s.axes) EXPECT_EQ(axis, 0.0f);
  EXPECT_EQ(Logged(), (Lines{"controle conectado: Pad Um", "controle desconectado"}));
  EXPECT_TRUE(nerim::host::Gamepad_Connected().empty());
}

TEST_F(GamepadTest, JoystickWithoutTheProfileIsIgnored) {
  // Without a mapping SDL does not treat the device as a game controller, so the controls below
  // are plain raw numbers.
  VirtualPad stick = Attach("Manche Velho", SDL_JOYSTICK_TYPE_UNKNOWN);
  Pump();
  SetButton(stick, 0, true);
  SetAxis(stick, 0, 32767);
  Pump();
  EXPECT_EQ(Logged(), Lines{"controle sem perfil estendido, ignorado: Manche Velho"});
  EXPECT_EQ(ReadPad().connected, 0);
  EXPECT_FALSE(nerim::host::Gamepad_HasExtendedProfile(stick.id));
  nerim::host::GamepadValues values;
  EXPECT_FALSE(nerim::host::Gamepad_Read(stick.id, &values));

  // Its comings and goings leave a real gamepad's state alone.
  VirtualPad pad = Attach("Pad Um");
  Pump();
  SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
  Pump();
  // The stick is used and then removed while the pad holds A. The mask must stay exactly A, and
  // the pad must still count as connected.
  SetButton(stick, 1, true);
  Pump();
  Detach(stick);
  Pump();
  PadState s = ReadPad();
  EXPECT_EQ(s.connected, 1);
  EXPECT_EQ(s.mask, static_cast<int>(ZIBAR_PAD_A));
}

TEST_F(GamepadTest, OnlyGameControllerEventsAreClaimed) {
  VirtualPad pad = Attach("Pad Um");
  SDL_Event e{};
  int claimed = 0;
  while (SDL_PollEvent(&e)) claimed += nerim::host::HandleHostEvent(&e) ? 1 : 0;
  EXPECT_GT(claimed, 0);

  struct Case {
    const char* name;
    Uint32 type;
    bool claimed;
  };
  // The result depends on the type alone here, as the rest of the event is zero. Plain joystick
  // events such as hat motion are claimed as well, while quit, key and finger events are not.
  const Case kCases[] = {
      {"quit", SDL_QUIT, false},
      {"key", SDL_KEYDOWN, false},
      {"finger", SDL_FINGERDOWN, false},
      {"joystick hat", SDL_JOYHATMOTION, true},
      {"controller remapped", SDL_CONTROLLERDEVICEREMAPPED, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SDL_Event event{};
    event.type = c.type;
    EXPECT_EQ(nerim::host::HandleHostEvent(&event), c.claimed);
  }
  EXPECT_FALSE(nerim::host::HandleHostEvent(nullptr));

  // A change notice for a controller that is not there reads nothing.
  SDL_Event stray{};
  stray.type = SDL_CONTROLLERBUTTONDOWN;
  // An instance id that no attached device has. The event is still claimed because of its type,
  // but the press it carries must not reach the mask.
  stray.cbutton.which = pad.id + 1000;
  stray.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  stray.cbutton.state = SDL_PRESSED;
  EXPECT_TRUE(nerim::host::HandleHostEvent(&stray));
  EXPECT_EQ(ReadPad().mask, 0);
  EXPECT_EQ(nerim::host::Gamepad_VendorName(pad.id + 1000), "");
}

}  // namespace
