# The demo's market, in the demo servers' game: Elif's shop and Baran's auction stand near the start,
# named "Elif's Shop" and "Baran's Auction" (localeInfo.py's formats). A click on Elif's shop opens
# her guest shop in a window of ours (the search shop board below hands it on): her items, one a
# line, with their icons (item.GetIconImage), names and prices. A click on an item's line buys that
# item (haskshop.SendBuyItem); the servers answer with the item's removal, which takes its line out of
# the window, and a pop-up, which the business board shows at the window's foot. A click on Baran's
# auction opens its window likewise: the item with its icon, name and starting price, the bids and
# the average price. Each window's "Leave" line closes it and tells the servers
# (haskshop.SendCloseShopGuestBoard, haskshop.SendAuctionExitFrom). The windows stand where the HUD
# places them (demohud.py's "market").
#
# Pictures, each of the frame in which its window shows what it names, saved as FILE (inside the data
# directory): NERIM_DEMO_SHOP_PICTURE=FILE the guest shop's window opened with its items,
# NERIM_DEMO_SALE_PICTURE=FILE the same window once the pop-up shows in it,
# NERIM_DEMO_AUCTION_PICTURE=FILE the auction's window opened.
import os
import sys

import app
import dbg
import demoevents
import haskshop
import item
import localeInfo
import systemSetting
import wndMgr

FONT = "Tahoma:12"
BOARD_COLOUR = 0xFF262E3D
OUTLINE_COLOUR = 0xFF7F93B5
LINE_COLOUR = 0xFF34435F
TITLE_COLOUR = 0xFFFFE08C
# The pop-up's text: a green nothing else in the window shows.
POPUP_COLOUR = 0xFF8CFF8C


