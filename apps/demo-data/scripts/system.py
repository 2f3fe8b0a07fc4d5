# The demo's start-up script, run by the client from the root archive: it creates the application,
# loads the locale's game tables, enters the demo's meadow behind the demo's window (demoworld.py and
# demoui.py, from the same archive; demonet.py's login with the demo servers when NERIM_DEMO_SERVERS
# names their ports) and runs the main loop, with a mouse handler that counts the frames, updates
# the world and draws the item being dragged, and an interface object whose window statuses go to
# "interface.cfg" when the client ends.
#
# NERIM_DEMO_FRAMES=N in the environment ends the run after N frames (headless runs use it): with the
# demo servers N frames into the world (counted from the first world frame shown), or as soon as the
# way into the game has failed;
# NERIM_DEMO_INPUT_SCRIPT=1 has the demo servers' game play its fixed input (demonet.py), =2 and end
# the run once it is played, =3 play the whole game after it and end the run;
# NERIM_DEMO_PICTURE="N FILE" has that game save a picture of the N-th frame with the main character
# in the world (frames, not time, so a slow login or loading moves nothing) as FILE, inside the data
# directory, before the input script's first step; NERIM_DEMO_CHAT_PICTURE="N FILE" a picture of the
# frame in which the chat board comes to hold N lines (the board's lines fade by the game's clock,
# which a loaded machine runs through in fewer frames: a line is pictured as it arrives);
# NERIM_DEMO_HIT_PICTURE=FILE a picture of the frame in which a blow first takes from the main
# character's HP; NERIM_DEMO_FIGHT_PICTURE=FILE has the input script save a picture of the frame its
# first blow's damage shows on the monster; NERIM_DEMO_DIALOGUE_PICTURE=FILE and
# NERIM_DEMO_TRADE_PICTURE=FILE (read by demoquest.py and demotrade.py) pictures of the frames in which
# the keeper's dialogue first stands whole and the trade window first shows the keeper's offer;
# NERIM_DEMO_STEP_PICTURES=FOLDER has the input script save the pictures of the frames its chat,
# whisper, voice and log steps check in FOLDER;
# NERIM_DEMO_HUD=0 leaves the HUD (demohud.py) out of the demo servers' game (the benchmark's frame
# without it);
# NERIM_DEMO_FRAME_REPORT=1 logs every frame, and in the game where each character and stall shows on
# the screen (what a test at the window waits on and clicks at).
import imp
import os
import sys

import app
import chr
import dbg
import haskshop
import net
import pack
import systemSetting

TITLE = "Nerim"


def load_module(name):
    # A script of the root archive as a module (the interpreter imports only from "lib").
    module = imp.new_module(name)
    module.__file__ = name + ".py"
    sys.modules[name] = module
    exec compile(pack.Get(name + ".py"), name + ".py", "exec") in module.__dict__
    return module


