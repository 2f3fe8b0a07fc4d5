# The demo's world behind its window: the meadow entered through the background module (its
# fountain plays on the lake shore, one of the map's objects), a camera over the lake, and a
# full-screen window of the lowest layer that draws the world as a game window does (app.RenderGame,
# then the state it pushed popped). The mouse handler updates the world each frame: the centre where
# the demo stands (or, in the demo servers' game, the main character the world follows), then
# app.UpdateGame. The demo's projectile script is registered as indexed data 1.
#
# In the demo servers' game the window is the player's input: its mouse buttons (and the taps the
# touch layer turns into left clicks over the game layer) go to player.SetMouseState, its keys to
# player.SetSingleDIKKeyState (the space bar to player.SetAttackKeyState; the demo windows' keys to
# them: the HUD's skill bar, demohud.py, and the boards' keys), and it is the player's
# game window, whose refusals it logs. A click walks the main character to the ground under the
# pointer, a click on a monster attacks it, a click on an item on the ground (or Z, the pick-up key,
# for the nearest) picks it up. The player acts on what the world picks along the ray through the
# pointer, and the characters are picked in the world's update: each update aims the ray at the
# pointer before it, and a press at a pointer the last update did not aim at (a quick click, pressed
# and released between two updates) waits for the next update, which picks under it. A release goes
# to the player only after the world had its press: one whose press a window took (and closed on)
# stays out of the world. W opens and closes the encyclopedia (demowiki.py), in and out of the
# game. The HUD hands over the minimap and the atlas of demomap.py (their keys before the player's)
# and the name tags of demotags.py, whose passes run in the world's frame; the market's boards of
# demomarket.py and the shops' title boards of uihaskshop.py come with the game, drawn over the world
# after the tags.
import sys

import app
import background
import dbg
import effect
import grp
import player
import systemSetting
import wndMgr

# Global (25600, 25600): dry ground by the lake, in the middle of the meadow's 2 x 2 cells.
START = (256, 256)
CENTRE = (25600.0, 25600.0)
# The camera behind the start, looking north-east over the lake and the fountain on its shore.
CAMERA_DISTANCE = 2600.0
CAMERA_PITCH = 14.0
CAMERA_ROTATION = 170.0
PROJECTILE = "d:/tolv work/effect/demo/spark.msf"
PROJECTILE_INDEX = 1


class _WorldEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnRender(self):
        self.owner.render()

    # The window manager's mouse and key events: each taken (True) when the player has it.
    def OnMouseLeftButtonDown(self):
        return self.owner.mouse(player.MBT_LEFT, player.MBS_PRESS)

    def OnMouseLeftButtonUp(self):
        return self.owner.mouse(player.MBT_LEFT, player.MBS_CLICK)

    # A quick second press comes as a double click instead of a press: the player still needs the
    # press before its release.
    def OnMouseLeftButtonDoubleClick(self):
        return self.owner.mouse(player.MBT_LEFT, player.MBS_PRESS)

    def OnMouseRightButtonDown(self):
        return self.owner.mouse(player.MBT_RIGHT, player.MBS_PRESS)

    def OnMouseRightButtonUp(self):
        return self.owner.mouse(player.MBT_RIGHT, player.MBS_CLICK)

    def OnKeyDown(self, key):
        return self.owner.key(key, True)

    def OnKeyUp(self, key):
        return self.owner.key(key, False)


class _PlayerEvents(object):
    # The player's game window: what it refuses goes to the log. The boards and slots of a full
    # interface (target board, skill slots, affects) are not here: calls to them are skipped.
    def OnCannotAttack(self, vid, reason):
        dbg.Tracen("Nerim demo: the player cannot attack (%s)" % reason)

    def OnCannotShot(self, vid, reason):
        dbg.Tracen("Nerim demo: the player cannot shoot (%s)" % reason)

    def OnCannotShotError(self, vid, reason):
        dbg.Tracen("Nerim demo: the player cannot shoot (%s)" % reason)

    def OnCannotUseSkill(self, vid, reason):
        dbg.Tracen("Nerim demo: the player cannot use the skill (%s)" % reason)

    def OnCannotPickItem(self):
        dbg.Tracen("Nerim demo: the player cannot pick the item up")

    def OnCannotMining(self):
        dbg.Tracen("Nerim demo: the player cannot mine")

    def OnFishingWrongPlace(self):
        dbg.Tracen("Nerim demo: the player cannot fish here")


