# app: cursor sequences with the platform pointer they show, software and hardware drawing, the
# script's notification; the web page reaching the platform's opener exactly as given.
ARROW, CROSSHAIR, HAND, NO, SIZE_ALL, SIZE_WE, SIZE_NS, SIZE_NWSE, HIDDEN = "0 1 2 3 4 5 6 7 -1".split()


class Mouse(object):
    def __init__(self):
        self.changes = []

    def ChangeCursor(self, number):
        self.changes.append(number)


mouse = Mouse()
app.SetMouseHandler(mouse)


def pointer_after(steps):
    appprobe.ClearCalls()
    del mouse.changes[:]
    for step in steps:
        step()
    return appprobe.Calls("IOSBridge_SetCursor")


def set_cursor(number):
    return lambda: app.SetCursor(number)


def check_sequences():
    cases = [
        # name, steps, cursor after them, pointer shapes shown
        ("back to the last base cursor", [set_cursor(app.ATTACK), set_cursor(app.TALK), set_cursor(app.NORMAL)],
         app.ATTACK, [CROSSHAIR, HAND, CROSSHAIR]),
        ("NORMAL when NORMAL was the last base cursor",
         [set_cursor(app.NORMAL), set_cursor(app.TALK), set_cursor(app.NORMAL), set_cursor(app.NORMAL)],
         app.NORMAL, [ARROW, HAND, ARROW]),
        ("each kind its shape", [set_cursor(n) for n in [app.CANT_GO, app.CAMERA_ROTATE, app.HSIZE, app.VSIZE,
                                                         app.HVSIZE, app.PICK, app.MAGIC]],
         app.MAGIC, [NO, SIZE_ALL, SIZE_WE, SIZE_NS, SIZE_NWSE, HAND, CROSSHAIR]),
        ("hidden and shown again", [set_cursor(app.BUY), app.HideCursor, app.ShowCursor],
         app.BUY, [HAND, HIDDEN, HAND]),
        ("a kind the table lacks is refused", [set_cursor(app.CANT_GO), set_cursor(99), set_cursor(-1)],
         app.CANT_GO, [NO]),
        ("software drawing hides the pointer", [app.SetSoftwareCursor, set_cursor(99), set_cursor(app.TALK)],
         app.TALK, [HIDDEN]),
        ("hardware drawing shows it again", [app.SetHardwareCursor], app.TALK, [HAND]),
        ("hidden stays hidden while the cursor changes", [app.HideCursor, set_cursor(app.ATTACK), app.ShowCursor],
         app.ATTACK, [HIDDEN, CROSSHAIR]),
    ]
    for name, steps, cursor, shapes in cases:
        check(name + ": pointer", pointer_after(steps), shapes)
        check(name + ": cursor", app.GetCursor(), cursor)


def check_notification_and_flags():
    pointer_after([set_cursor(app.NORMAL), app.SetSoftwareCursor, set_cursor(99), app.SetHardwareCursor,
                   set_cursor(app.NORMAL)])
    check("the scripts hear every accepted change", mouse.changes, [0, 99, 0])
    check("IsShowCursor", app.IsShowCursor(), 1)
    app.HideCursor()
    check("IsShowCursor hidden", app.IsShowCursor(), 0)
    app.ShowCursor()
    check("IsLiarCursorOn", app.IsLiarCursorOn(), 0)
    check("SetCursor()", app.SetCursor(), None)
    check("GetCursorPosition", [type(v) for v in app.GetCursorPosition()], [int, int])


def opened_after(call):
    appprobe.ClearCalls()
    call()
    return appprobe.Calls("IOSBridge_OpenURL")


def check_web_page():
    resets = appprobe.DeviceCalls("Reset")
    app.SetSoftwareCursor()
    for url in ["https://example.net/shop?item=1&x=%20y#top", "HTTP://Example.NET/", "http://[2001:db8::1]:8080/a b"]:
        check("opened " + url, opened_after(lambda: app.ShowWebPage(url, (0, 0, 300, 200))), [url])
    check("the page is never shown inside", app.IsWebPageMode(), 0)
    check("the device keeps its presentation", appprobe.DeviceCalls("Reset"), resets)
    before = app.GetCursor()
    app.SetCursor(99)
    check("the cursor is the hardware one after a page: 99 is refused", app.GetCursor(), before)
    for url in ["file:///etc/passwd", "javascript:alert(1)", "nerim://login?user=x", " https://example.net",
                "-https://example.net", "httpx://example.net", "mailto:a@example.net", "https:/example.net"]:
        check("refused " + url, opened_after(lambda: app.ShowWebPage(url, (0, 0, 1, 1))), [])
    for name, call in [("a rectangle of three", lambda: app.ShowWebPage("https://example.net", (0, 0, 1))),
                       ("a list for the rectangle", lambda: app.ShowWebPage("https://example.net", [0, 0, 1, 1])),
                       ("no rectangle", lambda: app.ShowWebPage("https://example.net")),
                       ("a unicode address", lambda: app.ShowWebPage(u"https://example.net", (0, 0, 1, 1)))]:
        check(name, opened_after(call), [])
    check("MoveWebPage", app.MoveWebPage((1, 2, 3, 4)), None)
    check("MoveWebPage without a tuple", app.MoveWebPage(5), None)
    check("HideWebPage", app.HideWebPage(), None)
    check("IsWebPageMode after hiding", app.IsWebPageMode(), 0)


check_sequences()
check_notification_and_flags()
check_web_page()
finish()
