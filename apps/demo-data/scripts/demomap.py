# The demo's minimap and atlas, in the demo servers' game: the minimap at the top right of the world
# window (the meadow's terrain through the round mask, the monsters' and the keeper's marks, the
# player's mark turning with the character and the camera's cone), zoomed with "+" and "-"; and on
# "M" a small atlas window of ours: the meadow's picture with the keeper's marks, the guild area the
# servers send, the way points a quest marks and the name of what lies under the pointer. A quest's map
# signal opens the atlas on its mark for as long as the quest's dialogue stays.
import sys

import app
import chrmgr
import dbg
import miniMap
import player
import wndMgr

SMALL_FONT = "Tahoma:12"
# The name under the pointer of a way point, which has none of its own: the keeper's mark.
MARK_NAME = "Wolves gather here"
SIZE = 128
MARGIN = 8
NAME_HEIGHT = 18


# The name colours the marks are tinted with (an interface registers its own): monsters red, NPCs
# green, players white, party members light blue, warps violet, way points yellow.
NAME_COLOURS = ((chrmgr.NAMECOLOR_MOB, 235, 80, 60), (chrmgr.NAMECOLOR_NPC, 120, 230, 120),
                (chrmgr.NAMECOLOR_PC, 255, 255, 255), (chrmgr.NAMECOLOR_PARTY, 120, 200, 255),
                (chrmgr.NAMECOLOR_WARP, 200, 120, 255), (chrmgr.NAMECOLOR_WAYPOINT, 255, 230, 90))


class _MapEvents(object):
    def __init__(self, owner):
        self.owner = owner

    def OnRender(self):
        self.owner.render()


class _AtlasEvents(object):
    # The window the minimap tells to show itself (held weakly by it: kept here).
    def __init__(self, owner):
        self.owner = owner

    def OnRender(self):
        self.owner.render_atlas()

    def Show(self):
        self.owner.show_quest_atlas()

    def SetCenterPositionAdjust(self, x, y):
        pass


class _AtlasBack(object):
    # The atlas's opaque back: Escape closes the atlas.
    def __init__(self, owner):
        self.owner = owner

    def OnPressEscapeKey(self):
        if not self.owner.atlas_shown:
            return 0
        self.owner.show_atlas(False)
        return 1


class _Quiet(object):
    pass


