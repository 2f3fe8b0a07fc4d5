# The demo's HUD, made by demonet.py once the game is entered (system.py leaves it out with
# NERIM_DEMO_HUD=0): windows of our own, laid out by places() for any screen from 640x360 up:
#
# - the status board at the top left: the main character's level and HP, the player's yang and target;
# - the minimap of demomap.py at the top right;
# - the chat board of demochat.py at the lower left, with the edit line of demomessenger.py under it
#   (its log over it on L, up to under the status board; the whisper box at the lower right, clear of
#   the skill bar); the items window of demoitems.py between the status board and the chat board;
# - the skill bar at the bottom centre: quick slots 0 to 3 with their skills' icons (player and skill
#   modules), used by keys 1 to 4 through player.RequestUseLocalQuickSlot, a slot's cool time drawn
#   over its icon while it runs;
# - the name tags of demotags.py, whose passes the world window runs in its frame.
#
# The other demo windows open over it on their events or keys and keep out of these places: the
# messenger's lists under the status board (F), the guild board under the minimap (G), the voice board
# left of the minimap (while someone speaks), the market's windows of demomarket.py right of the status
# board's column, under the quest board, the keeper's dialogue and the trade window in the middle over
# the skill bar and the whisper box (below where the world's characters stand).
import app
import chr
import dbg
import net
import player
import skill
import sys
import wndMgr

SMALL_FONT = "Tahoma:12"
MARGIN = 8
# The chat board's height: demochat.py's five lines of 24.
CHAT_BOARD_HEIGHT = 120
BOARD_COLOUR = 0xFF262E3D
OUTLINE_COLOUR = 0xFF7F93B5


class _Quiet(object):
    pass


