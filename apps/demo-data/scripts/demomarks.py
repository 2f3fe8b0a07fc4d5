# The demo's marks window, a small window of our own at the top middle of the game: the main
# character's guild mark (a mark box on the image the select phase downloaded from the mark server)
# and the guild's symbol (which a land packet of the guild brings), each shown once it is there. It
# looks a few times a second and logs when each first shows.
import dbg
import guild
import os
import wndMgr

# The folder (app.SetGuildSymbolPath) the symbols are written to, and the file of a guild's.
SYMBOL_FOLDER = "demo"
INVALID_MARK_ID = 0xFFFFFFFF


def symbol_file(guild_id):
    return "mark/%s/%03d.jpg" % (SYMBOL_FOLDER, guild_id)


class _Quiet(object):
    pass


class MarksWindow(object):
    X = 250
    Y = 8
    WIDTH = 80
    HEIGHT = 40
    EVERY = 10
    # The symbol (64 x 128) drawn at a quarter of its size.
    SYMBOL_SCALE = 0.25

    def __init__(self):
        self.quiet = _Quiet()
        self.board = wndMgr.RegisterBar(self.quiet, "UI")
        wndMgr.SetWindowPosition(self.board, self.X, self.Y)
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        outline = self._child(wndMgr.RegisterBox, 0, 0, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self.mark = self._child(wndMgr.RegisterMarkBox, 12, 14, 16, 12)
        self.symbol = self._child(wndMgr.RegisterExpandedImageBox, 52, 4, 16, 32)
        self.mark_id = INVALID_MARK_ID
        self.symbol_shown = False
        self.frames = 0
        wndMgr.Show(self.board)

    def _child(self, register, x, y, width, height):
        handle = register(self.quiet, "UI")
        wndMgr.SetParent(handle, self.board)
        wndMgr.SetWindowPosition(handle, x, y)
        wndMgr.SetWindowSize(handle, width, height)
        wndMgr.Show(handle)
        return handle

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY != 1 or not guild.IsGuildEnable():
            return
        guild_id = guild.GetGuildID()
        if self.mark_id == INVALID_MARK_ID:
            mark_id = guild.GuildIDToMarkID(guild_id)
            filename = guild.GetMarkImageFilenameByMarkID(mark_id) if mark_id != INVALID_MARK_ID else ""
            if filename and os.path.exists(filename):
                self.mark_id = mark_id
                wndMgr.MarkBox_SetImageFilename(self.mark, filename)
                wndMgr.MarkBox_SetIndex(self.mark, guild.GetMarkIndexByMarkID(mark_id))
                dbg.Tracen("Nerim demo: the guild's mark shows (mark %d of %s)" % (mark_id, filename))
        if not self.symbol_shown and os.path.exists(symbol_file(guild_id)):
            self.symbol_shown = True
            wndMgr.LoadImage(self.symbol, symbol_file(guild_id))
            wndMgr.SetScale(self.symbol, self.SYMBOL_SCALE, self.SYMBOL_SCALE)
            dbg.Tracen("Nerim demo: the guild's symbol shows (%s)" % symbol_file(guild_id))

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
