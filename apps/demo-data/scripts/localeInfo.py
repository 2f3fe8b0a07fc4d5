# The demo's locale texts for the interface scripts (the scripts' own module, loaded by system.py
# before the scripts that use it): the shop add-on's so far.

# A shop title the client announced: VID of the shop, its id, its title.
HASKSHOP_TITLE_BOARD = "Nerim demo: the shop %d (%d) is titled \"%s\""
