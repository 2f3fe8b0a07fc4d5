# The demo's quest dialogue and quest board, small windows of our own. The game window (demonet.py)
# hands on the connection's "OpenQuestWindow": a dialogue window at the bottom of the screen drives
# its event set through the event module every frame (typed out, drawn over its bar), lists a
# question's answers as bars to click (the answer goes to the server and the dialogue closes) and a
# "done" line that closes it. The quest board, a narrow one at the top's middle, lists the quest
# module's first quest (its title, then the seconds left on its clock), refreshed on "RefreshQuest"
# and twice a second.
import dbg
import event
import quest
import wndMgr

FONT = "Tahoma:12"


class _Quiet(object):
    pass


# One answer's bar: a click sends its position.
class _Answer(object):
    def __init__(self, dialog, position):
        self.dialog = dialog
        self.position = position

    def OnMouseLeftButtonDown(self):
        self.dialog.answer(self.position)
        return True


# The dialogue's "done" line: a click closes the dialogue.
class _Done(object):
    def __init__(self, dialog):
        self.dialog = dialog

    def OnMouseLeftButtonDown(self):
        self.dialog.close()
        return True


class QuestDialog(object):
    WIDTH = 360
    HEIGHT = 190
    LINE = 18

    def __init__(self, screen_width, screen_height, skin, index):
        self.index = index
        self.quiet = _Quiet()
        self.x = (screen_width - self.WIDTH) // 2
        self.y = screen_height - self.HEIGHT - 40
        self.board = wndMgr.RegisterBar(self, "UI")
        wndMgr.SetWindowPosition(self.board, self.x, self.y)
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xD0202838)
        self.children = []
        self.events = []
        self.rows = 0
        # The question's answers as listed: (text, the click's events).
        self.answers = []
        self.open = True
        event.SetEventHandler(index, self)
        event.SetEventSetWidth(index, self.WIDTH - 24)
        wndMgr.Show(self.board)
        dbg.Tracen("Nerim demo: the quest dialogue opens (skin %d, set %d)" % (skin, index))

    # The frame's update: the set typed on at the board's top left (the module negates y).
    def update(self):
        if self.open:
            event.UpdateEventSet(self.index, self.x + 12, -(self.y + 10))

    # The bar is drawn; the dialogue's lines over it.
    def OnRender(self):
        if self.open:
            event.RenderEventSet(self.index)

    # ---- the event set's callbacks
    def MakeNextButton(self, kind):
        if kind == event.BUTTON_TYPE_DONE:
            self._row("[ done ]", _Done(self))

    def MakeQuestion(self, count):
        dbg.Tracen("Nerim demo: the keeper asks a question of %d answers" % count)

    def AppendQuestion(self, text, position):
        events = _Answer(self, position)
        self._row("%d. %s" % (position + 1, text), events)
        self.answers.append((text, events))
        dbg.Tracen("Nerim demo: the quest dialogue offers %d. %s" % (position + 1, text))

    def DoneEvent(self):
        dbg.Tracen("Nerim demo: the quest dialogue is done")

    def answer(self, position):
        dbg.Tracen("Nerim demo: answer %d sent" % (position + 1))
        event.SelectAnswer(self.index, position)
        self.close()

    # A clickable row under the typed text.
    def _row(self, text, events):
        bar = wndMgr.RegisterBar(events, "UI")
        wndMgr.SetParent(bar, self.board)
        wndMgr.SetWindowPosition(bar, 12, self.HEIGHT - 8 - self.LINE * (self.rows + 1))
        wndMgr.SetWindowSize(bar, self.WIDTH - 24, self.LINE - 2)
        wndMgr.SetColor(bar, 0xC0405070)
        wndMgr.Show(bar)
        line = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(line, bar)
        wndMgr.SetWindowPosition(line, 6, 1)
        wndMgr.SetFontName(line, FONT)
        wndMgr.SetText(line, text)
        wndMgr.Show(line)
        self.children += [line, bar]
        self.events.append(events)
        self.rows += 1

    def close(self):
        if not self.open:
            return
        self.open = False
        event.ClearEventSet(self.index)
        for handle in self.children:
            wndMgr.Destroy(handle)
        self.children = []
        self.events = []
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)


class QuestBoard(object):
    WIDTH = 150
    LINE = 17
    LINES = 2
    EVERY = 30

    def __init__(self, screen_width):
        self.quiet = _Quiet()
        height = 6 + self.LINE * self.LINES
        self.board = wndMgr.RegisterBar(self.quiet, "UI")
        wndMgr.SetWindowPosition(self.board, (screen_width - self.WIDTH) // 2, 8)
        wndMgr.SetWindowSize(self.board, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xC0262E3D)
        self.lines = []
        for i in range(self.LINES):
            line = wndMgr.RegisterTextLine(self.quiet, "UI")
            wndMgr.SetParent(line, self.board)
            wndMgr.SetWindowPosition(line, 6, 3 + self.LINE * i)
            wndMgr.SetFontName(line, FONT)
            wndMgr.Show(line)
            self.lines.append(line)
        self.frames = 0
        self.logged = False
        self.dialogs = []
        wndMgr.Show(self.board)

    def open_dialog(self, screen_width, screen_height, skin, index):
        self.dialogs = [dialog for dialog in self.dialogs if dialog.open]
        self.dialogs.append(QuestDialog(screen_width, screen_height, skin, index))

    def refresh(self):
        texts = ["No quest", ""]
        if quest.GetQuestCount() > 0:
            title, icon, counter_name, counter = quest.GetQuestData(0)
            clock_name, left = quest.GetQuestLastTime(0)
            texts = [title, "%s: %d s" % (clock_name, left)]
            if not self.logged:
                self.logged = True
                dbg.Tracen("Nerim demo: the quest board lists %s, %s %d s" % (title, clock_name, left))
        for line, text in zip(self.lines, texts):
            wndMgr.SetText(line, text)

    def update(self):
        for dialog in self.dialogs:
            dialog.update()
        self.frames += 1
        if self.frames % self.EVERY == 1:
            self.refresh()

    def close(self):
        for dialog in self.dialogs:
            dialog.close()
        self.dialogs = []
        for line in self.lines:
            wndMgr.Destroy(line)
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
