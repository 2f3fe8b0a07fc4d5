# The shop add-on's interface module as the client reaches it: the title boards over the shops. The
# client calls CreateHaskShopTitleBoard with every shop title it learns (the shop's VID, its id, its
# title); the demo has no boards over its shops yet, so it writes the title to the log.
import dbg
import localeInfo


def CreateHaskShopTitleBoard(vid, id, title):
    dbg.Tracen(localeInfo.HASKSHOP_TITLE_BOARD % (vid, id, title))
