# The demo's login, made with net and wndMgr: with the demo servers of scripts/client.sh
# (--demo-servers, on 127.0.0.1), it logs in, lists the account's characters, chooses the first and
# enters the (empty) game phase; a board shows each step, and the chosen character turns in a
# render-target window beside the list.
import app
import dbg
import grp
import net
import renderTarget
import wndMgr

FONT = "Tahoma:14"
SMALL_FONT = "Tahoma:12"
JOBS = ("warrior", "ranger", "mage", "healer")
# The render target the board's preview window binds.
PREVIEW_INDEX = 1


class _Quiet(object):
    pass


class _Stage(object):
    # Below the backdrop: the game pass, which turns the previews and draws them into their textures
    # (no world is loaded, so that is all it draws).
    def OnRender(self):
        app.UpdateGame()
        # No map lights the characters here: the graphics object's own lights stand in.
        grp.SetOmniLight()
        app.RenderGame()
        grp.PopState()
        grp.SetInterfaceRenderState()


class DemoLoginWindow(object):
    WIDTH = 400
    HEIGHT = 300

    def __init__(self, screen_width, screen_height, login_port, game_port):
        self.quiet = _Quiet()
        wndMgr.SetScreenSize(screen_width, screen_height)
        self.stage_events = _Stage()
        self.stage = self._window(wndMgr.Register, None, 0, 0, screen_width, screen_height, "GAME",
                                  self.stage_events)
        self.backdrop = self._window(wndMgr.RegisterBar, None, 0, 0, screen_width, screen_height, "GAME")
        wndMgr.SetColor(self.backdrop, 0xFF141A26)
        left = (screen_width - self.WIDTH) / 2
        top = (screen_height - self.HEIGHT) / 2
        self.board = self._window(wndMgr.RegisterBar, None, left, top, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xFF262E3D)
        outline = self._window(wndMgr.RegisterBox, self.board, 0, 0, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        strip = self._window(wndMgr.RegisterBar3D, self.board, 1, 1, self.WIDTH - 2, 28)
        wndMgr.SetColor(strip, 0xFF5B6E92, 0xFF1B2232, 0xFF34435F)
        title = self._text(self.board, self.WIDTH / 2, 6, "Nerim: choose a character", FONT)
        wndMgr.SetHorizontalAlign(title, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        wndMgr.SetFontColor(title, 1.0, 0.88, 0.55)
        self.rows = [self._text(self.board, 40, 56 + 30 * i, "", FONT) for i in range(net.CHARACTER_SLOT_COUNT_MAX)]
        self.status = self._text(self.board, self.WIDTH / 2, self.HEIGHT - 44, "", SMALL_FONT)
        wndMgr.SetHorizontalAlign(self.status, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        # The preview: a render target of the window's own size, showing the chosen character.
        self.preview = self._window(wndMgr.RegisterRenderTarget, self.board, self.WIDTH - 112, 40, 96, 180)
        wndMgr.SetRenderTarget(self.preview, PREVIEW_INDEX)
        wndMgr.Show(self.stage)
        wndMgr.Show(self.backdrop)
        wndMgr.Show(self.board)

        net.SetHandler(self)
        net.SetAccountConnectorHandler(self)
        net.SetPhaseWindow(net.PHASE_WINDOW_LOGIN, self)
        net.SetPhaseWindow(net.PHASE_WINDOW_SELECT, self)
        net.SetLoginInfo("demo", "demo")
        net.ConnectToAccountServer("127.0.0.1", game_port, "127.0.0.1", login_port)
        self.say("Connecting to the login server on port %d..." % login_port)

    def _window(self, register, parent, x, y, width, height, layer="UI", events=None):
        handle = register(events or self.quiet, layer)
        if parent is not None:
            wndMgr.SetParent(handle, parent)
        wndMgr.SetWindowPosition(handle, x, y)
        if width or height:
            wndMgr.SetWindowSize(handle, width, height)
        if parent is not None:
            wndMgr.Show(handle)
        return handle

    def _text(self, parent, x, y, text, font=FONT):
        handle = self._window(wndMgr.RegisterTextLine, parent, x, y, 0, 0)
        wndMgr.SetFontName(handle, font)
        wndMgr.SetText(handle, text)
        return handle

    def say(self, text):
        wndMgr.SetText(self.status, text)
        dbg.Tracen("Nerim demo: " + text)

    def render_held(self, x, y):
        pass

    # ---- the login connection and the login window
    def OnConnectFailure(self):
        self.say("The login server cannot be reached.")

    def OnLoginFailure(self, reason):
        self.say("Login refused: %s" % reason)

    def OnHandShake(self):
        self.say("Connected to the game server.")

    def OnLoginStart(self):
        self.say("Logging in...")

    # ---- the game connection's handler
    def SetLoginPhase(self):
        self.say("The connection was closed.")

    def SetSelectEmpirePhase(self):
        self.say("The account has no empire.")

    def SetSelectCharacterPhase(self):
        for slot, row in enumerate(self.rows):
            name = net.GetAccountCharacterSlotDataString(slot, net.ACCOUNT_CHARACTER_SLOT_NAME)
            if not name:
                wndMgr.SetText(row, "%d. (free)" % (slot + 1))
                continue
            level = net.GetAccountCharacterSlotDataInteger(slot, net.ACCOUNT_CHARACTER_SLOT_LEVEL)
            job = net.GetAccountCharacterSlotDataInteger(slot, net.ACCOUNT_CHARACTER_SLOT_RACE)
            wndMgr.SetText(row, "%d. %s, level %d %s" % (slot + 1, name, level, JOBS[job % len(JOBS)]))
        wndMgr.SetFontColor(self.rows[0], 1.0, 0.88, 0.55)
        if net.GetAccountCharacterSlotDataString(0, net.ACCOUNT_CHARACTER_SLOT_NAME):
            race = net.GetAccountCharacterSlotDataInteger(0, net.ACCOUNT_CHARACTER_SLOT_RACE)
            renderTarget.SelectModel(PREVIEW_INDEX, race)
            renderTarget.SetRotation(PREVIEW_INDEX, True)
        net.SendSelectCharacterPacket(0)
        net.StartGame()
        self.say("%s chosen: entering the game..." % net.GetAccountCharacterSlotDataString(0, 1))

    def SetGamePhase(self):
        self.say("In the game: an empty world, for now.")

    def Refresh(self):
        pass

    def close(self):
        renderTarget.ResetModel(PREVIEW_INDEX)
        for index in (net.PHASE_WINDOW_LOGIN, net.PHASE_WINDOW_SELECT):
            net.ClearPhaseWindow(index, self)
        net.SetHandler(None)
        net.SetAccountConnectorHandler(None)
