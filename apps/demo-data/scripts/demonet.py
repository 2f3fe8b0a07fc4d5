# The demo's login, made with net and wndMgr: with the demo servers of scripts/client.sh
# (--demo-servers, on 127.0.0.1), it logs in, lists the account's characters, chooses the first,
# loads it and enters the game; a board shows each step. Once the game is entered the board goes and
# the world window of demoworld.py shows the meadow the connection loaded, with the characters the
# servers announce (its handlers call app.UpdateGame and app.RenderGame).
#
# In the game the HUD of demohud.py (given as hud_module; system.py leaves it out for the benchmark)
# shows the status board (the main character's level and HP and the player's target, the target's HP
# from the server's target board), the minimap, the chat board with its edit line, the skill bar of
# the quick slots and the name tags; over it demovoice.py's board shows who speaks in voice chat, the
# guild board of demoguild.py the guild (on G), the trade window of demotrade.py a trade the servers
# open, and the quest board of demoquest.py the keeper's dialogues (a click on the keeper asks the
# servers for one). A shop the server opens (a click on the merchant) shows in the shop window of
# demostore.py until the server ends it. The items window of demoitems.py shows the first inventory cells, with what was bought or
# picked up from the ground (a beaten monster drops an item).
#
# With the input script switched on (system.py reads NERIM_DEMO_INPUT_SCRIPT), a fixed script stands
# in for the user: it points at the ground beside the main character and clicks there at a fixed
# frame after entering (the character walks there), then, once the walk has ended, clicks the monster
# standing by the start (the character goes to it and strikes) and clicks it again every half second
# until the server's target board shows it beaten; then it watches the monster fade out (the server
# removes the dead) and come back elsewhere. With NERIM_DEMO_INPUT_SCRIPT=2 the run ends there (or
# when a step waited too long, or 60 frames after the board came back when the servers closed the
# game). With NERIM_DEMO_INPUT_SCRIPT=3 it plays the whole game after that, each step waiting a
# bounded number of frames and logging what it does and what the windows show: Z picks up the wolf's
# drop (the items window), "Hello!" is typed in the chat board's edit line (the servers' echo on the
# board) and whispered to Elif as "/w Elif Hello!" (her answer in her whisper box), key 1 uses quick slot
# 0 (the skill bar's cool time), a click on the keeper opens its dialogue, whose answer "I want to buy" opens
# the merchant's shop; its first item is bought (the item in the inventory, the yang down), the shop
# is left, and the character walks toward Elif's shop until it shows, clicks it, sees her guest shop's
# window (demomarket.py), clicks the potion's line there and sees it leave with the servers' pop-up,
# leaves the window, walks toward Baran's auction, clicks it, sees its window and leaves it, the
# story's end. Baran's whisper after the chat line opens his whisper box. After the story Elif speaks
# (the voice board while her voice plays, and once it has played); once the keeper's trade comes, the
# script reads the keeper's offer in the trade window and clicks Accept (the keeper's items and yang
# come in); lines are typed until the chat's history holds more than its log shows, a click on the
# chat board opens the log, Page Up shows its oldest lines, the wheel its newest again, a click on its
# close line closes it and L opens and closes it again; then the run ends. NERIM_DEMO_INPUT_SCRIPT=4
# plays quick clicks instead (_QuickClicks), each pressed and released as the pointer reaches its
# point, and ends the run. It drives the world window's own mouse and key handlers and the windows'
# own click handlers, so the player sends what a user's clicks make it send: the servers' packets log
# holds its state, target and attack
# requests. With a picture asked for (NERIM_DEMO_PICTURE), the game saves a picture of a fixed frame
# after the main character appears; with one of the chat board (chat_picture), a picture of the frame
# in which the board's lines arrive; with one of a hit (hit_picture), of the frame in which a blow
# first takes from the main character's HP; with one of the keeper's dialogue (demoquest.py), of the
# frame in which it first stands whole; with one of the trade (demotrade.py), of the frame in which the
# trade window first shows the keeper's offer accepted. The input script starts once the world's and
# the hit's are taken, and reads the dialogue once it stands whole.
#
# Until the game is entered, the chosen character turns in a render-target window beside the list.
# Once it is entered, the HUD's chat of demochat.py (given as chat_module) shows the servers' lines
# and Elif's whispers, and the messenger of demomessenger.py (messenger_module) the friends and the
# guild's members (on F), with the HUD's edit line whose text goes to the servers as talk.
#
# With the servers' mark server (mark_port), the select phase downloads the guild marks' images from
# it and a land packet of the guild its symbol; the marks window of demomarks.py shows both in the
# game.
import app
import background
import chat
import chr
import chrmgr
import dbg
import demoguild
import demoitems
import demomarket
import demomarks
import demoquest
import demostore
import demotrade
import grp
import haskshop
import ime
import item
import net
import player
import renderTarget
import shop
import sys
import textTail
import time
import uihaskshop
import wndMgr

FONT = "Tahoma:14"
SMALL_FONT = "Tahoma:12"
JOBS = ("warrior", "ranger", "mage", "healer")
# The render target the board's preview window binds.
PREVIEW_INDEX = 1
# What a whisper's conversation says when the whisper reached nobody.
WHISPER_NOBODY = "%s is not in the game."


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


