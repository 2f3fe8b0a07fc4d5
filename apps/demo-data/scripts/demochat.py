# The demo's chat, made by the HUD (demohud.py) once the game is entered: the connection's insult
# filter on (the servers' shout holds the locale's listed word), the chat board (board 0, a view
# board: lines fade after five seconds) at the lower left, its lines ending at board_bottom, and
# Elif's whisper box at whisper_box (x, y, width, height; the lower right unless given). The game
# window hands its whispers here ("OnRecvWhisper"); they are appended to the whisper window.
import chat
import dbg
import net
import wndMgr

WHISPER_PARTNER = "Elif"
BOARD_HEIGHT = 120
BOX_WIDTH = 300
BOX_HEIGHT = 96
MARGIN = 12


class _Painter(object):
    # A window over the whole screen that takes no clicks: the boards' update and drawing.
    def __init__(self, owner):
        self.owner = owner

    def OnUpdate(self):
        self.owner.update()

    def OnRender(self):
        self.owner.render()


class DemoChat(object):
    def __init__(self, screen_width, screen_height, board_bottom=None, whisper_box=None):
        if board_bottom is None:
            board_bottom = screen_height - MARGIN
        if whisper_box is None:
            whisper_box = (screen_width - BOX_WIDTH - MARGIN, screen_height - BOX_HEIGHT - MARGIN, BOX_WIDTH,
                           BOX_HEIGHT)
        net.EnableChatInsultFilter(1)
        chat.CreateChatSet(chat.CHAT_SET_CHAT_WINDOW)
        chat.SetPosition(chat.CHAT_SET_CHAT_WINDOW, MARGIN, board_bottom)
        chat.SetHeight(chat.CHAT_SET_CHAT_WINDOW, BOARD_HEIGHT)
        chat.SetBoardState(chat.CHAT_SET_CHAT_WINDOW, chat.BOARD_STATE_VIEW)
        chat.CreateWhisper(WHISPER_PARTNER)
        chat.SetWhisperBoxSize(WHISPER_PARTNER, whisper_box[2], whisper_box[3])
        self.box = whisper_box[:2]
        # The whispers that came into the box.
        self.whispers = 0
        self.painter = _Painter(self)
        self.window = wndMgr.Register(self.painter, "UI")
        wndMgr.SetWindowSize(self.window, screen_width, screen_height)
        wndMgr.AddFlag(self.window, "not_pick")
        wndMgr.Show(self.window)

    def update(self):
        chat.Update(chat.CHAT_SET_CHAT_WINDOW)

    def render(self):
        chat.Render(chat.CHAT_SET_CHAT_WINDOW)
        chat.RenderWhisper(WHISPER_PARTNER, self.box[0], self.box[1])

    def on_whisper(self, type, name, line, empire, country):
        chat.AppendWhisper(type, name, line, empire, country)
        self.whispers += 1
        dbg.Tracen("Nerim demo: the whisper box of %s shows %s" % (name, line))

    def close(self):
        wndMgr.Hide(self.window)
        wndMgr.Destroy(self.window)
        chat.Clear()
