# app: the method table, constants, stages, the logo, random numbers, the centre, the switches, the
# connection data, the keys and what bad arguments do.

# Every method of the table;
# SavePicture is the client's own (a script's picture of a frame).
EXPECTED_METHODS = set("""
IsDevStage IsTestStage IsLiveStage SetTextTailLivingTime EnablePerformanceTime SetHairColorEnable SetArmorSpecularEnable
SetWeaponSpecularEnable SetSkillEffectUpgradeEnable SetTwoHandedWeaponAttSpeedDecreaseValue
SetRideHorseEnable SetCameraMaxDistance SetMinFog SetFrameSkip GetImageInfo UpdateGame RenderGame Loop
Create Process Exit Abort SetMouseHandler IsExistFile GetFileList SetCamera GetCamera GetCameraPitch
GetCameraRotation GetTime GetGlobalTime GetGlobalTimeStamp GetUpdateFPS GetRenderFPS RotateCamera
PitchCamera ZoomCamera MovieRotateCamera MoviePitchCamera MovieZoomCamera MovieResetCamera
GetAvailableTextureMemory GetRenderTime GetUpdateTime GetLoad GetInfo GetFaceSpeed GetFaceCount SetFPS
SetGlobalCenterPosition SetCenterPosition GetCursorPosition GetRandom RunPythonFile IsWebPageMode ShowWebPage MoveWebPage
HideWebPage IsPressed SetCursor GetCursor ShowCursor HideCursor IsShowCursor IsLiarCursorOn
SetSoftwareCursor SetHardwareCursor SetConnectData GetConnectData Sleep SetDefaultFontName
SetGuildSymbolPath SetGuildMarkPath EnableSpecialCameraMode SetCameraSpeed SaveCameraSetting LoadCameraSetting
SetDefaultCamera SetCameraSetting SetSightRange AtomicWriteFile IsFileExist OpenTextFile CloseTextFile
GetTextFileLineCount GetTextFileLine GetLocaleServiceName GetLocaleName GetLocalePath ForceSetLocale
LoadLocaleAddr LoadLocaleData SetSELMARA IsSELMARA GetDefaultCodePage SetControlFP SetSpecularSpeed
testGetAccumulationTime testResetAccumulationTime testSetSpecularColor SetVisibleNotice IsVisibleNotice
EnableTestServerFlag IsEnableTestServerFlag OnLogoUpdate OnLogoRender OnLogoOpen OnLogoClose ReloadLocaConfig SetReloadLocale
GetReloadLocale IsCanOpenRender StartChampionLeagueQueue GetChampionLeagueQueue ResetChampionLeagueTime
GetTextLength GetTextWidth EncryptText DecryptText SetMultiFarmExeIcon GetRotatingDirection GetDegreeDifference
SavePicture
VoiceChatSetDisabled VoiceChatStartTalking VoiceChatStopTalking VoiceChatSetChatType VoiceChatSetVolumeForSpeaker
VoiceChatSetRecorderState VoiceChatSetVolume
""".split())


def check_table_and_constants():
    check("methods", sorted(functions(app) ^ EXPECTED_METHODS), [])
    check("integer constants", len([n for n in dir(app) if isinstance(getattr(app, n), int)]), 337)
    for name, value in [("NORMAL", 0), ("HVSIZE", 14), ("DIK_ESC", 1), ("DIK_ESCAPE", 1), ("DIK_LALT", 56),
                        ("DIK_RALT", 184), ("DIK_PGUP", 201), ("DIK_PGDN", 209), ("VK_DELETE", 46),
                        ("CAMERA_TO_NEGATIVE", -1), ("VOICE_CHAT_TYPE_MAX_NUM", 4), ("PLAYER_PER_ACCOUNT", 4),
                        ("INFO_TEXTTAIL", 3), ("DEGREE_DIRECTION_LEFT", 2), ("ENABLE_WIKI", 1),
                        ("ENABLE_CAPTCHA_V3", 0)]:
        check("constant " + name, getattr(app, name, None), value)


