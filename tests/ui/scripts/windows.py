# The windows of a test scene and the log of what their handlers were asked, in order.
import wndprobe

log = []
scene = []  # keeps every handler alive while its window may call it

# Script method -> the word logged for it.
EVENTS = {
    "OnMouseOverIn": "over-in",
    "OnMouseOverOut": "over-out",
    "OnMouseLeftButtonDown": "left-down",
    "OnMouseLeftButtonUp": "left-up",
    "OnMouseLeftButtonDoubleClick": "double-click",
    "OnMouseRightButtonDown": "right-down",
    "OnMouseRightButtonUp": "right-up",
    "OnMouseMiddleButtonDown": "middle-down",
    "OnMouseMiddleButtonUp": "middle-up",
    "OnMouseWheel": "wheel",
    "OnMouseWheelButtonUp": "wheel-up",
    "OnMouseWheelButtonDown": "wheel-down",
    "OnMouseDrag": "drag",
    "OnMoveWindow": "move",
    "OnSetFocus": "focus",
    "OnKillFocus": "kill-focus",
    "OnTop": "top",
    "OnKeyDown": "key-down",
    "OnKeyUp": "key-up",
    "OnPressEscapeKey": "escape",
    "OnPressExitKey": "exit",
    "OnIMETab": "tab",
    "OnIMEReturn": "return",
    "OnIMEKeyDown": "ime-key",
    "OnIMEUpdate": "ime-update",
    "OnIMEChangeCodePage": "code-page",
    # buttons
    "DownEvent": "down",
    "CallEvent": "call",
    "ShowToolTip": "show-tip",
    "HideToolTip": "hide-tip",
    "OnToggleUp": "toggle-up",
    "OnToggleDown": "toggle-down",
    "OnMove": "on-move",
    # slot windows, with the slot number
    "OnSelectEmptySlot": "select-empty",
    "OnSelectItemSlot": "select-item",
    "OnUnselectEmptySlot": "unselect-empty",
    "OnUnselectItemSlot": "unselect-item",
    "OnUseSlot": "use",
    "OnOverInItem": "over-in-item",
    "OnOverOutItem": "over-out-item",
    "OnPressedSlotButton": "slot-button",
    # animated image boxes
    "OnEndFrame": "end-frame",
}

# Only windows of this kind are asked to update and render: those run every frame.
TICKS = {"OnUpdate": "update", "OnRender": "render", "OnAfterRender": "after-render"}


class Win(object):
    # kind: None for a plain window, else the name of a window kind ("Button", "SlotWindow", ...).
    def __init__(self, name, layer="UI", parent=None, pos=(0, 0), size=(0, 0), flags=0, show=True, logs=None,
                 kind=None):
        self.name = name
        self.logs = logs  # None: every event
        self.answers = {}
        self.actions = {}
        scene.append(self)
        if kind:
            self.h = wndprobe.RegisterKind(self, layer, kind)
        else:
            self.h = wndprobe.Register(self, layer)
        if not self.h:
            return
        wndprobe.SetName(self.h, name)
        if parent is not None:
            wndprobe.SetParent(self.h, parent.h)
        wndprobe.SetPosition(self.h, pos[0], pos[1])
        wndprobe.SetSize(self.h, size[0], size[1])
        if flags:
            wndprobe.AddFlag(self.h, flags)
        if show:
            wndprobe.Show(self.h)

    # What the handler of an event returns (None when not set).
    def answer(self, event, value):
        self.answers[event] = value
        return self

    # What the handler of an event does after it is logged.
    def on(self, event, action):
        self.actions[event] = action
        return self

    def destroy(self):
        wndprobe.Destroy(self.h)

    def event(self, event, *args):
        if self.logs is None or event in self.logs:
            log.append(" ".join([self.name, event] + [str(a) for a in args]))
        action = self.actions.get(event)
        if action:
            action()
        return self.answers.get(event)


class Ticking(Win):
    pass


def _method(word):
    def method(self, *args):
        return self.event(word, *args)
    return method


for _name, _word in EVENTS.items():
    setattr(Win, _name, _method(_word))
for _name, _word in TICKS.items():
    setattr(Ticking, _name, _method(_word))


class Mouse(object):
    def DeattachObject(self):
        log.append("mouse deattach")


def take_log():
    taken = list(log)
    del log[:]
    return "\n".join(taken)
