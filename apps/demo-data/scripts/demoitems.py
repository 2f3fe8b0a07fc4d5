# The demo's items window, a small window of ours on the left under the status board, while in the
# game: every item the character holds, each with its icon (item.GetIconImage) and name
# (item.GetItemNameByVnum), a page of them at a time, refreshed when the game window's
# "RefreshInventory" comes (demonet.py hands it on), as after a buy or a picked-up item. An item that
# comes turns the window to the page that holds it; "<" and ">" on its title line (and the wheel over
# it) turn the pages, "x" there (and Escape, and I) closes it, I opens it again. Until the player
# closes or opens it, it shows only while the character holds something: empty, it leaves the world
# below it uncovered. A monster the player beats drops an item on the ground; a click on it, or the
# pick-up key (Z, demoworld.py), picks it up into the first free cell.
#
# With the HUD it stands in the HUD's place for it (demohud.py's "items"), whole on the screen and its
# foot over the chat board; a foot given (bottom) is kept too. Where the rows do not fit one above the
# other there (a small screen), a page stands side by side, its icons without the names: a strip in
# the status board's column that leaves the world beside it (the characters and their tags) uncovered.
import sys

import app
import dbg
import demoevents
import item
import player
import systemSetting
import wndMgr

FONT = "Tahoma:12"
BOARD_COLOUR = 0xFF262E3D
OUTLINE_COLOUR = 0xFF7F93B5
BUTTON_COLOUR = 0xFF34435F
# The inventory's cells the window looks through.
CELLS = player.INVENTORY_PAGE_SIZE * player.INVENTORY_PAGE_COUNT
# Rows a page lists at most, and icons a strip shows.
ROWS = 5
ICONS = 5


# Where the window may stand on this screen: (left, the highest top, the lowest foot), the HUD's place
# when the HUD is there, else the screen's left.
def place():
    width, height = systemSetting.GetWidth(), systemSetting.GetHeight()
    hud = sys.modules.get("demohud")
    if hud is not None:
        return hud.places(width, height)["items"]
    return (ItemsWindow.LEFT, 0, height)


# The held items, page by page: (cell, vnum) in the inventory's order.
def held_items(cells=CELLS):
    held = []
    for cell in range(cells):
        vnum = player.GetItemIndex(cell)
        if vnum:
            held.append((cell, vnum))
    return held


class _BoardEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnPressEscapeKey(self):
        return 1 if self.owner.put_away("Escape") else 0

    def OnMouseWheel(self, delta):
        self.owner.turn(-1 if delta > 0 else 1)
        return 1


