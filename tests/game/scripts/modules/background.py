# background: the method table and constants, a world without a map, map A entered by WarpTest with
# its heights and view distances, the range errors, the argument errors, snow over 301 frames, map B,
# an environment file registered over the current record, and Destroy.
import background
import bgprobe

METHODS = """
IsSoftwareTiling EnableSoftwareTiling EnableSnow GlobalPositionToLocalPosition GlobalPositionToMapInfo
GetRenderShadowTime LoadMap Destroy RegisterEnvironmentData SetEnvironmentData GetCurrentMapName
GetPickingPoint BeginEnvironment EndEnvironment SetCharacterDirLight SetBackgroundDirLight Initialize Update
Render RenderPCBlocker RenderCollision RenderSky RenderCloud RenderWater RenderEffect RenderBeforeLensFlare
RenderAfterLensFlare RenderCharacterShadowToTexture RenderDungeon GetHeight SetShadowTargetLevel
SetShadowQualityLevel SetVisiblePart GetShadowMapColor SetSplatLimit GetRenderedSplatNum
GetRenderedGraphicThingInstanceNum SelectViewDistanceNum SetViewDistanceSet GetFarClip GetDistanceSetInfo
SetBGLoading SetRenderSort SetTransparentTree SetXMasTree RegisterDungeonMapName VisibleGuildArea
DisableGuildArea SetEnvironmentFog WarpTest
""".split()

CONSTANTS = {"PART_TERRAIN": 0, "PART_OBJECT": 1, "PART_CLOUD": 2, "PART_WATER": 3, "PART_TREE": 4,
             "PART_SKY": 5, "SKY_RENDER_MODE_DEFAULT": 0, "SKY_RENDER_MODE_DIFFUSE": 1,
             "SKY_RENDER_MODE_TEXTURE": 2, "SKY_RENDER_MODE_MODULATE": 3, "SKY_RENDER_MODE_MODULATE2X": 4,
             "SKY_RENDER_MODE_MODULATE4X": 5, "DISTANCE0": 0, "DISTANCE1": 1, "DISTANCE2": 2,
             "DISTANCE3": 3, "DISTANCE4": 4, "DISTANCE_SORT": 0, "TEXTURE_SORT": 1, "DAY_MODE_LIGHT": 0,
             "DAY_MODE_DARK": 1}

NO_MAP_DISTANCES = (4, 10000.0, 15000.0, 50000.0)


def frame(x, y, z):
    bgprobe.BeginFrame()
    background.Update(x, y, z)
    background.Render()
    bgprobe.EndFrame()


def check_table():
    check("methods", sorted(functions(background)), sorted(METHODS))
    check("method count", len(METHODS), 50)
    for name, value in CONSTANTS.items():
        check("constant " + name, getattr(background, name, None), value)


def check_without_a_map():
    check("distances before a map", background.GetDistanceSetInfo(), NO_MAP_DISTANCES)
    check("splats before a map", background.GetRenderedSplatNum(), (0, 0, 0.0, ""))
    check("things before a map", background.GetRenderedGraphicThingInstanceNum(), (0, 0))
    check("far clip before a map", background.GetFarClip(), 50000.0)
    check("map name before a map", background.GetCurrentMapName(), "")
    check("picking before a map", background.GetPickingPoint(), (0.0, 0.0, 0.0))
    check("white shadow before a map", background.GetShadowMapColor(100, 100), -1)
    for call in (background.Render, background.RenderSky, background.RenderWater, background.BeginEnvironment,
                 background.EndEnvironment, background.VisibleGuildArea, background.RenderCharacterShadowToTexture):
        check("%s before a map" % call.__name__, call(), None)


def check_map_a():
    background.Initialize()
    check("WarpTest into map A", background.WarpTest(1, 1), None)
    check("map A", background.GetCurrentMapName(), "alpha")
    check("map info of map B", background.GlobalPositionToMapInfo(25700, 300), ("beta", 25600, 0))
    check("map info outside", background.GlobalPositionToMapInfo(99999, 0), ("", 0, 0))
    check("local of A's base", background.GlobalPositionToLocalPosition(25700, 300), (25700, 300))
    for x, y in [(100, 100), (12800, 5000), (25000, 20000)]:
        check("height at %d, %d" % (x, y), round(background.GetHeight(x, y), 2),
              round(bgprobe.ExpectedHeight(x, y), 2))

    background.SetViewDistanceSet(0, 20000)
    check("view distance set 0", background.GetDistanceSetInfo(), (0, 10000.0, 14000.0, 20000.0))
    check("the record takes set 0", bgprobe.EnvironmentFog(), (10000.0, 14000.0, 12000.0))
    check("far clip", background.GetFarClip(), 20000.0)


def reports(what, call, text):
    # None, and the range error in the log.
    got, log = bgprobe.Reported(call)
    check(what, got, None)
    if "RuntimeError: " + text not in log:
        FAILURES.append("%s: reported %r, expected %r" % (what, log, text))