class MouseHandler(object):
    # The loop calls Update each frame with the mouse position and Render when it draws. The frame
    # limit counts from the first frame or, with the demo servers' login window, from the first world
    # frame it shows: a login or a loading that takes long on a slow machine leaves the frames in the
    # world as they are.
    def __init__(self, frame_limit, window, world, counts_in_world=False, report=False):
        self.frames = 0
        self.report = report
        self.counts_in_world = counts_in_world
        # The frame the limit counts from (None: the world is not shown yet).
        self.counted_from = None if counts_in_world else 0
        self.world = world
        self.frame_limit = frame_limit
        self.last_report = 0.0
        self.window = window
        self.x = 0
        self.y = 0

    def Update(self, x, y):
        self.x = x
        self.y = y
        self.frames += 1
        if self.world:
            self.world.update()
        if self.report:
            report_frame(self.frames, getattr(self.window, "world", None))
        if self.counted_from is None and self.window.world_seen:
            # The world's first frame was drawn in the pass before this one.
            self.counted_from = self.frames - 1
            dbg.Tracen("Nerim demo: in the world from frame %d" % self.counted_from)
        if self.frame_limit and self.counted_from is None and self.window.way_in_failed:
            # No world will come to count the frames in.
            self.leave("the game was not entered, leaving")
        now = app.GetTime()
        if now - self.last_report >= 5.0:
            self.last_report = now
            average, last = app.GetRenderTime()
            dbg.Tracen("Nerim demo: frame %d, %d updates and %d frames drawn a second, render %.1f ms"
                       % (self.frames, app.GetUpdateFPS(), app.GetRenderFPS(), average))
        if self.frame_limit and self.counted_from is not None \
                and self.frames - self.counted_from >= self.frame_limit:
            if self.counts_in_world:
                self.leave("%d frames, %d in the world, leaving" % (self.frames, self.frame_limit))
            else:
                self.leave("%d frames, leaving" % self.frames)

    def leave(self, text):
        dbg.Tracen("Nerim demo: " + text)
        app.Exit()
        # Once: the loop ends after this pass.
        self.frame_limit = 0

    def Render(self):
        self.window.render_held(self.x, self.y)

    def ChangeCursor(self, number):
        pass


class Interface(object):
    # Where the main windows would be: the client saves it in "interface.cfg" at the end.
    def OnSaveInterfaceStatus(self):
        systemSetting.SaveWindowStatus(systemSetting.WINDOW_CHAT, 10, 500, 400, 200, 1)
        dbg.Tracen("Nerim demo: interface status saved")


# The characters and stalls the frame report places: the demo servers' monsters (up to 100 of them),
# Elif, the keeper and the merchant, each by a point of its body; the stalls by their counters.
REPORTED_CHARACTERS = tuple(range(2001, 2101)) + (1100, 3001, 3002)
REPORTED_STALLS = (5001, 5002)
REPORT_HEIGHT = 60


def report_frame(frame, world):
    places = []
    if world is not None and getattr(world, "entered", False):
        world.set_projection()
        main = net.GetMainActorVID()
        for vid in (main,) + REPORTED_CHARACTERS:
            if chr.HasInstance(vid):
                places.append("%d at (%d, %d)" % ((vid,) + tuple(chr.GetProjectPosition(vid, REPORT_HEIGHT)[:2])))
        for vid in REPORTED_STALLS:
            x, y = haskshop.GetProjectPosition(vid, REPORT_HEIGHT)[:2]
            if (x, y) != (-100, -100):
                places.append("%d at (%d, %d)" % (vid, x, y))
    dbg.Tracen("Nerim demo: frame %d shows %s" % (frame, ", ".join(places) or "no character"))


def frame_limit():
    try:
        return max(0, int(os.environ.get("NERIM_DEMO_FRAMES", "0")))
    except ValueError:
        return 0


def input_script():
    # NERIM_DEMO_INPUT_SCRIPT=1: the demo plays its fixed input instead of a user's (tests, pictures);
    # =2: and the run ends once the script has played it (the tests' sessions); =3: the whole game after
    # the landed steps, and the run ends; =4: quick clicks (each pressed and released within one
    # frame), and the run ends.
    value = os.environ.get("NERIM_DEMO_INPUT_SCRIPT", "")
    return {"1": 1, "2": 2, "3": 3, "4": 4}.get(value, 0)


def numbered_picture(name):
    # NAME="N FILE" in the environment: (N, FILE), or None.
    words = os.environ.get(name, "").split(None, 1)
    try:
        number = int(words[0])
    except (IndexError, ValueError):
        return None
    if number < 1 or len(words) < 2:
        return None
    return number, words[1]


def game_picture():
    return numbered_picture("NERIM_DEMO_PICTURE")


def chat_picture():
    return numbered_picture("NERIM_DEMO_CHAT_PICTURE")


def fight_picture():
    # NERIM_DEMO_FIGHT_PICTURE=FILE: FILE, or None.
    return os.environ.get("NERIM_DEMO_FIGHT_PICTURE") or None


