# Handler classes that log every callback the touch engine and the window manager make.
log = []


def take_log():
    taken = "\n".join(log)
    del log[:]
    return taken


class Recorder(object):
    def __init__(self, name):
        self.name = name

    def note(self, event, *args):
        log.append("%s.%s(%s)" % (self.name, event, ",".join(str(a) for a in args)))

    def OnMouseLeftButtonDown(self):
        self.note("OnMouseLeftButtonDown")
        return 1

    def OnMouseLeftButtonUp(self):
        self.note("OnMouseLeftButtonUp")
        return 1

    def OnMouseLeftButtonDoubleClick(self):
        self.note("OnMouseLeftButtonDoubleClick")
        return 1


class Touchy(Recorder):
    def OnTouchTap(self, x, y):
        self.note("OnTouchTap", x, y)

    def OnTouchLongPress(self, x, y):
        self.note("OnTouchLongPress", x, y)

    def OnTouchLongPressCancel(self):
        self.note("OnTouchLongPressCancel")


# Long presses only; a drag after one drops where the finger lets go.
class Dropper(Recorder):
    NerimDropOnRelease = 1

    def OnTouchLongPress(self, x, y):
        self.note("OnTouchLongPress", x, y)


# Taps go to the handler, which raises: the engine goes on.
class Broken(Recorder):
    def OnTouchTap(self, x, y):
        self.note("OnTouchTap", x, y)
        raise ValueError("broken handler")


# The auto-login's phase windows.
class LoginWindow(Recorder):
    idEditLine = None

    def Connect(self, account, password):
        self.note("Connect", account, password)


class FailingLoginWindow(Recorder):
    idEditLine = None

    def Connect(self, account, password):
        self.note("Connect", account, len(password))
        raise RuntimeError("no server")


class CharacterWindow(Recorder):
    mycharacters = None
    start_fails = 0

    def SelectButton(self, slot):
        self.note("SelectButton", slot)

    def StartGameButton(self):
        self.note("StartGameButton")
        if self.start_fails > 0:
            self.start_fails -= 1
            raise RuntimeError("not yet")


# A slot window's script: taps, long presses and drags of its slots.
class Slots(Recorder):
    def OnTapItem(self, slot):
        self.note("OnTapItem", slot)

    def OnTapEmptySlot(self, slot):
        self.note("OnTapEmptySlot", slot)

    def OnLongPressItem(self, slot):
        self.note("OnLongPressItem", slot)

    def OnLongPressEmptySlot(self, slot):
        self.note("OnLongPressEmptySlot", slot)

    def OnDragItem(self, slot):
        self.note("OnDragItem", slot)