def check_range_and_argument_errors():
    parts = bgprobe.Map()["parts"]
    reports("SetVisiblePart(6, 1)", lambda: background.SetVisiblePart(6, 1), "ePart(6)<background.PART_NUM(6)")
    reports("SetVisiblePart(-1, 0)", lambda: background.SetVisiblePart(-1, 0), "ePart(-1)<background.PART_NUM(6)")
    check("parts after the refused ones", bgprobe.Map()["parts"], parts)
    background.SetVisiblePart(background.PART_SKY, 0)
    check("the sky hidden", bgprobe.Map()["parts"], parts & ~(1 << 5))
    background.SetVisiblePart(background.PART_SKY, 1)

    limit = bgprobe.Map()["splatLimit"]
    reports("SetSplatLimit(-1)", lambda: background.SetSplatLimit(-1), "background.SetSplatLimit(iSplatNum(-1)>=0)")
    check("the limit after -1", bgprobe.Map()["splatLimit"], limit)
    background.SetSplatLimit(0)
    check("SetSplatLimit(0) is taken", bgprobe.Map()["splatLimit"], 0)
    background.SetSplatLimit(limit)

    reports("SetViewDistanceSet(5, 1000)", lambda: background.SetViewDistanceSet(5, 1000),
            "background.SetViewDistanceSet(eNum(5)<background.DISTANCE_NUM(5))")
    reports("SelectViewDistanceNum(-1)", lambda: background.SelectViewDistanceNum(-1),
            "background.SelectViewDistanceNum(eNum(-1)<background.DISTANCE_NUM(5))")
    check("distances after the refused ones", background.GetDistanceSetInfo(), (0, 10000.0, 14000.0, 20000.0))
    reports("SetRenderSort(7)", lambda: background.SetRenderSort(7), "background.SetRenderSort(eSort(7)) - no such sort")
    check("sort after 7", bgprobe.Map()["sort"], 0)
    background.SetRenderSort(background.TEXTURE_SORT)
    check("texture sort", bgprobe.Map()["sort"], 1)
    background.SetRenderSort(background.DISTANCE_SORT)
    background.SetTransparentTree(1)
    check("transparent trees", bgprobe.Map()["transparentTree"], 1)

    for what, call in [("GetHeight('a', 1)", lambda: background.GetHeight("a", 1)),
                       ("GetHeight(1)", lambda: background.GetHeight(1)),
                       ("WarpTest(None, 1)", lambda: background.WarpTest(None, 1)),
                       ("LoadMap(1, 0, 0, 0)", lambda: background.LoadMap(1, 0, 0, 0)),
                       ("RegisterEnvironmentData(0)", lambda: background.RegisterEnvironmentData(0)),
                       ("SetEnvironmentFog()", lambda: background.SetEnvironmentFog()),
                       ("EnableSnow('on')", lambda: background.EnableSnow("on"))]:
        raises(what, call, TypeError)


def check_snow():
    background.EnableSnow(1)
    for i in range(300):
        frame(12800, 12800, 1000)
    check("flakes after 300 frames", bgprobe.SnowCount(), 2995)
    frame(12800, 12800, 1000)
    check("a nearly full sky gains 3", bgprobe.SnowCount(), 2998)
    patches, splats, ratio, text = background.GetRenderedSplatNum()
    counts = [int(piece) for piece in text.split()]
    check("the splat list is whole counts", text, "".join("%d " % c for c in counts))
    check("the splat list fits", len(text) <= 259, True)
    check("the splat list holds the patches drawn", len(counts) == patches or len(text) > 250, True)
    check("patches drawn", patches > 0, True)
    background.EnableSnow(0)


def check_map_b():
    check("WarpTest into map B", background.WarpTest(257, 1), None)
    check("map B", background.GetCurrentMapName(), "beta")
    check("local in B", background.GlobalPositionToLocalPosition(25700, 300), (100, 300))
    background.SetViewDistanceSet(0, 20000)
    check("a record without reserved keeps its fog", bgprobe.EnvironmentFog()[:2], (1800.0, 11600.0))
    # The current index again: the new record takes the old one's place before it is freed.
    background.RegisterEnvironmentData(0, "d:/tolv work/environment/alpha.msenv")
    check("the new record is current", bgprobe.EnvironmentFog()[:2], (1800.0, 11600.0))
    frame(100, 300, 1000)
    background.SetViewDistanceSet(0, 30000)
    check("and takes the view's fog", bgprobe.EnvironmentFog(), (15000.0, 21000.0, 18000.0))
    check("a missing file", background.RegisterEnvironmentData(1, "none.msenv"), None)
    background.SetEnvironmentData(1)
    check("an unregistered record changes nothing", bgprobe.EnvironmentFog(), (15000.0, 21000.0, 18000.0))


def check_destroy():
    check("Destroy", background.Destroy(), None)
    check("distances after Destroy", background.GetDistanceSetInfo(), NO_MAP_DISTANCES)
    check("height after Destroy", background.GetHeight(100, 100), 0.0)


check_table()
check_without_a_map()
check_map_a()
check_range_and_argument_errors()
check_snow()
check_map_b()
check_destroy()
finish()
