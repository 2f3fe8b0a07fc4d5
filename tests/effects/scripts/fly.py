# The fly module's two methods. Checks note what differs in FAILURES instead of stopping; the test
# reads it once the script has run to its end. flyprobe launches projectiles and moves the clock.
import fly
import flyprobe

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


check("methods", sorted(n for n in dir(fly) if not n.startswith("__")), ["Render", "Update"])

# A projectile of range 500 at 1,000 units a second ends in the fifth step of 1/8 s.
flyprobe.Launch()
check("launched", flyprobe.Count(), 1)
steps = 0
while flyprobe.Count() > 0 and steps < 20:
    flyprobe.Step(125)
    check("Update", fly.Update(), None)
    steps += 1
    if steps == 1:
        # Its trail holds two positions now: Render draws it.
        draws = flyprobe.Draws()
        check("Render", fly.Render(), None)
        check("Render draws the trail", flyprobe.Draws() > draws, True)
check("steps to the end of the range", steps, 5)

# No argument is read: extra ones of any kind change nothing.
flyprobe.Launch()
for args in [(1,), ("x", None), (1.5, [], {}), (float("nan"),)]:
    check("Update%r" % (args,), fly.Update(*args), None)
    check("Render%r" % (args,), fly.Render(*args), None)
check("a projectile stepped with no time passed stays", flyprobe.Count(), 1)

# Without a flying manager both do nothing.
flyprobe.Detach()
check("Update without a manager", fly.Update(), None)
check("Render without a manager", fly.Render(), None)
