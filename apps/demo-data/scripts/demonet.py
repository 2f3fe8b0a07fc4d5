# The demo's login, made with net and wndMgr: with the demo servers of scripts/client.sh
# (--demo-servers, on 127.0.0.1), it logs in, lists the account's characters, chooses the first,
# loads it and enters the game; a board shows each step. Once the game is entered the board goes and
# the world window of demoworld.py shows the meadow the connection loaded, with the characters the
# servers announce (its handlers call app.UpdateGame and app.RenderGame).
#
# In the game a small status board shows the main character's level and HP and the player's target
# (from player and chr, the target's HP from the server's target board).
#
# With the input script switched on (system.py reads NERIM_DEMO_INPUT_SCRIPT), a fixed script stands
# in for the user: it points at the ground beside the main character and clicks there at a fixed
# frame after entering (the character walks there), then, once the walk has ended, clicks the monster
# standing by the start (the character goes to it and strikes) and waits until the server's target
# board shows it beaten and it fades out; with NERIM_DEMO_INPUT_SCRIPT=2 the run ends once the
# monster is targeted. It drives the world window's own mouse handlers, so the player sends what a
# user's clicks make it send: the servers' packets log holds its state, target and attack requests.
# With a picture asked for (NERIM_DEMO_PICTURE), the game saves a picture of a fixed frame after the main
# character appears, and the input script starts only after it.
#
# Until the game is entered, the chosen character turns in a render-target window beside the list.
import app
import background
import chr
import dbg
import grp
import net
import player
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


class _StatusBoard(object):
    # Level, HP and target, refreshed a few times a second.
    WIDTH = 220
    HEIGHT = 64
    EVERY = 10

    def __init__(self, owner):
        self.owner = owner
        self.board = owner._window(wndMgr.RegisterBar, None, 8, 8, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(self.board, 0xC0262E3D)
        outline = owner._window(wndMgr.RegisterBox, self.board, 0, 0, self.WIDTH, self.HEIGHT)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self.lines = [owner._text(self.board, 8, 4 + 19 * i, "", SMALL_FONT) for i in range(3)]
        # The server's target board: (VID, HP percent).
        self.target_hp = (0, 0)
        self.frames = 0
        wndMgr.Show(self.board)

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY != 1:
            return
        vid = net.GetMainActorVID()
        wndMgr.SetText(self.lines[0], "%s, level %d" % (chr.GetNameByVID(vid), player.GetStatus(player.LEVEL)))
        wndMgr.SetText(self.lines[1], "HP %d / %d" % (player.GetStatus(player.HP), player.GetStatus(player.MAX_HP)))
        target = player.GetTargetVID()
        if target and chr.HasInstance(target):
            text = "Target: %s" % chr.GetNameByVID(target)
            if self.target_hp[0] == target:
                text += ", %d%%" % self.target_hp[1]
        else:
            text = "No target"
        wndMgr.SetText(self.lines[2], text)

    def close(self):
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)


class _InputScript(object):
    # Frames counted from entering the game.
    GROUND_FRAME = 30
    # Played: the monster clicked and the server's target board seen, so many frames later.
    DONE_FRAMES = 20
    # The ground clicked: so many pixels beside where the main character shows.
    GROUND_OFFSET = (-90, 10)
    # The monster standing beside the start (the demo servers' first), pointed at this high above
    # its feet; the script waits at most so many frames for its end.
    MONSTER_VID = 2001
    MONSTER_HEIGHT = 60
    WAIT_FRAMES = 600
    # A walk has ended when the main character stayed put so many frames.
    STILL_FRAMES = 5
    # Still where it stood so many frames after the click (on a slow machine the walk can stop at
    # once, the ground ahead not streamed in yet): the ground is clicked again, a few times at most.
    RETRY_FRAMES = 60
    GROUND_TRIES = 3

    def __init__(self, owner, leave_when_done):
        self.owner = owner
        self.leave_when_done = leave_when_done
        self.step = self._wait_ground
        self.frame = 0
        self.mark = 0
        self.start_position = None
        self.last_position = None
        self.still = 0
        self.monster_position = None
        self.ground_tries = 1

    def update(self, frame):
        self.frame = frame
        if self.step:
            self.step()

    def _world(self):
        return self.owner.world

    def _main_screen(self):
        return chr.GetProjectPosition(net.GetMainActorVID(), 0)

    def _say(self, text):
        dbg.Tracen("Nerim demo: the input script %s (game frame %d)" % (text, self.frame))

    # ---- the ground: point two frames ahead (the world picks in its update), press, release
    def _wait_ground(self):
        if self.frame < self.GROUND_FRAME - 2:
            return
        x, y = self._main_screen()
        self._world().point_at(x + self.GROUND_OFFSET[0], y + self.GROUND_OFFSET[1])
        self.mark = self.frame
        self.step = self._press_ground

    def _press_ground(self):
        if self.frame < self.mark + 2:
            return
        # The ray through the pointer again (the frame's passes may have set the mouse's since).
        x, y = self._world().pointer
        self._world().point_at(x, y)
        gx, gy, gz = background.GetPickingPoint()
        self._say("clicks the ground at (%d, %d): (%d, %d)" % (x, y, gx, gy))
        self._world().events.OnMouseLeftButtonDown()
        self.mark = self.frame
        self.step = self._release_ground

    def _release_ground(self):
        if self.frame < self.mark + 2:
            return
        self._world().events.OnMouseLeftButtonUp()
        self.mark = self.frame
        self.step = self._wait_walk

    def _wait_walk(self):
        position = chr.GetPixelPosition(net.GetMainActorVID())[:2]
        if self.last_position is None:
            self.start_position = position
        if position == self.last_position:
            self.still += 1
        else:
            self.still = 0
        self.last_position = position
        if (position == self.start_position and self.frame >= self.mark + self.RETRY_FRAMES
                and self.ground_tries < self.GROUND_TRIES):
            self.ground_tries += 1
            self.last_position = None
            self.step = self._wait_ground
            return
        # Still again after it went away (or, should it never go, after a long wait).
        moved = position != self.start_position or self.frame >= self.mark + self.WAIT_FRAMES
        if not moved or self.still < self.STILL_FRAMES:
            return
        self._say("sees the walk end at (%d, %d)" % position)
        self.step = self._aim_monster

    # ---- the monster: point at it, press, release two frames later, wait for its end
    def _aim(self):
        x, y = chr.GetProjectPosition(self.MONSTER_VID, self.MONSTER_HEIGHT)
        self._world().point_at(x, y)
        return x, y

    def _aim_monster(self):
        if not chr.HasInstance(self.MONSTER_VID):
            return
        self._aim()
        self.mark = self.frame
        self.step = self._press_monster

    def _press_monster(self):
        if self.frame < self.mark + 2:
            return
        x, y = self._aim()
        self.monster_position = chr.GetPixelPosition(self.MONSTER_VID)[:2]
        self._say("clicks %s (%d) at (%d, %d), the pointer on %d"
                  % (chr.GetNameByVID(self.MONSTER_VID), self.MONSTER_VID, x, y, chr.Pick()))
        self._world().events.OnMouseLeftButtonDown()
        self.mark = self.frame
        self.step = self._after_click

    def _beaten(self):
        vid, percent = self.owner.status.target_hp if self.owner.status else (0, 0)
        return vid == self.MONSTER_VID and percent == 0

    def _after_click(self):
        if self.frame == self.mark + 2:
            self._world().events.OnMouseLeftButtonUp()
        if self.leave_when_done and self.frame == self.mark + self.DONE_FRAMES:
            if self.owner.status and self.owner.status.target_hp[0] == self.MONSTER_VID:
                self._say("is played, leaving")
                app.Exit()
        if not self._beaten():
            if self.frame >= self.mark + self.WAIT_FRAMES:
                self._say("gives up waiting for %d" % self.MONSTER_VID)
                self.step = None
            return
        self._say("sees %d beaten after %d frames" % (self.MONSTER_VID, self.frame - self.mark))
        self.step = self._watch_fade

    # The server removes the beaten monster (it fades out) and announces it again elsewhere.
    def _watch_fade(self):
        if chr.HasInstance(self.MONSTER_VID) and chr.GetPixelPosition(self.MONSTER_VID)[:2] == self.monster_position:
            return
        dbg.Tracen("Nerim demo: %d fades out" % self.MONSTER_VID)
        self.step = None


