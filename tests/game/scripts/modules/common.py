# Put before each module script: checks note what differs instead of stopping, so one run reports
# every failure; finish() writes them to "failures.txt" and marks the end in "finished.txt".
import app
import appprobe
import systemSetting

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (what, got, expected))


def raises(what, call, error, message=None):
    try:
        call()
    except error, e:
        if message is not None and str(e) != message:
            FAILURES.append("%s: raised %r, expected the message %r" % (what, str(e), message))
        return
    except Exception, e:
        FAILURES.append("%s: raised %r, expected %s" % (what, e, error.__name__))
        return
    FAILURES.append("%s: raised nothing, expected %s" % (what, error.__name__))


def functions(module):
    return set(n for n in dir(module) if callable(getattr(module, n)))


def finish():
    out = open("failures.txt", "w")
    out.write("".join(f + "\n" for f in FAILURES))
    out.close()
    open("finished.txt", "w").write("done\n")
