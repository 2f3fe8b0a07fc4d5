# The demo's trade window, a small window of ours opened by the game window's "StartExchange" and
# closed by its "EndExchange" (demonet.py hands them on). It shows both sides as the exchange module
# holds them, the player's on the left and the partner's on the right: the items by name, the yang and
# whether the side has accepted. "Accept" sends the player's accept (net.SendExchangeAcceptPacket),
# "Cancel" leaves the trade (net.SendExchangeExitPacket); the server answers either and ends the trade,
# which closes the window; Escape leaves it as Cancel does. It stands where the HUD's places() put the
# game's talk (the middle's x and the bottom), or, when what the player clicks in the world stands
# there as it opens (a small screen, the camera turned) or a window the player opened (the items
# window, a list, a board) shows there, at the first other place the HUD gives that is clear of both;
# without the HUD at the bottom's middle.
#
# NERIM_DEMO_TRADE_PICTURE=FILE saves the frame in which the window first shows the partner's offer
# accepted.
import app
import dbg
import demoevents
import exchange
import item
import net
import os
import sys

import wndMgr

FONT = "Tahoma:12"
TITLE_COLOUR = (1.0, 0.88, 0.55)
ACCEPTED_COLOUR = (0.55, 1.0, 0.55)
# The windows the player opens, which the trade window opens clear of where it can.
OPENED = ("items", "guild", "lists", "wiki", "log", "atlas")


def hud_module():
    return sys.modules.get("demohud")


