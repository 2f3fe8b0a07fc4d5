# The demo's chat, made by the HUD (demohud.py) once the game is entered: the connection's insult
# filter on (the servers' shout holds the locale's listed word), the chat board (board 0, a view
# board: lines fade after five seconds) at the lower left, its lines ending at board_bottom, the chat
# log (board 1, a log board in a panel at log_place: x, y, width, height) and the whisper box at
# whisper_box (x, y, width, height; the lower right unless given).
#
# The log shows the chat model's history, which keeps the lines the board has faded: L (key) or a
# click on the board's lines opens it in place of the board, with its newest lines; Page Up and the
# wheel over it go back to older ones, Page Down forward again; L, Escape, or a click on its
# "[ close ]" line on its title line, closes it. The board's lines and the whisper box stand on backs
# of their own that hide what lies under them. The whisper box shows one conversation at a time,
# its partner's name on its title line: Elif's until a whisper comes from, or goes to, another name,
# whose box it then shows. The game window hands its whispers here ("OnRecvWhisper"); they are
# appended to the whisper window of their sender, a long one as several lines broken between words
# (the box's own breaking goes by letters). B, or a click on its "x", closes the box (Escape too when
# no window above it is open), B opens it again.
import sys

import app
import chat
import dbg
import demoevents
import net
import systemSetting
import wndMgr

WHISPER_PARTNER = "Elif"
BOARD_HEIGHT = 120
# The most lines the board shows at once: a burst of lines (lines typed or said quickly, a long one's
# rows) would otherwise stand over the items window above it while the older ones fade.
BOARD_LINES = 5
BOX_WIDTH = 300
BOX_HEIGHT = 96
MARGIN = 12
LOG_COLOUR = 0xFF262E3D
BACK_COLOUR = 0xFF262E3D
OUTLINE_COLOUR = 0xFF7F93B5
# The whisper box's title line, over its lines.
BOX_TITLE = 18
# The chat's face at its size (the chat model's font: the default face at 19).
CHAT_FONT = "\xb1\xbc\xb8\xb2\xc3\xbc:19"
# What a flag before a line takes of its width.
FLAG_ADVANCE = 22
LOG_PAD = 4
LOG_LINES_MAX = 10
# Lines a notch of the wheel moves the log by.
WHEEL_LINES = 3
# The log's close line.
CLOSE_WIDTH = 64
CLOSE_COLOUR = 0xFF405070
CLOSE_FONT = "Tahoma:12"
# The title lines' colour, and the close lines' letters: light, dimmer than the chat's lines.
TITLE_COLOUR = (0.55, 0.75, 0.95)
CLOSE_TEXT_COLOUR = (0.75, 0.75, 0.75)


class _Painter(object):
    # A window over the whole screen that takes no clicks: the boards' update. The board's lines and
    # the whisper box are its children: hidden with it.
    def __init__(self, owner):
        self.owner = owner

    def OnUpdate(self):
        self.owner.update()


class _BoardLines(object):
    # The back of the board's shown lines: a click opens the log.
    def __init__(self, owner):
        self.owner = owner

    def OnMouseLeftButtonDown(self):
        return 1

    def OnMouseLeftButtonUp(self):
        self.owner.open_log()
        return 1


class _BoardText(object):
    # The board's lines, drawn over their back.
    def OnRender(self):
        chat.Render(chat.CHAT_SET_CHAT_WINDOW)


class _LogPanel(object):
    # The log's panel takes the clicks over it and scrolls on the wheel; Escape closes it.
    def __init__(self, owner):
        self.owner = owner

    def OnMouseLeftButtonDown(self):
        return 1

    def OnMouseLeftButtonUp(self):
        return 1

    def OnMouseWheel(self, delta):
        self.owner.scroll_log(WHEEL_LINES if delta > 0 else -WHEEL_LINES)
        return 1

    def OnPressEscapeKey(self):
        if not self.owner.log_open:
            return 0
        self.owner.close_log("Escape")
        return 1


