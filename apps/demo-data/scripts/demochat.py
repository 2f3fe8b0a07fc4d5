# The demo's chat, made by the HUD (demohud.py) once the game is entered: the connection's insult
# filter on (the servers' shout holds the locale's listed word), the chat board (board 0, a view
# board: lines fade after five seconds) at the lower left, its lines ending at board_bottom, the chat
# log (board 1, a log board in a panel at log_place: x, y, width, height) and the whisper box at
# whisper_box (x, y, width, height; the lower right unless given).
#
# The log shows the chat model's history, which keeps the lines the board has faded: L (key) or a
# click on the board's lines opens it in place of the board, with its newest lines; Page Up and the
# wheel over it go back to older ones, Page Down forward again; L, or a click on its "[ close ]" line
# at its top right, closes it. The whisper box shows one
# conversation at a time: Elif's until a whisper comes from, or goes to, another name, whose box it
# then shows. The game window hands its whispers here ("OnRecvWhisper"); they are appended to the
# whisper window of their sender.
import app
import chat
import dbg
import net
import wndMgr

WHISPER_PARTNER = "Elif"
BOARD_HEIGHT = 120
BOX_WIDTH = 300
BOX_HEIGHT = 96
MARGIN = 12
LOG_COLOUR = 0xE0262E3D
LOG_PAD = 4
LOG_LINES_MAX = 10
# Lines a notch of the wheel moves the log by.
WHEEL_LINES = 3
# The log's close line.
CLOSE_WIDTH = 64
CLOSE_COLOUR = 0xFF405070
CLOSE_FONT = "Tahoma:12"


class _Painter(object):
    # A window over the whole screen that takes no clicks: the boards' update and drawing.
    def __init__(self, owner):
        self.owner = owner

    def OnUpdate(self):
        self.owner.update()

    def OnRender(self):
        self.owner.render()


class _BoardLines(object):
    # Over the board's shown lines: a click opens the log.
    def __init__(self, owner):
        self.owner = owner

    def OnMouseLeftButtonDown(self):
        return 1

    def OnMouseLeftButtonUp(self):
        self.owner.open_log()
        return 1


class _LogPanel(object):
    # The log's panel takes the clicks over it and scrolls on the wheel.
    def __init__(self, owner):
        self.owner = owner

    def OnMouseLeftButtonDown(self):
        return 1

    def OnMouseLeftButtonUp(self):
        return 1

    def OnMouseWheel(self, delta):
        self.owner.scroll_log(WHEEL_LINES if delta > 0 else -WHEEL_LINES)
        return 1


class _LogClose(object):
    # The log's close line: a click (the release after its own press) closes the log.
    def __init__(self, owner):
        self.owner = owner
        self.pressed = False

    def OnMouseLeftButtonDown(self):
        self.pressed = True
        return 1

    def OnMouseLeftButtonUp(self):
        if self.pressed:
            self.pressed = False
            self.owner.close_log()
        return 1


class _LogLines(object):
    # The log's lines, drawn as the panel's child: inside its clip.
    def OnRender(self):
        chat.Render(chat.CHAT_SET_LOG_WINDOW)


