# Script objects that native code calls by method name.
class Handler(object):
    def __init__(self):
        self.kept = object()
        self.calls = []

    def RetNone(self, *args):
        return None

    def RetZero(self, *args):
        return 0

    def RetOne(self, *args):
        self.calls.append(("RetOne", len(args)))
        return 1

    def RetFloat(self, *args):
        return 0.5

    def RetBig(self, *args):
        return 2 ** 40

    def RetString(self, *args):
        return "s"

    def RetKept(self, *args):
        return self.kept

    def Raise(self, *args):
        raise RuntimeError("boom %d" % len(args))

    NotCallable = 5


class OldStyleHandler:
    def RetOne(self, *args):
        return 1


class ErrorWriter(object):
    # What the game's start-up script puts in sys.stderr: the interpreter's error printing goes to
    # the exception sender and to the log.
    def write(self, text):
        import glueprobe
        glueprobe.ReportError(text)
