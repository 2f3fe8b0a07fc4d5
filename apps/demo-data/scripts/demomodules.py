# The scripts of the root archive that the demo loads as modules before its windows are made, in the
# order they are loaded. The interpreter imports only from "lib": a script that another one imports
# must be loaded first. "system.py" loads them from these lists, and so does anything else that starts
# the demo's game in its own way (the frame benchmark), so a script added here reaches both.

# Loaded in every run, before the application is created: the interface modules the client itself
# imports by name (the shop add-on's title boards), the windows' event objects (their clicks), the
# game's minimap and atlas and the name tags (which the world window shows once the game is entered),
# the market's boards (which the world window registers) and the encyclopedia's window (W).
STARTUP = ("localeInfo", "uihaskshop", "demoevents", "demomap", "demotags", "demomarket", "demowiki")

# Loaded with the demo servers, before "demonet.py", which imports them: the guild board, the trade
# window, the marks window, the shop window, the items window, the quest board and its dialogues.
GAME = ("demoguild", "demotrade", "demomarks", "demostore", "demoitems", "demoquest")
