# systemSetting: the method table, display modes, the settings block, the login name, volumes, the
# display options and levels, the effect options, the shop range and the interface status. The
# display modes are the recording device's: one record, 1024 x 768 at 32 bits and 60 Hz.

EXPECTED_METHODS = set("""
GetFogLevel SetFogLevel GetWidth GetHeight SetInterfaceHandler DestroyInterfaceHandler ReserveResource
isInterfaceConfig SaveWindowStatus GetWindowStatus GetResolutionCount GetFrequencyCount GetCurrentResolution
GetResolution GetFrequency ApplyConfig SetConfig SaveConfig GetConfig SetSaveID isSaveID GetSaveID
GetMusicVolume GetSoundVolume SetMusicVolume SetSoundVolume IsSoftwareCursor SetViewChatFlag IsViewChat
SetAlwaysShowNameFlag IsAlwaysShowName SetShowDamageFlag IsShowDamage SetShowSalesTextFlag IsShowSalesText
SetBLEffectOption GetBLEffectOption GetShadowTargetLevel SetShadowTargetLevel GetShadowQualityLevel
SetShadowQualityLevel SetFogMode IsFogMode SetShowOutlineFlag IsShowOutline SetExtendedFOV IsExtendedFOV
SetHidePets IsHidePets SetHideMounts IsHideMounts SetHideShops IsHideShops SetHideBuffNPC IsHideBuffNPC
IsShowMobAIFlag SetShowMobAIFlag IsShowMobLevel SetShowMobLevel GetShopRangeView SetShopRangeView
SetShowCountryFlag IsShowCountryFlag SetShowEmpireFlag IsShowEmpireFlag SaveCharConfig SetShowOtherCharAttacked
IsShowOtherCharAttacked SetShowOtherCharShining IsShowOtherCharShining GetDayMode SetDayMode
""".split())
S = systemSetting


def check_table():
    check("methods", sorted(functions(S) ^ EXPECTED_METHODS), [])
    names = "STATUS INVENTORY ABILITY SOCIETY JOURNAL COMMAND QUICK GAUGE MINIMAP CHAT".split()
    check("window constants", [getattr(S, "WINDOW_" + n) for n in names], range(10))


def check_display_modes():
    check("GetWidth, GetHeight", (S.GetWidth(), S.GetHeight()), (320, 240))
    check("GetCurrentResolution", S.GetCurrentResolution(), (320, 240, 32))
    check("GetResolutionCount", S.GetResolutionCount(), 1)
    for call, expected in [(lambda: S.GetResolution(0), (1024, 768, 32)), (lambda: S.GetResolution(1), (0, 0, 0)),
                           (lambda: S.GetResolution(99), (0, 0, 0)), (lambda: S.GetResolution(-1), (0, 0, 0)),
                           (lambda: S.GetFrequencyCount(0), 1), (lambda: S.GetFrequencyCount(-1), 0),
                           (lambda: S.GetFrequencyCount(5), 0), (lambda: S.GetFrequency(0, 0), 60),
                           (lambda: S.GetFrequency(0, 5), 0), (lambda: S.GetFrequency(0, -1), 0),
                           (lambda: S.GetFrequency(-1, 0), 0), (lambda: S.GetResolution(), None)]:
        check("display mode query %r" % call.func_code.co_firstlineno, call(), expected)


