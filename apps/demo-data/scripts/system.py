# The demo's start-up script, run by the client from the root archive. For now it shows that the
# script host runs and reads the archives; it creates the application and runs its loop once the
# application module is there.
import dbg
import pack

if pack.Exist("locale/tr/locale_string.txt"):
    dbg.Tracen("Nerim demo: system.py is running, the locale texts are in the archives")
else:
    dbg.TraceError("Nerim demo: system.py is running, but the locale texts are missing")
