# The demo's quest dialogue and quest board, small windows of our own. The game window (demonet.py)
# hands on the connection's "OpenQuestWindow": a dialogue window in the middle over the HUD drives
# its event set through the event module every frame (typed out and drawn by a plain window over its
# bar: a bar draws itself and calls no script drawing), lists a question's answers in their order as
# bars to click (on the release, the answer goes to the server and the dialogue closes) and a "done"
# line that closes it (and the atlas its map signal opened). The quest board, a narrow one at the
# top's middle, lists the quest module's first quest (its title, then the seconds left on its clock,
# never below zero), refreshed on "RefreshQuest" and twice a second.
#
# NERIM_DEMO_DIALOGUE_PICTURE=FILE saves the frame in which a dialogue first stands whole: its last
# line typed and its answers listed.
import app
import dbg
import event
import os
import quest
import wndMgr

FONT = "Tahoma:12"


class _Quiet(object):
    pass


# A row of the dialogue that acts on a click: on the release after its own press, so that the click
# ends in the row (the dialogue it closes takes the release with it, which would otherwise fall on
# the world under the pointer and walk the character there).
class _Row(object):
    def __init__(self):
        self.pressed = False
        # The row's bar, once listed.
        self.bar = None

    def OnMouseLeftButtonDown(self):
        self.pressed = True
        return True

    def OnMouseLeftButtonUp(self):
        if not self.pressed:
            return False
        self.pressed = False
        self.act()
        return True


# One answer's bar: a click sends its position.
class _Answer(_Row):
    def __init__(self, dialog, position):
        _Row.__init__(self)
        self.dialog = dialog
        self.position = position

    def act(self):
        self.dialog.answer(self.position)


# The typed lines, drawn over the dialogue's bar.
class _Lines(object):
    def __init__(self, dialog):
        self.dialog = dialog

    def OnRender(self):
        self.dialog.render()


# The dialogue's "done" line: a click closes the dialogue.
class _Done(_Row):
    def __init__(self, dialog):
        _Row.__init__(self)
        self.dialog = dialog

    def act(self):
        self.dialog.close()


class QuestDialog(object):
    # The text area holds a line of the engine's 30 letters (the servers' lines stay shorter and break
    # between words), four lines over a question's three answers.
    WIDTH = 240
    HEIGHT = 140
    LINE = 18

    # place: (the middle's x, the bottom); on_close: called once the dialogue has closed.
    def __init__(self, place, skin, index, on_close=None):
        self.index = index
        self.on_close = on_close
        self.quiet = _Quiet()
        self.x = max(0, place[0] - self.WIDTH // 2)
        self.y = max(0, place[1] - self.HEIGHT)
        self.board = wndMgr.RegisterBar(self, "UI")
        wndMgr.SetWindowPosition(self.board, self.x, self.y)
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xFF202838)
        self.lines_events = _Lines(self)
        self.lines = wndMgr.Register(self.lines_events, "UI")
        wndMgr.SetParent(self.lines, self.board)
        wndMgr.SetWindowPosition(self.lines, 0, 0)
        wndMgr.SetWindowSize(self.lines, self.WIDTH, self.HEIGHT)
        wndMgr.AddFlag(self.lines, "not_pick")
        wndMgr.Show(self.lines)
        self.children = [self.lines]
        self.events = []
        # The rows of the block being listed (a question's answers, or the "done" line), top down.
        self.block = 1
        self.rows = 0
        # The question's answers as listed: (text, the click's events).
        self.answers = []
        self.open = True
        event.SetEventHandler(index, self)
        event.SetEventSetWidth(index, self.WIDTH - 24)
        wndMgr.Show(self.board)
        dbg.Tracen("Nerim demo: the quest dialogue opens (skin %d, set %d) at (%d, %d), %d x %d"
                   % (skin, index, self.x, self.y, self.WIDTH, self.HEIGHT))

    # The frame's update: the set typed on at the board's top left (the module negates y).
    def update(self):
        if self.open:
            event.UpdateEventSet(self.index, self.x + 12, -(self.y + 10))

    def render(self):
        if self.open:
            event.RenderEventSet(self.index)

    # The whole dialogue stands: its text is typed to the end (the set waits with nothing left to run)
    # and what it offers is listed.
    def typed(self):
        return self.open and self.rows > 0 and bool(event.IsWait(self.index))

    # ---- the event set's callbacks
    def MakeNextButton(self, kind):
        if kind == event.BUTTON_TYPE_DONE:
            self._block(1)
            self._row("[ done ]", _Done(self))

    def MakeQuestion(self, count):
        self._block(count)
        dbg.Tracen("Nerim demo: the keeper asks a question of %d answers" % count)

    def AppendQuestion(self, text, position):
        events = _Answer(self, position)
        self._row("%d. %s" % (position + 1, text), events)
        self.answers.append((text, events))
        dbg.Tracen("Nerim demo: the quest dialogue offers %d. %s" % (position + 1, text))

    # Escape closes the dialogue as its "done" line does, answering nothing.
    def OnPressEscapeKey(self):
        if not self.open:
            return 0
        dbg.Tracen("Nerim demo: Escape closes the quest dialogue")
        self.close()
        return 1

    def DoneEvent(self):
        dbg.Tracen("Nerim demo: the quest dialogue is done")

    def answer(self, position):
        dbg.Tracen("Nerim demo: answer %d sent" % (position + 1))
        event.SelectAnswer(self.index, position)
        self.close()

    # A block of rows at the board's bottom, listed top down in the order they come.
    def _block(self, count):
        self.block = max(1, count)
        self.rows = 0

    # A clickable row under the typed text.
    def _row(self, text, events):
        bar = wndMgr.RegisterBar(events, "UI")
        wndMgr.SetParent(bar, self.board)
        top = self.HEIGHT - 8 - self.LINE * max(self.block, self.rows + 1)
        wndMgr.SetWindowPosition(bar, 12, top + self.LINE * self.rows)
        wndMgr.SetWindowSize(bar, self.WIDTH - 24, self.LINE - 2)
        wndMgr.SetColor(bar, 0xFF405070)
        dbg.Tracen("Nerim demo: the quest dialogue's row %s stands at (%d, %d) %d x %d"
                   % (text, self.x + 12, top + self.LINE * self.rows + self.y, self.WIDTH - 24, self.LINE - 2))
        wndMgr.Show(bar)
        events.bar = bar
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
        if self.on_close is not None:
            self.on_close()


