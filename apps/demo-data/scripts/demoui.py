# The demo's window, made with wndMgr alone: a board with a title, an emblem image and lines of
# text, a button that counts its clicks, a check box (a toggle button) that starts and stops the
# items' cool times, and a slot grid whose items are picked up with the left button, dragged
# (the grid shows where they would go) and dropped on a free cell.
#
# Item pictures are drawn by the slots' cover buttons, which take file names: the window keeps its
# own small item table (ITEMS) and needs no item data.
#
# The board stands over the demo's world (demoworld.py), which shows through around it.
import dbg
import grpImage
import wndMgr

ART = "d:/tolv work/ui/demo/"
FONT = "Tahoma:14"
SMALL_FONT = "Tahoma:12"

# item index -> (picture, width in cells, height in cells, name)
ITEMS = {
    27001: ("item_potion.png", 1, 1, "red potion"),
    50001: ("item_gem.png", 1, 1, "green gem"),
    13001: ("item_shield.png", 1, 2, "round shield"),
    11: ("item_sword.png", 1, 3, "long sword"),
}


class _ButtonEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def CallEvent(self):
        self.owner.on_click()


class _CheckEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnToggleDown(self):
        self.owner.on_check(True)

    def OnToggleUp(self):
        self.owner.on_check(False)


class _GridEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnSelectItemSlot(self, slot):
        self.owner.on_item(slot)

    def OnSelectEmptySlot(self, slot):
        self.owner.on_empty(slot)


class _Quiet(object):
    # Windows that only show something.
    pass


