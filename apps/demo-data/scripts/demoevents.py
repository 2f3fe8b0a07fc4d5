# What the demo's windows register with the window manager as their event objects: a quiet one for
# boards that answer nothing, and a click that runs its action.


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
