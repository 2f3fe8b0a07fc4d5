# The demo's name tags, in the demo servers' game: the world window of demoworld.py runs the tags'
# five passes over its frame. The first four come right after app.RenderGame, while the world's
# camera and projection are still set (the tags are projected through them); Render comes once the
# interface's state is back, over the world. Every character the servers announce carries its tag:
# the main character's name and level under its guild's mark and name, the monsters' names (wolves,
# or stray dogs, standing within 80 pixels of each other as one tag with their count, "Kurt (2)"),
# the keeper's name; a character's talking line shows in a bubble under its tag for five seconds
# (the keeper speaks every ten seconds).
#
# The tags shown are chosen again every frame: a character that can no longer be picked (a monster
# lying dead) or has gone out of sight loses its tag until it can be again.
#
# The log names the tags once, in the first frame drawn with the main character in the world (the
# tails' line and where the main character's tag stands), each time the keeper's bubble appears, and
# each time the number of tags shown changes. It also names each time two of the places that must
# stand clear of each other come to overlap on the screen, and part again: the keeper's bubble and the
# merchant's tag; in the view from the start, until the player walks or fights the wolf there, the
# main character's tag and the wolf's, and the stray dog's on its patrol and the main character's;
# while the player stands by the keeper to talk to it, the keeper's bubble and the main character's
# tag (the place where the bubble shows when the keeper speaks, whether it speaks then or not). Each
# place is taken as the tags' layout puts it: a tag's level left of its name, a guild's line over it,
# a bubble under the tag. The log names the first frame in which both places of a pair show.
import re

import app
import chr
import dbg
import net
import player
import textTail
import wndMgr

# The characters' tags in the tails' line, and those shown.
_CHARACTER_TAGS = re.compile(r"ChrTail \(Map (\d+), List (\d+)\)")

# The meadow's keeper, as the demo servers announce it, and what it says; the merchant, the wolf
# beside the start and the stray dog patrolling near it.
KEEPER_VID = 3001
KEEPER_LINE = "Mind the wolves by the lake!"
MERCHANT_VID = 3002
WOLF_VID = 2001
DOG_VID = 2002
# The player stands by the keeper to talk to it: still, within the reach of a click on an NPC (500 units
# and the keeper's body), from where a click on the keeper opens its dialogue without a walk.
TALK_REACH = 600
# Where a bubble stands over its speaker's feet: the keeper's race height (180) and 10, as its tag.
BUBBLE_HEIGHT = 190

# The tags' font: the default face at the tags' size (16, the tails' scale 16 / 12; should it not load,
# the text line measures in the default font, a little narrower), and the widest level a tag shows
# here.
TAG_FONT = "\xb1\xbc\xb8\xb2\xc3\xbc:16"
TAG_SCALE = 16 / 12.0
LEVEL_TEXT = "Lv 99"
# How far a tag stands lifted while its character speaks: a tags' line (17, at the tags' scale) and
# the rounding of the two projected places.
BUBBLE_LIFT = int(17 * TAG_SCALE) + 1
# The pairs that must stand clear: (what, first, second, when), each place a (kind, VID) with kind
# "tag", "bubble" (the bubble as it shows) or "bubble place" (where it shows when the character
# speaks), VID 0 the main character's; when: "always", "start" (the view from the start) or "talk"
# (while the player stands by the keeper to talk).
CLEAR_PAIRS = (
    ("the keeper's bubble and the merchant's tag", ("bubble place", KEEPER_VID), ("tag", MERCHANT_VID), "always"),
    ("the main character's tag and the wolf's", ("tag", 0), ("tag", WOLF_VID), "start"),
    ("the stray dog's tag and the main character's", ("tag", DOG_VID), ("tag", 0), "start"),
    ("the keeper's bubble and the main character's tag", ("bubble place", KEEPER_VID), ("tag", 0), "talk"),
)


class _Quiet(object):
    pass


class _Measure(object):
    # Text sizes in the tags' font, each text measured once.
    def __init__(self):
        self.line = wndMgr.RegisterTextLine(_Quiet(), "UI")
        wndMgr.SetFontName(self.line, TAG_FONT)
        self.sizes = {}

    def size(self, text):
        if text not in self.sizes:
            wndMgr.SetText(self.line, text)
            self.sizes[text] = wndMgr.GetTextSize(self.line)
        return self.sizes[text]

    def close(self):
        wndMgr.Destroy(self.line)


