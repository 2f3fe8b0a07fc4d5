# The demo's locale texts for the interface scripts (the scripts' own module, loaded by system.py
# before the scripts that use it): the shop add-on's.

# A shop title the client announced: VID of the shop, its id, its title.
HASKSHOP_TITLE_BOARD = "Nerim demo: the shop %d (%d) is titled \"%s\""

# The shops' and auctions' names over them in the world ("{}": the owner's name).
HASKSHOP_SHOP_NAME_FORMAT = "{}'s Shop"
HASKSHOP_AUCTION_GUEST_NAME_FORMAT = "{}'s Auction"
# A shop's title board left the world: VID of the shop.
HASKSHOP_TITLE_BOARD_GONE = "Nerim demo: the title board of the shop %d goes"
# The market of demomarket.py: a guest shop opened (its owner, its items), an item offered (its
# vnum, its price), a purchase sent (the item's id, name and price), an item gone from the shop, a
# pop-up's text; its windows: the guest shop's (owner, items, place), an item line's (line, place,
# text), the pop-up shown (place, text), a window left (owner), the auction's (owner, place, texts).
DEMO_MARKET_SHOP = "Nerim demo: %s's shop holds %d items"
DEMO_MARKET_ITEM = "Nerim demo: item %d for %d yang"
DEMO_MARKET_BUY = "Nerim demo: buying item %d (%s for %d yang)"
DEMO_MARKET_SOLD = "Nerim demo: item %d left the shop"
DEMO_MARKET_POPUP = "Nerim demo: the market says \"%s\""
DEMO_MARKET_WINDOW = "Nerim demo: %s's guest shop window shows %d items at (%d, %d) %dx%d"
DEMO_MARKET_ROW = "Nerim demo: the market window's line %d at (%d, %d) %dx%d: %s"
DEMO_MARKET_POPUP_SHOWN = "Nerim demo: the market window shows the pop-up at (%d, %d) %dx%d: %s"
DEMO_MARKET_LEAVE = "Nerim demo: leaving %s's market window"
DEMO_MARKET_AUCTION = "Nerim demo: %s's auction window at (%d, %d) %dx%d: %s"
