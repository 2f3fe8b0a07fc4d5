# The module eventMgr as the game window calls it each frame with the main character's position.
# Checks note what differs in FAILURES instead of stopping; the test reads it once the script has run
# to its end. eventmgrprobe holds a game event manager and reads it back.
import eventMgr
import eventmgrprobe

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


check("methods", sorted(n for n in dir(eventMgr) if not n.startswith("__")), ["Update"])

# Without a game event manager the call does nothing.
check("Update without a manager", eventMgr.Update(1.0, 2.0, 3.0), None)

eventmgrprobe.Start()
check("Update(100, 200, 0)", eventMgr.Update(100, 200, 0), None)
check("the centre: y negated", eventmgrprobe.Centre(), (100.0, -200.0, 0.0))
check("Update with floats", eventMgr.Update(1.5, -2.5, 10.25), None)
check("the centre", eventmgrprobe.Centre(), (1.5, 2.5, 10.25))

# A heavy blow 999 units from the player shakes the screen; 1001 units away it does not.
eventMgr.Update(0.0, 0.0, 0.0)
check("a blow 999 units away", eventmgrprobe.Wave(999.0, 0.0), 4)
check("a blow 1001 units away", eventmgrprobe.Wave(0.0, -1001.0), 0)

# Bad arguments: None, no exception, the centre unchanged.
eventMgr.Update(7.0, 8.0, 9.0)
for args in [(), (1.0,), (1.0, 2.0), ("x", 2.0, 3.0), (1.0, None, 3.0), (1.0, 2.0, [3.0])]:
    try:
        check("Update%r" % (args,), eventMgr.Update(*args), None)
    except Exception as error:
        FAILURES.append("Update%r raised %r" % (args, error))
    check("the centre after Update%r" % (args,), eventmgrprobe.Centre(), (7.0, -8.0, 9.0))
# Extra arguments are not read.
check("Update with a fourth", eventMgr.Update(1.0, 2.0, 3.0, "more"), None)
check("the centre", eventmgrprobe.Centre(), (1.0, -2.0, 3.0))
eventmgrprobe.Stop()