class DemoLoginWindow(object):
    WIDTH = 400
    HEIGHT = 300

    def __init__(self, screen_width, screen_height, login_port, game_port, world_module, input_script=0,
                 picture=None):
        self.quiet = _Quiet()
        self.screen = (screen_width, screen_height)
        self.world_module = world_module
        self.world = None
        self.world_seen = False
        self.input_script = input_script
        self.script = None
        self.status = None
        self.game_frames = 0
        # (frame, file): the picture of the frame-th frame with the main character in the world.
        self.picture = picture
        self.picture_frames = 0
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
            self.script = None
            if self.status is not None:
                self.status.close()
                self.status = None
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
            self.world_seen = False
            self.status = _StatusBoard(self)
            self.game_frames = 0
            if self.input_script:
                self.script = _InputScript(self, self.input_script == 2)

    def Refresh(self):
        pass

    # ---- the game window's calls the demo shows
    def RefreshStatus(self):
        pass

    def ShowMapName(self, name, x, y):
        pass

    # The server's target board: the status board shows the target's HP.
    def SetHPTargetBoard(self, vid, percent, hp, max_hp):
        if self.status is not None:
            self.status.target_hp = (vid, percent)
        dbg.Tracen("Nerim demo: the target board shows %d at %d%%" % (vid, percent))

    def CloseTargetBoard(self):
        if self.status is not None:
            self.status.target_hp = (0, 0)

    # The frame's update, while the world is shown: the input script's step, the status board.
    def update(self):
        if self.world is None:
            return
        # The pass after the first world frame was drawn and shown: the time into the world ends here.
        if not self.world_seen and self.world.frames_drawn:
            self.world_seen = True
            dbg.Tracen("Nerim demo: the first world frame is shown")
        self.world.update()
        self.game_frames += 1
        # The input script waits for the picture: what it does is not in it.
        picture_pending = self.picture is not None
        if picture_pending:
            self._picture_step()
        if self.script is not None and not picture_pending:
            self.script.update(self.game_frames)
        if self.status is not None:
            self.status.update()

    # The picture: the frame this update leads to, once the main character has been in the world for
    # so many frames (the servers' characters come with it), is drawn and saved however late the loop
    # runs. Frames count, not time, so a slow machine takes the same picture.
    def _picture_step(self):
        if not chr.HasInstance(net.GetMainActorVID()):
            return
        self.picture_frames += 1
        if self.picture_frames < self.picture[0]:
            return
        if app.SavePicture(self.picture[1]):
            dbg.Tracen("Nerim demo: the picture of the world's frame %d is asked for (game frame %d)"
                       % (self.picture_frames, self.game_frames))
        self.picture = None

    def close(self):
        renderTarget.ResetModel(PREVIEW_INDEX)
        if self.status is not None:
            self.status.close()
            self.status = None
        for index in (net.PHASE_WINDOW_LOGIN, net.PHASE_WINDOW_SELECT, net.PHASE_WINDOW_GAME):
            net.ClearPhaseWindow(index, self)
        net.SetHandler(None)
        net.SetAccountConnectorHandler(None)