def check_stages_and_logo():
    for call, expected in [(app.IsLiveStage, 1), (app.IsDevStage, 0), (app.IsTestStage, 0),
                           (lambda: app.OnLogoOpen("logo.mpg"), 1), (app.OnLogoUpdate, 0),
                           (app.OnLogoRender, None), (app.OnLogoClose, None), (lambda: app.OnLogoOpen(), None)]:
        check("stage/logo %r" % call, call(), expected)


def check_random():
    for a, b in [(5, 1), (1, 5)]:
        seen = set(app.GetRandom(a, b) for i in range(300))
        check("GetRandom(%d, %d)" % (a, b), seen, set([1, 2, 3, 4, 5]))
    check("GetRandom(3, 3)", app.GetRandom(3, 3), 3)
    check("GetRandom(-7, -7)", app.GetRandom(-7, -7), -7)
    wide = app.GetRandom(2 ** 31 - 1, -2 ** 31)
    check("GetRandom over the whole range", -2 ** 31 <= wide <= 2 ** 31 - 1, True)
    check("GetRandom(1)", app.GetRandom(1), None)


def check_angles():
    # Right (1) lowers the angle the short way, left (2) raises it; equal angles give left below 180.
    for a, b, direction, difference in [(10.0, 350.0, 1, 20.0), (350.0, 10.0, 2, 20.0), (90.0, 0.0, 1, 90.0),
                                        (0.0, 90.0, 2, 90.0), (90.0, 90.0, 2, 0.0), (270.0, 270.0, 1, 0.0),
                                        (400.0, 10.0, 2, -30.0)]:
        check("GetRotatingDirection(%r, %r)" % (a, b), app.GetRotatingDirection(a, b), direction)
        check("GetDegreeDifference(%r, %r)" % (a, b), round(app.GetDegreeDifference(a, b), 3), difference)
    check("GetRotatingDirection with whole numbers", app.GetRotatingDirection(10, 350), 1)
    check("GetRotatingDirection(1.0)", app.GetRotatingDirection(1.0), None)
    check("GetDegreeDifference('a', 1.0)", app.GetDegreeDifference("a", 1.0), None)


def check_centre_and_statistics():
    app.SetCenterPosition(10.0, 20.0, 30.0)
    check("centre with y flipped", appprobe.CenterPosition(), (10.0, -20.0, 30.0))
    for name, kind in [("GetUpdateFPS", int), ("GetRenderFPS", int), ("GetUpdateTime", int), ("GetLoad", int),
                       ("GetFaceCount", int), ("GetFaceSpeed", float), ("GetTime", float),
                       ("GetGlobalTime", int), ("GetGlobalTimeStamp", int), ("GetAvailableTextureMemory", int),
                       ("GetChampionLeagueQueue", float)]:
        check("type of %s()" % name, type(getattr(app, name)()), kind)
    average, last = app.GetRenderTime()
    check("GetRenderTime types", (type(average), type(last)), (float, int))
    check("testGetAccumulationTime", app.testGetAccumulationTime(), 0)
    check("testResetAccumulationTime", app.testResetAccumulationTime(), None)
    check("EnablePerformanceTime", app.EnablePerformanceTime("net", 1), None)
    check("Sleep(0)", app.Sleep(0), None)
    check("SetControlFP", app.SetControlFP(), None)


