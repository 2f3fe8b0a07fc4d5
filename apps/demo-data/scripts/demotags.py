# The demo's name tags, in the demo servers' game: the world window of demoworld.py runs the tags'
# five passes over its frame. The first four come right after app.RenderGame, while the world's
# camera and projection are still set (the tags are projected through them); Render comes once the
# interface's state is back, over the world. Every character the servers announce carries its tag:
# the main character's name and level under its guild's mark and name, the monsters' names (wolves,
# or stray dogs, standing within 80 pixels of each other as one tag with their count, "Kurt (2)"),
# the keeper's name; a character's talking line shows in a bubble under its tag for five seconds
# (the keeper speaks every ten seconds).
#
# The tags shown are chosen again every frame: a character that can no longer be picked (a monster
# lying dead) or has gone out of sight loses its tag until it can be again.
#
# The log names the tags once, in the first frame drawn with the main character in the world (the
# tails' line and where the main character's tag stands), each time the keeper's bubble appears, and
# each time the number of tags shown changes.
import re

import app
import chr
import dbg
import net
import textTail

# The characters' tags in the tails' line, and those shown.
_CHARACTER_TAGS = re.compile(r"ChrTail \(Map (\d+), List (\d+)\)")

# The meadow's keeper, as the demo servers announce it.
KEEPER_VID = 3001


class DemoTags(object):
    def __init__(self):
        self.logged = False
        self.keeper_speaks = False
        self.tags = None

    # The world's state is still pushed: distances, showing, projection and layout.
    def project(self):
        textTail.HideAllTextTail()
        textTail.UpdateAllTextTail()
        textTail.ShowAllTextTail()
        textTail.UpdateShowingTextTail()
        textTail.ArrangeTextTail()

    # In the interface's state, over the world.
    def render(self):
        textTail.Render()
        self._log()

    def _log(self):
        found = _CHARACTER_TAGS.search(app.GetInfo(app.INFO_TEXTTAIL))
        tags = (int(found.group(1)), int(found.group(2))) if found else None
        if tags is not None and tags != self.tags:
            dbg.Tracen("Nerim demo: the name tags show %d of %d characters" % (tags[1], tags[0]))
        self.tags = tags
        speaks = bool(textTail.IsChat(KEEPER_VID))
        if speaks and not self.keeper_speaks:
            dbg.Tracen("Nerim demo: the bubble of %s shows" % chr.GetNameByVID(KEEPER_VID))
        self.keeper_speaks = speaks
        if self.logged:
            return
        vid = net.GetMainActorVID()
        if not chr.HasInstance(vid):
            return
        self.logged = True
        x, y, z = textTail.GetPosition(vid)
        dbg.Tracen("Nerim demo: the name tags are drawn (%s), %s's at (%d, %d)"
                   % (app.GetInfo(app.INFO_TEXTTAIL), chr.GetNameByVID(vid), x, y))
