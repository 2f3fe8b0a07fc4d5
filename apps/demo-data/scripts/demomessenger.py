# The demo's messenger board and edit line, made by demonet.py once the game is entered.
#
# The board, under the status board at the upper left, lists the friends and the guild's other
# members as the messenger handler hears of them ("OnLogin", "OnLogout", "OnRemoveList",
# "OnRemoveAllList"): a name online in green, offline in light grey. It is shown on F (toggle_lists).
#
# The edit line (at edit_place, the HUD's: under the chat board) opens on a click or on Return (Return reaches it whether or not input is
# captured): the keyboard, or the on-screen keyboard shown while input is captured, fills it, Left,
# Right, Home, End and Delete move in it; while it is open it has the focus and takes every key of the
# keyboard, which then reaches no window under it. Return sends the line as talk with net.SendChatPacket
# (the servers answer with the main character's talk line, which the chat board shows) and closes it;
# a line "/w NAME TEXT" goes as a whisper to NAME (net.SendWhisperPacket) and into NAME's whisper box,
# which the chat's box (whispers: demochat.py's, when given) then shows.
import sys

import chat
import dbg
import ime
import messenger
import net
import player
import wndMgr

FONT = "Tahoma:12"
TITLES = ("Friends", "Guild")
# Online in green, offline in a light grey that reads on the board's slate.
ONLINE_COLOR = (0.55, 1.0, 0.55)
OFFLINE_COLOR = (0.74, 0.74, 0.78)
TITLE_COLOR = (1.0, 0.88, 0.55)
VK_END, VK_HOME, VK_LEFT, VK_RIGHT, VK_DELETE = 0x23, 0x24, 0x25, 0x27, 0x2E
CHAT_TYPE_TALKING = 0
# "/w NAME TEXT" whispers TEXT to NAME.
WHISPER_COMMAND = "/w"
LINE_MAX = 64


class _Quiet(object):
    pass


class _Handler(object):
    # The messenger's handler: each change goes to the board.
    def __init__(self, owner):
        self.owner = owner

    def OnLogin(self, group, name):
        self.owner.on_state(group, name, True)

    def OnLogout(self, group, name):
        self.owner.on_state(group, name, False)

    def OnRemoveList(self, group, name):
        self.owner.on_remove(group, name)

    def OnRemoveAllList(self, group):
        self.owner.on_remove_all(group)


class _EditEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnIMEUpdate(self):
        self.owner.show_text()

    def OnIMEReturn(self):
        return self.owner.on_return()

    def OnIMEKeyDown(self, key):
        return self.owner.on_key(key)

    # The keyboard's keys (the focused window is offered them first): the open line takes them all,
    # so a letter typed into it does not also walk, attack or pick up.
    def OnKeyDown(self, key):
        return 1 if self.owner.opened else 0

    def OnKeyUp(self, key):
        return 1 if self.owner.opened else 0

    def OnMouseLeftButtonUp(self):
        self.owner.open()
        return 1

    # Escape closes the open line, sending nothing.
    def OnPressEscapeKey(self):
        if not self.owner.opened:
            return 0
        self.owner.close_line()
        dbg.Tracen("Nerim demo: the edit line closes (Escape)")
        return 1


class _ListsEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnPressEscapeKey(self):
        if not self.owner.lists_shown:
            return 0
        self.owner.toggle_lists()
        return 1


