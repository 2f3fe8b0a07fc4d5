# The demo's login, made with net and wndMgr: with the demo servers of scripts/client.sh
# (--demo-servers, on 127.0.0.1), it logs in, lists the account's characters, chooses the first,
# loads it and enters the game; a board shows each step. Once the game is entered the board goes and
# the world window of demoworld.py shows the meadow the connection loaded, with the characters the
# servers announce (its handlers call app.UpdateGame and app.RenderGame).
#
# With the input script switched on (system.py reads NERIM_DEMO_INPUT_SCRIPT), the main character
# walks a few steps at a fixed frame after entering, as a user's click on the ground would make it:
# the servers' packets log then holds the state requests the player sends.
#
# Until the game is entered, the chosen character turns in a render-target window beside the list.
import app
import background
import chr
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
    # Below the backdrop while the board is shown: the game pass, which turns the previews and draws
    # them into their textures (no world is loaded yet, so that is all it draws).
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

    # The input script's walk: so many frames after entering, so far from the start.
    WALK_FRAME = 60
    WALK_STEP = (-300, -200)

    def __init__(self, screen_width, screen_height, login_port, game_port, world_module, input_script=False):
        self.quiet = _Quiet()
        self.screen = (screen_width, screen_height)
        self.world_module = world_module
        self.world = None
        self.input_script = input_script
        self.game_frames = 0
        # The map's managers before the connection loads a map into them.
        background.Initialize()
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
        net.SetPhaseWindow(net.PHASE_WINDOW_GAME, self)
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
        if self.world is not None:
            # Offline, as a login window starts: leaving the game takes its characters with it, and the
            # board comes back over the backdrop.
            vid = net.GetMainActorVID()
            net.Disconnect()
            dbg.Tracen("Nerim demo: left the game, the main character %s"
                       % ("is still there" if chr.HasInstance(vid) else "is gone"))
            self.world.close()
            self.world = None
            wndMgr.Show(self.stage)
            wndMgr.Show(self.backdrop)
            wndMgr.Show(self.board)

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
        # The server loads the chosen character; the loaded map starts the game (SetGamePhase).
        net.SendSelectCharacterPacket(0)
        self.say("%s chosen: entering the game..." % net.GetAccountCharacterSlotDataString(0, 1))

    def SetLoadingPhase(self):
        self.say("Loading...")

    # Loading is done (the map around the main character is loaded): the game is entered, and the
    # world window takes the screen.
    def SetGamePhase(self):
        net.SendEnterGamePacket()
        self.say("In the game on %s as %s." % (background.GetCurrentMapName(), net.GetMainActorVID()))
        # The world window runs the game pass from here on, and the preview is not seen.
        wndMgr.Hide(self.board)
        wndMgr.Hide(self.backdrop)
        wndMgr.Hide(self.stage)
        renderTarget.ResetModel(PREVIEW_INDEX)
        if self.world is None:
            self.world = self.world_module.DemoWorld(self.screen[0], self.screen[1], True)

    def Refresh(self):
        pass

    # ---- the game window's calls the demo shows
    def RefreshStatus(self):
        pass

    def ShowMapName(self, name, x, y):
        pass

    # The frame's update, while the world is shown: the input script's walk at its frame.
    def update(self):
        if self.world is None:
            return
        self.world.update()
        self.game_frames += 1
        if self.input_script and self.game_frames == self.WALK_FRAME:
            self.walk()

    def walk(self):
        vid = net.GetMainActorVID()
        if not chr.HasInstance(vid):
            dbg.TraceError("Nerim demo: the main character %d is not in the world" % vid)
            return
        x, y, z = chr.GetPixelPosition(vid)
        dbg.Tracen("Nerim demo: the main character walks from (%d, %d)" % (x, y))
        chr.MoveToDestPosition(vid, int(x) + self.WALK_STEP[0], int(y) + self.WALK_STEP[1])

    def close(self):
        renderTarget.ResetModel(PREVIEW_INDEX)
        for index in (net.PHASE_WINDOW_LOGIN, net.PHASE_WINDOW_SELECT, net.PHASE_WINDOW_GAME):
            net.ClearPhaseWindow(index, self)
        net.SetHandler(None)
        net.SetAccountConnectorHandler(None)
