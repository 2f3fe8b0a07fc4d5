# What the demo's windows register with the window manager as their event objects: a quiet one for
# boards that answer nothing, Escape, a click that runs its action, and one that runs it on the release
# after its own press.


class Quiet(object):
    pass


class Escape(object):
    # A window's board that Escape closes: action runs, and says whether it closed something.
    def __init__(self, action):
        self.action = action

    def OnPressEscapeKey(self):
        return 1 if self.action() else 0


class Click(object):
    def __init__(self, action):
        self.action = action

    def OnMouseLeftButtonUp(self):
        self.action()
        return 1


class Release(object):
    # A close line or a title line's button: the click's release after its own press runs the action.
    def __init__(self, action):
        self.action = action
        self.pressed = False

    def OnMouseLeftButtonDown(self):
        self.pressed = True
        return 1

    def OnMouseLeftButtonUp(self):
        if self.pressed:
            self.pressed = False
            self.action()
        return 1
