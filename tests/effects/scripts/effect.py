# The effect module's methods and constants with good and bad arguments. Checks note what differs in
# FAILURES instead of stopping; the test reads it once the script has run to its end.
import effect
import effectprobe

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


def near(what, got, expected):
    if got is None or max(abs(g - e) for g, e in zip(got, expected)) > 1e-4:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


METHODS = ["RegisterEffect", "CreateEffect", "DeleteEffect", "SetPosition", "RegisterIndexedFlyData",
           "Update", "Render"]
CONSTANTS = {
    "INDEX_FLY_TYPE_NORMAL": 0, "INDEX_FLY_TYPE_FIRE_CRACKER": 1, "INDEX_FLY_TYPE_AUTO_FIRE": 2,
    "FLY_NONE": 0, "FLY_EXP": 1, "FLY_HP_MEDIUM": 2, "FLY_HP_BIG": 3, "FLY_SP_SMALL": 4,
    "FLY_SP_MEDIUM": 5, "FLY_SP_BIG": 6, "FLY_FIREWORK1": 7, "FLY_FIREWORK2": 8, "FLY_FIREWORK3": 9,
    "FLY_FIREWORK4": 10, "FLY_FIREWORK5": 11, "FLY_FIREWORK6": 12, "FLY_FIREWORK_XMAS": 13,
    "FLY_CHAIN_LIGHTNING": 14, "FLY_HP_SMALL": 15, "FLY_SKILL_MUYEONG": 16,
    "FLY_QUIVER_ATTACK_NORMAL": 17,
}

# Compared without keeping the sorted lists: the leak checker cannot see into the interpreter's
# object arenas, where a list kept alive would hold its items.
check("names", sorted(n for n in dir(effect) if not n.startswith("__")), sorted(METHODS + CONSTANTS.keys()))
for name, value in sorted(CONSTANTS.items()):
    check(name, getattr(effect, name), value)
    check(name + " is an int", type(getattr(effect, name)), int)


def counts():
    return effectprobe.Counts()


# Registration: once per path, in any spelling.
check("RegisterEffect", effect.RegisterEffect("fx/spark.mse"), None)
check("RegisterEffect registers", counts()["data"], 1)
effect.RegisterEffect("FX\\Spark.mse")
check("RegisterEffect again in another spelling", counts()["data"], 1)

# Creation: without a selected character the effect starts at the origin.
index = effect.CreateEffect("fx/spark.mse")
check("CreateEffect gives an int", type(index), int)
check("CreateEffect alive", effectprobe.Alive(index), True)
near("CreateEffect at the origin", effectprobe.Position(index), (0.0, 0.0, 0.0))
second = effect.CreateEffect("fx/spark.mse")
check("CreateEffect gives a new index", second != index, True)
check("two instances", counts()["instances"], 2)

# An unregistered path: a fresh index that is not alive.
missing = effect.CreateEffect("fx/never.mse")
check("unregistered index is fresh", missing not in (index, second), True)
check("unregistered index is not alive", effectprobe.Alive(missing), False)
check("unregistered makes no instance", counts()["instances"], 2)

# Placement of one instance; an unknown index changes nothing.
check("SetPosition", effect.SetPosition(index, 10, -20.5, 30.25), None)
near("SetPosition moves it", effectprobe.Position(index), (10.0, -20.5, 30.25))
near("SetPosition leaves the other", effectprobe.Position(second), (0.0, 0.0, 0.0))
check("SetPosition of an unknown index", effect.SetPosition(123456, 1.0, 2.0, 3.0), None)
near("unknown index moves nothing", effectprobe.Position(index), (10.0, -20.5, 30.25))
near("unknown index moves nothing else", effectprobe.Position(second), (0.0, 0.0, 0.0))

# The frame: Update steps the effects, Render draws them.
draws = effectprobe.Draws()
for frame in range(5):
    effectprobe.Step(100)
    check("Update", effect.Update(), None)
check("Render", effect.Render(), None)
check("Render draws", effectprobe.Draws() > draws, True)

# Removal.
check("DeleteEffect", effect.DeleteEffect(second), None)
check("DeleteEffect removes", effectprobe.Alive(second), False)
check("DeleteEffect keeps the other", effectprobe.Alive(index), True)
check("DeleteEffect of an unknown index", effect.DeleteEffect(second), None)
check("one instance left", counts()["instances"], 1)

# Indexed projectile data: the type is kept as a byte; an index keeps its first mapping.
arrow = effectprobe.EffectId("fly/arrow.msf")
check("RegisterIndexedFlyData", effect.RegisterIndexedFlyData(3, effect.INDEX_FLY_TYPE_FIRE_CRACKER,
                                                                "fly/arrow.msf"), None)
check("RegisterIndexedFlyData maps", effectprobe.Indexed(3), (1, arrow))
effect.RegisterIndexedFlyData(3, effect.INDEX_FLY_TYPE_AUTO_FIRE, "fly/bolt.msf")
check("an index keeps its first mapping", effectprobe.Indexed(3), (1, arrow))
effect.RegisterIndexedFlyData(4, 258, "fly/bolt.msf")
check("a script registered already cannot take a second index", effectprobe.Indexed(4), None)
effect.RegisterIndexedFlyData(4, 258, "fly/spear.msf")
check("the type is used as a byte", effectprobe.Indexed(4), (2, effectprobe.EffectId("fly/spear.msf")))
effect.RegisterIndexedFlyData(5, 0, "fly/broken.msf")
check("a script without a range maps nothing", effectprobe.Indexed(5), None)
check("three projectile scripts", counts()["flydata"], 3)

# Bad arguments: None back, no exception, nothing changed.
before = (counts(), effectprobe.Position(index), effectprobe.Indexed(6))
BAD = [
    ("RegisterEffect", ()), ("RegisterEffect", (5,)), ("RegisterEffect", (None,)),
    ("RegisterEffect", (u"fx/other.mse",)),
    ("CreateEffect", ()), ("CreateEffect", (1,)), ("CreateEffect", ([],)),
    ("DeleteEffect", ()), ("DeleteEffect", ("1",)), ("DeleteEffect", (None,)),
    ("SetPosition", (index,)), ("SetPosition", (index, 1.0, 2.0)), ("SetPosition", ("0", 1.0, 2.0, 3.0)),
    ("SetPosition", (index, "1", 2.0, 3.0)), ("SetPosition", (index, 1.0, None, 3.0)),
    ("RegisterIndexedFlyData", (6, 0)), ("RegisterIndexedFlyData", ("6", 0, "fly/bolt.msf")),
    ("RegisterIndexedFlyData", (6, "0", "fly/bolt.msf")), ("RegisterIndexedFlyData", (6, 0, 7)),
]
for name, args in BAD:
    what = "%s%r" % (name, args)
    try:
        check(what, getattr(effect, name)(*args), None)
    except Exception, e:
        FAILURES.append("%s raised %r" % (what, e))
after = (counts(), effectprobe.Position(index), effectprobe.Indexed(6))
check("bad calls changed nothing", after, before)

# Extra arguments are ignored.
check("extra arguments", effect.Update(1, 2, 3), None)
check("SetPosition with one more", effect.SetPosition(index, 1, 2, 3, "more"), None)
near("SetPosition with one more moves it", effectprobe.Position(index), (1.0, 2.0, 3.0))