class QuestBoard(object):
    WIDTH = 150
    LINE = 17
    LINES = 2
    EVERY = 30
    ABOVE = 60

    # The dialogues stand at talk_place (the middle's x, their bottom); without it over the bottom's
    # middle, clear of a skill bar there. The atlas (demomap.py's, when given) that a dialogue's map
    # signal opened closes with the dialogue.
    def __init__(self, screen_width, screen_height, talk_place=None, atlas=None):
        self.quiet = _Quiet()
        self.atlas = atlas
        self.talk_place = talk_place or (screen_width // 2, screen_height - self.ABOVE)
        height = 6 + self.LINE * self.LINES
        self.board = wndMgr.RegisterBar(self.quiet, "UI")
        wndMgr.SetWindowPosition(self.board, (screen_width - self.WIDTH) // 2, 8)
        wndMgr.SetWindowSize(self.board, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xFF262E3D)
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
        # The file of the picture of the first dialogue that stands whole, until it is asked for.
        self.picture = os.environ.get("NERIM_DEMO_DIALOGUE_PICTURE") or None
        wndMgr.Show(self.board)

    def open_dialog(self, skin, index):
        self.dialogs = [dialog for dialog in self.dialogs if dialog.open]
        self.dialogs.append(QuestDialog(self.talk_place, skin, index, self._dialog_closed))

    def _dialog_closed(self):
        if self.atlas is not None:
            self.atlas.quest_done()

    # The open dialogue whose text is typed to the end and whose answers are listed, or None.
    def typed_dialog(self):
        for dialog in self.dialogs:
            if dialog.typed():
                return dialog
        return None

    # The dialogue's picture: asked for in the frame in which a dialogue first stands whole. True when
    # it was asked for in this frame (the game window's one picture a frame).
    def picture_step(self, frame):
        dialog = self.typed_dialog() if self.picture is not None else None
        if dialog is None:
            return False
        asked = bool(app.SavePicture(self.picture))
        if asked:
            dbg.Tracen("Nerim demo: the picture of the quest dialogue with its %d rows is asked for (game frame %d)"
                       % (dialog.rows, frame))
        self.picture = None
        return asked

    def refresh(self):
        texts = ["No quest", ""]
        if quest.GetQuestCount() > 0:
            title, icon, counter_name, counter = quest.GetQuestData(0)
            clock_name, left = quest.GetQuestLastTime(0)
            # The client's clock and the servers' differ by a little: the board stops at zero until
            # the servers end the quest.
            left = max(0, left)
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
        # The atlas goes with the HUD, which closes first.
        self.atlas = None
        for dialog in self.dialogs:
            dialog.close()
        self.dialogs = []
        for line in self.lines:
            wndMgr.Destroy(line)
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
