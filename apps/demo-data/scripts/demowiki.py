# The demo's encyclopedia window, opened and closed with W: the best weapon of each class, the
# monsters of the first level band with what each of them drops, and the monsters that drop the sword
# at any of its refine levels, all read from the wiki module (the locale's encyclopedia files and the
# monster table, loaded by app.LoadLocaleData). pages() gives the lines; the window shows them, on an
# opaque board, where it covers none of the HUD's windows shown (demohud.py's clear_place), else over
# them on the right; Escape closes it too.
import sys

import dbg
import nonplayer
import wiki
import wndMgr

try:
    import item
except ImportError:  # the item module comes with the ground items
    item = None

SWORD = 11
CLASSES = ("warrior", "assassin", "shaman", "sura")
WEAPONS = 0  # the weapons' category
FIRST_BAND = 0  # levels 1 to 75
ART_FONT = "Tahoma:12"
TITLE_FONT = "Tahoma:14"
WIDTH = 380

# Item names for the items this window shows, where the item module does not answer them.
NAMES = {
    11: "Uzun kilic",
    19: "Uzun kilic+9",
    2009: "Avci yayi+9",
    13001: "Yuvarlak kalkan",
    27001: "Kirmizi iksir",
    50001: "Yesil tas",
}


def item_name(vnum):
    by_vnum = getattr(item, "GetItemNameByVnum", None)
    name = by_vnum(vnum) if by_vnum else None
    return name or NAMES.get(vnum, "#%d" % vnum)


def monster_name(vnum):
    return nonplayer.GetMonsterName(vnum) or "#%d" % vnum


def pages():
    # The window's lines, from the wiki module.
    lines = ["Best weapons"]
    for number, name in enumerate(CLASSES):
        if wiki.GetCategorySize(number, WEAPONS):
            best = item_name(wiki.GetCategoryData(number, WEAPONS, 0))
        else:
            best = "none"
        lines.append("  %s: %s" % (name, best))
    lines.append("Monsters of levels 1 to 75")
    for index in range(wiki.GetMonsterSize(FIRST_BAND)):
        monster = wiki.GetMonsterData(FIRST_BAND, index)
        drops = []
        for drop in range(wiki.GetMobInfoSize(monster)):
            vnum, count = wiki.GetMobInfoData(monster, drop)
            drops.append("%s x%d" % (item_name(vnum), count))
        lines.append("  %s: %s" % (monster_name(monster), ", ".join(drops) or "nothing"))
    droppers = [monster_name(monster) for monster in wiki.GetItemDropFromMonster(SWORD, True)]
    lines.append("The sword, at any level, drops from: %s" % (", ".join(droppers) or "nobody"))
    return lines


class _Quiet(object):
    pass


class _Board(object):
    # The board: Escape closes the window.
    def __init__(self, close):
        self.close = close

    def OnPressEscapeKey(self):
        self.close()
        return 1


# Where the window opens: the first of the HUD's places for it that covers none of the windows shown,
# else on the right under the minimap (over what stands there), on the screen.
def place(screen_width, screen_height, height):
    hud = sys.modules.get("demohud")
    right = (max(0, screen_width - WIDTH - 8), 16)
    if hud is None:
        return right
    places = hud.places(screen_width, screen_height)
    right = places["right"]
    candidates = [(right[0] - WIDTH, right[1]), (right[0] - 250 - 2 * 8 - WIDTH, right[1]), places["market"],
                  places["side"]]
    candidates = [(max(0, x), max(0, min(y, screen_height - height - 8))) for x, y in candidates]
    found = hud.clear_place([(x, y, WIDTH, height) for x, y in candidates], "wiki")
    return found[:2] if found is not None else candidates[0]


class DemoWikiWindow(object):
    def __init__(self, screen_width, screen_height):
        self.quiet = _Quiet()
        lines = pages()
        height = 44 + 18 * len(lines)
        x, y = place(screen_width, screen_height, height)
        self.place = (x, y, WIDTH, height)
        self.escape = _Board(lambda: toggle(screen_width, screen_height))
        self.board = wndMgr.RegisterBar(self.escape, "UI")
        wndMgr.SetWindowPosition(self.board, x, y)
        wndMgr.SetWindowSize(self.board, WIDTH, height)
        wndMgr.SetColor(self.board, 0xFF202838)
        outline = wndMgr.RegisterBox(self.quiet, "UI")
        wndMgr.SetParent(outline, self.board)
        wndMgr.SetWindowPosition(outline, 0, 0)
        wndMgr.SetWindowSize(outline, WIDTH, height)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        wndMgr.AddFlag(outline, "not_pick")
        wndMgr.Show(outline)
        self.texts = []
        title = self._text(WIDTH / 2, 8, "Nerim encyclopedia", TITLE_FONT)
        wndMgr.SetHorizontalAlign(title, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetFontColor(title, 1.0, 0.88, 0.55)
        for row, line in enumerate(lines):
            self._text(12, 36 + 18 * row, line, ART_FONT)
        wndMgr.Show(self.board)
        self.texts.append(outline)
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("wiki", self.place)
        dbg.Tracen("Nerim demo: the encyclopedia stands at (%d, %d) %d x %d" % self.place)
        for line in lines:
            dbg.Tracen("Nerim demo: encyclopedia: " + line)

    def _text(self, x, y, text, font):
        handle = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(handle, self.board)
        wndMgr.SetWindowPosition(handle, x, y)
        wndMgr.SetFontName(handle, font)
        wndMgr.SetText(handle, text)
        wndMgr.Show(handle)
        self.texts.append(handle)
        return handle

    def close(self):
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("wiki", None)
        for handle in self.texts:
            wndMgr.Destroy(handle)
        wndMgr.Destroy(self.board)
        self.texts = []


_window = [None]


def toggle(screen_width, screen_height):
    # W: the window opens, or closes when it is open.
    if _window[0] is None:
        dbg.Tracen("Nerim demo: the encyclopedia opens")
        _window[0] = DemoWikiWindow(screen_width, screen_height)
    else:
        _window[0].close()
        _window[0] = None
        dbg.Tracen("Nerim demo: the encyclopedia closes")