# Where the market's windows stand on this screen: the HUD's place when the HUD is there.
def place():
    width, height = systemSetting.GetWidth(), systemSetting.GetHeight()
    hud = sys.modules.get("demohud")
    if hud is not None:
        return hud.places(width, height)["market"]
    return ((width - MarketWindow.WIDTH) // 2, 56)


def _item_name(vnum):
    return item.GetItemNameByVnum(vnum) or "#%d" % vnum


# A picture of the frame this update leads to, when NAME in the environment names its file.
def _picture(name, what):
    path = os.environ.get(name)
    if path and app.SavePicture(path):
        dbg.Tracen("Nerim demo: the picture of %s is asked for" % what)


class MarketWindow(object):
    # A board with a title, lines of items (icon, text) to click, text lines and a "Leave" line.
    WIDTH = 232
    ROW = 36
    LINE = 18
    TOP = 24

    def __init__(self, market, title, rows, lines):
        self.market = market
        self.quiet = demoevents.Quiet()
        self.events = []  # the click objects, held while their windows live
        self.icons = {}  # vnum -> the icon's image id, asked for once
        self.x, self.y = place()
        self.height = self.TOP + self.ROW * rows + self.LINE * lines + self.LINE + 8
        # Escape leaves it as "Leave" does.
        self.escape = demoevents.Escape(self.escape_window)
        self.board = wndMgr.RegisterBar(self.escape, "UI")
        wndMgr.SetWindowPosition(self.board, self.x, self.y)
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.height)
        wndMgr.SetColor(self.board, BOARD_COLOUR)
        outline = self._child(wndMgr.RegisterBox, self.board, 0, 0, self.WIDTH, self.height)
        wndMgr.SetColor(outline, OUTLINE_COLOUR)
        wndMgr.AddFlag(outline, "not_pick")
        self.title = self._text(self.board, 8, 4, title, TITLE_COLOUR)
        # Each item line: (bar, icon slot, text, click); the click calls self.clicked with its row.
        self.rows = [self._row(i) for i in range(rows)]
        top = self.TOP + self.ROW * rows
        self.lines = [self._text(self.board, 8, top + self.LINE * i, "") for i in range(lines)]
        self.leave = self._line(top + self.LINE * lines + 2, "Leave", self.leave_window)
        wndMgr.Show(self.board)

    def _child(self, register, parent, x, y, width, height, events=None):
        handle = register(events or self.quiet, "UI")
        wndMgr.SetParent(handle, parent)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        wndMgr.Show(handle)
        return handle

    def _text(self, parent, x, y, text, colour=None):
        handle = self._child(wndMgr.RegisterTextLine, parent, x, y, 0, 0)
        wndMgr.SetFontName(handle, FONT)
        wndMgr.AddFlag(handle, "not_pick")
        if colour is not None:
            wndMgr.SetFontColor(handle, colour)
        wndMgr.SetText(handle, text)
        return handle

    def _line(self, y, text, action):
        click = demoevents.Click(action)
        self.events.append(click)
        bar = self._child(wndMgr.RegisterBar, self.board, 6, y, self.WIDTH - 12, self.LINE - 2, click)
        wndMgr.SetColor(bar, LINE_COLOUR)
        self._text(bar, 4, 1, text)
        return bar, click

    def _row(self, row):
        click = demoevents.Click(lambda: self.clicked(row))
        self.events.append(click)
        bar = self._child(wndMgr.RegisterBar, self.board, 6, self.TOP + self.ROW * row, self.WIDTH - 12,
                          self.ROW - 2, click)
        wndMgr.SetColor(bar, LINE_COLOUR)
        icon = self._child(wndMgr.RegisterSlotWindow, bar, 1, 1, 32, 32)
        wndMgr.AppendSlot(icon, 0, 0, 0, 32, 32)
        wndMgr.AddFlag(icon, "not_pick")
        text = self._text(bar, 40, 9, "")
        return bar, icon, text, click

    # The row's rectangle on the screen, as the log names it.
    def row_rect(self, row):
        return (self.x + 6, self.y + self.TOP + self.ROW * row, self.WIDTH - 12, self.ROW - 2)

    def line_rect(self, line):
        return (self.x + 8, self.y + self.TOP + self.ROW * len(self.rows) + self.LINE * line, self.WIDTH - 16,
                self.LINE)

    # Shows an item (vnum, its text) on a row, or empties the row (vnum 0).
    def show_row(self, row, vnum, text):
        bar, icon, line, click = self.rows[row]
        if vnum:
            if vnum not in self.icons:
                item.SelectItem(vnum)
                self.icons[vnum] = item.GetIconImage()
            wndMgr.SetSlot(icon, 0, vnum, 1, 1, self.icons[vnum])
            wndMgr.Show(bar)
        else:
            wndMgr.ClearSlot(icon, 0)
            wndMgr.Hide(bar)
        wndMgr.RefreshSlot(icon)
        wndMgr.SetText(line, text)

    def clicked(self, row):
        pass

    # "Leave": the servers are told, and the window closes.
    def leave_window(self):
        dbg.Tracen(localeInfo.DEMO_MARKET_LEAVE % self.owner)
        self.tell_leave()
        self.market.close_window(self)

    def escape_window(self):
        dbg.Tracen("Nerim demo: Escape leaves %s's market window" % self.owner)
        self.leave_window()
        return True

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
        self.events = []


# Elif's guest shop: her items, a click on one buys it; the item leaves with the servers' answer and
# the pop-up shows at the foot.
class GuestShopWindow(MarketWindow):
    ROWS = 3

    def __init__(self, market, shop):
        self.shop_id = shop["id"]
        self.owner = shop["name"]
        MarketWindow.__init__(self, market, localeInfo.HASKSHOP_SHOP_NAME_FORMAT.format(shop["name"]),
                              self.ROWS, 1)
        # The items the rows show, in the shop's order (at most ROWS).
        self.items = list(shop["items"])[:self.ROWS]
        # The servers' pop-up shown, or None.
        self.popup = None
        self.layout()
        dbg.Tracen(localeInfo.DEMO_MARKET_WINDOW % (self.owner, len(self.items), self.x, self.y, self.WIDTH,
                                                    self.height))
        for row in range(len(self.items)):
            dbg.Tracen(localeInfo.DEMO_MARKET_ROW % ((row,) + self.row_rect(row) + (self.listed(row),)))

    def listed(self, row):
        entry = self.items[row]
        return "%s for %d yang" % (_item_name(entry["vnum"]), entry["price"])

    # The window's items as their lines read, one after another.
    def listing(self):
        return ", ".join(self.listed(row) for row in range(len(self.items)))

    # The items fill the rows from the top; rows below them are hidden.
    def layout(self):
        for row in range(self.ROWS):
            if row < len(self.items):
                self.show_row(row, self.items[row]["vnum"], self.listed(row))
            else:
                self.show_row(row, 0, "")

    def row_of(self, vnum):
        for row, entry in enumerate(self.items):
            if entry["vnum"] == vnum:
                return row
        return -1

    def clicked(self, row):
        if row >= len(self.items):
            return
        entry = self.items[row]
        dbg.Tracen(localeInfo.DEMO_MARKET_BUY % (entry["id"], _item_name(entry["vnum"]), entry["price"]))
        haskshop.SendBuyItem(self.shop_id, entry["id"], entry["price"])

    def remove(self, id):
        self.items = [entry for entry in self.items if entry["id"] != id]
        self.layout()

    def show_popup(self, text):
        self.popup = text
        wndMgr.SetFontColor(self.lines[0], POPUP_COLOUR)
        wndMgr.SetText(self.lines[0], text)
        dbg.Tracen(localeInfo.DEMO_MARKET_POPUP_SHOWN % (self.line_rect(0) + (text,)))

    def tell_leave(self):
        haskshop.SendCloseShopGuestBoard()


