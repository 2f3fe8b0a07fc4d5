# The start-up script of the client tests: creates the application, runs the loop for a fixed
# number of frames and writes what the scripts saw to "results.txt"; the log lines mark the
# shutdown's order.
import app
import dbg
import systemSetting

FRAMES = 30
results = []


def note(key, value):
    results.append("%s=%s" % (key, value))


class MouseHandler(object):
    def __init__(self):
        self.frames = 0
        self.renders = 0

    def Update(self, x, y):
        self.frames += 1
        if self.frames == FRAMES:
            app.Exit()

    def Render(self):
        self.renders += 1

    def ChangeCursor(self, number):
        note("cursor_changed", number)


class Interface(object):
    def OnSaveInterfaceStatus(self):
        systemSetting.SaveWindowStatus(systemSetting.WINDOW_CHAT, 1, -2, 300, 400, 5)
        systemSetting.SaveWindowStatus(systemSetting.WINDOW_STATUS, 7, 8, 9, 10, 11)
        dbg.Tracen("test: interface status saved")


def check_module():
    names = [n for n in dir(app) if isinstance(getattr(app, n), int)]
    note("int_constants", len(names))
    note("constants", "%d %d %d %d %d" % (app.DIK_ESCAPE, app.DIK_APPS, app.ENABLE_WIKI, app.ENABLE_12ZI,
                                          app.CAMERA_TO_NEGATIVE))
    note("command_line", repr(__COMMAND_LINE__))
    note("debug", __DEBUG__)
    note("interface_config", systemSetting.isInterfaceConfig())
    note("size", "%dx%d" % (systemSetting.GetWidth(), systemSetting.GetHeight()))

    app.SetCursor(app.TALK)
    app.SetCursor(99)  # refused: the log has "Wrong Cursor Name [99]"
    note("cursor", app.GetCursor())

    app.SetCenterPosition(10.0, 20.0, 30.0)
    app.SaveCameraSetting("camera.txt")
    note("camera_loaded", app.LoadCameraSetting("camera.txt"))
    note("camera_missing", app.LoadCameraSetting("no-such-camera.txt"))
    app.SetDefaultCamera()


def main():
    app.Create("nerim-test", systemSetting.GetWidth(), systemSetting.GetHeight(), 1)
    check_module()

    mouse = MouseHandler()
    interface = Interface()
    app.SetMouseHandler(mouse)
    systemSetting.SetInterfaceHandler(interface)

    app.Loop()

    note("frames", mouse.frames)
    note("drawn", "yes" if mouse.renders > 0 else "no")
    with open("results.txt", "w") as out:
        out.write("\n".join(results) + "\n")
    dbg.Tracen("test: loop ended after %d frames" % mouse.frames)
    globals()["_kept"] = (mouse, interface)


main()
