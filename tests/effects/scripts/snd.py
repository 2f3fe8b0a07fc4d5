# The snd module's methods with good and bad arguments. Checks note what differs in FAILURES
# instead of stopping; the test reads it once the script has run to its end.
import snd
import sndprobe

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


def near(what, got, expected):
    if abs(got - expected) > 1e-4:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


def state():
    return sndprobe.State()


check("methods", sorted(n for n in dir(snd) if not n.startswith("__")), sorted([
    "PlaySound", "PlaySound3D", "PlayMusic", "FadeInMusic", "FadeOutMusic", "FadeOutAllMusic",
    "FadeLimitOutMusic", "StopAllSound", "SetMasterVolume", "SetMusicVolumef", "SetMusicVolume",
    "SetSoundVolumef", "SetSoundVolume", "SetSoundScale", "SetAmbienceSoundScale"]))

# Good arguments: each call returns None and does its work.
check("PlaySound", snd.PlaySound("sound/click.wav"), None)
check("PlaySound plays", sndprobe.Playing2D("sound/click.wav"), True)
check("PlaySound3D", snd.PlaySound3D(10.0, 20, 30.5, "sound/hit.wav"), None)
check("PlaySound3D plays", state()["playing3d"], 1)
snd.PlaySound3D(6000.0, 0.0, 0.0, "sound/hit.wav")
check("PlaySound3D beyond the cut", state()["playing3d"], 1)
check("StopAllSound", snd.StopAllSound(), None)
check("StopAllSound stops", state()["playing3d"], 0)

check("SetMusicVolume", snd.SetMusicVolume(0.5), None)
near("SetMusicVolume stores", state()["music"], 0.5)
snd.SetMusicVolumef(0.75)
near("SetMusicVolumef stores", state()["music"], 0.75)
check("PlayMusic", snd.PlayMusic("music/a.wav"), None)
s = state()
check("PlayMusic slot", (s["slot"], s["names"][1], s["playing"][1]), (1, "music/a.wav", True))
near("PlayMusic fades to the music volume", s["targets"][1], 0.75)
check("FadeInMusic", snd.FadeInMusic("music/b.wav"), None)
s = state()
check("FadeInMusic cross-fades", (s["slot"], s["names"], s["playing"]), (0, ("music/b.wav", "music/a.wav"), (True, True)))
near("FadeInMusic fades the other out", s["targets"][1], 0.0)
check("FadeLimitOutMusic", snd.FadeLimitOutMusic("music/b.wav", 0.25), None)
near("FadeLimitOutMusic target", state()["targets"][0], 0.25)
sndprobe.Update(200)
s = state()
near("FadeLimitOutMusic keeps playing at the limit", s["volumes"][0], 0.25)
check("after the cross-fade", s["playing"], (True, False))
check("FadeOutMusic", snd.FadeOutMusic("music/b.wav"), None)
near("FadeOutMusic target", state()["targets"][0], 0.0)
snd.PlayMusic("music/a.wav")
check("FadeOutAllMusic", snd.FadeOutAllMusic(), None)
check("FadeOutAllMusic targets", state()["targets"], (0.0, 0.0))
check("refused music", snd.PlayMusic("../outside.wav"), None)
check("refused music changes nothing", state()["names"][1], "music/a.wav")

check("SetSoundVolume", snd.SetSoundVolume(3), None)
near("SetSoundVolume(3)", state()["sound"], 0.6)
snd.SetSoundVolume(5)
near("SetSoundVolume(5)", state()["sound"], 1.0)
snd.SetSoundVolume(9)
near("SetSoundVolume(9) clamps", state()["sound"], 1.0)
snd.SetSoundVolumef(0.3)
near("SetSoundVolumef", state()["sound"], 0.3)
check("SetMasterVolume", snd.SetMasterVolume(0.4), None)
near("SetMasterVolume", state()["master"], 0.4)
near("SetMasterVolume reaches the engine", state()["engine"], 0.4)
check("SetSoundScale", snd.SetSoundScale("anything", 1, None), None)
check("SetAmbienceSoundScale", snd.SetAmbienceSoundScale(), None)

# Bad arguments: None back, no exception, nothing changed.
before = state()
BAD = [
    ("PlaySound", ()), ("PlaySound", (1,)), ("PlaySound", (None,)), ("PlaySound", (u"sound/click.wav",)),
    ("PlaySound3D", (1.0, 2.0, 3.0)), ("PlaySound3D", ("1", 2.0, 3.0, "sound/hit.wav")),
    ("PlaySound3D", (1.0, 2.0, 3.0, 4)),
    ("PlayMusic", ()), ("PlayMusic", (5,)), ("FadeInMusic", ([],)), ("FadeOutMusic", (None,)),
    ("FadeLimitOutMusic", ("music/a.wav",)), ("FadeLimitOutMusic", ("music/a.wav", "x")),
    ("SetMasterVolume", ()), ("SetMasterVolume", ("0.5",)), ("SetMusicVolumef", (None,)),
    ("SetMusicVolume", ({},)), ("SetSoundVolumef", ("x",)), ("SetSoundVolume", ("3",)),
    ("SetSoundVolume", ()), ("SetSoundVolume", (float("nan"),)),
    # Volumes and fade targets that are not finite numbers.
    ("SetMasterVolume", (float("nan"),)), ("SetMusicVolume", (float("inf"),)),
    ("SetMusicVolumef", (float("nan"),)), ("SetSoundVolumef", (float("-inf"),)),
    ("FadeLimitOutMusic", ("music/a.wav", float("nan"))),
]
for name, args in BAD:
    what = "%s%r" % (name, args)
    try:
        check(what, getattr(snd, name)(*args), None)
    except Exception, e:
        FAILURES.append("%s raised %r" % (what, e))
after = state()
for key in ("music", "sound", "master", "slot", "names", "targets", "playing3d"):
    check("bad calls left %s" % key, after[key], before[key])