class _InputScript(object):
    # Frames counted from entering the game.
    GROUND_FRAME = 30
    # The ground clicked: so many pixels beside where the main character shows.
    GROUND_OFFSET = (-90, 10)
    # The monster standing beside the start (the demo servers' first), pointed at this high above
    # its feet; each step waits at most so many frames.
    MONSTER_VID = 2001
    MONSTER_HEIGHT = 60
    WAIT_FRAMES = 600
    # The monster is clicked again every so many frames until the server's target board shows it
    # beaten (each click strikes once the character stands by it), so many clicks at most.
    CLICK_EVERY = 30
    CLICKS = 16
    # The height above the monster's feet its picture of the fight is logged up to: the damage shows
    # on its upper body, its name tag over its head.
    DAMAGE_HEIGHT = 250
    # A walk has ended when the main character stayed put so many frames.
    STILL_FRAMES = 5
    # Still where it stood so many frames after the click (on a slow machine the walk can stop at
    # once, the ground ahead not streamed in yet): the ground is clicked again, a few times at most.
    RETRY_FRAMES = 60
    GROUND_TRIES = 3

    # The whole game's steps (script 3) after the landed ones: the wolf's drop picked up with Z, a line
    # and a whisper typed in the chat board's edit line, key 1, the keeper clicked, its answer, the
    # merchant's first item bought, the shop left, Elif's shop clicked, an item bought in her window,
    # the window left, Baran's auction clicked and its window left.
    CHAT_LINE = "Hello!"
    WHISPER_TO = "Elif"
    # Who whispers after the line: a name the whisper box has not shown.
    NEW_WHISPERER = "Baran"
    # Elif, who speaks in voice chat after the story, as the demo servers announce her.
    SPEAKER_VID = 1100
    # After the story: lines typed until the chat's history holds more than its log shows.
    FILL_LINES = ("Good morning!", "A fine meadow", "Mind the wolves", "Thank you, Elif!", "To the auction",
                  "See you!", "Bye!", "Good night!", "Until tomorrow", "Gone!", "Farewell", "Cheers!")
    KEEPER_VID = 3001
    MERCHANT_VID = 3002
    NPC_HEIGHT = 80
    ANSWER = "I want to buy"
    SHOP_VID = 5001
    AUCTION_VID = 5002
    SHOP_HEIGHT = 60
    # The item bought from Elif's window: the potion, her dearest (not the cheapest).
    SHOP_ITEM = 27001
    # A stall is clicked once it projects so far inside the screen (clear of the screen's right edge,
    # so that its title board shows whole over it); walks toward it until then, each walk to ground
    # at least GROUND_MARGIN inside the screen.
    SHOP_MARGIN = 100
    GROUND_MARGIN = 12
    SHOP_WALKS = 6
    # Each walk goes this percentage of the way on the screen toward the stall.
    SHOP_STEP = 35
    # A walk clicks bare ground: where a character or an item is under the pointer, or a stall stands
    # there, the point moves so many pixels across the way, to one side then the other, farther each
    # time, so many points at most.
    GROUND_ASIDE = 40
    GROUND_POINTS = 9
    # The stalls' models: so many units high, and at most so wide (seen across their corners).
    STALL_HEIGHT = 200
    STALL_WIDTH = 60
    # The points of a stall clicked, at these heights over its foot, the first not behind a character.
    STALL_POINTS = (SHOP_HEIGHT, 120, 20)
    # A click held so many frames: its release comes that long after its press.
    RELEASE_FRAMES = 10

    def __init__(self, owner, leave_when_done, whole_game=False):
        self.owner = owner
        self.leave_when_done = leave_when_done
        self.whole_game = whole_game
        self.shop_walks = 0
        self.buys = 0
        # Every frame drawn: the passes between two of the script's steps are then the same on a
        # fast machine and on a loaded one, which skips the drawing of late frames.
        app.SetFrameSkip(0)
        self.step = self._wait_ground
        self.frame = 0
        self.mark = 0
        self.start_position = None
        self.last_position = None
        self.still = 0
        self.ground_tries = 1
        self.clicks = 0
        # The dead monster: frames pointed at, frames picked; then the frames it fades out in.
        self.pointed = 0
        self.picked = 0
        self.fade_frames = 0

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

    # The script's work is over (played or given up): with leave_when_done the run ends here.
    def _finish(self, text):
        self._say(text)
        self.step = None
        if self.leave_when_done:
            self._say("is played, leaving")
            app.Exit()

    # A click: pressed and released in one frame, both handed to the player along the world's pick
    # under the pointer.
    def _press_release(self):
        self._world().events.OnMouseLeftButtonDown()
        self._world().events.OnMouseLeftButtonUp()

    # ---- the ground: point two frames ahead (the world picks in its update), click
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
        self._press_release()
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

    # ---- the monster: point at it, click; again until it is beaten
    def _aim(self):
        x, y = chr.GetProjectPosition(self.MONSTER_VID, self.MONSTER_HEIGHT)
        self._world().point_at(x, y)
        return x, y

    def _click(self):
        self._press_release()
        self.clicks += 1
        self.mark = self.frame

    def _aim_monster(self):
        if not chr.HasInstance(self.MONSTER_VID):
            return
        self._aim()
        self.mark = self.frame
        self.step = self._press_monster

    # The pointer follows the monster; a click goes only where the world's pick shows it (a user
    # clicks once the pointer is on it), so every click targets it.
    def _on_monster(self):
        return chr.Pick() == self.MONSTER_VID

    def _press_monster(self):
        x, y = self._aim()
        if self.frame < self.mark + 2 or not self._on_monster():
            if self.frame >= self.mark + self.WAIT_FRAMES:
                self._finish("gives up pointing at %d" % self.MONSTER_VID)
            return
        self._say("clicks %s (%d) at (%d, %d), the pointer on %d"
                  % (chr.GetNameByVID(self.MONSTER_VID), self.MONSTER_VID, x, y, chr.Pick()))
        self._click()
        self.step = self._strike

    def _target_hp(self):
        vid, percent = self.owner.target_hp
        return percent if vid == self.MONSTER_VID else None

    def _beaten(self):
        return self._target_hp() == 0

    # The picture of the fight (NERIM_DEMO_FIGHT_PICTURE): the frame in which the first blow's damage
    # shows on the monster (the server's target board has fallen below 100 %). Where the monster
    # projects, from its feet to high above them, and where its name tag stands are read in that
    # frame's world pass, once its tags are placed: the positions the picture shows.
    def _fight_picture_step(self):
        path = self.owner.fight_picture
        percent = self._target_hp()
        if path is None or percent is None or percent >= 100:
            return
        self.owner.fight_picture = None
        if not app.SavePicture(path):
            return
        self._world().on_world_pass = lambda: self._log_fight_frame(percent)

    def _log_fight_frame(self, percent):
        feet = chr.GetProjectPosition(self.MONSTER_VID, 0)
        top = chr.GetProjectPosition(self.MONSTER_VID, self.DAMAGE_HEIGHT)
        tag = textTail.GetPosition(self.MONSTER_VID)[:2]
        self._say("asks for the picture of the fight: %d at %d%%, from (%d, %d) at its feet to (%d, %d) %d high, "
                  "its tag at (%d, %d)"
                  % ((self.MONSTER_VID, percent) + tuple(feet) + tuple(top) + (self.DAMAGE_HEIGHT,) + tuple(tag)))

    # What chrmgr knows of the monster: (in the world, fading out).
    def _vid_state(self):
        info = chrmgr.GetVIDInfo(self.MONSTER_VID)
        return "isRegistered=1" in info, "isDead=1" in info

    # The character goes to the monster and strikes; each click strikes again, until the server's target
    # board shows it beaten.
    def _strike(self):
        self._fight_picture_step()
        if self._beaten():
            self._say("sees %d beaten after %d clicks" % (self.MONSTER_VID, self.clicks))
            self.mark = self.frame
            self.pointed = 0
            self.picked = 0
            self.step = self._watch_dead
            return
        if self.clicks >= self.CLICKS or self.frame >= self.mark + self.WAIT_FRAMES \
                or not chr.HasInstance(self.MONSTER_VID):
            self._finish("gives up waiting for %d" % self.MONSTER_VID)
            return
        x, y = self._aim()
        if self.frame < self.mark + self.CLICK_EVERY or not self._on_monster():
            return
        self._say("clicks %d again (click %d) at (%d, %d)" % (self.MONSTER_VID, self.clicks + 1, x, y))
        self._click()

    # The dead monster lies where it fell until the server removes it: the pointer stays on it, and the
    # world's pick, which takes no dead character, never shows it (from the second frame on, the dead
    # packet being read by then).
    def _watch_dead(self):
        in_world, fading = self._vid_state()
        if in_world and not fading:
            if self.frame >= self.mark + self.WAIT_FRAMES:
                self._finish("gives up waiting for %d to go" % self.MONSTER_VID)
                return
            self._aim()
            if self.frame >= self.mark + 2:
                self.pointed += 1
                if self._on_monster():
                    self.picked += 1
            return
        self._say("sees %d dead: pointed at %d frames, picked in %d" % (self.MONSTER_VID, self.pointed, self.picked))
        self.fade_frames = 0
        self.step = self._watch_fade
        self._watch_fade()

    # The server removes the dead monster: its character leaves the world's map but stays among the
    # fading ones, its alpha falling from 1 by 1.5 a second of the game's clock, until it is gone
    # (and it is announced again elsewhere).
    def _watch_fade(self):
        in_world, fading = self._vid_state()
        if fading:
            if self.fade_frames == 0:
                self._say("sees %d fading out" % self.MONSTER_VID)
            self.fade_frames += 1
            if self.fade_frames >= self.WAIT_FRAMES:
                self._finish("gives up waiting for %d to fade out" % self.MONSTER_VID)
            return
        self._say("sees %d fade out after %d frames fading" % (self.MONSTER_VID, self.fade_frames))
        self.mark = self.frame
        self.step = self._watch_return

    def _watch_return(self):
        if not chr.HasInstance(self.MONSTER_VID):
            if self.frame >= self.mark + self.WAIT_FRAMES:
                self._finish("gives up waiting for %d to come back" % self.MONSTER_VID)
            return
        text = ("sees %d announced again at (%d, %d)"
                % ((self.MONSTER_VID,) + tuple(chr.GetPixelPosition(self.MONSTER_VID)[:2])))
        if self.owner.hud is None:
            self._finish(text)
            return
        self._say(text)
        self.step = self._press_pick_up if self.whole_game else self._press_skill_key

    # ---- the skill bar: key 1 uses quick slot 0's skill, whose cool time then runs
    def _press_skill_key(self):
        self._say("presses key 1 (quick slot 0)")
        self._world().events.OnKeyDown(app.DIK_1)
        self._world().events.OnKeyUp(app.DIK_1)
        self.mark = self.frame
        self.step = self._watch_cool_time

    # The bar refreshes every few frames: the step waits until it shows the cool time, not only until
    # the player has it.
    def _watch_cool_time(self):
        bar = self.owner.hud.bar
        slot = bar.skill_slot(0)
        if not slot or not bar.cooling[0]:
            if self.frame >= self.mark + self.WAIT_FRAMES:
                self._finish("gives up waiting for quick slot 0's cool time")
            return
        cool, elapsed = player.GetSkillCoolTime(slot)
        text = "sees quick slot 0's skill cool down (%.0f s)" % cool
        if not self.whole_game:
            self._finish(text)
            return
        self._say(text)
        self.mark = self.frame
        self.step = self._aim_keeper

    # A step's bounded wait: True while it may still wait, after which the script gives up.
    def _waiting(self, what):
        if self.frame < self.mark + self.WAIT_FRAMES:
            return True
        self._finish("gives up waiting for %s" % what)
        return False

    def _next(self, step):
        self.mark = self.frame
        self.step = step

    # ---- the wolf's drop: Z picks up the nearest item, which comes into the first inventory cell
    def _press_pick_up(self):
        self._say("presses Z (pick up) by the wolf's drop")
        self._world().events.OnKeyDown(app.DIK_Z)
        self._world().events.OnKeyUp(app.DIK_Z)
        self._next(self._watch_pick_up)

    # What the items window shows (it refreshes when the inventory changes).
    def _shown(self, cell):
        return self.owner.items.shown[cell]

    def _watch_pick_up(self):
        vnum = self._shown(0)
        if not vnum:
            self._waiting("the picked-up item")
            return
        self._say("sees the inventory's cell 0 hold %s (%d)" % (item.GetItemNameByVnum(vnum), vnum))
        self._next(self._type_chat)

    # ---- the chat board's edit line: a click opens it, the line is typed, Return sends it
    def _type(self, text):
        messenger = self.owner.hud.messenger
        messenger.events.OnMouseLeftButtonUp()
        ime.SetText(text)
        messenger.events.OnIMEUpdate()
        messenger.events.OnIMEReturn()

    def _type_chat(self):
        self.chat_lines = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        self._say("types %s in the chat board's edit line" % self.CHAT_LINE)
        self._type(self.CHAT_LINE)
        self._next(self._watch_echo)

    # The echo on the board: the row of its newest line logged, and the frame's picture (talk.png).
    def _watch_echo(self):
        lines = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if lines <= self.chat_lines:
            self._waiting("the chat's echo")
            return
        box = self.owner.hud.chat
        self._say("sees the chat board hold %d lines, the newest a line of %d up to y %d"
                  % (lines, box.step, box.board_bottom))
        self._step_picture("talk.png")
        self._next(self._watch_new_whisper)

    # The pictures of the steps that ask for them (NERIM_DEMO_STEP_PICTURES): the frame this update
    # leads to.
    def _step_picture(self, name):
        folder = self.owner.step_pictures
        if folder and app.SavePicture(folder + "/" + name):
            self._say("asks for the picture %s" % name)

    # ---- the line heard: a whisper from a new name, whose conversation the whisper box then shows
    def _watch_new_whisper(self):
        box = self.owner.hud.chat
        if box.partner != self.NEW_WHISPERER:
            self._waiting("%s's whisper" % self.NEW_WHISPERER)
            return
        self._say("sees the whisper box show %s" % box.partner)
        self._step_picture("whisper.png")
        self._next(self._type_whisper)

    # ---- a whisper to Elif, typed as "/w Elif text"; her answer comes into her whisper box
    def _type_whisper(self):
        self.whispers = self.owner.hud.chat.whispers
        self._say("whispers %s to %s" % (self.CHAT_LINE, self.WHISPER_TO))
        self._type("/w %s %s" % (self.WHISPER_TO, self.CHAT_LINE))
        self._next(self._watch_whisper)

    def _watch_whisper(self):
        if self.owner.hud.chat.whispers <= self.whispers:
            self._waiting("%s's answer" % self.WHISPER_TO)
            return
        self._say("sees %s's whisper box answer" % self.WHISPER_TO)
        self._press_lists_key()
        self._next(self._watch_lists)

    # ---- F: the friends' and guild's lists, pictured ("lists.png"), and F again
    def _press_lists_key(self):
        self._world().events.OnKeyDown(app.DIK_F)
        self._world().events.OnKeyUp(app.DIK_F)

    def _watch_lists(self):
        messenger = self.owner.hud.messenger
        if not messenger.lists_shown:
            self._waiting("the lists on F")
            return
        self._say("presses F: the lists stand at (%d, %d) %d x %d, rows %d apart, columns %d apart: %s"
                  % (wndMgr.GetWindowRect(messenger.board) + (messenger.ROW, messenger.COLUMN,
                                                              "; ".join(messenger.listing()))))
        self._step_picture("lists.png")
        self._next(self._close_lists)

    def _close_lists(self):
        # The picture's frame is drawn first.
        if self.frame < self.mark + 2:
            return
        self._press_lists_key()
        self._next(self._press_skill_key)

    # ---- the keeper: pointed at, clicked; the character walks to it and the dialogue opens
    def _point(self, vid, height):
        x, y = chr.GetProjectPosition(vid, height)
        self._world().point_at(x, y)
        return x, y

    def _aim_keeper(self):
        x, y = self._point(self.KEEPER_VID, self.NPC_HEIGHT)
        if self.frame < self.mark + 2 or chr.Pick() != self.KEEPER_VID:
            self._waiting("the pointer on %d" % self.KEEPER_VID)
            return
        self._say("clicks %s (%d) at (%d, %d)" % (chr.GetNameByVID(self.KEEPER_VID), self.KEEPER_VID, x, y))
        self._press_release()
        self._next(self._watch_dialogue)

    def _dialogue(self):
        for dialog in self.owner.quests.dialogs:
            if dialog.open:
                return dialog
        return None

    # The keeper's question is read once the dialogue stands whole: its lines typed, its answers listed.
    def _watch_dialogue(self):
        dialog = self._dialogue()
        if dialog is None or not dialog.typed():
            self._waiting("the keeper's question")
            return
        self._say("sees the dialogue ask: %s" % ", ".join(text for text, events in dialog.answers))
        self._next(self._point_answer)

    # ---- the answer "I want to buy": its bar clicked; the merchant's shop opens. The pointer rests on
    # the bar first, where the world has bare ground under it (a character there would take a stray
    # release as a click on it): the bar's left end, else its right end or its middle. The release comes
    # RELEASE_FRAMES after the press, as a user's does (and, should the press alone have closed the
    # dialogue, once the shop it asked for is there: a user's release comes after the servers' quick
    # reply), and goes where the window manager sends it: to the answer's bar while its dialogue
    # stands, else to the window under the pointer once it has gone, the world.
    def _point_answer(self):
        dialog = self._dialogue()
        for text, events in (dialog.answers if dialog else []):
            if text == self.ANSWER:
                x, y, width, height = wndMgr.GetWindowRect(events.bar)
                self.answer_points = [(x + 8, y + height // 2), (x + width - 8, y + height // 2),
                                      (x + width // 2, y + height // 2)]
                self.answering = (dialog, events)
                self._world().point_at(*self.answer_points.pop(0))
                self._next(self._answer)
                return
        self._finish("finds no answer %s" % self.ANSWER)

    def _answer(self):
        if self.frame < self.mark + 2:
            return
        vid = chr.Pick()
        if vid >= 0 and self.answer_points:
            self._world().point_at(*self.answer_points.pop(0))
            self.mark = self.frame
            return
        dialog, events = self.answering
        self.answered = (dialog, events, chr.GetPixelPosition(net.GetMainActorVID())[:2])
        self._say("answers %s at (%d, %d), the world's pick there %d"
                  % ((self.ANSWER,) + self._world().pointer + (vid,)))
        events.OnMouseLeftButtonDown()
        self._next(self._release_answer)

    def _release_answer(self):
        dialog, events, position = self.answered
        if self.frame < self.mark + self.RELEASE_FRAMES:
            return
        if not dialog.open and self.owner.shop is None:
            self._waiting("the merchant's shop")
            return
        if dialog.open:
            self._say("releases the answer on its bar")
            events.OnMouseLeftButtonUp()
        else:
            self._say("releases the answer on the world, the dialogue gone")
            self._world().events.OnMouseLeftButtonUp()
        self._next(self._watch_shop)

    def _watch_shop(self):
        window = self.owner.shop
        if window is None:
            self._waiting("the merchant's shop")
            return
        self._say("sees the shop of %d list %s" % (window.owner_vid, ", ".join(window.listed)))
        self._next(self._buy)

    # ---- the first item bought twice: each comes into the next free cell, the yang goes down
    BUYS = 2

    def _buy(self):
        window = self.owner.shop
        self.gold = player.GetElk()
        self.bought = shop.GetItemID(window.positions[0]) if window.positions else 0
        self.bought_cells = self._cells_of(self.bought)
        self.buys += 1
        self._say("buys %s (the shop's first item)" % item.GetItemNameByVnum(self.bought))
        window.rows[0][2].OnMouseLeftButtonUp()
        self._next(self._watch_buy)

    def _cells_of(self, vnum):
        return [cell for cell in range(1, demoitems.CELLS) if self._shown(cell) == vnum]

    def _watch_buy(self):
        cells = [cell for cell in self._cells_of(self.bought) if cell not in self.bought_cells]
        if not cells or player.GetElk() == self.gold:
            self._waiting("the bought item")
            return
        self._say("sees %s in cell %d and the yang go from %d to %d"
                  % (item.GetItemNameByVnum(self.bought), cells[0], self.gold, player.GetElk()))
        self._next(self._buy if self.buys < self.BUYS else self._leave_shop)

    # ---- the shop left with its "Leave" line; the server ends it
    def _leave_shop(self):
        self._say("leaves the shop")
        self.owner.shop.leave[2].OnMouseLeftButtonUp()
        self._next(self._watch_shop_end)

    def _watch_shop_end(self):
        if self.owner.shop is not None:
            self._waiting("the shop's end")
            return
        self._say("sees the shop closed")
        self._go_to_stall(self.SHOP_VID, "Elif's shop", self._watch_guest_shop)

    # ---- a stall on the meadow (Elif's shop, then Baran's auction): walked toward until it shows well
    # inside the screen, pointed at, clicked; the market's window opens (watch)
    def _go_to_stall(self, vid, name, watch):
        self.stall = (vid, name, watch)
        self.shop_walks = 0
        self._next(self._aim_shop)

    def _on_screen(self, x, y, margin):
        return margin <= x < self.owner.screen[0] - margin and margin <= y < self.owner.screen[1] - margin

    def _aim_shop(self):
        if self.frame < self.mark + 2:
            return
        vid, name = self.stall[:2]
        # Projected under the world's camera, whatever the last pass left.
        self._world().set_projection()
        x, y = haskshop.GetProjectPosition(vid, self.SHOP_HEIGHT)
        if self._on_screen(x, y, self.SHOP_MARGIN):
            self.stall_point = 0
            self._point_stall()
            return
        if self.shop_walks >= self.SHOP_WALKS:
            self._finish("gives up walking toward %s" % name)
            return
        # The ground a short way toward where it projects, inside the screen: the character walks there
        # and the camera, which follows it, brings the stall in.
        self.shop_walks += 1
        self.shop_seen = (x, y)
        self.ground_point = 0
        self.walk_begun = self.frame
        self._point_ground()

    # The ground_point-th point of the walk's ground: SHOP_STEP of the way from the main character
    # toward the stall, moved across the way, inside the screen.
    def _ground_toward_shop(self):
        self._world().set_projection()
        mx, my = self._main_screen()
        x, y = self.shop_seen
        dx, dy = x - mx, y - my
        length = max((dx * dx + dy * dy) ** 0.5, 1.0)
        side = (self.ground_point + 1) // 2 * self.GROUND_ASIDE * (1 if self.ground_point % 2 else -1)
        gx = mx + dx * self.SHOP_STEP / 100.0 - dy * side / length
        gy = my + dy * self.SHOP_STEP / 100.0 + dx * side / length
        gx = min(max(int(gx), self.GROUND_MARGIN), self.owner.screen[0] - self.GROUND_MARGIN)
        gy = min(max(int(gy), self.GROUND_MARGIN), self.owner.screen[1] - self.GROUND_MARGIN)
        return gx, gy

    # Whether (x, y) falls on a stall as it projects now: between its foot and its top, as wide as the
    # model is there.
    def _on_stall(self, x, y):
        for vid in (self.SHOP_VID, self.AUCTION_VID):
            fx, fy = haskshop.GetProjectPosition(vid, 0)
            tx, ty = haskshop.GetProjectPosition(vid, self.STALL_HEIGHT)
            if (fx, fy) == (-100, -100) or (tx, ty) == (-100, -100):
                continue
            half = abs(fy - ty) * self.STALL_WIDTH / self.STALL_HEIGHT / 2 + self.GROUND_MARGIN
            if (min(fx, tx) - half <= x <= max(fx, tx) + half
                    and min(fy, ty) - self.GROUND_MARGIN <= y <= max(fy, ty) + self.GROUND_MARGIN):
                return True
        return False

    # The next point of the walk's ground clear of the stalls, pointed at two frames ahead (the world
    # picks the characters and items under it in its update).
    def _point_ground(self):
        while self.ground_point < self.GROUND_POINTS:
            gx, gy = self._ground_toward_shop()
            if not self._on_stall(gx, gy):
                self._world().point_at(gx, gy)
                self.shop_pointed = self.frame
                self.step = self._press_toward_shop
                return
            self.ground_point += 1
        self._finish("finds no bare ground toward %s" % self.stall[1])

    # What the world picked under the pointer besides the ground: a character's or an item's text, or
    # None.
    def _picked_over_ground(self):
        vid = chr.Pick()
        if vid >= 0:
            return "%s (%d)" % (chr.GetNameByVID(vid), vid)
        ground_item = item.Pick()
        if ground_item >= 0:
            return "item %d" % ground_item
        if background.GetPickingPoint() == (0.0, 0.0, 0.0):
            return "no ground"
        return None

    def _press_toward_shop(self):
        if self.frame < self.shop_pointed + 2:
            return
        x, y = self._world().pointer
        picked = self._picked_over_ground()
        if picked is not None:
            self._say("finds %s at (%d, %d) on the way toward %s: points beside it"
                      % (picked, x, y, self.stall[1]))
            self.ground_point += 1
            self._point_ground()
            return
        gx, gy, gz = background.GetPickingPoint()
        self._say("walks toward %s, which shows at (%d, %d): clicks the ground at (%d, %d): (%d, %d)"
                  % ((self.stall[1],) + self.shop_seen + (x, y, gx, gy)))
        self._press_release()
        self.walk_from = chr.GetPixelPosition(net.GetMainActorVID())[:2]
        self.walk_clicked = self.frame
        self.last_position = None
        self.still = 0
        self._next(self._wait_walk_start)

    # The character walks once it can: a skill's motion (key 1's) holds it where it stands a few
    # seconds, and the client keeps the press's ground until then. Still where it stood RETRY_FRAMES
    # after the click, the ground is clicked again (a user's second click), up to WAIT_FRAMES after
    # the walk was aimed.
    def _wait_walk_start(self):
        if chr.GetPixelPosition(net.GetMainActorVID())[:2] != self.walk_from:
            self._next(self._walk_toward_shop)
            return
        if self.frame >= self.walk_begun + self.WAIT_FRAMES:
            self._finish("gives up waiting for the walk toward %s to start" % self.stall[1])
        elif self.frame >= self.walk_clicked + self.RETRY_FRAMES:
            self._say("sees the character still where it stood: clicks the ground again")
            self._point_ground()

    # The walk has ended when the character stood still STILL_FRAMES.
    def _walk_toward_shop(self):
        position = chr.GetPixelPosition(net.GetMainActorVID())[:2]
        self.still = self.still + 1 if position == self.last_position else 0
        self.last_position = position
        if self.still < self.STILL_FRAMES and self._waiting("the walk toward %s" % self.stall[1]):
            return
        self._next(self._aim_shop)

    # The stall's stall_point-th point, pointed at two frames ahead, as the ground is.
    def _point_stall(self):
        self._world().set_projection()
        x, y = haskshop.GetProjectPosition(self.stall[0], self.STALL_POINTS[self.stall_point])
        self._world().point_at(x, y)
        self.shop_pointed = self.frame
        self.step = self._press_shop

    # A click goes to a character before a stall: the stall is clicked where no character stands
    # before it.
    def _press_shop(self):
        if self.frame < self.shop_pointed + 2:
            return
        x, y = self._world().pointer
        vid = chr.Pick()
        if vid >= 0:
            self.stall_point += 1
            if self.stall_point == len(self.STALL_POINTS):
                self._finish("finds %s behind %s (%d)" % (self.stall[1], chr.GetNameByVID(vid), vid))
                return
            self._point_stall()
            return
        self._say("clicks %s (%d) at (%d, %d)" % (self.stall[1], self.stall[0], x, y))
        self._press_release()
        self.shop_clicked = self.frame
        self.step = self.stall[2]

    # The market's window open now, when it is of the kind asked for.
    def _market_window(self, kind):
        window = self._world().market.window
        return window if isinstance(window, kind) else None

    # Not picked (the pointer beside the stall): pointed at and clicked again.
    def _click_stall_again(self, what):
        if self.frame >= self.shop_clicked + self.CLICK_EVERY and self._waiting(what):
            self.step = self._aim_shop

    def _watch_guest_shop(self):
        window = self._market_window(demomarket.GuestShopWindow)
        if window is None:
            self._click_stall_again("Elif's guest shop")
            return
        # Where the stall and its title board stand in this frame (the window's picture is of it).
        self._world().set_projection()
        foot = haskshop.GetProjectPosition(self.SHOP_VID, 0)
        board = haskshop.GetProjectPosition(self.SHOP_VID, uihaskshop.BOARD_HEIGHT)
        self._say("sees %s's guest shop window list %s; the shop stands at (%d, %d), its title board at (%d, %d)"
                  % ((window.owner, window.listing()) + tuple(foot) + tuple(board)))
        self._next(self._buy_from_window)

    # ---- Elif's window: a click on the item's line buys it; its line goes and the pop-up shows
    def _buy_from_window(self):
        window = self._market_window(demomarket.GuestShopWindow)
        row = window.row_of(self.SHOP_ITEM) if window is not None else -1
        if row < 0:
            self._finish("finds no %s in Elif's window" % item.GetItemNameByVnum(self.SHOP_ITEM))
            return
        self._say("clicks %s (item %d) on line %d of Elif's window"
                  % (item.GetItemNameByVnum(self.SHOP_ITEM), window.items[row]["id"], row))
        window.rows[row][3].OnMouseLeftButtonUp()
        self._next(self._watch_sale)

    def _watch_sale(self):
        window = self._market_window(demomarket.GuestShopWindow)
        if window is None or window.popup is None or window.row_of(self.SHOP_ITEM) >= 0:
            self._waiting("the sale in Elif's window")
            return
        self._say("sees %s leave Elif's window, which lists %s and shows \"%s\""
                  % (item.GetItemNameByVnum(self.SHOP_ITEM), window.listing(), window.popup))
        self._next(self._leave_window)

    # ---- a market window's "Leave" line: the window closes
    def _leave_window(self):
        window = self._world().market.window
        self._say("leaves %s's window" % window.owner)
        window.leave[1].OnMouseLeftButtonUp()
        self._next(self._watch_window_closed)

    def _watch_window_closed(self):
        if self._world().market.window is not None:
            self._waiting("the market's window to close")
            return
        if self.stall[0] == self.SHOP_VID:
            self._say("sees Elif's window closed")
            self._go_to_stall(self.AUCTION_VID, "Baran's auction", self._watch_auction)
            return
        self._say("sees Baran's auction window closed")
        self._next(self._watch_voice)

    # ---- Baran's auction: its window shows the item, the bids and the average price
    def _watch_auction(self):
        window = self._market_window(demomarket.AuctionWindow)
        if window is None:
            self._click_stall_again("Baran's auction")
            return
        self._say("sees %s's auction window read %s" % (window.owner, "; ".join(window.read)))
        self.middle_walks = 0
        self._next(self._take_the_middle)

    # ---- before Baran's window is left (the story's end, after which the keeper's trade comes): the
    # camera is turned (as a player turns it with the right button) until something the player clicks
    # in the world (the keeper, the merchant, a stall) stands where the trade window would open in the
    # middle, so that the trade opens elsewhere, as it does for a player who looks so (on a small
    # screen the middle holds one already). First round the character until Baran's stall stands
    # nearest in front of it, then down from above until the stall stands in that place.
    TURNS = 36
    PITCHES = range(16, 62, 2)

    def _in_the_middle(self):
        x, y, width = self.owner.trade.place
        for px, py in self.owner.world_clicks():
            if x <= px < x + width and y <= py < y + demotrade.TradeWindow.HEIGHT:
                return px, py
        return None

    def _take_the_middle(self):
        self.camera = app.GetCamera()
        self.turn = 0
        self.turns = []
        self.pitch = 0
        self._next(self._turn_camera)

    def _stall_seen(self):
        self._world().set_projection()
        return haskshop.GetProjectPosition(self.AUCTION_VID, self.SHOP_HEIGHT)[:2]

    def _middle_taken(self):
        taken = self._in_the_middle()
        if taken is None:
            return False
        x, y, width = self.owner.trade.place
        distance, pitch, rotation, height = app.GetCamera()
        self._say("sees (%d, %d) in the trade window's middle place at (%d, %d) %d x %d, the camera at "
                  "pitch %d, rotation %d" % (taken + (x, y, width, demotrade.TradeWindow.HEIGHT, pitch, rotation)))
        self._next(self._leave_window)
        return True

    def _turn_camera(self):
        if self.frame < self.mark + 2 or self._middle_taken():
            return
        distance, pitch, rotation, height = self.camera
        step = 360.0 / self.TURNS
        if self.turn > 0:
            x, y = self._stall_seen()
            mx, my = self._main_screen()
            if y > my and self._on_screen(x, y, 0):
                self.turns.append((abs(x - mx), rotation + step * (self.turn - 1)))
        if self.turn < self.TURNS:
            app.SetCamera(distance, pitch, rotation + step * self.turn, height)
            self.turn += 1
            self.mark = self.frame
            return
        if not self.turns:
            self._finish("finds no turn of the camera with Baran's auction in front")
            return
        self.camera = (distance, pitch, min(self.turns)[1], height)
        self._say("turns the camera to rotation %d: Baran's auction in front" % self.camera[2])
        self._next(self._pitch_camera)

    def _pitch_camera(self):
        if self.frame < self.mark + 2 or (self.pitch > 0 and self._middle_taken()):
            return
        if self.pitch == len(self.PITCHES):
            self._finish("finds no pitch of the camera with Baran's auction in the trade window's middle place")
            return
        distance, pitch, rotation, height = self.camera
        app.SetCamera(distance, self.PITCHES[self.pitch], rotation, height)
        self.pitch += 1
        self.mark = self.frame

    # ---- the keeper's trade after the story's end: its offer read in the trade window, accepted; the
    # trade ends with the keeper's items in the inventory and its yang added
    def _watch_trade(self):
        trade = self.owner.trade
        if not trade.offered():
            self._waiting("the keeper's trade")
            return
        names, gold, accepted = trade.offer
        self.gold = player.GetElk()
        self.traded = names
        self.items_before = self._filled()
        # Where what the player clicks in the world stands meanwhile: the window keeps clear of it.
        self._world().set_projection()
        clicked = ((self.KEEPER_VID, chr.GetProjectPosition(self.KEEPER_VID, self.NPC_HEIGHT)),
                   (self.MERCHANT_VID, chr.GetProjectPosition(self.MERCHANT_VID, self.NPC_HEIGHT)),
                   (self.SHOP_VID, haskshop.GetProjectPosition(self.SHOP_VID, self.SHOP_HEIGHT)))
        self._say("sees the trade window offer %s and %d yang, accepted, with %s; clicks Accept"
                  % (", ".join(names), gold, ", ".join("%d at (%d, %d)" % ((vid,) + tuple(at[:2]))
                                                       for vid, at in clicked)))
        trade.accept_button[1].OnMouseLeftButtonUp()
        self._next(self._watch_trade_end)

    # The names the items window shows, cell by cell.
    def _filled(self):
        return [item.GetItemNameByVnum(self._shown(cell)) for cell in range(demoitems.CELLS) if self._shown(cell)]

    def _watch_trade_end(self):
        filled = self._filled()
        arrived = filled[len(self.items_before):] == self.traded
        if self.owner.trade.is_open() or not arrived or player.GetElk() == self.gold:
            self._waiting("the trade's end")
            return
        self._say("sees the trade end, the items window show %s and the yang go from %d to %d"
                  % (", ".join(filled), self.gold, player.GetElk()))
        self._step_picture("items.png")
        self.filled = 0
        self._next(self._fill_chat)

    # ---- after the story Elif speaks: the voice board while her voice plays, and once it has played
    def _watch_voice(self):
        voice = self.owner.voice
        if voice is None or not voice.speaking():
            self._waiting("Elif's voice")
            return
        x, y, z = textTail.GetPosition(self.SPEAKER_VID)
        self._say("sees the voice board say %s speaks, her tag at (%d, %d)" % (voice.speaker, x, y))
        self._step_picture("voice.png")
        self._next(self._watch_voice_end)

    def _watch_voice_end(self):
        voice = self.owner.voice
        if voice.speaking():
            self._waiting("the end of %s's voice" % voice.speaker)
            return
        self._say("sees the voice board go")
        self._step_picture("voice-after.png")
        self._next(self._watch_trade)

    # ---- the chat log: lines typed until the history holds more than the log shows; a click on the
    # board's newest line opens the log, Page Up goes back to the oldest, the wheel forward to the
    # newest, L closes it
    def _log_count(self):
        return chat.GetLineCount(chat.CHAT_SET_LOG_WINDOW)

    def _fill_chat(self):
        if self._log_count() > self.owner.hud.chat.log_lines:
            self._next(self._click_board)
            return
        if self.filled == len(self.FILL_LINES):
            self._finish("runs out of lines to type")
            return
        self.chat_lines = self._log_count()
        self._say("types %s in the chat board's edit line" % self.FILL_LINES[self.filled])
        self._type(self.FILL_LINES[self.filled])
        self.filled += 1
        self._next(self._watch_fill)

    def _watch_fill(self):
        if self._log_count() <= self.chat_lines:
            self._waiting("the chat's echo")
            return
        self._fill_chat()

    def _click_board(self):
        box = self.owner.hud.chat
        if not wndMgr.IsShow(box.board_lines):
            self._waiting("the chat board's lines")
            return
        self._say("clicks the chat board's %d lines (the history holds %d)"
                  % (chat.GetVisibleLineCount(chat.CHAT_SET_CHAT_WINDOW), self._log_count()))
        box.board_events.OnMouseLeftButtonDown()
        box.board_events.OnMouseLeftButtonUp()
        self._next(self._watch_log)

    def _log_text(self):
        box = self.owner.hud.chat
        newest = box.log_count - box.log_back
        return "lines %d to %d of %d" % (newest - box.log_shown + 1, newest, box.log_count)

    def _press(self, key):
        self._world().events.OnKeyDown(key)
        self._world().events.OnKeyUp(key)

    def _watch_log(self):
        box = self.owner.hud.chat
        if not box.log_open or box.log_shown < box.log_lines:
            self._waiting("the chat log")
            return
        self._say("sees the chat log show %s" % self._log_text())
        self._step_picture("chatlog.png")
        self._next(self._press_page_up)

    def _press_page_up(self):
        self._say("presses Page Up")
        self._press(app.DIK_PGUP)
        self._next(self._watch_log_back)

    def _watch_log_back(self):
        box = self.owner.hud.chat
        if box.log_back == 0:
            self._waiting("the chat log's older lines")
            return
        self._say("sees the chat log show %s" % self._log_text())
        self._step_picture("chatlog-back.png")
        self._next(self._turn_wheel)

    # The wheel turned toward the user over the log: its newest lines again.
    def _turn_wheel(self):
        self._say("turns the wheel over the chat log")
        self.owner.hud.chat.log_events.OnMouseWheel(-1)
        self._next(self._watch_log_newest)

    def _watch_log_newest(self):
        box = self.owner.hud.chat
        if box.log_back != 0:
            self._waiting("the chat log's newest lines")
            return
        self._say("sees the chat log show %s" % self._log_text())
        self._next(self._click_log_close)

    # ---- the log closed by a click on its close line, opened again with L and closed with L
    def _click_log_close(self):
        self._say("clicks the chat log's close line")
        events = self.owner.hud.chat.close_events
        events.OnMouseLeftButtonDown()
        events.OnMouseLeftButtonUp()
        self._next(self._watch_log_closed_by_line)

    def _watch_log_closed_by_line(self):
        if self.owner.hud.chat.log_open:
            self._waiting("the chat log to close")
            return
        self._say("sees the chat log closed by its close line")
        self._next(self._press_log_key)

    def _press_log_key(self):
        self._say("presses L")
        self._press(app.DIK_L)
        self._next(self._watch_log_key)

    def _watch_log_key(self):
        if not self.owner.hud.chat.log_open:
            self._waiting("the chat log to open")
            return
        self._say("sees the chat log opened by L")
        self._say("presses L")
        self._press(app.DIK_L)
        self._next(self._watch_log_closed)

    def _watch_log_closed(self):
        if self.owner.hud.chat.log_open:
            self._waiting("the chat log to close")
            return
        self._say("sees the chat log closed")
        self._type_long_line()

    # ---- last, a line wider than the chat board and the head bubble: it comes back in rows broken
    # between words on the board and in the bubble over the main character (the picture
    # "longline.png"); then the run ends
    LONG_LINE = "the wolves by the lake are hungry tonight so mind the path home and the hill"

    # Typed a key after another, as a player types it: the edit line stops taking them where it is
    # full, and Return sends what it took.
    def _type_long_line(self):
        self.chat_lines = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        self._say("types a long line in the chat board's edit line")
        messenger = self.owner.hud.messenger
        messenger.events.OnMouseLeftButtonUp()
        for key in self.LONG_LINE:
            ime.SetText(ime.GetText() + key)
            messenger.events.OnIMEUpdate()
        messenger.events.OnIMEReturn()
        self._next(self._watch_long_line)

    def _watch_long_line(self):
        lines = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if lines < self.chat_lines + 2:
            self._waiting("the long line's rows")
            return
        box = self.owner.hud.chat
        self._world().set_projection()
        x, y = chr.GetProjectPosition(net.GetMainActorVID(), 0)[:2]
        tx, ty, tz = textTail.GetPosition(net.GetMainActorVID())
        self._say("sees the long line come back in %d rows on the chat board, a line of %d up to y %d; the "
                  "main character's feet at (%d, %d), its tag at (%d, %d)"
                  % (lines - self.chat_lines, box.step, box.board_bottom, x, y, tx, ty))
        self._step_picture("longline.png")
        self._next(self._end_after_picture)

    def _end_after_picture(self):
        # The picture's frame is drawn first.
        if self.frame < self.mark + 2:
            return
        self._finish("sees the long line's rows")


class _QuickClicks(_InputScript):
    # NERIM_DEMO_INPUT_SCRIPT=4: quick clicks, each pressed and released in the step that moves the
    # pointer to its point, before any update has picked under it (a short click that comes between two
    # frames of a loaded machine): on the ground in front of the main character (it walks there); on the
    # keeper, the pointer coming from the wolf by the start, which the world picked under it (the
    # keeper's dialogue opens, the wolf is not struck); then the answer "I want to buy", clicked as a
    # user does (the merchant's shop opens and the character stays where it stood), and the shop left;
    # the keeper again, whose answer "I will" opens the atlas on its mark until "[ done ]", and M opens
    # and closes the atlas with the mark; last on the wolf, some way off by then (the character goes to
    # it and strikes). The run ends there.
    GROUND_OFFSET = (0, 70)

    def __init__(self, owner):
        _InputScript.__init__(self, owner, True)
        self.step = self._quick_ground

    def _position(self):
        return chr.GetPixelPosition(net.GetMainActorVID())[:2]

    # A quick click at (x, y): the pointer moves there and the button goes down and up at once.
    def _quick_click(self, x, y):
        self._world().point_at(x, y)
        self._press_release()

    # ---- the ground in front of the main character; the walk ends on it
    def _quick_ground(self):
        if self.frame < self.GROUND_FRAME:
            return
        x, y = self._main_screen()
        x, y = x + self.GROUND_OFFSET[0], y + self.GROUND_OFFSET[1]
        self._world().point_at(x, y)
        gx, gy, gz = background.GetPickingPoint()
        self._say("quick-clicks the ground at (%d, %d): (%d, %d)" % (x, y, gx, gy))
        self._press_release()
        self.walk_from = self._position()
        self.last_position = None
        self.still = 0
        self._next(self._watch_ground_walk)

    def _watch_ground_walk(self):
        position = self._position()
        self.still = self.still + 1 if position == self.last_position else 0
        self.last_position = position
        if position == self.walk_from or self.still < self.STILL_FRAMES:
            self._waiting("the walk to the ground")
            return
        self._say("sees the walk end at (%d, %d)" % position)
        self._next(self._rest_on_monster)

    # ---- the pointer rests on the wolf until the world picks it; then the keeper, quickly clicked
    def _rest_on_monster(self):
        self._aim()
        if self.frame < self.mark + 2 or not self._on_monster():
            self._waiting("the pointer on %d" % self.MONSTER_VID)
            return
        x, y = chr.GetProjectPosition(self.KEEPER_VID, self.NPC_HEIGHT)
        self._say("quick-clicks %s (%d) at (%d, %d), the world's pick on %d"
                  % (chr.GetNameByVID(self.KEEPER_VID), self.KEEPER_VID, x, y, chr.Pick()))
        self._quick_click(x, y)
        self.keeper_clicked = time.time()
        self._next(self._watch_dialogue)

    # ---- after "I want to buy": the merchant's shop, the character where it stood at the answer; the
    # shop left with its "Leave" line
    def _watch_shop(self):
        window = self.owner.shop
        if window is None:
            self._waiting("the merchant's shop")
            return
        self.shop_seen = self.frame
        self._next(self._watch_still)

    def _watch_still(self):
        if self.frame < self.shop_seen + self.STILL_FRAMES:
            return
        self._say("sees the shop of %d open, the character at (%d, %d) after the answer at (%d, %d)"
                  % ((self.owner.shop.owner_vid,) + self._position() + self.answered[2]))
        self.owner.shop.leave[2].OnMouseLeftButtonUp()
        self._next(self._watch_shop_left)

    # The client sends a click on a character at most once a second (of the system's clock, as the
    # player's own clicks are timed): the keeper is clicked again once that second has passed since the
    # first click, as a player's second click, which comes later than this script's, always has.
    CLICK_GAP = 1.2

    def _watch_shop_left(self):
        if self.owner.shop is not None:
            self._waiting("the shop's end")
            return
        if time.time() < self.keeper_clicked + self.CLICK_GAP:
            return
        self._next(self._quick_keeper_again)

    # ---- the keeper again: the answer "I will" brings its second dialogue, whose map signal opens the
    # atlas on the keeper's mark; "[ done ]" closes the dialogue, and the atlas with it. M then opens
    # the atlas, which shows the mark (the picture "atlas.png"), and M closes it.
    MARK_ANSWER = "I will"

    def _quick_keeper_again(self):
        x, y = chr.GetProjectPosition(self.KEEPER_VID, self.NPC_HEIGHT)
        self._say("quick-clicks %s (%d) again at (%d, %d)"
                  % (chr.GetNameByVID(self.KEEPER_VID), self.KEEPER_VID, x, y))
        self._quick_click(x, y)
        self._next(self._answer_mark)

    def _answer_mark(self):
        dialog = self._dialogue()
        if dialog is None or not dialog.typed():
            self._waiting("the keeper's question again")
            return
        for text, events in dialog.answers:
            if text == self.MARK_ANSWER:
                self._say("answers %s on its bar" % text)
                events.OnMouseLeftButtonDown()
                events.OnMouseLeftButtonUp()
                self._next(self._watch_mark)
                return
        self._finish("finds no answer %s" % self.MARK_ANSWER)

    def _watch_mark(self):
        dialog = self._dialogue()
        if dialog is None or not dialog.typed() or not self.owner.hud.map.quest_atlas:
            self._waiting("the keeper's mark on the atlas")
            return
        self._say("sees the atlas open on the keeper's mark")
        self._next(self._click_done)

    def _click_done(self):
        done = self._dialogue().events[-1]
        self._say("clicks [ done ]")
        done.OnMouseLeftButtonDown()
        done.OnMouseLeftButtonUp()
        self._next(self._watch_atlas_closed)

    def _watch_atlas_closed(self):
        if self.owner.hud.map.atlas_shown or self._dialogue() is not None:
            self._waiting("the dialogue and the atlas to close")
            return
        self._say("sees the dialogue and the atlas closed")
        self._press_map()
        self._next(self._watch_map)

    def _press_map(self):
        self._world().events.OnKeyDown(app.DIK_M)
        self._world().events.OnKeyUp(app.DIK_M)

    def _watch_map(self):
        atlas = self.owner.hud.map
        if not atlas.atlas_shown:
            self._waiting("the atlas on M")
            return
        self._say("presses M: the atlas opens, the meadow's picture at (%d, %d) %d x %d"
                  % (atlas.atlas_position + atlas.atlas_size))
        self._step_picture("atlas.png")
        self.atlas_pictured = time.time()
        self._next(self._picture_map_later)

    # The mark's picture changes every 67 ms of the system's clock (an animation of 15 frames): a second
    # picture half a second later shows another of its frames.
    MARK_LATER = 0.55

    def _picture_map_later(self):
        if self.frame < self.mark + 2 or time.time() < self.atlas_pictured + self.MARK_LATER:
            return
        self._step_picture("atlas-later.png")
        self._next(self._close_map)

    def _close_map(self):
        # The picture's frame is drawn first.
        if self.frame < self.mark + 2:
            return
        self._press_map()
        if self.owner.hud.map.atlas_shown:
            self._finish("sees the atlas stay on M")
            return
        self._next(self._quick_monster)

    # ---- the wolf by the start, some way off: struck once the character has gone to it
    def _quick_monster(self):
        x, y = chr.GetProjectPosition(self.MONSTER_VID, self.MONSTER_HEIGHT)
        mx, my = chr.GetPixelPosition(self.MONSTER_VID)[:2]
        px, py = self._position()
        self._say("quick-clicks %s (%d) at (%d, %d), %d units off, the world's pick on %d"
                  % (chr.GetNameByVID(self.MONSTER_VID), self.MONSTER_VID, x, y,
                     ((mx - px) ** 2 + (my - py) ** 2) ** 0.5, chr.Pick()))
        self._quick_click(x, y)
        self._next(self._watch_struck)

    def _watch_struck(self):
        percent = self._target_hp()
        if percent is None or percent >= 100:
            self._waiting("%d struck" % self.MONSTER_VID)
            return
        self._finish("sees %d struck, its board at %d%%" % (self.MONSTER_VID, percent))


class DemoLoginWindow(object):
    WIDTH = 400
    HEIGHT = 300
    BOARD_FRAMES_AFTER_GAME = 60

    def __init__(self, screen_width, screen_height, login_port, game_port, world_module, input_script=0,
                 picture=None, fight_picture=None, chat_module=None, voice_module=None, messenger_module=None,
                 mark_port=0, hud_module=None, chat_picture=None, hit_picture=None, step_pictures=None):
        self.quiet = _Quiet()
        # The HUD of demohud.py, while in the game.
        self.hud_module = hud_module
        self.hud = None
        # The marks window of demomarks.py, while in the game.
        self.marks = None
        # The quest board and dialogues of demoquest.py, while in the game.
        self.quests = None
        # The messenger board and edit line of demomessenger.py, which the HUD makes.
        self.messenger_module = messenger_module
        # The voice chat board of demovoice.py, while in the game.
        self.voice_module = voice_module
        self.voice = None
        self.screen = (screen_width, screen_height)
        self.world_module = world_module
        self.world = None
        self.chat_module = chat_module
        self.world_seen = False
        # True once the way into the game failed: the login refused, a connection failed or closed.
        self.way_in_failed = False
        self.input_script = input_script
        self.script = None
        self.status = None
        # The server's target board: (VID, HP percent).
        self.target_hp = (0, 0)
        self.guild = None
        # The trade window of demotrade.py, while in the game.
        self.trade = None
        # The shop window of demostore.py, while a shop is open.
        self.shop = None
        # The items window of demoitems.py, while in the game.
        self.items = None
        self.game_frames = 0
        # Frames of the board shown again after the game (None: not counted).
        self.board_frames = None
        # (frame, file): the picture of the frame-th frame with the main character in the world.
        self.picture = picture
        self.picture_frames = 0
        # The file of the input script's picture of the fight, or None.
        self.fight_picture = fight_picture
        # (lines, file): the picture of the frame in which the chat board comes to hold so many lines.
        self.chat_picture = chat_picture
        # The folder the input script saves the pictures of its steps in, or None.
        self.step_pictures = step_pictures
        # The file of the picture of the frame in which a blow first takes from the main character's
        # HP, or None; and the HP it had when the game was entered.
        self.hit_picture = hit_picture
        self.entered_hp = None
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
        # The mark server before the login: the select phase downloads the marks from it.
        app.SetGuildMarkPath("demo")
        app.SetGuildSymbolPath(demomarks.SYMBOL_FOLDER)
        if mark_port:
            net.SetMarkServer("127.0.0.1", mark_port)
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
        self.way_in_failed = not self.world_seen

    def OnLoginFailure(self, reason):
        self.say("Login refused: %s" % reason)
        self.way_in_failed = not self.world_seen

    def OnHandShake(self):
        self.say("Connected to the game server.")

    def OnLoginStart(self):
        self.say("Logging in...")

    # ---- the game connection's handler
    def SetLoginPhase(self):
        self.say("The connection was closed.")
        self.way_in_failed = not self.world_seen
        if self.world is not None:
            # What the client did itself when the server closed the game: its connection is closed
            # already, and the game is as it was, characters and all, until this handler leaves it.
            vid = net.GetMainActorVID()
            dbg.Tracen("Nerim demo: the game connection is closed (connected %d, the main character %s)"
                       % (net.IsConnect(), "is there" if chr.HasInstance(vid) else "is gone"))
            self._trace_world(False)
            # Offline, as a login window starts: leaving the game takes its characters with it, and the
            # board comes back over the backdrop.
            net.Disconnect()
            dbg.Tracen("Nerim demo: left the game, the main character %s"
                       % ("is still there" if chr.HasInstance(vid) else "is gone"))
            self._trace_world(True)
            titles = sys.modules.get("uihaskshop")
            if titles is not None:
                titles.clear()
            if self.hud is not None:
                self.hud.close()
                self.hud = None
            self.world.close()
            self.world = None
            self.script = None
            if self.voice is not None:
                self.voice.close()
                self.voice = None
            if self.guild is not None:
                self.guild.close()
                self.guild = None
            if self.trade is not None:
                self.trade.close()
                self.trade = None
            if self.marks is not None:
                self.marks.close()
                self.marks = None
            if self.quests is not None:
                self.quests.close()
                self.quests = None
            if self.items is not None:
                self.items.close()
                self.items = None
            wndMgr.Show(self.stage)
            wndMgr.Show(self.backdrop)
            wndMgr.Show(self.board)
            # The input script's sessions end once the board has been drawn a while after the game.
            if self.input_script in (2, 3):
                self.board_frames = 0

    # What the game holds, in the game ("the game's characters: ...") or after it ("the characters
    # left: ..."): its characters, ground items, name tags and the shops standing.
    def _trace_world(self, left):
        titles = sys.modules.get("uihaskshop")
        self.world.set_projection()
        for what, text in (("characters", app.GetInfo(app.INFO_ACTOR)),
                           ("ground items", app.GetInfo(app.INFO_ITEM)),
                           ("name tags", app.GetInfo(app.INFO_TEXTTAIL)),
                           ("shops standing", titles.standing() if titles is not None else "unknown")):
            dbg.Tracen("Nerim demo: the %s left: %s" % (what, text) if left else
                       "Nerim demo: the game's %s: %s" % (what, text))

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
    # Where what the player clicks in the world shows on the screen now: the keeper and the merchant
    # over their heads, the two stalls over their counters.
    def world_clicks(self):
        self.world.set_projection()
        npcs = [chr.GetProjectPosition(vid, _InputScript.NPC_HEIGHT)
                for vid in (_InputScript.KEEPER_VID, _InputScript.MERCHANT_VID)]
        stalls = [haskshop.GetProjectPosition(vid, _InputScript.SHOP_HEIGHT)
                  for vid in (_InputScript.SHOP_VID, _InputScript.AUCTION_VID)]
        return [tuple(at[:2]) for at in npcs + stalls]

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
            self.world.on_skill_key = self._key
            guild_place = voice_x = None
            talk_place = None
            if self.hud_module is not None:
                self.hud = self.hud_module.DemoHud(self.world, self.screen[0], self.screen[1], self.chat_module,
                                                   self.messenger_module)
                guild_place = self.hud.places["guild"]
                talk_place = self.hud.places["talk"]
                voice_x = self.hud.places["voice_x"]
            if self.voice_module is not None:
                self.voice = self.voice_module.DemoVoiceBoard(self.screen[0], voice_x)
            self.guild = demoguild.GuildBoard(self.screen[0], guild_place)
            side_places = [self.hud.places["side"]] if self.hud_module is not None else []
            self.trade = demotrade.TradeWindow(self.screen[0], self.screen[1], talk_place, side_places,
                                               self.world_clicks)
            self.marks = demomarks.MarksWindow()
            self.quests = demoquest.QuestBoard(self.screen[0], self.screen[1], talk_place,
                                               self.hud.map if self.hud is not None else None)
            # Clear of the edit line, or on the screen without the HUD.
            edit = self.hud.places["edit"] if self.hud is not None else (0, self.screen[1], 0, 0)
            self.items = demoitems.ItemsWindow(edit[1] - 8)
            self.game_frames = 0
            if self.input_script == 4:
                self.script = _QuickClicks(self)
            elif self.input_script:
                self.script = _InputScript(self, self.input_script in (2, 3), self.input_script == 3)

    def Refresh(self):
        pass

    # ---- the game window's calls the demo shows
    def RefreshStatus(self):
        pass

    # An item was set into or taken from the inventory.
    def RefreshInventory(self):
        if self.items is not None:
            self.items.refresh()

    def ShowMapName(self, name, x, y):
        pass

    # The quests: the server's dialogue opens a dialogue window of demoquest.py; the quest list changed.
    def OpenQuestWindow(self, skin, index):
        if self.quests is not None:
            self.quests.open_dialog(skin, index)

    def RefreshQuest(self):
        if self.quests is not None:
            self.quests.refresh()

    # The world window's keys of the demo's windows: the HUD's, and G for the guild board.
    def _key(self, key, pressed):
        if self.hud is not None and self.hud.key(key, pressed):
            return True
        if self.items is not None and self.items.key(key, pressed):
            return True
        if key == app.DIK_G and self.guild is not None:
            if pressed:
                self.guild.toggle()
            return True
        return False

    # The server's target board: the status board shows the target's HP.
    def SetHPTargetBoard(self, vid, percent, hp, max_hp):
        self.target_hp = (vid, percent)
        if self.hud is not None:
            self.hud.status.target_hp = (vid, percent)
        dbg.Tracen("Nerim demo: the target board shows %d at %d%%" % (vid, percent))

    def CloseTargetBoard(self):
        self.target_hp = (0, 0)
        if self.hud is not None:
            self.hud.status.target_hp = (0, 0)

    # The shop the server opens and ends (demostore.py's window).
    def StartShop(self, vid):
        if self.shop is not None:
            self.shop.close()
        self.shop = demostore.ShopWindow(vid)

    def EndShop(self):
        dbg.Tracen("Nerim demo: the shop ends")
        if self.shop is not None:
            self.shop.close()
            self.shop = None

    def RefreshShop(self):
        if self.shop is not None:
            self.shop.refresh()

    # The trade the server opens and ends (demotrade.py's window).
    def StartExchange(self):
        if self.trade is not None:
            self.trade.start()

    def EndExchange(self):
        if self.trade is not None:
            self.trade.end()

    def OnShopError(self, text):
        dbg.Tracen("Nerim demo: the shop says %s" % text)

    def OnRecvWhisper(self, type, name, line, empire, country):
        if self.hud is not None and self.hud.chat is not None:
            self.hud.chat.on_whisper(type, name, line, empire, country)

    # A whisper that reached nobody: the servers' whisper error names the name (not in the game). Its
    # conversation, which the whisper box shows since the whisper went, says so as a system line.
    def OnRecvWhisperError(self, type, name, text):
        dbg.Tracen("Nerim demo: the whisper to %s reached nobody (whisper type %d)" % (name, type))
        if self.hud is None or self.hud.chat is None:
            return
        box = self.hud.chat
        name = name or box.partner
        if name:
            box.on_whisper(chat.WHISPER_TYPE_SYSTEM, name, text or WHISPER_NOBODY % name, 0, "")

    # Voice chat: the speakers' volumes (the demo keeps none), and another player's voice arriving.
    def BINARY_ReloadVoiceChatVolumes(self):
        pass

    def BINARY_OnVoice(self, name, chat_type):
        if self.voice is not None:
            self.voice.on_voice(name, chat_type)

    # The frame's update, while the world is shown: the input script's step, the status board.
    def update(self):
        if self.world is None:
            self._board_step()
            return
        # The pass after the first world frame was drawn and shown: the time into the world ends here.
        if not self.world_seen and self.world.frames_drawn:
            self.world_seen = True
            dbg.Tracen("Nerim demo: the first world frame is shown")
        self.world.update()
        self.game_frames += 1
        # One picture a frame. The input script waits for the world's and the hit's: what it does is
        # not in them.
        waiting = self.picture is not None or self.hit_picture is not None
        asked = (self._chat_picture_step() or self._hit_picture_step()
                 or (self.quests is not None and self.quests.picture_step(self.game_frames))
                 or (self.trade is not None and self.trade.picture_step(self.game_frames)))
        if self.picture is not None and not asked:
            self._picture_step()
        if self.script is not None and not waiting and not asked:
            self.script.update(self.game_frames)
        if self.hud is not None:
            self.hud.update()
        if self.voice is not None:
            self.voice.update()
        if self.guild is not None:
            self.guild.update()
        if self.trade is not None:
            self.trade.update()
        if self.marks is not None:
            self.marks.update()
        if self.quests is not None:
            self.quests.update()

    # Counts the frames of the board shown again after the game (input script 2): the run ends after
    # so many.
    def _board_step(self):
        if self.board_frames is None:
            return
        self.board_frames += 1
        if self.board_frames == self.BOARD_FRAMES_AFTER_GAME:
            dbg.Tracen("Nerim demo: the board was drawn %d frames after the game, leaving" % self.board_frames)
            app.Exit()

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

    # The picture of the chat board: the frame in which it comes to hold so many lines, drawn however
    # late the loop runs. The board fades a line five seconds of the game's clock after it came, and a
    # loaded machine's clock runs through them in a few frames: pictured as they arrive, the lines are
    # all there on any machine. True when it was asked for in this frame.
    def _chat_picture_step(self):
        if self.chat_picture is None:
            return False
        if self.hud is None or self.hud.chat is None:
            self.chat_picture = None
            return False
        lines = chat.GetLineCount(chat.CHAT_SET_CHAT_WINDOW)
        if lines < self.chat_picture[0]:
            return False
        asked = bool(app.SavePicture(self.chat_picture[1]))
        if asked:
            dbg.Tracen("Nerim demo: the picture of the chat board's %d lines is asked for (game frame %d)"
                       % (lines, self.game_frames))
        self.chat_picture = None
        return asked

    # The picture of a hit: the frame in which a blow first takes from the main character's HP (the
    # servers' damage record comes with the change), its numbers made in this frame's update.
    def _hit_picture_step(self):
        if self.hit_picture is None or not chr.HasInstance(net.GetMainActorVID()):
            return False
        hp = player.GetStatus(player.HP)
        if self.entered_hp is None:
            self.entered_hp = hp
        if hp >= self.entered_hp:
            return False
        asked = bool(app.SavePicture(self.hit_picture))
        if asked:
            dbg.Tracen("Nerim demo: the picture of the main character hit (HP %d of %d) is asked for (game frame %d)"
                       % (hp, self.entered_hp, self.game_frames))
        self.hit_picture = None
        return asked

    def close(self):
        renderTarget.ResetModel(PREVIEW_INDEX)
        if self.hud is not None:
            self.hud.close()
            self.hud = None
        if self.voice is not None:
            self.voice.close()
            self.voice = None
        if self.guild is not None:
            self.guild.close()
            self.guild = None
        if self.trade is not None:
            self.trade.close()
            self.trade = None
        if self.shop is not None:
            self.shop.close()
            self.shop = None
        if self.marks is not None:
            self.marks.close()
            self.marks = None
        if self.quests is not None:
            self.quests.close()
            self.quests = None
        if self.items is not None:
            self.items.close()
            self.items = None
        for index in (net.PHASE_WINDOW_LOGIN, net.PHASE_WINDOW_SELECT, net.PHASE_WINDOW_GAME):
            net.ClearPhaseWindow(index, self)
        net.SetHandler(None)
        net.SetAccountConnectorHandler(None)
