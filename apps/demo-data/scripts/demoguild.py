# The demo's guild board, a small window of our own at the right, under the HUD's minimap (place:
# x, y and the lines that fit there): the guild the guild module holds (name, level and experience,
# the members in grade order with their grades and levels, the war). It opens on G. It reads the
# module a few times a second and logs when the guild first shows. (A trade has its own window,
# demotrade.py.)
import sys

import dbg
import demoevents
import guild
import wndMgr

FONT = "Tahoma:12"


class GuildBoard(object):
    WIDTH = 250
    LINE = 17
    LINES = 7
    EVERY = 10

    def __init__(self, screen_width, place=None):
        self.quiet = demoevents.Quiet()
        x, y, lines = place if place is not None else (screen_width - self.WIDTH - 8, 8, self.LINES)
        self.LINES = max(1, min(self.LINES, lines))
        height = 8 + self.LINE * self.LINES
        self.place = (x, y, self.WIDTH, height)
        self.escape = demoevents.Escape(self.escape_board)
        self.board = wndMgr.RegisterBar(self.escape, "UI")
        wndMgr.SetWindowPosition(self.board, x, y)
        wndMgr.SetWindowSize(self.board, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        wndMgr.AddFlag(self.board, "float")
        outline = self._child(wndMgr.RegisterBox, 0, 0, self.WIDTH, height)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self.lines = []
        for i in range(self.LINES):
            line = self._child(wndMgr.RegisterTextLine, 8, 4 + self.LINE * i, 0, 0)
            wndMgr.SetFontName(line, FONT)
            self.lines.append(line)
        wndMgr.SetFontColor(self.lines[0], 1.0, 0.88, 0.55)
        self.frames = 0
        self.guild_seen = False
        # Opened by G.
        self.opened = False
        self.shown = False
        self._show()

    def toggle(self):
        self.opened = not self.opened
        self._show()
        dbg.Tracen("Nerim demo: the guild board %s" % ("opens" if self.opened else "closes"))

    # Escape closes it when it shows.
    def escape_board(self):
        if not self.shown:
            return False
        self.toggle()
        return True

    def _show(self):
        shown = self.opened
        if shown != self.shown:
            self.shown = shown
            (wndMgr.Show if shown else wndMgr.Hide)(self.board)
            if shown:
                wndMgr.SetTop(self.board)
            hud = sys.modules.get("demohud")
            if hud is not None:
                hud.take_place("guild", self.place if shown else None)

    def _child(self, register, x, y, width, height):
        handle = register(self.quiet, "UI")
        wndMgr.SetParent(handle, self.board)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        wndMgr.Show(handle)
        return handle

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY != 1:
            return
        texts = self._guild()
        texts = texts[:self.LINES] + [""] * (self.LINES - len(texts))
        for line, text in zip(self.lines, texts):
            wndMgr.SetText(line, text)

    def _guild(self):
        if not guild.IsGuildEnable():
            return ["No guild"]
        experience, still = guild.GetGuildExperience()
        texts = ["%s, level %d" % (guild.GetGuildName(), guild.GetGuildLevel()),
                 "Experience %d, %d to the next level" % (experience, still)]
        members = []
        for i in range(guild.GetMemberCount()):
            pid, name, grade, job, level, offer, general = guild.GetMemberData(i)
            members.append("%s" % name)
            texts.append("  %s, %s, level %d" % (name, guild.GetGradeName(grade), level))
        enemy = guild.GetEnemyGuildName(0)
        if enemy:
            texts.append("At war with %s" % enemy)
        if not self.guild_seen and members:
            self.guild_seen = True
            dbg.Tracen("Nerim demo: the guild board shows %s, level %d: %s"
                       % (guild.GetGuildName(), guild.GetGuildLevel(), ", ".join(members)))
        return texts

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)