class DemoWorld(object):
    # entered: the game connection has loaded the map around the main character already (the demo
    # servers' game); the world then follows that character instead of a fixed centre.
    def __init__(self, screen_width, screen_height, entered=False):
        self.entered = entered
        self.screen = (screen_width, screen_height)
        if not entered:
            background.Initialize()
            background.WarpTest(START[0], START[1])
            background.SetViewDistanceSet(background.DISTANCE0, 25600.0)
            background.SelectViewDistanceNum(background.DISTANCE0)
        self.height = background.GetHeight(CENTRE[0], CENTRE[1])
        dbg.Tracen("Nerim demo: the world is %s, the ground at the start %.0f high"
                   % (background.GetCurrentMapName(), self.height))
        # The camera is placed around the centre from the first frame on (before the hills of the
        # map's corner can push it up).
        if not entered:
            app.SetCenterPosition(CENTRE[0], -CENTRE[1], self.height)
        app.SetCamera(CAMERA_DISTANCE, CAMERA_PITCH, CAMERA_ROTATION, 100.0)
        effect.RegisterIndexedFlyData(PROJECTILE_INDEX, effect.INDEX_FLY_TYPE_NORMAL, PROJECTILE)

        # Below every window: the world's view over the whole screen.
        self.events = _WorldEvents(self)
        self.window = wndMgr.Register(self.events, "GAME")
        wndMgr.SetWindowPosition(self.window, 0, 0)
        wndMgr.SetWindowSize(self.window, screen_width, screen_height)
        wndMgr.Show(self.window)
        # The pointer the input script stands in for the mouse with (None: the window manager's).
        self.pointer = None
        # Where the last update aimed the ray it picked along (None: no update yet), the buttons whose
        # press the world had, and the presses and releases waiting for the next update's pick:
        # (button, state, pointer).
        self.aimed = None
        self.held = set()
        self.waiting = []
        # Frames the world was drawn in (the login window logs the first).
        self.frames_drawn = 0
        self.player_events = None
        # The demo windows' keys (the HUD's and the boards'), when there are: (key, pressed) -> taken.
        self.on_skill_key = None
        # The minimap and the name tags, which the HUD (demohud.py) hands over in the game.
        self.map = None
        self.tags = None
        self.market = None
        # Called once in the next world pass, after the tags are projected and before the world's
        # state goes (a picture's hook reads that frame's positions there), or None.
        self.on_world_pass = None
        if entered:
            self.player_events = _PlayerEvents()
            player.SetGameWindow(self.player_events)
            # system.py loaded it (the interpreter imports only from "lib").
            demomarket = sys.modules.get("demomarket")
            if demomarket is not None:
                self.market = demomarket.DemoMarket()

    # A mouse button over the world: only in the game, where there is a main character. A press and its
    # release within one frame act as the same click spread over frames does: at a pointer the last
    # update picked under at once, elsewhere after the next update's pick (and after what waits).
    def mouse(self, button, state):
        if not self.entered:
            return False
        if state == player.MBS_PRESS:
            self.held.add(button)
        elif button in self.held:
            self.held.discard(button)
        else:
            return False
        at = self._pointer_now()
        if self.waiting or (self.aimed is not None and at != self.aimed):
            self.waiting.append((button, state, at))
        else:
            self._hand_on(button, state, at)
        return True

    # The player acts on the pick: the ground along the ray aimed at its pointer now (the frame's
    # drawing aims it at the window manager's mouse), the characters as the last update picked them.
    def _hand_on(self, button, state, at):
        self._aim_ray(at)
        player.SetMouseState(button, state)

    def _pointer_now(self):
        if self.pointer is not None:
            return self.pointer
        x, y = wndMgr.GetMousePosition()
        return (int(x), int(y))

    def key(self, key, pressed):
        # The encyclopedia's window, when the start-up script loaded it.
        wiki_window = sys.modules.get("demowiki")
        if key == app.DIK_W and wiki_window is not None:
            if pressed:
                wiki_window.toggle(self.screen[0], self.screen[1])
            return True
        if not self.entered:
            return False
        if self.on_skill_key is not None and self.on_skill_key(key, pressed):
            return True
        if self.map is not None and self.map.key(key, pressed):
            return True
        if key == app.DIK_SPACE:
            player.SetAttackKeyState(pressed)
        elif key == app.DIK_Z:
            # The pick-up key: the nearest item on the ground.
            if pressed:
                player.PickCloseItem()
        else:
            player.SetSingleDIKKeyState(key, pressed)
        return True

    # The input script's pointer: the pick ray goes through that pixel before the world updates (the
    # characters are picked in the update), as the frame sets it from the mouse before drawing.
    def point_at(self, x, y):
        self.pointer = (int(x), int(y))
        self._aim_ray(self.pointer)

    # The ray is made with the world's projection, set as the update sets it: until then the
    # projection is whatever the last pass left, the interface's after a drawn frame.
    def _aim_ray(self, at):
        self.set_projection()
        grp.SetCursorPosition(at[0], at[1])

    # The world's projection, for what is projected outside the world's pass.
    def set_projection(self):
        fov = 75.0 if systemSetting.IsExtendedFOV() else 30.0
        grp.SetPerspective(fov, wndMgr.GetAspect(), 100.0, background.GetFarClip())

    # The mouse handler's update: the world streams around the centre and steps its effects. The
    # centre is a camera position: the world's y runs the other way from the map's. In the game the
    # characters are picked along the ray through the pointer (a waiting press's), however long ago a
    # frame was drawn, and what waited for that pick goes to the player after it.
    def update(self):
        if not self.entered:
            app.SetCenterPosition(CENTRE[0], -CENTRE[1], self.height)
        if self.entered or self.pointer is not None:
            self.aimed = self.waiting[0][2] if self.waiting else self._pointer_now()
            self._aim_ray(self.aimed)
        app.UpdateGame()
        waiting, self.waiting = self.waiting, []
        for button, state, at in waiting:
            self._hand_on(button, state, at)
        if self.map is not None:
            self.map.update()

    def close(self):
        self.map = None
        self.tags = None
        if self.market is not None:
            self.market.close()
            self.market = None
        if self.player_events is not None:
            player.SetGameWindow(None)
            self.player_events = None
        wndMgr.Hide(self.window)
        wndMgr.Destroy(self.window)

    # The name tags and the shops' title boards (uihaskshop.py) are projected while the world's state
    # is pushed and drawn over the world after it.
    def render(self):
        app.RenderGame()
        titles = sys.modules.get("uihaskshop") if self.entered else None
        if self.tags is not None:
            self.tags.project()
        if titles is not None:
            titles.project()
        if self.on_world_pass is not None:
            hook, self.on_world_pass = self.on_world_pass, None
            hook()
        grp.PopState()
        grp.SetInterfaceRenderState()
        if self.tags is not None:
            self.tags.render()
        if titles is not None:
            titles.render()
        self.frames_drawn += 1