class DemoMessenger(object):
    LEFT = 8
    TOP = 80
    WIDTH = 260
    ROWS = 4  # a title and three names a column
    ROW = 15
    COLUMN = 130

    def __init__(self, edit_place=None, whispers=None):
        self.quiet = _Quiet()
        self.whispers = whispers
        self.events = _EditEvents(self)
        self.lists = ({}, {})  # name -> online, per group
        height = 8 + self.ROWS * self.ROW
        self.lists_place = (self.LEFT, self.TOP, self.WIDTH, height)
        self.lists_events = _ListsEvents(self)
        self.board = self._window(wndMgr.RegisterBar, None, self.LEFT, self.TOP, self.WIDTH, height,
                                  events=self.lists_events)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        wndMgr.AddFlag(self.board, "float")
        self.rows = []
        for group, title in enumerate(TITLES):
            rows = [self._text(self.board, 8 + group * self.COLUMN, 4 + i * self.ROW) for i in range(self.ROWS)]
            wndMgr.SetText(rows[0], title)
            wndMgr.SetFontColor(rows[0], *TITLE_COLOR)
            self.rows.append(rows)
        self.lists_shown = False

        if edit_place is None:
            edit_place = (self.LEFT, self.TOP + height + 4, self.WIDTH, 20)
        self.edit = self._window(wndMgr.RegisterBar, None, edit_place[0], edit_place[1], edit_place[2],
                                 edit_place[3], events=self.events)
        wndMgr.SetColor(self.edit, 0xFF1B2232)
        # Raised over the other windows while open: Escape reaches it first.
        wndMgr.AddFlag(self.edit, "float")
        self.edit_width = edit_place[2]
        self.shown_text = ""
        self.full = False
        self.line = self._window(wndMgr.RegisterTextLine, self.edit, 6, 3, 0, 0, events=self.events)
        wndMgr.SetFontName(self.line, FONT)
        wndMgr.AddFlag(self.line, "not_pick")
        wndMgr.Show(self.edit)
        self.opened = False
        dbg.Tracen("Nerim demo: the edit line stands at (%d, %d) %d x %d" % tuple(edit_place))

        self.handler = _Handler(self)
        messenger.SetMessengerHandler(self.handler)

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

    def _text(self, parent, x, y):
        handle = self._window(wndMgr.RegisterTextLine, parent, x, y, 0, 0)
        wndMgr.SetFontName(handle, FONT)
        return handle

    # ---- the lists
    def toggle_lists(self):
        self.lists_shown = not self.lists_shown
        (wndMgr.Show if self.lists_shown else wndMgr.Hide)(self.board)
        if self.lists_shown:
            wndMgr.SetTop(self.board)
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("lists", self.lists_place if self.lists_shown else None)
        dbg.Tracen("Nerim demo: the messenger's lists %s" % ("open" if self.lists_shown else "close"))

    # What the lists show, group by group: "Friends: Baran online, ...".
    def listing(self):
        return ["%s: %s" % (title, ", ".join("%s %s" % (name, "online" if self.lists[group][name] else "offline")
                                             for name in sorted(self.lists[group])))
                for group, title in enumerate(TITLES)]

    def on_state(self, group, name, online):
        self.lists[group][name] = online
        dbg.Tracen("Nerim demo: %s %s %s" % (TITLES[group].lower(), name, "online" if online else "offline"))
        self._draw(group)

    def on_remove(self, group, name):
        self.lists[group].pop(name, None)
        self._draw(group)

    def on_remove_all(self, group):
        self.lists[group].clear()
        self._draw(group)

    def _draw(self, group):
        names = sorted(self.lists[group])
        for i, row in enumerate(self.rows[group][1:]):
            if i < len(names):
                wndMgr.SetText(row, names[i])
                wndMgr.SetFontColor(row, *(ONLINE_COLOR if self.lists[group][names[i]] else OFFLINE_COLOR))
            else:
                wndMgr.SetText(row, "")

    # ---- the edit line
    def open(self):
        if self.opened:
            return
        self.opened = True
        ime.SetMax(LINE_MAX)
        ime.SetUserMax(LINE_MAX)
        ime.SetText("")
        ime.EnableCaptureInput()
        wndMgr.SetFocus(self.line)
        wndMgr.ShowCursor(self.line)
        wndMgr.SetTop(self.edit)
        self.shown_text = ""
        self.full = False
        self.show_text()
        dbg.Tracen("Nerim demo: the edit line opens")

    def close_line(self):
        self.opened = False
        ime.DisableCaptureInput()
        ime.SetText("")
        wndMgr.HideCursor(self.line)
        wndMgr.SetText(self.line, "")

    # The line shows all it took: a key that would run the text past the line's end is not taken (the
    # text goes back to what it was), so the line stops taking keys where it is full: a narrower key
    # after that is not taken either, until a key takes some of the text away.
    def show_text(self):
        if not self.opened:
            return
        text = ime.GetText()
        wndMgr.SetText(self.line, text)
        if len(text) < len(self.shown_text):
            self.full = False
        if len(text) > len(self.shown_text) and (
                self.full or wndMgr.GetTextSize(self.line)[0] > self.edit_width - 12):
            if not self.full:
                dbg.Tracen("Nerim demo: the edit line is full at %d characters" % len(self.shown_text))
            self.full = True
            ime.SetText(self.shown_text)
            wndMgr.SetText(self.line, self.shown_text)
            return
        self.shown_text = text

    def on_return(self):
        if not self.opened:
            self.open()
            return 1
        text = ime.GetText()
        words = text.split(None, 2)
        if len(words) == 3 and words[0] == WHISPER_COMMAND:
            # A whisper: sent to its name, and shown in that name's whisper box.
            net.SendWhisperPacket(words[1], words[2])
            line = "%s : %s" % (player.GetName(), words[2])
            if self.whispers is not None:
                self.whispers.show_whisper(words[1])
                self.whispers.append_whisper(chat.WHISPER_TYPE_CHAT, words[1], line)
            else:
                chat.AppendWhisper(chat.WHISPER_TYPE_CHAT, words[1], line)
            dbg.Tracen("Nerim demo: whispers %s to %s" % (words[2], words[1]))
        elif text:
            net.SendChatPacket(text, CHAT_TYPE_TALKING)
            dbg.Tracen("Nerim demo: says %s" % text)
        self.close_line()
        return 1

    def on_key(self, key):
        if not self.opened:
            return 0
        moves = {VK_LEFT: ime.MoveLeft, VK_RIGHT: ime.MoveRight, VK_HOME: ime.MoveHome, VK_END: ime.MoveEnd}
        if key in moves:
            moves[key]()
            return 1
        if key == VK_DELETE:
            ime.Delete()
            self.show_text()
            return 1
        return 0

    def close(self):
        messenger.SetMessengerHandler(None)
        messenger.Destroy()
        if self.opened:
            self.close_line()
        for handle in (self.line, self.edit, self.board):
            wndMgr.Hide(handle)
            wndMgr.Destroy(handle)