def check_switches():
    check("switches at the start", appprobe.Switches(),
          {"hair": 0, "armor": 0, "weapon": 1, "skill": 0, "twohanded": 0, "horse": 1,
           "specular": 0.007, "notice": 1, "testserver": 0})
    check("IsVisibleNotice at the start", app.IsVisibleNotice(), 1)
    check("IsEnableTestServerFlag at the start", app.IsEnableTestServerFlag(), 0)
    for setter, value, key in [(app.SetHairColorEnable, 1, "hair"), (app.SetArmorSpecularEnable, 1, "armor"),
                               (app.SetWeaponSpecularEnable, 0, "weapon"),
                               (app.SetSkillEffectUpgradeEnable, 2, "skill"),
                               (app.SetTwoHandedWeaponAttSpeedDecreaseValue, -15, "twohanded"),
                               (app.SetRideHorseEnable, 0, "horse"), (app.SetVisibleNotice, 0, "notice")]:
        check("%s(%r)" % (setter.__name__, value), setter(value), None)
        check("switch " + key, appprobe.Switches()[key], value)
    app.SetSpecularSpeed(0.5)
    check("specular speed", appprobe.Switches()["specular"], 0.5)
    app.EnableTestServerFlag()
    check("IsEnableTestServerFlag", app.IsEnableTestServerFlag(), 1)
    check("IsVisibleNotice", app.IsVisibleNotice(), 0)
    check("SetHairColorEnable()", app.SetHairColorEnable(), None)
    check("SetHairColorEnable() changes nothing", appprobe.Switches()["hair"], 1)
    # A value of the wrong type is refused like a missing one: the switch keeps what it had.
    for setter, value, key in [(app.SetHairColorEnable, "0", "hair"), (app.SetRideHorseEnable, None, "horse"),
                               (app.SetTwoHandedWeaponAttSpeedDecreaseValue, "7", "twohanded"),
                               (app.SetSpecularSpeed, "fast", "specular")]:
        before = appprobe.Switches()[key]
        check("%s(%r)" % (setter.__name__, value), setter(value), None)
        check("switch %s after %r" % (key, value), appprobe.Switches()[key], before)


def check_connection_and_icon():
    app.SetConnectData("203.0.113.9", 13000)
    check("GetConnectData", app.GetConnectData(), ("203.0.113.9", 13000))
    check("SetConnectData(5)", app.SetConnectData(5), None)
    check("GetConnectData after a bad call", app.GetConnectData(), ("203.0.113.9", 13000))
    check("SetConnectData with a text port", app.SetConnectData("203.0.113.10", "13001"), None)
    check("GetConnectData after a text port", app.GetConnectData(), ("203.0.113.9", 13000))
    for value in [1, 256, 0]:
        check("SetMultiFarmExeIcon(%d)" % value, app.SetMultiFarmExeIcon(value), None)
    app.StartChampionLeagueQueue()
    app.ResetChampionLeagueTime()
    check("GetChampionLeagueQueue after a reset", app.GetChampionLeagueQueue(), 0.0)


def check_picture():
    # A picture of the next drawn frame, into the data directory only.
    for path, answer in [("shot.png", 1), ("../shot.png", 0), ("/nerim-elsewhere/shot.png", 0), (5, None)]:
        check("SavePicture(%r)" % (path,), app.SavePicture(path), answer)


def check_keys():
    check("IsCanOpenRender with nothing pressed", app.IsCanOpenRender(), 0)
    appprobe.SetKey(app.DIK_LCONTROL, 1)
    check("IsCanOpenRender with control only", app.IsCanOpenRender(), 0)
    appprobe.SetKey(app.DIK_X, 1)
    check("IsCanOpenRender", app.IsCanOpenRender(), 1)
    check("IsPressed(DIK_X)", app.IsPressed(app.DIK_X), 1)
    check("IsPressed(DIK_APPS)", app.IsPressed(app.DIK_APPS), 0)
    check("IsPressed(255)", app.IsPressed(255), 0)
    for key in [256, -1, 2 ** 31 - 1]:
        raises("IsPressed(%d)" % key, lambda: app.IsPressed(key), IndexError)
    check("IsPressed()", app.IsPressed(), None)
    check("IsPressed('x'), refused rather than read as -1", app.IsPressed("x"), None)


check_table_and_constants()
check_stages_and_logo()
check_random()
check_angles()
check_centre_and_statistics()
check_switches()
check_connection_and_icon()
check_picture()
check_keys()
finish()