# Where each window of the HUD stands on a screen of width x height: (x, y, width, height), the chat
# board also by the bottom of its lines, the guild board by (x, y, lines), the dialogue's and the trade
# window's place by (the middle's x, their bottom), the items window's by (x, its highest top, its
# lowest foot).
def places(width, height):
    bar_width = SkillBar.SLOTS * SkillBar.CELL + (SkillBar.SLOTS - 1) * SkillBar.GAP + 2 * SkillBar.PAD
    bar_height = SkillBar.CELL + 2 * SkillBar.PAD
    bar = ((width - bar_width) // 2, height - bar_height - MARGIN, bar_width, bar_height)
    edit_width = min(260, bar[0] - 2 * MARGIN)
    whisper_left = bar[0] + bar[2] + 2 * MARGIN
    whisper_width = min(300, width - MARGIN - whisper_left)
    # The whisper box: its title line over three lines of the conversation.
    whisper = (width - MARGIN - whisper_width, height - MARGIN - 114, whisper_width, 114)
    minimap_bottom = MARGIN + 128
    guild_top = minimap_bottom + MARGIN
    guild_left = width - 250 - MARGIN
    # The chat log over the chat board, from under the status board, clear of the boards on the right.
    log_top = 2 * MARGIN + StatusBoard.HEIGHT
    log_width = min(360, guild_left - 2 * MARGIN, whisper[0] - 2 * MARGIN)
    chat_top = bar[1] - 4 - CHAT_BOARD_HEIGHT
    return {
        "status": (MARGIN, MARGIN, StatusBoard.WIDTH, StatusBoard.HEIGHT),
        "bar": bar,
        "edit": (MARGIN, height - MARGIN - 20, edit_width, 20),
        "chat_bottom": bar[1] - 4,
        "chat": (MARGIN, chat_top, log_width, CHAT_BOARD_HEIGHT),
        # Under the status board, its foot a little over the chat board's top (a small screen leaves
        # room for a strip of its icons).
        "items": (MARGIN, log_top, chat_top - MARGIN // 2),
        "log": (MARGIN, log_top, log_width, bar[1] - 4 - log_top),
        "whisper": whisper,
        "guild": (guild_left, guild_top, (whisper[1] - MARGIN - guild_top - 8) // 17),
        "voice_x": width - 128 - 2 * MARGIN - 150,
        "market": (MARGIN + StatusBoard.WIDTH + MARGIN, MARGIN + 48),
        "talk": (width // 2, min(bar[1], height - MARGIN - 96) - MARGIN),
        # The talk's other place (its top-left corner), when what the player clicks stands in the middle.
        "side": (MARGIN, log_top),
        # The windows opened on a key where they cover none of the HUD's: on the right under the
        # minimap, or right of the status board's column.
        "right": (width - MARGIN, guild_top),
    }


# The places the shown windows take on the screen (name -> (x, y, width, height)), which a window that
# opens keeps clear of where it can.
_taken = {}


def take_place(name, place):
    if place is None:
        _taken.pop(name, None)
    else:
        _taken[name] = tuple(place)


def _overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def _holds(a, b):
    return a[0] <= b[0] and a[1] <= b[1] and b[0] + b[2] <= a[0] + a[2] and b[1] + b[3] <= a[1] + a[3]


# The first of the places (x, y, width, height) that covers none of the shown windows but its own (of
# those named in among, when given); else the first that covers each it overlaps whole (an opaque
# window over it, no text of it left beside); else None.
def clear_place(places, own=None, among=None):
    taken = [place for name, place in _taken.items() if name != own and (among is None or name in among)]
    for place in places:
        if not [other for other in taken if _overlap(place, other)]:
            return place
    for place in places:
        if not [other for other in taken if _overlap(place, other) and not _holds(place, other)]:
            return place
    return None


def _window(register, parent, x, y, width, height, events=None, quiet=_Quiet()):
    handle = register(events or quiet, "UI")
    if parent is not None:
        wndMgr.SetParent(handle, parent)
    wndMgr.SetWindowPosition(handle, x, y)
    if width or height:
        wndMgr.SetWindowSize(handle, width, height)
    if parent is not None:
        wndMgr.Show(handle)
    return handle


def _text(parent, x, y):
    handle = _window(wndMgr.RegisterTextLine, parent, x, y, 0, 0)
    wndMgr.SetFontName(handle, SMALL_FONT)
    return handle


def _board(place):
    board = _window(wndMgr.RegisterBar, None, *place)
    wndMgr.SetColor(board, BOARD_COLOUR)
    outline = _window(wndMgr.RegisterBox, board, 0, 0, place[2], place[3])
    wndMgr.SetColor(outline, OUTLINE_COLOUR)
    return board


class StatusBoard(object):
    # Level, HP, the player's yang and the target, refreshed a few times a second.
    WIDTH = 220
    HEIGHT = 64
    EVERY = 10

    def __init__(self, place):
        self.board = _board(place)
        self.lines = [_text(self.board, 8, 4 + 19 * i) for i in range(3)]
        # The yang, at the right end of the HP line.
        self.money = _text(self.board, place[2] - 8, 4 + 19)
        wndMgr.SetHorizontalAlign(self.money, wndMgr.TEXT_HORIZONTAL_ALIGN_RIGHT)
        self.money_shown = None
        # The server's target board: (VID, HP percent).
        self.target_hp = (0, 0)
        self.frames = 0

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY != 1:
            return
        vid = net.GetMainActorVID()
        wndMgr.SetText(self.lines[0], "%s, level %d" % (chr.GetNameByVID(vid), player.GetStatus(player.LEVEL)))
        wndMgr.SetText(self.lines[1], "HP %d / %d" % (player.GetStatus(player.HP), player.GetStatus(player.MAX_HP)))
        money = player.GetElk()
        if money != self.money_shown:
            self.money_shown = money
            wndMgr.SetText(self.money, "%d yang" % money)
            dbg.Tracen("Nerim demo: the status board shows %d yang" % money)
        target = player.GetTargetVID()
        if target and chr.HasInstance(target):
            text = "Target: %s" % chr.GetNameByVID(target)
            if self.target_hp[0] == target:
                text += ", %d%%" % self.target_hp[1]
        else:
            text = "No target"
        wndMgr.SetText(self.lines[2], text)


class SkillBar(object):
    SLOTS = 4
    CELL = 32
    GAP = 6
    PAD = 6
    EVERY = 5
    KEYS = (app.DIK_1, app.DIK_2, app.DIK_3, app.DIK_4)

    def __init__(self, place):
        self.board = _board(place)
        self.slots = _window(wndMgr.RegisterSlotWindow, self.board, self.PAD, self.PAD,
                             place[2] - 2 * self.PAD, self.CELL)
        for i in range(self.SLOTS):
            wndMgr.AppendSlot(self.slots, i, i * (self.CELL + self.GAP), 0, self.CELL, self.CELL)
        for i in range(self.SLOTS):
            label = _text(self.board, self.PAD + i * (self.CELL + self.GAP) + self.CELL + 1, self.PAD + 18)
            wndMgr.SetText(label, str(i + 1))
        # What each slot shows: (skill slot, skill, grade), or None; and whether its cool time runs.
        self.shown = [None] * self.SLOTS
        self.cooling = [False] * self.SLOTS
        self.frames = 0

    # The skill slot a quick slot holds, or 0.
    @staticmethod
    def skill_slot(index):
        kind, position = player.GetLocalQuickSlot(index)
        return position if kind == player.SLOT_TYPE_SKILL else 0

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY == 1:
            self.refresh()

    def refresh(self):
        for i in range(self.SLOTS):
            slot = self.skill_slot(i)
            vnum = player.GetSkillIndex(slot) if slot else 0
            shown = (slot, vnum, max(0, player.GetSkillGrade(slot))) if vnum else None
            if shown != self.shown[i]:
                self.shown[i] = shown
                self._show(i, shown)
            cooling = bool(vnum) and bool(player.IsSkillCoolTime(slot))
            if cooling and not self.cooling[i]:
                cool, elapsed = player.GetSkillCoolTime(slot)
                wndMgr.SetSlotCoolTime(self.slots, i, cool, elapsed)
                dbg.Tracen("Nerim demo: the skill bar's quick slot %d cools down, %.1f of %.1f s left"
                           % (i, cool - elapsed, cool))
            self.cooling[i] = cooling

    def _show(self, index, shown):
        if shown is None:
            wndMgr.ClearSlot(self.slots, index)
            return
        slot, vnum, grade = shown
        # Skills with an icon a grade have no single icon: the grade's then.
        image = skill.GetIconImage(vnum) or skill.GetIconImageNew(vnum, grade)
        wndMgr.SetSlot(self.slots, index, vnum, 1, 1, image)
        dbg.Tracen("Nerim demo: the skill bar's quick slot %d holds %s (skill %d, slot %d, grade %d)"
                   % (index, skill.GetSkillName(vnum, grade), vnum, slot, grade))

    # Keys 1 to 4: their quick slots; True when the key is one of them.
    def key(self, key, pressed):
        if key not in self.KEYS:
            return False
        if pressed:
            index = self.KEYS.index(key)
            dbg.Tracen("Nerim demo: key %d uses quick slot %d (skill slot %d)"
                       % (index + 1, index, self.skill_slot(index)))
            player.RequestUseLocalQuickSlot(index)
        return True


class DemoHud(object):
    def __init__(self, world, screen_width, screen_height, chat_module=None, messenger_module=None):
        self.world = world
        self.places = places(screen_width, screen_height)
        self.status = StatusBoard(self.places["status"])
        self.bar = SkillBar(self.places["bar"])
        # The minimap and the name tags run in the world window's frame (system.py loaded them).
        demomap = sys.modules.get("demomap")
        self.map = demomap.DemoMap(screen_width, screen_height) if demomap is not None else None
        demotags = sys.modules.get("demotags")
        self.tags = demotags.DemoTags() if demotags is not None else None
        self.chat = None
        if chat_module is not None:
            self.chat = chat_module.DemoChat(screen_width, screen_height, self.places["chat_bottom"],
                                             self.places["whisper"], self.places["log"])
        self.messenger = None
        if messenger_module is not None:
            self.messenger = messenger_module.DemoMessenger(self.places["edit"], self.chat)
        for name in ("status", "bar", "chat", "edit"):
            take_place(name, self.places[name])
        # The main character, which the camera keeps in the middle, with its tag over it.
        take_place("player", (screen_width // 2 - 70, screen_height // 2 - 110, 140, 170))
        take_place("minimap", (screen_width - 128 - MARGIN, MARGIN, 128, 128))
        self.shown = False
        self.show(True)
        dbg.Tracen("Nerim demo: the HUD is built for %dx%d (skill bar at %d, %d)"
                   % ((screen_width, screen_height) + self.places["bar"][:2]))
        dbg.Tracen("Nerim demo: the chat board stands at (%d, %d) %d x %d" % self.places["chat"])

    # Shown or left out of the frame (the benchmark compares both).
    def show(self, shown):
        if shown == self.shown:
            return
        self.shown = shown
        act = wndMgr.Show if shown else wndMgr.Hide
        for handle in self._windows():
            act(handle)
        self.world.map = self.map if shown else None
        self.world.tags = self.tags if shown else None

    def _windows(self):
        handles = [self.status.board, self.bar.board]
        if self.map is not None:
            handles.append(self.map.window)
        if self.chat is not None:
            handles.append(self.chat.window)
        if self.messenger is not None:
            handles.append(self.messenger.edit)
        return handles

    def update(self):
        if not self.shown:
            return
        self.status.update()
        self.bar.update()

    # The world window's keys the HUD takes: the skill bar's, the chat log's and F for the messenger's
    # lists.
    def key(self, key, pressed):
        if self.bar.key(key, pressed):
            return True
        if self.chat is not None and self.chat.key(key, pressed):
            return True
        if key == app.DIK_F and self.messenger is not None:
            if pressed:
                self.messenger.toggle_lists()
            return True
        return False

    def close(self):
        _taken.clear()
        self.world.map = None
        self.world.tags = None
        if self.map is not None:
            self.map.close()
            self.map = None
        if self.tags is not None:
            self.tags.close()
        self.tags = None
        if self.chat is not None:
            self.chat.close()
            self.chat = None
        if self.messenger is not None:
            self.messenger.close()
            self.messenger = None
        for handle in (self.status.board, self.bar.board):
            wndMgr.Hide(handle)
            wndMgr.Destroy(handle)
