# A recording stand-in for the player module behind the demo's world window: the real module's
# button and state constants, and every input call written to the recorders' log with the pointer
# where the window manager had it at that moment; each mouse state also keeps the world's picking
# point then (the ground the player would walk to).
import player as _real_player
import background
import wndMgr


class RecordingPlayer(object):
    def __init__(self):
        for name in ("MBT_LEFT", "MBT_RIGHT", "MBS_PRESS", "MBS_CLICK"):
            setattr(self, name, getattr(_real_player, name))
        self.buttons = {self.MBT_LEFT: "left", self.MBT_RIGHT: "right"}
        self.states = {self.MBS_PRESS: "press", self.MBS_CLICK: "click"}
        self.game_window = None
        self.picks = []

    def note(self, text):
        x, y = wndMgr.GetMousePosition()
        log.append("player.%s at %d,%d" % (text, x, y))

    def SetMouseState(self, button, state):
        self.picks.append(background.GetPickingPoint())
        self.note("SetMouseState(%s,%s)" % (self.buttons.get(button, button), self.states.get(state, state)))

    def SetAttackKeyState(self, pressed):
        self.note("SetAttackKeyState(%d)" % pressed)

    def SetSingleDIKKeyState(self, key, pressed):
        self.note("SetSingleDIKKeyState(%d,%d)" % (key, pressed))

    def SetGameWindow(self, window):
        self.game_window = window
