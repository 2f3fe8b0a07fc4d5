# The demo's world behind its window: the meadow entered through the background module (its
# fountain plays on the lake shore, one of the map's objects), a camera over the lake, and a
# full-screen window of the lowest layer that draws the world as a game window does (app.RenderGame,
# then the state it pushed popped). The mouse handler updates the world each frame: the centre where
# the demo stands (or, in the demo servers' game, the main character the world follows), then
# app.UpdateGame. The demo's projectile script is registered as indexed data 1.
import app
import background
import dbg
import effect
import grp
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


class DemoWorld(object):
    # entered: the game connection has loaded the map around the main character already (the demo
    # servers' game); the world then follows that character instead of a fixed centre.
    def __init__(self, screen_width, screen_height, entered=False):
        self.entered = entered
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

    # The mouse handler's update: the world streams around the centre and steps its effects. The
    # centre is a camera position: the world's y runs the other way from the map's.
    def update(self):
        if not self.entered:
            app.SetCenterPosition(CENTRE[0], -CENTRE[1], self.height)
        app.UpdateGame()

    def close(self):
        wndMgr.Hide(self.window)
        wndMgr.Destroy(self.window)

    def render(self):
        app.RenderGame()
        grp.PopState()
        grp.SetInterfaceRenderState()