class DemoTags(object):
    def __init__(self):
        self.logged = False
        self.keeper_speaks = False
        self.tags = None
        self.measure = None
        # The pairs of CLEAR_PAIRS that overlap now.
        self.overlapping = set()
        # The pairs of CLEAR_PAIRS that have shown together.
        self.seen = set()
        self.frame = 0
        self.start_left = False
        self.start = None
        self.bubble_at = None
        # The main character's position in the last frame, and whether it stands by the keeper to talk.
        self.last_position = None
        self.talking = False

    # The world's state is still pushed: distances, showing, projection and layout.
    def project(self):
        textTail.HideAllTextTail()
        textTail.UpdateAllTextTail()
        textTail.ShowAllTextTail()
        textTail.UpdateShowingTextTail()
        textTail.ArrangeTextTail()
        # Where the keeper's bubble stands, projected while the world's projection is set.
        self.bubble_at = None
        if chr.HasInstance(KEEPER_VID):
            self.bubble_at = chr.GetProjectPosition(KEEPER_VID, BUBBLE_HEIGHT)

    # In the interface's state, over the world.
    def render(self):
        textTail.Render()
        self._log()
        self._check_clear()

    # ---- the places that must stand clear
    # A character's tag on the screen (left, top, right, bottom), or None when it shows no tag: its
    # name centred 4 right of the anchor, its level right-aligned 2 left of the name's half, the main
    # character's guild line over it. While the character speaks its tag stands lifted over the bubble:
    # the place reaches down to where the tag stands again once the bubble has gone (the main
    # character's own line goes five seconds after it came, whether the player has moved or not).
    def _tag_box(self, vid):
        if not chr.HasInstance(vid):
            return None
        x, y = textTail.GetPosition(vid)[:2]
        width, height = self.measure.size(chr.GetNameByVID(vid))
        level = self.measure.size(LEVEL_TEXT)[0]
        top = y - height
        if vid == net.GetMainActorVID():
            top -= int(15 * TAG_SCALE) + 2
        bottom = y + (BUBBLE_LIFT if textTail.IsChat(vid) else 0)
        return (x - width // 2 - 2 - level, top, x + 4 + width // 2 + 1, bottom)

    # The keeper's chat bubble (the text known to the demo): its foot where the keeper's tag stands while
    # the keeper is silent (the tag is lifted over it while it speaks); or None. With shown, only while
    # it shows.
    def _bubble_box(self, text, shown=True):
        if self.bubble_at is None or (shown and not textTail.IsChat(KEEPER_VID)):
            return None
        x, y = self.bubble_at
        width, height = self.measure.size(text)
        return (x - width // 2 - 1, y - height, x + width // 2 + 1, y)

    def _place(self, kind, vid):
        vid = vid or net.GetMainActorVID()
        if kind != "tag":
            return self._bubble_box(KEEPER_LINE, kind == "bubble") if vid == KEEPER_VID else None
        return self._tag_box(vid)

    def _looked_at(self, when):
        if when == "start":
            return not self.start_left
        if when == "talk":
            return self.talking
        return True

    @staticmethod
    def _on_screen(box):
        width, height = wndMgr.GetScreenWidth(), wndMgr.GetScreenHeight()
        return box[2] > 0 and box[0] < width and box[3] > 0 and box[1] < height

    def _check_clear(self):
        self.frame += 1
        # The view from the start: a walk, or the fight that brings the player to the wolf, ends it.
        main = net.GetMainActorVID()
        self.talking = False
        if chr.HasInstance(main):
            position = chr.GetPixelPosition(main)[:2]
            if self.start is None:
                self.start = position
            self.start_left = self.start_left or position != self.start or player.GetTargetVID() == WOLF_VID
            if chr.HasInstance(KEEPER_VID):
                keeper = chr.GetPixelPosition(KEEPER_VID)[:2]
                near = (keeper[0] - position[0]) ** 2 + (keeper[1] - position[1]) ** 2 <= TALK_REACH ** 2
                self.talking = near and position == self.last_position
            self.last_position = position
        if self.measure is None:
            self.measure = _Measure()
        for what, first, second, when in CLEAR_PAIRS:
            looked_at = self._looked_at(when)
            a = self._place(*first) if looked_at else None
            b = self._place(*second) if looked_at else None
            both = a is not None and b is not None and self._on_screen(a) and self._on_screen(b)
            overlap = both and a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
            if both and what not in self.seen:
                # The first frame both show: the log says they were looked at, clear or not.
                self.seen.add(what)
                dbg.Tracen("Nerim demo: %s both show: (%d, %d, %d, %d) and (%d, %d, %d, %d) (tags' frame %d)"
                           % ((what,) + tuple(a) + tuple(b) + (self.frame,)))
            if overlap and what not in self.overlapping:
                self.overlapping.add(what)
                dbg.Tracen("Nerim demo: %s overlap: (%d, %d, %d, %d) and (%d, %d, %d, %d) (tags' frame %d)"
                           % ((what,) + tuple(a) + tuple(b) + (self.frame,)))
            elif not overlap and what in self.overlapping:
                self.overlapping.discard(what)
                dbg.Tracen("Nerim demo: %s stand clear again (tags' frame %d)" % (what, self.frame))

    def close(self):
        if self.measure is not None:
            self.measure.close()
            self.measure = None

    def _log(self):
        found = _CHARACTER_TAGS.search(app.GetInfo(app.INFO_TEXTTAIL))
        tags = (int(found.group(1)), int(found.group(2))) if found else None
        if tags is not None and tags != self.tags:
            dbg.Tracen("Nerim demo: the name tags show %d of %d characters" % (tags[1], tags[0]))
        self.tags = tags
        speaks = bool(textTail.IsChat(KEEPER_VID))
        if speaks and not self.keeper_speaks:
            dbg.Tracen("Nerim demo: the bubble of %s shows" % chr.GetNameByVID(KEEPER_VID))
        self.keeper_speaks = speaks
        if self.logged:
            return
        vid = net.GetMainActorVID()
        if not chr.HasInstance(vid):
            return
        self.logged = True
        x, y, z = textTail.GetPosition(vid)
        dbg.Tracen("Nerim demo: the name tags are drawn (%s), %s's at (%d, %d)"
                   % (app.GetInfo(app.INFO_TEXTTAIL), chr.GetNameByVID(vid), x, y))
