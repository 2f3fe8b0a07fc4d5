# The demo's shop window, a small window of ours opened by the game window's "StartShop" (demonet.py
# hands it on): the shop module holds what the server sent, two tab buttons with the tabs' names, the
# tab's items with their prices, one a line. A click on an item buys it (net.SendShopBuyPacket), the
# "Leave" line asks the server to close the shop (net.SendShopEndPacket); the server's "EndShop"
# closes the window (shop.Close). Items show by their names (item.GetItemNameByVnum).
import dbg
import demoevents
import item
import net
import shop
import wndMgr

FONT = "Tahoma:12"


class ShopWindow(object):
    LEFT = 280
    TOP = 80
    WIDTH = 240
    LINE = 18
    LINES = 6  # item lines under the tab buttons

    def __init__(self, owner_vid):
        self.owner_vid = owner_vid
        self.quiet = demoevents.Quiet()
        self.events = []  # the click objects, held while their windows live
        shop.Open(0, 0)
        height = 2 * self.LINE + self.LINE * (self.LINES + 1) + 8
        # Escape leaves the shop as "Leave" does.
        self.escape = demoevents.Escape(self.escape_shop)
        self.board = wndMgr.RegisterBar(self.escape, "UI")
        wndMgr.SetWindowPosition(self.board, self.LEFT, self.TOP)
        wndMgr.SetWindowSize(self.board, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        self.tabs = []
        for tab in range(min(2, shop.GetTabCount())):
            button = self._line(8 + 110 * tab, 4, 100, lambda tab=tab: self.show_tab(tab))
            wndMgr.SetText(button[1], shop.GetTabName(tab) or "")
            self.tabs.append(button)
        self.rows = [self._line(8, 2 * self.LINE + self.LINE * i, self.WIDTH - 16,
                                lambda i=i: self.buy(i)) for i in range(self.LINES)]
        self.leave = self._line(8, 2 * self.LINE + self.LINE * self.LINES, self.WIDTH - 16,
                                net.SendShopEndPacket)
        wndMgr.SetText(self.leave[1], "Leave")
        self.positions = []
        # The item lines the tab shows, as they read.
        self.listed = []
        wndMgr.Show(self.board)
        self.show_tab(0)
        dbg.Tracen("Nerim demo: the shop of %d opens with %d tabs" % (owner_vid, shop.GetTabCount()))
        for name, (x, y) in (("item 1", (8, 2 * self.LINE)), ("Leave", (8, 2 * self.LINE + self.LINE * self.LINES))):
            dbg.Tracen("Nerim demo: the shop's line %s stands at (%d, %d) %d x %d"
                       % (name, self.LEFT + x, self.TOP + y, self.WIDTH - 16, self.LINE - 2))

    # A clickable line: a bar with its text, and what a click on it does.
    def _line(self, x, y, width, action):
        click = demoevents.Click(action)
        self.events.append(click)
        bar = wndMgr.RegisterBar(click, "UI")
        wndMgr.SetParent(bar, self.board)
        wndMgr.SetWindowPosition(bar, x, y)
        wndMgr.SetWindowSize(bar, width, self.LINE - 2)
        wndMgr.SetColor(bar, 0xFF34435F)
        text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(text, bar)
        wndMgr.SetWindowPosition(text, 4, 1)
        wndMgr.SetFontName(text, FONT)
        wndMgr.Show(text)
        wndMgr.Show(bar)
        return bar, text, click

    def show_tab(self, tab):
        first = tab * shop.SHOP_SLOT_COUNT
        self.positions = [p for p in range(first, first + shop.SHOP_SLOT_COUNT) if shop.GetItemID(p)]
        self.listed = []
        for i, (bar, text, click) in enumerate(self.rows):
            if i < len(self.positions):
                p = self.positions[i]
                line = "%s  x%d  %d yang" % (item.GetItemNameByVnum(shop.GetItemID(p)), shop.GetItemCount(p),
                                             shop.GetItemPrice(p))
                self.listed.append(line)
                wndMgr.SetText(text, line)
            else:
                wndMgr.SetText(text, "")
        dbg.Tracen("Nerim demo: the shop's tab %d lists %s" % (tab, ", ".join(self.listed) or "nothing"))

    def escape_shop(self):
        dbg.Tracen("Nerim demo: Escape leaves the shop")
        net.SendShopEndPacket()
        return True

    def buy(self, row):
        if row < len(self.positions):
            net.SendShopBuyPacket(self.positions[row])

    def refresh(self):
        dbg.Tracen("Nerim demo: the shop refreshes")

    def close(self):
        shop.Close()
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
        self.events = []
