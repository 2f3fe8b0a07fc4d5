# An inventory window made with wndMgr alone: a board with a title line, a toggle button that
# locks the bag, and a grid of 5 x 9 cells with items of several sizes. An item is picked up with
# the left button, dragged and dropped on a cell; what happened is kept in "events" and shown in
# the title line.
import wndMgr

events = []


class Item(object):
    def __init__(self, index, icon, width, height):
        self.index = index
        self.icon = icon
        self.width = width
        self.height = height


class _GridEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnSelectItemSlot(self, slot):
        self.owner.select_item(slot)

    def OnSelectEmptySlot(self, slot):
        self.owner.select_empty(slot)


class _LockEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnToggleDown(self):
        self.owner.set_locked(True)

    def OnToggleUp(self):
        self.owner.set_locked(False)


class Inventory(object):
    COLUMNS = 5
    ROWS = 9
    CELL = 32

    def __init__(self, x, y, art):
        self.items = {}  # slot -> Item
        self.held = None  # the slot whose item hangs on the mouse
        self.locked = False
        self.grid_events = _GridEvents(self)
        self.lock_events = _LockEvents(self)

        self.board = wndMgr.Register(self, "UI")
        wndMgr.SetName(self.board, "inventory")
        wndMgr.SetWindowPosition(self.board, x, y)
        wndMgr.SetWindowSize(self.board, 180, 330)

        self.title = self._child(wndMgr.RegisterTextLine(self, "UI"), 10, 8)
        wndMgr.SetFontName(self.title, "arial:12")
        wndMgr.SetText(self.title, "Inventory")

        self.lock = self._child(wndMgr.RegisterToggleButton(self.lock_events, "UI"), 130, 4)
        wndMgr.SetUpVisual(self.lock, art + "up.png")
        wndMgr.SetOverVisual(self.lock, art + "over.png")
        wndMgr.SetDownVisual(self.lock, art + "down.png")

        self.grid = self._child(wndMgr.RegisterGridSlotWindow(self.grid_events, "UI"), 10, 30)
        wndMgr.ArrangeSlot(self.grid, 0, self.COLUMNS, self.ROWS, self.CELL, self.CELL, 0, 0)
        wndMgr.SetSlotStyle(self.grid, wndMgr.SLOT_STYLE_PICK_UP)
        wndMgr.RefreshSlot(self.grid)

        wndMgr.SetMouseHandler(self)
        wndMgr.Show(self.board)

    def _child(self, handle, x, y):
        wndMgr.SetParent(handle, self.board)
        wndMgr.SetWindowPosition(handle, x, y)
        wndMgr.Show(handle)
        return handle

    def put(self, slot, item):
        self.items[slot] = item
        wndMgr.SetSlot(self.grid, slot, item.index, item.width, item.height, item.icon)
        wndMgr.RefreshSlot(self.grid)

    def cool(self, slot, total, elapsed):
        wndMgr.SetSlotCoolTime(self.grid, slot, total, elapsed)

    def say(self, text):
        events.append(text)
        wndMgr.SetText(self.title, text)

    # ---- what the grid asks
    def select_item(self, slot):
        if self.held is None:
            if self.locked:
                self.say("locked %d" % slot)
                return
            item = self.items[slot]
            self.held = slot
            wndMgr.AttachIcon(1, item.index, slot, item.width, item.height)
            self.say("pick %d" % slot)
        elif slot == self.held:
            wndMgr.DeattachIcon()
        else:
            # Taken: the item goes back where it was.
            self.say("occupied %d" % slot)
            wndMgr.DeattachIcon()

    def select_empty(self, slot):
        if self.held is None:
            self.say("empty %d" % slot)
            return
        source = self.held
        item = self.items.pop(source)
        wndMgr.ClearSlot(self.grid, source)
        self.put(slot, item)
        self.say("move %d %d" % (source, slot))
        wndMgr.DeattachIcon()

    def set_locked(self, locked):
        self.locked = locked
        self.say(locked and "locked" or "unlocked")

    # ---- what the window manager asks of the mouse handler
    def DeattachObject(self):
        self.held = None
        events.append("deattach")