class ItemsWindow(object):
    LEFT = 8
    TOP = 184
    WIDTH = 200
    ROW = 34
    # The strip's step from one icon to the next.
    STEP = 34
    TITLE = 22
    BUTTON = 18

    # bottom: a foot the window keeps over, besides its place's.
    def __init__(self, bottom=None):
        self.quiet = demoevents.Quiet()
        self.events = _BoardEvents(self)
        self.buttons = []
        self.icons = {}  # vnum -> the icon's image id, asked for once
        self.shown = [0] * CELLS  # the vnum each cell shows
        self.cells = {}  # cell -> the vnum the window last knew there
        self.held = []
        self.page = 0
        # The player's choice: None until the player closes or opens it, then False or True.
        self.opened = None
        self.visible = False
        self.listing = None
        left, highest, foot = place()
        if bottom is not None:
            foot = min(foot, bottom)
        # A page's rows one above the other with their names, or a strip of its icons.
        fit = (foot - highest - self.TITLE - 2) // self.ROW
        self.listed = fit >= 5
        self.per_page = min(ROWS, fit) if self.listed else ICONS
        width = self.WIDTH if self.listed else 16 + self.STEP * (ICONS - 1) + 32
        height = self.TITLE + 2 + self.ROW * (self.per_page if self.listed else 1)
        top = max(highest, min(self.TOP, foot - height))
        self.place = (left, top, width, height)
        self.board = self._window(wndMgr.RegisterBar, None, left, top, width, height, self.events)
        wndMgr.SetColor(self.board, BOARD_COLOUR)
        wndMgr.AddFlag(self.board, "float")
        outline = self._window(wndMgr.RegisterBox, self.board, 0, 0, width, height)
        wndMgr.SetColor(outline, OUTLINE_COLOUR)
        wndMgr.AddFlag(outline, "not_pick")
        self._text(8, 4, "Inventory")
        # The title line's right end: the page shown, "<", ">" and "x".
        self.count = self._text(width - 3 * (self.BUTTON + 2) - 8, 4, "")
        wndMgr.SetHorizontalAlign(self.count, wndMgr.TEXT_HORIZONTAL_ALIGN_RIGHT)
        self.previous = self._button(width - 3 * (self.BUTTON + 2) - 2, "<", lambda: self.turn(-1))
        self.next = self._button(width - 2 * (self.BUTTON + 2) - 2, ">", lambda: self.turn(1))
        self.close_button = self._button(width - (self.BUTTON + 2) - 2, "x",
                                         lambda: self.put_away("its close line"))
        self.grid = self._window(wndMgr.RegisterGridSlotWindow, self.board, 8, self.TITLE, 0, 0)
        if self.listed:
            wndMgr.ArrangeSlot(self.grid, 0, 1, self.per_page, 32, 32, 0, self.ROW - 32)
            self.names = [self._text(48, self.TITLE + self.ROW * row + 9, "") for row in range(self.per_page)]
        else:
            wndMgr.ArrangeSlot(self.grid, 0, self.per_page, 1, 32, 32, self.STEP - 32, 0)
            self.names = []
        dbg.Tracen("Nerim demo: the items window stands at (%d, %d) %d x %d" % self.place)
        for name, handle in (("close line", self.close_button), ("next page", self.next),
                             ("previous page", self.previous)):
            x, y = wndMgr.GetWindowLocalPosition(handle)
            dbg.Tracen("Nerim demo: the items window's %s stands at (%d, %d) %d x %d"
                       % (name, left + x, top + y, self.BUTTON, self.BUTTON - 2))
        self.refresh()

    def _window(self, register, parent, x, y, width, height, events=None):
        handle = register(events or self.quiet, "UI")
        if parent is not None:
            wndMgr.SetParent(handle, parent)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        if parent is not None:
            wndMgr.Show(handle)
        return handle

    def _text(self, x, y, text, parent=None):
        handle = self._window(wndMgr.RegisterTextLine, parent or self.board, x, y, 0, 0)
        wndMgr.SetFontName(handle, FONT)
        wndMgr.SetText(handle, text)
        wndMgr.AddFlag(handle, "not_pick")
        return handle

    def _button(self, x, label, action):
        events = demoevents.Release(action)
        self.buttons.append(events)
        bar = self._window(wndMgr.RegisterBar, self.board, x, 3, self.BUTTON, self.BUTTON - 2, events)
        wndMgr.SetColor(bar, BUTTON_COLOUR)
        text = self._text(self.BUTTON // 2, 0, label, bar)
        wndMgr.SetHorizontalAlign(text, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        return bar

    def _icon(self, vnum):
        if vnum not in self.icons:
            item.SelectItem(vnum)
            self.icons[vnum] = item.GetIconImage()
        return self.icons[vnum]

    # ---- the player's keys and clicks
    # I: closes the window when it shows, opens it otherwise; True when the key was its.
    def key(self, key, pressed):
        if key != app.DIK_I:
            return False
        if pressed:
            if self.visible:
                self.put_away("I")
            else:
                self.open("I")
        return True

    def open(self, how):
        self.opened = True
        dbg.Tracen("Nerim demo: the items window opens (%s)" % how)
        self._show()
        self._list()

    # True when it closed.
    def put_away(self, how):
        if not self.visible:
            return False
        self.opened = False
        dbg.Tracen("Nerim demo: the items window closes (%s)" % how)
        self._show()
        return True

    def turn(self, pages):
        page = max(0, min(self.page + pages, self._pages() - 1))
        if page != self.page:
            self.page = page
            self._list()

    # ---- what it shows
    def _pages(self):
        return max(1, (len(self.held) + self.per_page - 1) // self.per_page)

    def refresh(self):
        held = held_items()
        came = None
        known = dict(held)
        for cell, vnum in held:
            if self.cells.get(cell) != vnum:
                came = cell
                dbg.Tracen("Nerim demo: the items window shows cell %d: %s"
                           % (cell, item.GetItemNameByVnum(vnum) or "#%d" % vnum))
        for cell in self.cells:
            if cell not in known:
                dbg.Tracen("Nerim demo: the items window shows cell %d: empty" % cell)
        self.cells = known
        self.shown = [known.get(cell, 0) for cell in range(CELLS)]
        self.held = held
        if came is not None:
            # The page that holds what came (the last, when more came at once).
            self.page = [cell for cell, vnum in held].index(came) // self.per_page
        self.page = min(self.page, self._pages() - 1)
        self._show()
        self._list()

    def _show(self):
        shown = self.opened if self.opened is not None else bool(self.held)
        if shown == self.visible:
            return
        self.visible = shown
        if shown:
            wndMgr.Show(self.board)
            wndMgr.SetTop(self.board)
        else:
            wndMgr.Hide(self.board)
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("items", self.place if shown else None)

    def _list(self):
        first = self.page * self.per_page
        page = self.held[first:first + self.per_page]
        for row in range(self.per_page):
            if row < len(page):
                cell, vnum = page[row]
                wndMgr.SetSlot(self.grid, row, vnum, 1, 1, self._icon(vnum))
                if self.names:
                    count = player.GetItemCount(cell)
                    name = item.GetItemNameByVnum(vnum) or "#%d" % vnum
                    wndMgr.SetText(self.names[row], name if count <= 1 else "%s x%d" % (name, count))
            else:
                wndMgr.ClearSlot(self.grid, row)
                if self.names:
                    wndMgr.SetText(self.names[row], "")
        wndMgr.RefreshSlot(self.grid)
        paged = len(self.held) > self.per_page
        wndMgr.SetText(self.count, "%d-%d of %d" % (first + 1, first + len(page), len(self.held))
                       if paged else "")
        for button in (self.previous, self.next):
            (wndMgr.Show if paged else wndMgr.Hide)(button)
        listing = (first, tuple(vnum for cell, vnum in page), len(self.held), self.visible)
        if listing != self.listing and self.visible:
            dbg.Tracen("Nerim demo: the items window lists items %d to %d of %d: %s"
                       % (first + 1, first + len(page), len(self.held),
                          ", ".join(item.GetItemNameByVnum(vnum) or "#%d" % vnum for cell, vnum in page)
                          or "nothing"))
        self.listing = listing

    def close(self):
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("items", None)
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
