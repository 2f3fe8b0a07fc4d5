# The demo's items window, a small window of ours on the left under the status board, while in the
# game: the first inventory cells, each with its item's icon (item.GetIconImage) and name
# (item.GetItemNameByVnum), refreshed when the game window's "RefreshInventory" comes (demonet.py hands
# it on), as after a buy or a picked-up item. It shows only while those cells hold an item: empty, it
# leaves the world below it uncovered. A monster the player beats drops an item on the ground; a click
# on it, or the pick-up key (Z, demoworld.py), picks it up into the first free cell.
#
# With the HUD it stands in the HUD's place for it (demohud.py's "items"), whole on the screen and its
# foot over the chat board; a foot given (bottom) is kept too. Where the cells do not fit one above
# the other there (a small screen), they stand side by side, their icons without the names: a strip
# in the status board's column that leaves the world beside it (the characters and their tags)
# uncovered.
import sys

import dbg
import item
import player
import systemSetting
import wndMgr

FONT = "Tahoma:12"
CELLS = 5


class _Quiet(object):
    pass


# Where the window may stand on this screen: (left, the highest top, the lowest foot), the HUD's place
# when the HUD is there, else the screen's left.
def place():
    width, height = systemSetting.GetWidth(), systemSetting.GetHeight()
    hud = sys.modules.get("demohud")
    if hud is not None:
        return hud.places(width, height)["items"]
    return (ItemsWindow.LEFT, 0, height)


class ItemsWindow(object):
    LEFT = 8
    TOP = 184
    WIDTH = 200
    ROW = 34
    # The strip's step from one icon to the next.
    STEP = 34

    # bottom: a foot the window keeps over, besides its place's.
    def __init__(self, bottom=None):
        self.quiet = _Quiet()
        self.icons = {}  # vnum -> the icon's image id, asked for once
        self.shown = [0] * CELLS  # the vnum each cell shows
        left, highest, foot = place()
        if bottom is not None:
            foot = min(foot, bottom)
        # The cells one above the other with their names, or a strip of their icons.
        listed = 24 + self.ROW * CELLS <= foot - highest
        width = self.WIDTH if listed else 16 + self.STEP * (CELLS - 1) + 32
        height = 24 + self.ROW * (CELLS if listed else 1)
        top = max(highest, min(self.TOP, foot - height))
        self.board = self._window(wndMgr.RegisterBar, None, left, top, width, height)
        wndMgr.SetColor(self.board, 0xC0262E3D)
        outline = self._window(wndMgr.RegisterBox, self.board, 0, 0, width, height)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self._text(8, 4, "Inventory")
        self.grid = self._window(wndMgr.RegisterGridSlotWindow, self.board, 8, 22, 0, 0)
        if listed:
            wndMgr.ArrangeSlot(self.grid, 0, 1, CELLS, 32, 32, 0, self.ROW - 32)
            self.names = [self._text(48, 22 + self.ROW * cell + 9, "") for cell in range(CELLS)]
        else:
            wndMgr.ArrangeSlot(self.grid, 0, CELLS, 1, 32, 32, self.STEP - 32, 0)
            self.names = []
        dbg.Tracen("Nerim demo: the items window stands at (%d, %d) %d x %d" % (left, top, width, height))
        self.refresh()

    def _window(self, register, parent, x, y, width, height):
        handle = register(self.quiet, "UI")
        if parent is not None:
            wndMgr.SetParent(handle, parent)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        if parent is not None:
            wndMgr.Show(handle)
        return handle

    def _text(self, x, y, text):
        handle = self._window(wndMgr.RegisterTextLine, self.board, x, y, 0, 0)
        wndMgr.SetFontName(handle, FONT)
        wndMgr.SetText(handle, text)
        return handle

    def _icon(self, vnum):
        if vnum not in self.icons:
            item.SelectItem(vnum)
            self.icons[vnum] = item.GetIconImage()
        return self.icons[vnum]

    def refresh(self):
        held = 0
        for cell in range(CELLS):
            vnum = player.GetItemIndex(cell)
            if vnum != self.shown[cell]:
                self.shown[cell] = vnum
                dbg.Tracen("Nerim demo: the items window shows cell %d: %s"
                           % (cell, (item.GetItemNameByVnum(vnum) or "#%d" % vnum) if vnum else "empty"))
            if vnum:
                held += 1
                wndMgr.SetSlot(self.grid, cell, vnum, 1, 1, self._icon(vnum))
                if self.names:
                    count = player.GetItemCount(cell)
                    name = item.GetItemNameByVnum(vnum) or "#%d" % vnum
                    wndMgr.SetText(self.names[cell], name if count <= 1 else "%s x%d" % (name, count))
            else:
                wndMgr.ClearSlot(self.grid, cell)
                if self.names:
                    wndMgr.SetText(self.names[cell], "")
        wndMgr.RefreshSlot(self.grid)
        if held:
            wndMgr.Show(self.board)
        else:
            wndMgr.Hide(self.board)

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