class _LogLines(object):
    # The log's lines, drawn as the panel's child: inside its clip.
    def OnRender(self):
        chat.Render(chat.CHAT_SET_LOG_WINDOW)


class _WhisperBox(object):
    # The whisper box's back: takes the clicks over it; Escape closes it.
    def __init__(self, owner):
        self.owner = owner

    def OnMouseLeftButtonDown(self):
        return 1

    def OnMouseLeftButtonUp(self):
        return 1

    def OnPressEscapeKey(self):
        return 1 if self.owner.close_whisper_box("Escape") else 0


class _WhisperLines(object):
    # The conversation, drawn over the box's back under its title line.
    def __init__(self, owner):
        self.owner = owner

    def OnRender(self):
        box = self.owner.box
        chat.RenderWhisper(self.owner.partner, box[0], box[1] + BOX_TITLE)


class _Quiet(object):
    pass


# Words of text in lines as wide as limit (the first first_limit), each line measured by width(): a
# word wider than a whole line is broken where it reaches the end.
def wrap(text, first_limit, limit, width):
    lines = []
    line = ""
    for word in text.split(" "):
        room = first_limit if not lines else limit
        joined = word if not line else line + " " + word
        if width(joined) <= room:
            line = joined
            continue
        if line:
            lines.append(line)
            room = limit
        line = word
        while len(line) > 1 and width(line) > room:
            cut = len(line) - 1
            while cut > 1 and width(line[:cut]) > room:
                cut -= 1
            lines.append(line[:cut])
            line = line[cut:]
    lines.append(line)
    return lines


