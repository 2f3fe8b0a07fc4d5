# The shop add-on's interface module as the client reaches it: the title boards over the shops. The
# client calls CreateHaskShopTitleBoard with every shop title it learns (the shop's VID, its id, its
# title) and DeleteHaskShopTitleBoard when the shop leaves the world; each board is a small text that
# the world's frame draws centred over its shop, where haskshop.GetProjectPosition puts the shop's
# point 260 units up, over the shop's name (boards of shops off the screen or not standing yet are not
# drawn). The point is projected
# under the world's camera, in the world's pass (project); the interface's state that draws the text
# after it (render) has a flat projection of its own, which would put the point anywhere. The log
# names each title once. Leaving the game deletes the shops without deleting their boards: the game
# window clears them (clear).
import dbg
import grpText
import haskshop
import localeInfo
import wndMgr

# The board's height over the shop's foot: above the shop's name, which stands 10 units over the
# stall's model (some 165 units high); and its text's colour (opaque gold).
BOARD_HEIGHT = 260
BOARD_COLOR = 0xFFFFD24A

boards = {}
# Where each board stands on the screen this frame, as the world's pass projected it.
projected = {}
# Every shop titled in this run (the demo's trace asks whether they still stand).
titled = set()


def CreateHaskShopTitleBoard(vid, id, title):
    dbg.Tracen(localeInfo.HASKSHOP_TITLE_BOARD % (vid, id, title))
    titled.add(vid)
    board = boards.get(vid)
    if board is None:
        board = grpText.Generate()
        grpText.SetFontName(board, "tahoma:12")
        grpText.SetOutline(board, True)
        grpText.SetHorizontalAlign(board, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER)
        grpText.SetFontColor(board, BOARD_COLOR)
        boards[vid] = board
    grpText.SetText(board, title)
    grpText.Update(board)


def DeleteHaskShopTitleBoard(vid):
    board = boards.pop(vid, None)
    projected.pop(vid, None)
    if board is not None:
        grpText.Destroy(board)
        dbg.Tracen(localeInfo.HASKSHOP_TITLE_BOARD_GONE % vid)


# Leaving the game takes the shops without a call per shop: the boards go with them.
def clear():
    for vid in list(boards):
        DeleteHaskShopTitleBoard(vid)


# The titled shops that stand in the world, as "VID VID ..." or "none" (a shop standing behind the
# camera does not count).
def standing():
    vids = [vid for vid in sorted(titled) if haskshop.GetProjectPosition(vid, 0) != (-100, -100)]
    return " ".join(str(vid) for vid in vids) or "none"


def project():
    projected.clear()
    for vid in boards:
        position = haskshop.GetProjectPosition(vid, BOARD_HEIGHT)
        if position != (-100, -100):
            projected[vid] = position


def render():
    for vid, board in boards.items():
        if vid not in projected:
            continue
        grpText.SetPosition(board, *projected[vid])
        grpText.Render(board)