def hit_picture():
    # NERIM_DEMO_HIT_PICTURE=FILE: FILE, or None.
    return os.environ.get("NERIM_DEMO_HIT_PICTURE") or None


def step_pictures():
    # NERIM_DEMO_STEP_PICTURES=FOLDER: FOLDER, or None.
    return os.environ.get("NERIM_DEMO_STEP_PICTURES") or None


def hud_wanted():
    return os.environ.get("NERIM_DEMO_HUD", "1") != "0"


def demo_servers():
    # NERIM_DEMO_SERVERS="LOGIN_PORT GAME_PORT MARK_PORT": the demo servers on 127.0.0.1 (without the
    # mark port the game runs with no mark server).
    try:
        ports = [int(word) for word in os.environ.get("NERIM_DEMO_SERVERS", "").split()]
    except ValueError:
        return None
    if len(ports) == 2:
        ports.append(0)
    if len(ports) != 3:
        return None
    return tuple(ports)


def main():
    if not pack.Exist("locale/tr/locale_string.txt"):
        dbg.TraceError("Nerim demo: the locale texts are missing from the archives")
    # The scripts the windows import, in their order (demomodules.py).
    modules = load_module("demomodules")
    for name in modules.STARTUP:
        load_module(name)

    app.Create(TITLE, systemSetting.GetWidth(), systemSetting.GetHeight(), 1)
    dbg.Tracen("Nerim demo: the application is created")
    # The countries' flags the servers send with chat lines, whispers and characters: beside the names.
    systemSetting.SetShowCountryFlag(1)

    # The locale's game tables: items, monsters, their texts and scales.
    if app.LoadLocaleData(app.GetLocalePath()):
        dbg.Tracen("Nerim demo: the game tables of %s are loaded" % app.GetLocalePath())
    else:
        dbg.TraceError("Nerim demo: the game tables of %s did not load" % app.GetLocalePath())

    servers = demo_servers()
    world = None
    if servers:
        # The game's HUD, which demonet.py makes once the game is entered.
        hud = load_module("demohud") if hud_wanted() else None
        # scripts/client.sh (unless --no-servers): the login through net, against our own servers.
        # Its world window comes once the game is entered; the login window updates it. The game's
        # windows, which demonet.py imports, are loaded first.
        for name in modules.GAME:
            load_module(name)
        window = load_module("demonet").DemoLoginWindow(systemSetting.GetWidth(), systemSetting.GetHeight(),
                                                        servers[0], servers[1], load_module("demoworld"),
                                                        input_script(), game_picture(), fight_picture(),
                                                        load_module("demochat"),
                                                        voice_module=load_module("demovoice"),
                                                        messenger_module=load_module("demomessenger"),
                                                        mark_port=servers[2], hud_module=hud,
                                                        chat_picture=chat_picture(), hit_picture=hit_picture(),
                                                        step_pictures=step_pictures())
        world = window
    else:
        world = load_module("demoworld").DemoWorld(systemSetting.GetWidth(), systemSetting.GetHeight())
        demoui = load_module("demoui")
        window = demoui.DemoWindow(systemSetting.GetWidth(), systemSetting.GetHeight())
    mouse = MouseHandler(frame_limit(), window, world, counts_in_world=bool(servers),
                         report=os.environ.get("NERIM_DEMO_FRAME_REPORT") == "1")
    interface = Interface()
    app.SetMouseHandler(mouse)
    systemSetting.SetInterfaceHandler(interface)
    # The window is built: the shell takes its loading screen away, as an interface script does once
    # its first window stands (without this it stays until the shell's fallback, 120 s).
    dbg.Tracen("Nerim demo: the window is built")
    app.OpenURL("nerim://carregado")

    app.Loop()

    dbg.Tracen("Nerim demo: the loop ended after %d frames" % mouse.frames)
    # The client asks the interface for its status once the script has returned; the objects
    # stay alive in this module until then.
    globals()["_kept"] = (mouse, interface, window, world)


main()