def check_config():
    # WIDTH 320 HEIGHT 240 names no record: index 0, as a missing mode has always been reported.
    check("GetConfig at the start", S.GetConfig(), (0, 0, 0, 1, 1.0, 5, 3, 3))
    for args in [(0, 5, 1, 0, 0, 1, 1, 1, 1), (1, 0, 1, 0, 0, 1, 1, 1, 1), (-1, 0, 1, 0, 0, 1, 1, 1, 1)]:
        check("SetConfig%r" % (args,), S.SetConfig(*args), None)
        check("nothing changed after SetConfig%r" % (args,), (S.GetConfig(), S.GetCurrentResolution()),
              ((0, 0, 0, 1, 1.0, 5, 3, 3), (320, 240, 32)))
    check("SetConfig with eight values", S.SetConfig(0, 0, 1, 0, 0, 1, 1, 1), None)
    check("nothing changed after eight values", S.GetConfig(), (0, 0, 0, 1, 1.0, 5, 3, 3))
    check("SetConfig with a text", S.SetConfig(0, 0, "1", 0, 0, 1, 1, 1, 1), None)
    check("nothing changed after a text", S.GetConfig(), (0, 0, 0, 1, 1.0, 5, 3, 3))
    S.SetConfig(0, 0, 7, 99, 0, 200, 260, 2, 4)
    check("GetConfig after SetConfig", S.GetConfig(), (0, 0, 1, 0, -56.0, 4, 2, 4))
    check("the record's mode", S.GetCurrentResolution(), (1024, 768, 32))
    check("IsSoftwareCursor", S.IsSoftwareCursor(), 1)
    check("ApplyConfig", S.ApplyConfig(), None)
    check("SaveConfig", S.SaveConfig(), 1)
    saved = open("ravok2.cfg").read()
    check("the saved mode", ("WIDTH\t\t\t\t\t\t1024\n" in saved, "GAMMA\t\t\t\t\t\t2\n" in saved), (True, True))


def check_login_and_volumes():
    check("isSaveID at the start", (S.isSaveID(), S.GetSaveID()), (0, ""))
    S.SetSaveID(2, "other")
    check("only a flag of 1 acts", (S.isSaveID(), S.GetSaveID()), (0, ""))
    S.SetSaveID(1, "gezgin one")
    check("the name up to its first blank", (S.isSaveID(), S.GetSaveID()), (1, "gezgin"))
    S.SetSaveID(1, "x" * 40)
    check("the name cut to 19", S.GetSaveID(), "x" * 19)
    S.SetMusicVolume(0.25)
    check("GetMusicVolume", S.GetMusicVolume(), 0.25)
    for volume, fifths in [(0.6, 3), (1.0, 5), (0.0, 0), (0.99, 4)]:
        S.SetSoundVolume(volume)
        check("SetSoundVolume(%r)" % volume, S.GetSoundVolume(), fifths)


def check_options():
    only_one = [("SetViewChatFlag", "IsViewChat"), ("SetAlwaysShowNameFlag", "IsAlwaysShowName"),
                ("SetShowDamageFlag", "IsShowDamage"), ("SetShowSalesTextFlag", "IsShowSalesText"),
                ("SetFogMode", "IsFogMode"), ("SetExtendedFOV", "IsExtendedFOV"), ("SetHidePets", "IsHidePets"),
                ("SetHideMounts", "IsHideMounts"), ("SetHideBuffNPC", "IsHideBuffNPC"),
                ("SetShowMobAIFlag", "IsShowMobAIFlag"), ("SetShowMobLevel", "IsShowMobLevel")]
    for setter, getter in only_one:
        for value, expected in [(1, 1), (2, 0), (1, 1), (0, 0), (-1, 0)]:
            getattr(S, setter)(value)
            check("%s(%d)" % (setter, value), getattr(S, getter)(), expected)
    for value, expected in [(2, 1), (0, 0), (-3, 1)]:
        S.SetHideShops(value)
        check("SetHideShops(%d)" % value, S.IsHideShops(), expected)
    stored = [("SetShowCountryFlag", "IsShowCountryFlag"), ("SetShowEmpireFlag", "IsShowEmpireFlag"),
              ("SetShowOtherCharAttacked", "IsShowOtherCharAttacked"),
              ("SetShowOtherCharShining", "IsShowOtherCharShining"), ("SetShowOutlineFlag", "IsShowOutline")]
    for setter, getter in stored:
        for value, expected in [(True, 1), (False, 0), (5, 1)]:
            getattr(S, setter)(value)
            check("%s(%r)" % (setter, value), getattr(S, getter)(), expected)
    S.SetShowOutlineFlag()
    check("SetShowOutlineFlag() keeps the option", S.IsShowOutline(), 1)
    S.SetViewChatFlag()
    check("SetViewChatFlag() keeps the option", S.IsViewChat(), 0)