class DemoChat(object):
    def __init__(self, screen_width, screen_height, board_bottom=None, whisper_box=None, log_place=None):
        if board_bottom is None:
            board_bottom = screen_height - MARGIN
        if whisper_box is None:
            whisper_box = (screen_width - BOX_WIDTH - MARGIN, screen_height - BOX_HEIGHT - MARGIN, BOX_WIDTH,
                           BOX_HEIGHT)
        if log_place is None:
            log_place = (MARGIN // 2, max(0, board_bottom - 2 * BOARD_HEIGHT), min(2 * BOX_WIDTH, screen_width),
                         2 * BOARD_HEIGHT)
        net.EnableChatInsultFilter(1)
        chat.CreateChatSet(chat.CHAT_SET_CHAT_WINDOW)
        chat.SetPosition(chat.CHAT_SET_CHAT_WINDOW, MARGIN, board_bottom)
        chat.SetHeight(chat.CHAT_SET_CHAT_WINDOW, BOARD_HEIGHT)
        chat.SetBoardState(chat.CHAT_SET_CHAT_WINDOW, chat.BOARD_STATE_VIEW)
        self.board_bottom = board_bottom
        self.step = chat.GetLineStep(chat.CHAT_SET_CHAT_WINDOW)
        self.box = whisper_box
        dbg.Tracen("Nerim demo: the whisper box stands at (%d, %d) %d x %d" % tuple(whisper_box))
        # The conversation the box shows.
        self.partner = None
        self.show_whisper(WHISPER_PARTNER)
        # The whispers that came into the box.
        self.whispers = 0
        self._make_log(log_place)
        self.painter = _Painter(self)
        self.window = wndMgr.Register(self.painter, "UI")
        wndMgr.SetWindowSize(self.window, screen_width, screen_height)
        wndMgr.AddFlag(self.window, "not_pick")
        wndMgr.Show(self.window)
        # The painter's child: hidden with it.
        self.board_events = _BoardLines(self)
        self.board_lines = wndMgr.Register(self.board_events, "UI")
        wndMgr.SetParent(self.board_lines, self.window)
        self.board_width = log_place[2]
        self.board_shown = -1

    # ---- the log: a panel as tall as its lines, at the bottom of its place
    def _make_log(self, place):
        x, y, width, height = place
        chat.CreateChatSet(chat.CHAT_SET_LOG_WINDOW)
        chat.SetBoardState(chat.CHAT_SET_LOG_WINDOW, chat.BOARD_STATE_LOG)
        step = chat.GetLineStep(chat.CHAT_SET_LOG_WINDOW)
        self.log_lines = max(1, min(LOG_LINES_MAX, (height - 2 * LOG_PAD) // step))
        panel_height = self.log_lines * step + 2 * LOG_PAD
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
        # The close line at the top right, over the right end of the top line, which the log's short
        # lines leave free.
        self.close_events = _LogClose(self)
        self.close_line = wndMgr.RegisterBar(self.close_events, "UI")
        wndMgr.SetParent(self.close_line, self.log)
        close_x, close_y = width - CLOSE_WIDTH - LOG_PAD, LOG_PAD
        wndMgr.SetWindowPosition(self.close_line, close_x, close_y)
        wndMgr.SetWindowSize(self.close_line, CLOSE_WIDTH, step)
        wndMgr.SetColor(self.close_line, CLOSE_COLOUR)
        wndMgr.Show(self.close_line)
        self.close_text = wndMgr.RegisterTextLine(self.close_events, "UI")
        wndMgr.SetParent(self.close_text, self.close_line)
        wndMgr.SetWindowPosition(self.close_text, CLOSE_WIDTH // 2, 0)
        wndMgr.SetFontName(self.close_text, CLOSE_FONT)
        wndMgr.SetHorizontalAlign(self.close_text, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetText(self.close_text, "[ close ]")
        wndMgr.AddFlag(self.close_text, "not_pick")
        wndMgr.Show(self.close_text)
        dbg.Tracen("Nerim demo: the chat log stands at (%d, %d) %d x %d, %d lines"
                   % (x, top, width, panel_height, self.log_lines))
        dbg.Tracen("Nerim demo: the chat log's close line stands at (%d, %d) %d x %d"
                   % (x + close_x, top + close_y, CLOSE_WIDTH, step))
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
        self._trace_log("opens")

    def close_log(self):
        if not self.log_open:
            return
        self.log_open = False
        wndMgr.Hide(self.log)
        dbg.Tracen("Nerim demo: the chat log closes")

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

    # The keys the log takes: L, and Page Up and Down while it is open.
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
        return False

    # The board's lines take clicks where they show.
    def _place_board_lines(self):
        shown = 0 if self.log_open else chat.GetVisibleLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if shown == self.board_shown:
            return
        self.board_shown = shown
        if shown == 0:
            wndMgr.Hide(self.board_lines)
            return
        height = shown * self.step
        wndMgr.SetWindowPosition(self.board_lines, MARGIN, self.board_bottom - height)
        wndMgr.SetWindowSize(self.board_lines, self.board_width, height)
        wndMgr.Show(self.board_lines)
        dbg.Tracen("Nerim demo: the chat board's lines stand at (%d, %d) %d x %d"
                   % (MARGIN, self.board_bottom - height, self.board_width, height))

    # ---- the whisper box
    def show_whisper(self, name):
        if name == self.partner:
            return
        self.partner = name
        chat.CreateWhisper(name)
        chat.SetWhisperBoxSize(name, self.box[2], self.box[3])
        dbg.Tracen("Nerim demo: the whisper box shows %s" % name)

    def on_whisper(self, type, name, line, empire, country):
        self.show_whisper(name)
        chat.AppendWhisper(type, name, line, empire, country)
        self.whispers += 1
        dbg.Tracen("Nerim demo: the whisper box of %s shows %s" % (name, line))

    # ---- the frame
    def update(self):
        chat.Update(chat.CHAT_SET_CHAT_WINDOW)
        if self.log_open:
            self._follow_log()
            chat.Update(chat.CHAT_SET_LOG_WINDOW)
        self._place_board_lines()

    def render(self):
        if not self.log_open:
            chat.Render(chat.CHAT_SET_CHAT_WINDOW)
        chat.RenderWhisper(self.partner, self.box[0], self.box[1])

    def close(self):
        for handle in (self.board_lines, self.close_text, self.close_line, self.log_text, self.log,
                       self.window):
            wndMgr.Hide(handle)
            wndMgr.Destroy(handle)
        chat.Clear()
