# The demo's voice chat board: a small window at the top right (left of the HUD's minimap, at x when
# given) that shows "<speaker> speaks" while
# the game connection hands voice chat another player's voice (the game window's BINARY_OnVoice,
# which demonet.py passes on), and goes a moment after the last. With an audio device the voice is
# heard; headless it plays into miniaudio's null device.
import dbg
import wndMgr

FONT = "Tahoma:12"


class _Quiet(object):
    pass


class DemoVoiceBoard(object):
    WIDTH = 150
    HEIGHT = 24
    # Shown so many frames after the last voice packet: the packets of a burst come 100 ms apart.
    LINGER_FRAMES = 30

    def __init__(self, screen_width, x=None):
        self.quiet = _Quiet()
        self.board = wndMgr.RegisterBar(self.quiet, "UI")
        wndMgr.SetWindowPosition(self.board, screen_width - self.WIDTH - 8 if x is None else x, 8)
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xC0262E3D)
        self.text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(self.text, self.board)
        wndMgr.SetWindowPosition(self.text, 8, 4)
        wndMgr.SetFontName(self.text, FONT)
        wndMgr.Show(self.text)
        self.speaker = None
        self.left = 0

    # A voice packet of a speaker arrived.
    def on_voice(self, name, chat_type):
        if name != self.speaker or self.left == 0:
            wndMgr.SetText(self.text, "%s speaks" % name)
            wndMgr.Show(self.board)
            dbg.Tracen("Nerim demo: %s speaks (voice chat type %d)" % (name, chat_type))
        self.speaker = name
        self.left = self.LINGER_FRAMES

    def update(self):
        if self.left == 0:
            return
        self.left -= 1
        if self.left == 0:
            wndMgr.Hide(self.board)
            self.speaker = None

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.text)
        wndMgr.Destroy(self.board)