class DemoChat(object):
    def __init__(self, screen_width, screen_height, board_bottom=None, whisper_box=None, log_place=None):
        if board_bottom is None:
            board_bottom = screen_height - MARGIN
        if whisper_box is None:
            whisper_box = (screen_width - BOX_WIDTH - MARGIN, screen_height - BOX_HEIGHT - BOX_TITLE - MARGIN,
                           BOX_WIDTH, BOX_HEIGHT + BOX_TITLE)
        if log_place is None:
            log_place = (MARGIN // 2, max(0, board_bottom - 2 * BOARD_HEIGHT), min(2 * BOX_WIDTH, screen_width),
                         2 * BOARD_HEIGHT)
        net.EnableChatInsultFilter(1)
        chat.CreateChatSet(chat.CHAT_SET_CHAT_WINDOW)
        chat.SetPosition(chat.CHAT_SET_CHAT_WINDOW, MARGIN, board_bottom)
        # The board keeps its newest lines within this height when arranged: BOARD_LINES of them.
        chat.SetHeight(chat.CHAT_SET_CHAT_WINDOW, BOARD_HEIGHT - chat.GetLineStep(chat.CHAT_SET_CHAT_WINDOW))
        chat.SetBoardState(chat.CHAT_SET_CHAT_WINDOW, chat.BOARD_STATE_VIEW)
        self.board_bottom = board_bottom
        self.step = chat.GetLineStep(chat.CHAT_SET_CHAT_WINDOW)
        self.box = whisper_box
        self.quiet = _Quiet()
        self.measure = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetFontName(self.measure, CHAT_FONT)
        self._make_log(log_place)
        self.painter = _Painter(self)
        self.window = wndMgr.Register(self.painter, "UI")
        wndMgr.SetWindowSize(self.window, screen_width, screen_height)
        wndMgr.AddFlag(self.window, "not_pick")
        wndMgr.Show(self.window)
        # The board's lines on their back.
        self.board_events = _BoardLines(self)
        self.board_lines = wndMgr.RegisterBar(self.board_events, "UI")
        wndMgr.SetParent(self.board_lines, self.window)
        wndMgr.SetColor(self.board_lines, BACK_COLOUR)
        # Handlers are held weakly by their windows: kept here.
        self.board_drawing = _BoardText()
        self.board_text = wndMgr.Register(self.board_drawing, "UI")
        wndMgr.SetParent(self.board_text, self.board_lines)
        wndMgr.AddFlag(self.board_text, "not_pick")
        wndMgr.Show(self.board_text)
        self.board_width = log_place[2]
        self.board_shown = -1
        self.history = 0
        # The board's and the log's lines keep within their width: a longer one comes as rows broken
        # between words.
        chat.SetWrapWidth(self.board_width - 2 * LOG_PAD - 10)
        self._make_whisper_box()
        dbg.Tracen("Nerim demo: the whisper box stands at (%d, %d) %d x %d" % tuple(whisper_box))
        # The conversation the box shows.
        self.partner = None
        self.show_whisper(WHISPER_PARTNER)
        # The whispers that came into the box.
        self.whispers = 0

    # ---- the whisper box: a back with its title line and close line, the conversation under them
    def _make_whisper_box(self):
        x, y, width, height = self.box
        self.box_events = _WhisperBox(self)
        self.whisper_board = wndMgr.RegisterBar(self.box_events, "UI")
        wndMgr.SetParent(self.whisper_board, self.window)
        wndMgr.SetWindowPosition(self.whisper_board, x, y)
        wndMgr.SetWindowSize(self.whisper_board, width, height)
        wndMgr.SetColor(self.whisper_board, BACK_COLOUR)
        outline = wndMgr.RegisterBox(self.quiet, "UI")
        wndMgr.SetParent(outline, self.whisper_board)
        wndMgr.SetWindowPosition(outline, 0, 0)
        wndMgr.SetWindowSize(outline, width, height)
        wndMgr.SetColor(outline, OUTLINE_COLOUR)
        wndMgr.AddFlag(outline, "not_pick")
        wndMgr.Show(outline)
        self.box_title = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(self.box_title, self.whisper_board)
        wndMgr.SetWindowPosition(self.box_title, 6, 2)
        wndMgr.SetFontName(self.box_title, CLOSE_FONT)
        wndMgr.SetFontColor(self.box_title, *TITLE_COLOUR)
        wndMgr.AddFlag(self.box_title, "not_pick")
        wndMgr.Show(self.box_title)
        self.box_close_events = demoevents.Release(lambda: self.close_whisper_box("its close line"))
        self.box_close = wndMgr.RegisterBar(self.box_close_events, "UI")
        wndMgr.SetParent(self.box_close, self.whisper_board)
        close_x = width - 20
        wndMgr.SetWindowPosition(self.box_close, close_x, 2)
        wndMgr.SetWindowSize(self.box_close, 18, BOX_TITLE - 4)
        wndMgr.SetColor(self.box_close, CLOSE_COLOUR)
        wndMgr.Show(self.box_close)
        text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(text, self.box_close)
        wndMgr.SetWindowPosition(text, 9, 0)
        wndMgr.SetFontName(text, CLOSE_FONT)
        wndMgr.SetHorizontalAlign(text, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetText(text, "x")
        wndMgr.SetFontColor(text, *CLOSE_TEXT_COLOUR)
        wndMgr.AddFlag(text, "not_pick")
        wndMgr.Show(text)
        self.box_drawing = _WhisperLines(self)
        self.box_lines = wndMgr.Register(self.box_drawing, "UI")
        wndMgr.SetParent(self.box_lines, self.whisper_board)
        wndMgr.SetWindowPosition(self.box_lines, 0, BOX_TITLE)
        wndMgr.SetWindowSize(self.box_lines, width, height - BOX_TITLE)
        wndMgr.AddFlag(self.box_lines, "not_pick")
        wndMgr.Show(self.box_lines)
        dbg.Tracen("Nerim demo: the whisper box's close line stands at (%d, %d) %d x %d"
                   % (x + close_x, y + 2, 18, BOX_TITLE - 4))
        self.box_open = False
        self.open_whisper_box(None)

    def open_whisper_box(self, how):
        if self.box_open:
            return False
        self.box_open = True
        wndMgr.Show(self.whisper_board)
        self._take_place("whisper", self.box)
        if how:
            dbg.Tracen("Nerim demo: the whisper box opens (%s)" % how)
        return True

    def close_whisper_box(self, how):
        if not self.box_open:
            return False
        self.box_open = False
        wndMgr.Hide(self.whisper_board)
        self._take_place("whisper", None)
        dbg.Tracen("Nerim demo: the whisper box closes (%s)" % how)
        return True

    @staticmethod
    def _take_place(name, place):
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place(name, place)

    # ---- the log: a panel as tall as its lines and its title line, at the bottom of its place
    def _make_log(self, place):
        x, y, width, height = place
        chat.CreateChatSet(chat.CHAT_SET_LOG_WINDOW)
        chat.SetBoardState(chat.CHAT_SET_LOG_WINDOW, chat.BOARD_STATE_LOG)
        step = chat.GetLineStep(chat.CHAT_SET_LOG_WINDOW)
        self.log_place = place
        # Its lines under the title line, which holds the close line.
        self.log_lines = max(1, min(LOG_LINES_MAX, (height - 2 * LOG_PAD) // step - 1))
        panel_height = (self.log_lines + 1) * step + 2 * LOG_PAD
        top = y + height - panel_height
        chat.SetPosition(chat.CHAT_SET_LOG_WINDOW, x + LOG_PAD + 2, y + height - LOG_PAD)
        # The board shows the lines that keep 12 + (k - 1) * step below its height + step, and its end
        # position runs its newest line from (height + step) / step to the last: with this height it
        # shows log_lines lines and goes back as far as the oldest.
        chat.SetHeight(chat.CHAT_SET_LOG_WINDOW, (self.log_lines - 1) * step - step // 4)
        self.log_events = _LogPanel(self)
        self.log = wndMgr.RegisterBar(self.log_events, "UI")
        wndMgr.SetWindowPosition(self.log, x, top)
        wndMgr.SetWindowSize(self.log, width, panel_height)
        wndMgr.SetColor(self.log, LOG_COLOUR)
        wndMgr.EnableScissorRect(self.log)
        # Over the boards that open later in its place, once it is opened.
        wndMgr.AddFlag(self.log, "float")
        self.log_drawing = _LogLines()
        self.log_text = wndMgr.Register(self.log_drawing, "UI")
        wndMgr.SetParent(self.log_text, self.log)
        wndMgr.SetWindowPosition(self.log_text, 0, 0)
        wndMgr.SetWindowSize(self.log_text, width, panel_height)
        wndMgr.AddFlag(self.log_text, "not_pick")
        wndMgr.Show(self.log_text)
        outline = wndMgr.RegisterBox(self.quiet, "UI")
        wndMgr.SetParent(outline, self.log)
        wndMgr.SetWindowPosition(outline, 0, 0)
        wndMgr.SetWindowSize(outline, width, panel_height)
        wndMgr.SetColor(outline, OUTLINE_COLOUR)
        wndMgr.AddFlag(outline, "not_pick")
        wndMgr.Show(outline)
        title = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(title, self.log)
        wndMgr.SetWindowPosition(title, LOG_PAD + 2, LOG_PAD + 4)
        wndMgr.SetFontName(title, CLOSE_FONT)
        wndMgr.SetFontColor(title, *TITLE_COLOUR)
        wndMgr.SetText(title, "Chat log")
        wndMgr.AddFlag(title, "not_pick")
        wndMgr.Show(title)
        # The close line at the right end of the title line, over none of the lines.
        self.close_events = demoevents.Release(lambda: self.close_log("its close line"))
        self.close_line = wndMgr.RegisterBar(self.close_events, "UI")
        wndMgr.SetParent(self.close_line, self.log)
        close_x, close_y = width - CLOSE_WIDTH - LOG_PAD, LOG_PAD
        wndMgr.SetWindowPosition(self.close_line, close_x, close_y)
        wndMgr.SetWindowSize(self.close_line, CLOSE_WIDTH, step)
        wndMgr.SetColor(self.close_line, CLOSE_COLOUR)
        wndMgr.Show(self.close_line)
        self.close_text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(self.close_text, self.close_line)
        wndMgr.SetWindowPosition(self.close_text, CLOSE_WIDTH // 2, 4)
        wndMgr.SetFontName(self.close_text, CLOSE_FONT)
        wndMgr.SetHorizontalAlign(self.close_text, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetText(self.close_text, "[ close ]")
        wndMgr.AddFlag(self.close_text, "not_pick")
        wndMgr.Show(self.close_text)
        dbg.Tracen("Nerim demo: the chat log stands at (%d, %d) %d x %d, %d lines"
                   % (x, top, width, panel_height, self.log_lines))
        dbg.Tracen("Nerim demo: the chat log's close line stands at (%d, %d) %d x %d"
                   % (x + close_x, top + close_y, CLOSE_WIDTH, step))
        self.log_rect = (x, top, width, panel_height)
        self.log_open = False
        # Lines back from the newest; the history's count and the board's shown lines when arranged.
        self.log_back = 0
        self.log_count = 0
        self.log_shown = 0

    def open_log(self):
        if self.log_open:
            return
        self.log_open = True
        self.log_back = 0
        self._arrange_log()
        wndMgr.Show(self.log)
        wndMgr.SetTop(self.log)
        wndMgr.Hide(self.board_lines)
        self.board_shown = -1
        self._take_place("log", self.log_rect)
        self._trace_log("opens")

    def close_log(self, how="L"):
        if not self.log_open:
            return
        self.log_open = False
        wndMgr.Hide(self.log)
        self._take_place("log", None)
        dbg.Tracen("Nerim demo: the chat log closes (%s)" % how)

    # Older lines (lines > 0) or newer ones.
    def scroll_log(self, lines):
        if not self.log_open:
            return
        back = self.log_back
        self.log_back += lines
        self._arrange_log()
        if self.log_back != back:
            self._trace_log("scrolls")

    def _arrange_log(self):
        count = chat.GetLineCount(chat.CHAT_SET_LOG_WINDOW)
        # The newest line shown is the last - back'th; the board's end position takes it from the
        # oldest it can end at (log_lines - 1) to the newest.
        span = count - self.log_lines
        self.log_back = min(max(self.log_back, 0), max(span, 0))
        ends_at = span - self.log_back
        if span <= 0 or ends_at >= span:
            position = 1.0
        else:
            position = (ends_at + 0.5) / span
        chat.SetEndPos(chat.CHAT_SET_LOG_WINDOW, position)
        chat.ArrangeShowingChat(chat.CHAT_SET_LOG_WINDOW)
        self.log_count = count
        self.log_shown = chat.GetVisibleLineCount(chat.CHAT_SET_LOG_WINDOW)

    def _trace_log(self, what):
        newest = self.log_count - self.log_back
        dbg.Tracen("Nerim demo: the chat log %s: lines %d to %d of %d"
                   % (what, newest - self.log_shown + 1, newest, self.log_count))

    # While open, new lines keep the log where it is: the newest in view, or the lines scrolled back to.
    # An append at the history's limit adds a line to the board's shown lines without changing the count.
    def _follow_log(self):
        count = chat.GetLineCount(chat.CHAT_SET_LOG_WINDOW)
        shown = chat.GetVisibleLineCount(chat.CHAT_SET_LOG_WINDOW)
        if count == self.log_count and shown == self.log_shown:
            return
        if self.log_back > 0:
            self.log_back += count - self.log_count
        self._arrange_log()

    # The keys the log takes: L, and Page Up and Down while it is open; and B, the whisper box's.
    def key(self, key, pressed):
        if key == app.DIK_L:
            if pressed:
                (self.close_log if self.log_open else self.open_log)()
            return True
        if key in (app.DIK_PGUP, app.DIK_PGDN) and self.log_open:
            if pressed:
                page = max(1, self.log_lines - 1)
                self.scroll_log(page if key == app.DIK_PGUP else -page)
            return True
        if key == app.DIK_B:
            if pressed and not self.close_whisper_box("B"):
                self.open_whisper_box("B")
            return True
        return False

    # The board's lines stand on their back, which takes clicks where they show.
    def _place_board_lines(self):
        shown = 0 if self.log_open else chat.GetVisibleLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if shown == self.board_shown:
            return
        self.board_shown = shown
        if shown == 0:
            wndMgr.Hide(self.board_lines)
            dbg.Tracen("Nerim demo: the chat board's lines are gone")
            return
        height = shown * self.step + 4
        place = (MARGIN - 4, self.board_bottom - height, self.board_width, height)
        wndMgr.SetWindowPosition(self.board_lines, place[0], place[1])
        wndMgr.SetWindowSize(self.board_lines, place[2], place[3])
        wndMgr.SetWindowPosition(self.board_text, 0, 0)
        wndMgr.SetWindowSize(self.board_text, place[2], place[3])
        wndMgr.Show(self.board_lines)
        dbg.Tracen("Nerim demo: the chat board's lines stand at (%d, %d) %d x %d" % place)

    # ---- the whisper box
    def show_whisper(self, name):
        if name == self.partner:
            return
        self.partner = name
        chat.CreateWhisper(name)
        chat.SetWhisperBoxSize(name, self.box[2], self.box[3] - BOX_TITLE)
        wndMgr.SetText(self.box_title, "Whisper: %s" % name)
        dbg.Tracen("Nerim demo: the whisper box shows %s" % name)

    def _width(self, text):
        wndMgr.SetText(self.measure, text)
        return wndMgr.GetTextSize(self.measure)[0]

    # A whisper line into name's box, broken between words into lines the box's width holds (the
    # first beside its flags, which only it keeps).
    def append_whisper(self, type, name, line, empire=0, country=""):
        flags = 0
        if country and systemSetting.IsShowCountryFlag():
            flags += 1
        if empire and systemSetting.IsShowEmpireFlag():
            flags += 1
        width = self.box[2] - 4
        lines = wrap(line, width - flags * FLAG_ADVANCE, width, self._width)
        for i, text in enumerate(lines):
            if i == 0:
                chat.AppendWhisper(type, name, text, empire, country)
            else:
                chat.AppendWhisper(type, name, text, 0, "")
        if len(lines) > 1:
            dbg.Tracen("Nerim demo: the whisper box breaks a line in %d: %s" % (len(lines), " | ".join(lines)))

    def on_whisper(self, type, name, line, empire, country):
        self.show_whisper(name)
        self.append_whisper(type, name, line, empire, country)
        self.whispers += 1
        dbg.Tracen("Nerim demo: the whisper box of %s shows %s" % (name, line))

    # ---- the frame
    def update(self):
        # The lines that came (a long one as its rows), named as they come.
        count = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if count > self.history:
            dbg.Tracen("Nerim demo: the chat board takes %d lines" % (count - self.history))
        self.history = count
        if chat.GetVisibleLineCount(chat.CHAT_SET_CHAT_WINDOW) > BOARD_LINES:
            # Arranged again, the board keeps its newest lines only (the others stay in the log).
            chat.SetBoardState(chat.CHAT_SET_CHAT_WINDOW, chat.BOARD_STATE_VIEW)
        chat.Update(chat.CHAT_SET_CHAT_WINDOW)
        if self.log_open:
            self._follow_log()
            chat.Update(chat.CHAT_SET_LOG_WINDOW)
        self._place_board_lines()

    def close(self):
        for handle in (self.board_text, self.board_lines, self.box_lines, self.whisper_board, self.close_text,
                       self.close_line, self.log_text, self.log, self.window, self.measure):
            wndMgr.Hide(handle)
            wndMgr.Destroy(handle)
        chat.Clear()