class DemoMap(object):
    def __init__(self, screen_width, screen_height):
        self.position = (screen_width - SIZE - MARGIN, MARGIN)
        for index, red, green, blue in NAME_COLOURS:
            chrmgr.RegisterNameColor(index, red, green, blue)
        chrmgr.SetEmpireNameMode(False)
        miniMap.Create()
        miniMap.SetMiniMapSize(SIZE, SIZE)
        miniMap.Show()
        self.events = _MapEvents(self)
        self.quiet = _Quiet()
        self.window = wndMgr.Register(self.events, "UI")
        wndMgr.SetWindowPosition(self.window, self.position[0], self.position[1])
        wndMgr.SetWindowSize(self.window, SIZE, SIZE)
        wndMgr.Show(self.window)

        shown, width, height = miniMap.GetAtlasSize()
        self.atlas_size = (width or 256, height or 256)
        # On the right under the minimap, off the middle where the main character stands (on a small
        # screen as far up as it needs to stand whole, over the minimap's foot); placed again as it
        # opens, where it covers no window shown.
        self.screen = (screen_width, screen_height)
        first = self._atlas_places()[0]
        self.atlas_position = (first[0] + 2, first[1] + 2)
        self.atlas_place = self.atlas_position + (self.atlas_size[0], self.atlas_size[1] + NAME_HEIGHT)
        self.back_events = _AtlasBack(self)
        self.back = wndMgr.RegisterBar(self.back_events, "UI")
        wndMgr.SetWindowPosition(self.back, self.atlas_position[0] - 2, self.atlas_position[1] - 2)
        wndMgr.SetWindowSize(self.back, self.atlas_size[0] + 4, self.atlas_size[1] + NAME_HEIGHT + 4)
        wndMgr.SetColor(self.back, 0xFF262E3D)
        wndMgr.AddFlag(self.back, "float")
        self.atlas_events = _AtlasEvents(self)
        self.atlas = wndMgr.Register(self.atlas_events, "UI")
        wndMgr.SetParent(self.atlas, self.back)
        wndMgr.SetWindowPosition(self.atlas, 2, 2)
        wndMgr.SetWindowSize(self.atlas, self.atlas_size[0], self.atlas_size[1] + NAME_HEIGHT)
        wndMgr.Show(self.atlas)
        self.name_line = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(self.name_line, self.atlas)
        wndMgr.SetWindowPosition(self.name_line, 4, self.atlas_size[1] + 2)
        wndMgr.SetFontName(self.name_line, SMALL_FONT)
        wndMgr.SetText(self.name_line, "")
        wndMgr.Show(self.name_line)
        miniMap.RegisterAtlasWindow(self.atlas_events)
        self.atlas_shown = False
        # Opened by a quest's map signal, not by the player.
        self.quest_atlas = False
        self.last_name = ""
        dbg.Tracen("Nerim demo: the minimap is shown (atlas %s, %dx%d)"
                   % ("loaded" if miniMap.IsAtlas() else "missing", self.atlas_size[0], self.atlas_size[1]))

    # ---- the frame
    def update(self):
        x, y, z = player.GetMainCharacterPosition()
        miniMap.Update(x, y)
        if not self.atlas_shown:
            return
        miniMap.UpdateAtlas()
        mouse_x, mouse_y = wndMgr.GetMousePosition()
        found, name, x, y, colour, guild, value, boss = miniMap.GetAtlasInfo(mouse_x, mouse_y)
        text = "%s (%d, %d)" % (name or MARK_NAME, x, y) if found else ""
        if text != self.last_name:
            self.last_name = text
            wndMgr.SetText(self.name_line, text)

    def render(self):
        miniMap.Render(self.position[0], self.position[1])

    def render_atlas(self):
        miniMap.RenderAtlas(self.atlas_position[0], self.atlas_position[1])

    # "+" and "-" zoom, "M" opens and closes the atlas; True when the key was the map's.
    def key(self, key, pressed):
        if key in (app.DIK_ADD, app.DIK_EQUALS):
            if pressed:
                miniMap.ScaleUp()
                dbg.Tracen("Nerim demo: the minimap zooms in")
            return True
        if key in (app.DIK_SUBTRACT, app.DIK_MINUS):
            if pressed:
                miniMap.ScaleDown()
                dbg.Tracen("Nerim demo: the minimap zooms out")
            return True
        if key == app.DIK_M:
            if pressed:
                self.show_atlas(not self.atlas_shown)
            return True
        return False

    # A quest's map signal asks the atlas to show itself: it opens with the mark, and closes again with
    # the dialogue that named it (quest_done) unless the player had it open already.
    def show_quest_atlas(self):
        if self.atlas_shown:
            return
        self.show_atlas(True)
        self.quest_atlas = True
        dbg.Tracen("Nerim demo: the atlas opens on the keeper's mark, the meadow's picture at (%d, %d) %d x %d"
                   % (self.atlas_position + self.atlas_size))

    def quest_done(self):
        if self.quest_atlas and self.atlas_shown:
            self.show_atlas(False)
        self.quest_atlas = False

    # Where the atlas may open (its back's places): on the right under the minimap, left of the guild
    # board's column, right of the status board's column, under the status board.
    def _atlas_places(self):
        width, height = self.atlas_size[0] + 4, self.atlas_size[1] + NAME_HEIGHT + 4
        screen_width, screen_height = self.screen
        top = max(MARGIN, min(SIZE + 2 * MARGIN, screen_height - height - MARGIN))
        spots = [(screen_width - width - MARGIN, top), (screen_width - width - 250 - 3 * MARGIN, top)]
        hud = sys.modules.get("demohud")
        if hud is not None:
            places = hud.places(screen_width, screen_height)
            spots += [places["market"], places["side"]]
        return [(max(0, x), max(0, min(y, screen_height - height)), width, height) for x, y in spots]

    def _place_atlas(self):
        hud = sys.modules.get("demohud")
        places = self._atlas_places()
        found = hud.clear_place(places, "atlas") if hud is not None else None
        x, y = (found or places[0])[:2]
        wndMgr.SetWindowPosition(self.back, x, y)
        wndMgr.SetWindowPosition(self.atlas, 2, 2)
        wndMgr.SetWindowPosition(self.name_line, 4, self.atlas_size[1] + 2)
        self.atlas_position = (x + 2, y + 2)
        self.atlas_place = self.atlas_position + (self.atlas_size[0], self.atlas_size[1] + NAME_HEIGHT)

    def show_atlas(self, show):
        self.quest_atlas = False
        self.atlas_shown = show
        if show:
            self._place_atlas()
            miniMap.ShowAtlas()
            wndMgr.Show(self.back)
            wndMgr.SetTop(self.back)
            dbg.Tracen("Nerim demo: the atlas is open at (%d, %d) %d x %d" % self.atlas_place)
        else:
            miniMap.HideAtlas()
            wndMgr.Hide(self.back)
            dbg.Tracen("Nerim demo: the atlas closes")
        hud = sys.modules.get("demohud")
        if hud is not None:
            hud.take_place("atlas", self.atlas_place if show else None)

    def close(self):
        miniMap.UnregisterAtlasWindow()
        miniMap.HideAtlas()
        miniMap.Hide()
        for handle in (self.name_line, self.atlas, self.back, self.window):
            wndMgr.Hide(handle)
            wndMgr.Destroy(handle)
        miniMap.Destroy()