def check_levels():
    for setter, getter, value, expected in [
            ("SetShadowTargetLevel", "GetShadowTargetLevel", 9, 3),
            ("SetShadowTargetLevel", "GetShadowTargetLevel", -1, 0),
            ("SetShadowTargetLevel", "GetShadowTargetLevel", 2, 2),
            ("SetShadowQualityLevel", "GetShadowQualityLevel", 9, 2),
            ("SetShadowQualityLevel", "GetShadowQualityLevel", -4, 0),
            ("SetFogLevel", "GetFogLevel", 5, 2), ("SetFogLevel", "GetFogLevel", 1, 1),
            ("SetDayMode", "GetDayMode", 7, 7), ("SetDayMode", "GetDayMode", -2, -2)]:
        getattr(S, setter)(value)
        check("%s(%d)" % (setter, value), getattr(S, getter)(), expected)


def check_effect_options_and_shop_range():
    check("effect options at the start", (S.GetBLEffectOption(0), S.GetBLEffectOption(1)), (1, 1))
    S.SetBLEffectOption(1, False)
    check("SetBLEffectOption(1, False)", (S.GetBLEffectOption(0), S.GetBLEffectOption(1)), (1, 0))
    for call in [lambda: S.GetBLEffectOption(2), lambda: S.GetBLEffectOption(-1),
                 lambda: S.SetBLEffectOption(2, True), lambda: S.SetBLEffectOption(-1, False)]:
        raises("effect option %r" % call.func_code.co_firstlineno, call, ValueError, "Invalid effect option")

    check("GetShopRangeView at the start", S.GetShopRangeView(), 5000.0)
    for value, stored in [(100.0, 600.0), (7000.5, 5000.0), (1234.9, 1234.0), (600.0, 600.0), (1e30, 5000.0),
                          (-1e30, 600.0), (float("nan"), 600.0), (2000, 2000.0)]:
        S.SetShopRangeView(value)
        check("SetShopRangeView(%r)" % value, S.GetShopRangeView(), stored)
    raises("SetShopRangeView of a text", lambda: S.SetShopRangeView("far"), TypeError)
    raises("SetShopRangeView()", lambda: S.SetShopRangeView(), TypeError)
    check("the range after the refused calls", S.GetShopRangeView(), 2000.0)


def check_interface_status():
    check("isInterfaceConfig", S.isInterfaceConfig(), 0)
    S.SaveWindowStatus(S.WINDOW_CHAT, 1, -2, 300, 400, 5)
    check("GetWindowStatus(WINDOW_CHAT)", S.GetWindowStatus(S.WINDOW_CHAT), (1, -2, 300, 400, 5))
    check("GetWindowStatus(WINDOW_STATUS)", S.GetWindowStatus(S.WINDOW_STATUS), (0, 0, 0, 0, 0))
    for index in [10, -1, 2 ** 31 - 1]:
        raises("SaveWindowStatus(%d)" % index, lambda: S.SaveWindowStatus(index, 1, 2, 3, 4, 5), IndexError)
        raises("GetWindowStatus(%d)" % index, lambda: S.GetWindowStatus(index), IndexError)
    check("SaveWindowStatus with five values", S.SaveWindowStatus(S.WINDOW_CHAT, 9, 9, 9, 9), None)
    check("the record after five values", S.GetWindowStatus(S.WINDOW_CHAT), (1, -2, 300, 400, 5))

    class Handler(object):
        def OnSaveInterfaceStatus(self):
            pass
    handler = Handler()
    check("SetInterfaceHandler", S.SetInterfaceHandler(handler), None)
    check("DestroyInterfaceHandler", S.DestroyInterfaceHandler(), None)
    check("ReserveResource", S.ReserveResource(), None)


check_table()
check_display_modes()
check_config()
check_login_and_volumes()
check_options()
check_levels()
check_effect_options_and_shop_range()
check_interface_status()
finish()