# Baran's auction: the item with its starting price, the first bids and the average price.
class AuctionWindow(MarketWindow):
    BIDS = 4

    def __init__(self, market, auction):
        self.auction_id = auction["owner"]
        self.owner = auction["ownername"]
        bids = list(auction["offers"])[:self.BIDS]
        MarketWindow.__init__(self, market, localeInfo.HASKSHOP_AUCTION_GUEST_NAME_FORMAT.format(self.owner),
                              1, len(bids) + 1)
        offered = "%s from %d yang" % (_item_name(auction["vnum"]), auction["price"])
        self.show_row(0, auction["vnum"], offered)
        # What the lines read, in their order: the bids, then the average price.
        self.read = ["%s bids %d yang" % (bid["buyername"], bid["price"]) for bid in bids]
        self.read.append("Average %d yang" % auction["priceavg"])
        for line, text in zip(self.lines, self.read):
            wndMgr.SetText(line, text)
        dbg.Tracen(localeInfo.DEMO_MARKET_AUCTION % (self.owner, self.x, self.y, self.WIDTH, self.height,
                                                     "; ".join([offered] + self.read)))
        dbg.Tracen(localeInfo.DEMO_MARKET_ROW % ((0,) + self.row_rect(0) + (offered,)))

    def tell_leave(self):
        haskshop.SendAuctionExitFrom(self.auction_id)


class SearchShopBoard(object):
    def __init__(self, market):
        self.market = market

    def OpenShopGuest(self, shop):
        items = shop["items"]
        dbg.Tracen(localeInfo.DEMO_MARKET_SHOP % (shop["name"], len(items)))
        for entry in items:
            dbg.Tracen(localeInfo.DEMO_MARKET_ITEM % (entry["vnum"], entry["price"]))
        self.market.open_window(GuestShopWindow(self.market, shop))
        _picture("NERIM_DEMO_SHOP_PICTURE", "%s's guest shop" % shop["name"])

    def ShopGuestRemoveItem(self, id):
        dbg.Tracen(localeInfo.DEMO_MARKET_SOLD % id)
        window = self.market.window
        if isinstance(window, GuestShopWindow):
            window.remove(id)

    def OpenAuctionGuest(self, auction):
        self.market.open_window(AuctionWindow(self.market, auction))
        _picture("NERIM_DEMO_AUCTION_PICTURE", "%s's auction" % auction["ownername"])


class BusinessBoard(object):
    def __init__(self, market):
        self.market = market

    def ServerPopupMessage(self, text):
        dbg.Tracen(localeInfo.DEMO_MARKET_POPUP % text)
        window = self.market.window
        if isinstance(window, GuestShopWindow):
            window.show_popup(text)
            _picture("NERIM_DEMO_SALE_PICTURE", "the pop-up in %s's guest shop" % window.owner)


class DemoMarket(object):
    # The boards stay registered while the market lives; close lets them go.
    def __init__(self):
        self.search = SearchShopBoard(self)
        self.business = BusinessBoard(self)
        # The market's window open now (one at a time), or None.
        self.window = None
        haskshop.SetSearchShopBoard(self.search)
        haskshop.SetBusinessBoard(self.business)
        haskshop.ShowShopNames()

    def open_window(self, window):
        if self.window is not None:
            self.window.close()
        self.window = window

    def close_window(self, window):
        if self.window is window:
            self.window.close()
            self.window = None

    def close(self):
        if self.window is not None:
            self.window.close()
            self.window = None
        haskshop.SetSearchShopBoard(None)
        haskshop.SetBusinessBoard(None)