class TradeWindow(object):
    LINE = 17
    # Item lines a side shows (the partner's offer fits).
    ITEMS = 2
    BUTTON_WIDTH = 80
    EVERY = 5
    WIDTH = 250
    HEIGHT = 8 + LINE * (ITEMS + 5)
    MARGIN = 8

    # place: (the middle's x, the bottom); without it the bottom's middle. others: the top-left corners
    # of the places to take instead when clicks(), the screen points of what the player clicks in the
    # world, has one inside the window's place.
    def __init__(self, screen_width, screen_height, place=None, others=(), clicks=None):
        centre, bottom = place or (screen_width // 2, screen_height - self.MARGIN)
        width = min(self.WIDTH, screen_width - 2 * self.MARGIN)
        self.place = (max(0, centre - width // 2), max(0, bottom - self.HEIGHT), width)
        self.others = [(x, y, width) for x, y in others]
        self.clicks = clicks
        self.quiet = demoevents.Quiet()
        self.board = None
        self.events = []
        self.frames = 0
        # What the sides showed at the last refresh: ("Self" and "Target") -> the lines' texts.
        self.shown = {}
        # The partner's offer as last shown: (names, gold, accepted), once a refresh has drawn it.
        self.offer = None
        self.picture = os.environ.get("NERIM_DEMO_TRADE_PICTURE") or None

    def is_open(self):
        return self.board is not None

    # ---- the game window's calls
    # The first place whose window holds none of the points the player clicks and covers none of the
    # windows the player opened; else the first clear of the points; the first if none.
    def _clear_place(self):
        points = self.clicks() if self.clicks is not None else []
        places = [self.place] + self.others
        hud = sys.modules.get("demohud")
        if hud is not None and self.others:
            spots = hud.places(wndMgr.GetScreenWidth(), wndMgr.GetScreenHeight())
            places.append(spots["market"] + (self.place[2],))
            places.append((spots["right"][0] - self.place[2], spots["right"][1], self.place[2]))
        clear = [(x, y, width) for x, y, width in places
                 if not [1 for px, py in points if x <= px < x + width and y <= py < y + self.HEIGHT]]
        if hud is not None:
            found = hud.clear_place([(x, y, width, self.HEIGHT) for x, y, width in clear], "trade", OPENED)
            if found is not None:
                return found[:3]
        return clear[0] if clear else self.place

    def start(self):
        self.close()
        x, y, width = self._clear_place()
        height = self.HEIGHT
        # Escape leaves the trade as Cancel does.
        self.escape = demoevents.Escape(self.escape_trade)
        self.board = wndMgr.RegisterBar(self.escape, "UI")
        wndMgr.SetWindowPosition(self.board, x, y)
        wndMgr.SetWindowSize(self.board, width, height)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        outline = self._child(wndMgr.RegisterBox, 0, 0, width, height)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self.title = self._text(8, 4)
        wndMgr.SetFontColor(self.title, *TITLE_COLOUR)
        wndMgr.SetText(self.title, "Trade with %s, level %d"
                       % (exchange.GetNameFromTarget(), exchange.GetLevelFromTarget()))
        column = width // 2
        self.columns = {}
        for side, left, heading in (("Self", 8, "Yours"), ("Target", column + 4, "Theirs")):
            head = self._text(left, 4 + self.LINE)
            wndMgr.SetText(head, heading)
            self.columns[side] = [self._text(left, 4 + self.LINE * (2 + i)) for i in range(self.ITEMS + 2)]
        divider = self._child(wndMgr.RegisterLine, column - 4, 4 + self.LINE, 0, self.LINE * (self.ITEMS + 3))
        wndMgr.SetColor(divider, 0xFF56698C)
        top = height - self.LINE - 6
        self.accept_button = self._button(width // 2 - self.BUTTON_WIDTH - 6, top, "Accept", self.accept)
        self.cancel_button = self._button(width // 2 + 6, top, "Cancel", self.cancel)
        self.shown = {}
        self.offer = None
        self.frames = 0
        wndMgr.Show(self.board)
        self.taken = (x, y, width, height)
        if hud_module() is not None:
            hud_module().take_place("trade", self.taken)
        dbg.Tracen("Nerim demo: the trade window opens with %s at (%d, %d), %d x %d"
                   % (exchange.GetNameFromTarget(), x, y, width, height))
        self.refresh()

    def end(self):
        if self.board is not None:
            dbg.Tracen("Nerim demo: the trade window closes: the trade ended")
        self.close()

    # ---- the buttons
    def accept(self):
        dbg.Tracen("Nerim demo: the trade window's Accept sends the player's accept")
        net.SendExchangeAcceptPacket()

    def cancel(self):
        dbg.Tracen("Nerim demo: the trade window's Cancel leaves the trade")
        net.SendExchangeExitPacket()

    def escape_trade(self):
        dbg.Tracen("Nerim demo: Escape leaves the trade")
        net.SendExchangeExitPacket()
        return True

    # ---- building
    def _child(self, register, x, y, width, height, events=None):
        handle = register(events or self.quiet, "UI")
        wndMgr.SetParent(handle, self.board)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        wndMgr.Show(handle)
        return handle

    def _text(self, x, y):
        handle = self._child(wndMgr.RegisterTextLine, x, y, 0, 0)
        wndMgr.SetFontName(handle, FONT)
        return handle

    # A button: a bar with its centred label; a click does action.
    def _button(self, x, y, label, action):
        click = demoevents.Click(action)
        self.events.append(click)
        bar = self._child(wndMgr.RegisterBar, x, y, self.BUTTON_WIDTH, self.LINE, click)
        wndMgr.SetColor(bar, 0xFF34435F)
        # Placed after it is made the bar's child: a window's place on the screen is worked out when it
        # is placed, not when its parent changes.
        outline = wndMgr.RegisterBox(self.quiet, "UI")
        wndMgr.SetParent(outline, bar)
        wndMgr.SetWindowPosition(outline, 0, 0)
        wndMgr.SetWindowSize(outline, self.BUTTON_WIDTH, self.LINE)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        wndMgr.AddFlag(outline, "not_pick")
        wndMgr.Show(outline)
        text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(text, bar)
        wndMgr.SetWindowPosition(text, self.BUTTON_WIDTH // 2, 1)
        wndMgr.SetFontName(text, FONT)
        wndMgr.SetHorizontalAlign(text, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetText(text, label)
        wndMgr.AddFlag(text, "not_pick")
        wndMgr.Show(text)
        return bar, click

    # ---- the sides, read a few times a second
    def update(self):
        if self.board is None:
            return
        self.frames += 1
        if self.frames % self.EVERY == 1:
            self.refresh()

    # One side: its items' names, its gold, whether it accepted.
    @staticmethod
    def side(side):
        vnum = getattr(exchange, "GetItemVnumFrom" + side)
        names = [item.GetItemNameByVnum(vnum(slot)) for slot in range(exchange.EXCHANGE_ITEM_MAX_NUM)
                 if vnum(slot)]
        return names, getattr(exchange, "GetElkFrom" + side)(), bool(getattr(exchange, "GetAcceptFrom" + side)())

    def refresh(self):
        for name, lines in self.columns.items():
            names, gold, accepted = self.side(name)
            listed = names[:self.ITEMS]
            if len(names) > self.ITEMS:
                listed[-1] = "and %d more" % (len(names) - self.ITEMS + 1)
            texts = (listed or ["no items"]) + [""] * (self.ITEMS - max(1, len(listed)))
            texts += ["%d yang" % gold, "accepted" if accepted else "not accepted yet"]
            if texts != self.shown.get(name):
                self.shown[name] = texts
                for line, text in zip(lines, texts):
                    wndMgr.SetText(line, text)
                state = lines[-1]
                colour = ACCEPTED_COLOUR if accepted else (1.0, 1.0, 1.0)
                wndMgr.SetFontColor(state, *colour)
            if name == "Target":
                offer = (names, gold, accepted)
                if offer != self.offer:
                    self.offer = offer
                    dbg.Tracen("Nerim demo: the trade window shows theirs: %s, %d yang%s"
                               % (", ".join(names) or "no items", gold, ", accepted" if accepted else ""))

    # The partner's offer stands in the open window: items or gold, and its accept, as it shows them.
    def offered(self):
        return self.offer is not None and self.offer[2] and bool(self.offer[0] or self.offer[1])

    # The picture: asked for in the frame after the window first showed the partner's offer accepted.
    # True when it was asked for in this frame (the game window's one picture a frame).
    def picture_step(self, frame):
        if self.picture is None or not self.offered():
            return False
        asked = bool(app.SavePicture(self.picture))
        if asked:
            dbg.Tracen("Nerim demo: the picture of the trade window is asked for (game frame %d)" % frame)
        self.picture = None
        return asked

    def close(self):
        self.offer = None
        if self.board is None:
            return
        if hud_module() is not None:
            hud_module().take_place("trade", None)
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
        self.board = None
        self.events = []
