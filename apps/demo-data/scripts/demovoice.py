# The demo's voice chat board: a small window at the top right (left of the HUD's minimap, within
# WIDTH of x when given, as wide as its text) that shows "<speaker> speaks" while that player's voice
# plays: the game connection hands voice chat another player's voice (the game window's BINARY_OnVoice,
# which demonet.py passes on), and the board stays LINGER seconds after what came has played out (a
# short voice would take it away before a player has read it), by the clock the voice plays by (the
# wall clock: the game's may leap ahead after a slow frame). With an audio device the voice is heard;
# headless it plays into miniaudio's null device.
import time

import dbg
import wndMgr

FONT = "Tahoma:12"


class _Quiet(object):
    pass


class DemoVoiceBoard(object):
    WIDTH = 150
    HEIGHT = 24
    PAD = 8
    # What a voice packet holds (a captured chunk: a tenth of a second), and the silence voice chat
    # plays before a speaker's voice that comes after a pause (its playback delay), in seconds.
    CHUNK = 0.1
    LEAD_IN = 0.05
    # How long the board stays once the voice has played.
    LINGER = 3.0

    def __init__(self, screen_width, x=None):
        self.quiet = _Quiet()
        self.right = (screen_width - 8 if x is None else x + self.WIDTH)
        self.board = wndMgr.RegisterBar(self.quiet, "UI")
        wndMgr.SetWindowSize(self.board, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        self.text = wndMgr.RegisterTextLine(self.quiet, "UI")
        wndMgr.SetParent(self.text, self.board)
        wndMgr.SetWindowPosition(self.text, self.PAD, 4)
        wndMgr.SetFontName(self.text, FONT)
        wndMgr.Show(self.text)
        self.speaker = None
        # When the voice that came has played, and when the board came.
        self.played_until = 0.0
        self.shown_at = 0.0
        # The packets of what plays, and the frames since the last.
        self.packets = 0
        self.frames = 0

    # A voice packet of a speaker arrived: it plays after what is still queued, or, the speaker's
    # voice having run out, after the playback delay.
    def on_voice(self, name, chat_type):
        now = time.time()
        if name != self.speaker or now >= self.played_until:
            self.played_until = now + self.LEAD_IN
        if name != self.speaker:
            self._show(name, chat_type)
        self.played_until += self.CHUNK
        self.packets += 1
        self.frames = 0

    def _show(self, name, chat_type):
        self.speaker = name
        self.packets = 0
        self.shown_at = time.time()
        wndMgr.SetText(self.text, "%s speaks" % name)
        width = min(self.WIDTH, wndMgr.GetTextSize(self.text)[0] + 2 * self.PAD)
        wndMgr.SetWindowSize(self.board, width, self.HEIGHT)
        wndMgr.SetWindowPosition(self.board, self.right - width, 8)
        wndMgr.Show(self.board)
        dbg.Tracen("Nerim demo: %s speaks (voice chat type %d), the voice board at (%d, 8) %d x %d"
                   % (name, chat_type, self.right - width, width, self.HEIGHT))

    def speaking(self):
        return self.speaker is not None

    def update(self):
        if self.speaker is None:
            return
        self.frames += 1
        now = time.time()
        if now < self.played_until + self.LINGER:
            return
        dbg.Tracen("Nerim demo: the voice board goes, %s's %d packets played, the last %d frames ago; "
                   "up %.1f s, %.1f s after the voice" % (self.speaker, self.packets, self.frames,
                                                         now - self.shown_at, now - self.played_until))
        wndMgr.Hide(self.board)
        self.speaker = None

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.text)
        wndMgr.Destroy(self.board)
