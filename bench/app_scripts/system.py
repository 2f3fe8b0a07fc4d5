# The start-up script of the client's start-up benchmark: marks the wall-clock time of the second
# frame's update (the first frame has been presented by then) and the resident memory after 100
# frames in "bench.txt", then ends the run.
import time

import app
import systemSetting


def resident_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4


class MouseHandler(object):
    def __init__(self):
        self.frames = 0
        self.marks = []

    def Update(self, x, y):
        self.frames += 1
        if self.frames == 2:
            self.marks.append("first_frame=%.6f" % time.time())
        if self.frames == 100:
            self.marks.append("resident_kib=%d" % resident_kib())
            app.Exit()

    def Render(self):
        pass


app.Create("Nerim", systemSetting.GetWidth(), systemSetting.GetHeight(), 1)
mouse = MouseHandler()
app.SetMouseHandler(mouse)
app.Loop()
with open("bench.txt", "w") as out:
    out.write("\n".join(mouse.marks) + "\n")
