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
        self.board = self._window(wndMgr.RegisterBar, None, self.LEFT, self.TOP, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xC0262E3D)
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
        wndMgr.SetColor(self.edit, 0xC01B2232)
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
        self.show_text()
        dbg.Tracen("Nerim demo: the edit line opens")

    def close_line(self):
        self.opened = False
        ime.DisableCaptureInput()
        ime.SetText("")
        wndMgr.HideCursor(self.line)
        wndMgr.SetText(self.line, "")

    def show_text(self):
        if self.opened:
            wndMgr.SetText(self.line, ime.GetText())

    def on_return(self):
        if not self.opened:
            self.open()
            return 1
        text = ime.GetText()
        words = text.split(None, 2)
        if len(words) == 3 and words[0] == WHISPER_COMMAND:
            # A whisper: sent to its name, and shown in that name's whisper box.
            net.SendWhisperPacket(words[1], words[2])
            if self.whispers is not None:
                self.whispers.show_whisper(words[1])
            chat.AppendWhisper(chat.WHISPER_TYPE_CHAT, words[1], "%s : %s" % (player.GetName(), words[2]))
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
