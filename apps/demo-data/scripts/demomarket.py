# The demo's market, in the demo servers' game: Elif's shop and Baran's auction stand near the start,
# named "Loja de Elif" and "Leilao de Baran" (localeInfo.py's formats). A click on Elif's shop opens
# her guest shop: the search shop board below lists its items in the log and buys the cheapest with
# haskshop.SendBuyItem; the servers answer with the item's removal and a pop-up, which the business
# board logs.
import dbg
import haskshop
import localeInfo


class SearchShopBoard(object):
    def __init__(self):
        self.bought = False
        # The guest shop opened last: (its name, its items' count), or None.
        self.opened = None

    def OpenShopGuest(self, shop):
        items = shop["items"]
        self.opened = (shop["name"], len(items))
        dbg.Tracen(localeInfo.DEMO_MARKET_SHOP % (shop["name"], len(items)))
        for item in items:
            dbg.Tracen(localeInfo.DEMO_MARKET_ITEM % (item["vnum"], item["price"]))
        if items and not self.bought:
            self.bought = True
            cheapest = min(items, key=lambda item: item["price"])
            dbg.Tracen(localeInfo.DEMO_MARKET_BUY % cheapest["id"])
            haskshop.SendBuyItem(shop["id"], cheapest["id"], cheapest["price"])

    def ShopGuestRemoveItem(self, id):
        dbg.Tracen(localeInfo.DEMO_MARKET_SOLD % id)


class BusinessBoard(object):
    def __init__(self):
        # The servers' pop-ups so far.
        self.popups = 0

    def ServerPopupMessage(self, text):
        self.popups += 1
        dbg.Tracen(localeInfo.DEMO_MARKET_POPUP % text)


class DemoMarket(object):
    # The boards stay registered while the market lives; close lets them go.
    def __init__(self):
        self.search = SearchShopBoard()
        self.business = BusinessBoard()
        haskshop.SetSearchShopBoard(self.search)
        haskshop.SetBusinessBoard(self.business)
        haskshop.ShowShopNames()

    def close(self):
        haskshop.SetSearchShopBoard(None)
        haskshop.SetBusinessBoard(None)
