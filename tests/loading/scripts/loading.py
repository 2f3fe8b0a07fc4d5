# The loading module's constants and RegisterSkill with good and bad arguments. Checks note what
# differs in FAILURES instead of stopping; the test reads it once the script has run to its end.
import loading

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


CONSTANTS = {
    "JOB_WARRIOR": 0, "JOB_ASSASSIN": 1, "JOB_SURA": 2, "JOB_SHAMAN": 3,
    "RACE_WARRIOR_M": 0, "RACE_ASSASSIN_W": 1, "RACE_SURA_M": 2, "RACE_SHAMAN_W": 3,
    "RACE_WARRIOR_W": 4, "RACE_ASSASSIN_M": 5, "RACE_SURA_W": 6, "RACE_SHAMAN_M": 7,
    "RACE_MAX_NUM": 8,
    "HORSE_SKILL_WILDATTACK": 171, "HORSE_SKILL_CHARGE": 172, "HORSE_SKILL_SPLASH": 173,
    "LOADING_TYPE_INTRO": 0, "LOADING_TYPE_GAME": 1, "LOADING_TYPE_WARP": 2,
    "INTRO_LOADING": 0,
}
check("names", sorted(n for n in dir(loading) if not n.startswith("__")), sorted(CONSTANTS.keys() + ["RegisterSkill"]))
for name, value in sorted(CONSTANTS.items()):
    check(name, getattr(loading, name, None), value)

# Good arguments, the race's job its low two bits; bytes are their low eight bits.
for args in [(5, 1, 1), (loading.RACE_SHAMAN_M, 2, 3), (0, 1, 0), (4, 9, 200), (261, 1, 1), (1.9, True, 2L)]:
    check("RegisterSkill%r" % (args,), loading.RegisterSkill(*args), None)

# Bad arguments: None back, nothing raised, nothing left pending.
for args in [(), (1,), (1, 1), ("1", 1, 1), (1, None, 1), (1, 1, [2]), (1, 1, float("nan"))]:
    try:
        got = loading.RegisterSkill(*args)
    except Exception, error:
        got = "raised %r" % (error,)
    check("RegisterSkill%r" % (args,), got, None)
try:
    int("still working")
except ValueError:
    pass
else:
    FAILURES.append("a later error is not raised")