class DemoWindow(object):
    COLUMNS = 8
    ROWS = 5
    WIDTH = 400
    HEIGHT = 420

    def __init__(self, screen_width, screen_height):
        self.quiet = _Quiet()
        self.events = [_ButtonEvents(self), _CheckEvents(self), _GridEvents(self)]
        self.clicks = 0
        self.items = {}  # slot -> item index
        self.held = None  # the slot whose item hangs on the mouse
        self.cooling = False

        wndMgr.SetScreenSize(screen_width, screen_height)
        wndMgr.SetMouseHandler(self)

        left = (screen_width - self.WIDTH) / 2
        top = (screen_height - self.HEIGHT) / 2
        self.board = self._window(wndMgr.RegisterBar, None, left, top, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        outline = self._window(wndMgr.RegisterBox, self.board, 0, 0, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        strip = self._window(wndMgr.RegisterBar3D, self.board, 1, 1, self.WIDTH - 2, 28)
        wndMgr.SetColor(strip, 0xFF5B6E92, 0xFF1B2232, 0xFF34435F)
        self.title = self._text(self.board, self.WIDTH / 2, 6, "Nerim interface demo", FONT)
        wndMgr.SetHorizontalAlign(self.title, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetFontColor(self.title, 1.0, 0.88, 0.55)

        self.emblem = self._window(wndMgr.RegisterImageBox, self.board, 20, 44, 0, 0)
        wndMgr.LoadImage(self.emblem, ART + "emblem.png")

        self._text(self.board, 132, 46, "Windows, pictures, texts, buttons")
        self._text(self.board, 132, 64, "and slots, all made by wndMgr.")

        self.button = self._window(wndMgr.RegisterButton, self.board, 132, 94, 0, 0, events=self.events[0])
        wndMgr.SetUpVisual(self.button, ART + "button_up.png")
        wndMgr.SetOverVisual(self.button, ART + "button_over.png")
        wndMgr.SetDownVisual(self.button, ART + "button_down.png")
        label = self._text(self.button, 56, 5, "Click me", SMALL_FONT)
        wndMgr.SetHorizontalAlign(label, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.AddFlag(label, "not_pick")
        self.clicked = self._text(self.board, 256, 99, "no clicks yet", SMALL_FONT)

        self.check = self._window(wndMgr.RegisterToggleButton, self.board, 132, 130, 0, 0, events=self.events[1])
        wndMgr.SetUpVisual(self.check, ART + "check_up.png")
        wndMgr.SetDownVisual(self.check, ART + "check_down.png")
        self._text(self.board, 162, 132, "Cool times", SMALL_FONT)

        line = self._window(wndMgr.RegisterLine, self.board, 16, 168, self.WIDTH - 32, 0)
        wndMgr.SetColor(line, 0xFF56698C)

        self.grid = self._window(wndMgr.RegisterGridSlotWindow, self.board, 72, 184, 0, 0,
                                 events=self.events[2])
        wndMgr.ArrangeSlot(self.grid, 0, self.COLUMNS, self.ROWS, 32, 32, 0, 0)
        wndMgr.SetSlotBaseImage(self.grid, ART + "slot.png", 1.0, 1.0, 1.0, 1.0)
        wndMgr.SetSlotStyle(self.grid, wndMgr.SLOT_STYLE_PICK_UP)
        for slot, index in ((0, 27001), (1, 27001), (3, 11), (5, 13001), (10, 50001), (22, 50001)):
            self.put(slot, index)

        self.status = self._text(self.board, self.WIDTH / 2, self.HEIGHT - 44,
                                 "Drag an item onto a free cell.", SMALL_FONT)
        wndMgr.SetHorizontalAlign(self.status, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)

        # Start with the check box on: the potions are cooling down.
        wndMgr.Down(self.check)
        self.on_check(True)
        self.dragged = {}  # picture -> grpImage instance, drawn at the mouse while an item is held
        wndMgr.Show(self.board)

    # ---- building
    def _window(self, register, parent, x, y, width, height, layer="UI", events=None):
        handle = register(events or self.quiet, layer)
        if parent is not None:
            wndMgr.SetParent(handle, parent)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        if parent is not None:
            wndMgr.Show(handle)
        return handle

    def _text(self, parent, x, y, text, font=FONT):
        handle = self._window(wndMgr.RegisterTextLine, parent, x, y, 0, 0)
        wndMgr.SetFontName(handle, font)
        wndMgr.SetText(handle, text)
        return handle

    def say(self, text):
        wndMgr.SetText(self.status, text)
        dbg.Tracen("Nerim demo: " + text)

    # ---- the slot grid
    def put(self, slot, index):
        picture, width, height, name = ITEMS[index]
        self.items[slot] = index
        wndMgr.SetSlot(self.grid, slot, index, width, height, 0)
        path = ART + picture
        wndMgr.SetCoverButton(self.grid, slot, path, path, path, path, False, False)
        wndMgr.RefreshSlot(self.grid)

    def on_item(self, slot):
        if self.held is None:
            index = self.items[slot]
            picture, width, height, name = ITEMS[index]
            self.held = slot
            wndMgr.AttachIcon(1, index, slot, width, height)
            self.say("Picked up the %s." % name)
        elif slot != self.held:
            self.say("That cell is taken.")
            wndMgr.DeattachIcon()
        else:
            wndMgr.DeattachIcon()

    def on_empty(self, slot):
        if self.held is None:
            return
        source = self.held
        index = self.items.pop(source)
        wndMgr.ClearSlot(self.grid, source)
        self.put(slot, index)
        self.say("Moved the %s." % ITEMS[index][3])
        wndMgr.DeattachIcon()

    # The window manager's word that the held item was let go.
    def DeattachObject(self):
        self.held = None

    # ---- button and check box
    def on_click(self):
        self.clicks += 1
        wndMgr.SetText(self.clicked, "clicked %d time%s" % (self.clicks, self.clicks != 1 and "s" or ""))
        wndMgr.Flash(self.button)

    def on_check(self, on):
        self.cooling = on
        for slot, index in self.items.items():
            if ITEMS[index][0] == "item_potion.png":
                wndMgr.SetSlotCoolTime(self.grid, slot, on and 6.0 or 0.0, 0.0)

    # ---- the held item follows the mouse
    def render_held(self, x, y):
        if self.held is None:
            return
        picture = ITEMS[self.items[self.held]][0]
        image = self.dragged.get(picture)
        if image is None:
            image = grpImage.Generate(ART + picture)
            self.dragged[picture] = image
        if image:
            grpImage.SetPosition(image, x - 16, y - 16)
            grpImage.Render(image)
