# app: the locale, the locale-address file, text files, the safe file write, files on disk and in
# the packs, image sizes, text measures and the text cipher.


def check_locale():
    for name, value in [("GetLocaleServiceName", app.GetLocaleServiceName()), ("GetLocaleName", app.GetLocaleName()),
                        ("GetLocalePath", app.GetLocalePath())]:
        check("type of " + name, type(value), str)
    app.ForceSetLocale("de", "locale/de")
    check("forced locale", (app.GetLocaleName(), app.GetLocalePath()), ("de", "locale/de"))
    check("SetSELMARA has no effect", (app.SetSELMARA(1), app.IsSELMARA()), (None, 0))

    open("loca.cfg", "w").write("1254 tr\n")
    check("GetReloadLocale at the start", app.GetReloadLocale(), 0)
    app.ReloadLocaConfig()
    check("no reload while the switch is off", app.GetLocaleName(), "de")
    app.SetReloadLocale(True)
    check("GetReloadLocale", app.GetReloadLocale(), 1)
    app.ReloadLocaConfig()
    check("reloaded locale", (app.GetLocaleName(), app.GetDefaultCodePage()), ("tr", 1254))
    app.SetReloadLocale(False)


def check_locale_addr():
    payload = "1\t203.0.113.5\t13000\n2\t203.0.113.6\t13001\n\x00binary\xff"
    appprobe.SealLocaleAddr("addr.bin", len(payload), payload)
    check("LoadLocaleAddr", app.LoadLocaleAddr("addr.bin"), payload)
    # The deciphered bytes run to the next 8-byte block: 4 for the length, the payload, padding.
    room = (4 + len(payload) + 7) // 8 * 8 - 4
    for length, expected in [(0, ""), (room, payload + "\x00" * (room - len(payload))), (room + 1, None),
                             (2 ** 32 - 1, None)]:
        appprobe.SealLocaleAddr("addr.bin", length, payload)
        check("LoadLocaleAddr with the stored length %d" % length, app.LoadLocaleAddr("addr.bin"), expected)
    check("LoadLocaleAddr of a missing file", app.LoadLocaleAddr("no-such.bin"), None)
    big = open("big.bin", "wb")
    big.write("\x00" * (1024 * 1024 + 8))
    big.close()
    check("LoadLocaleAddr of a file above the cap", app.LoadLocaleAddr("big.bin"), None)
    check("LoadLocaleAddr()", app.LoadLocaleAddr(), None)


def check_text_files():
    open("lines.txt", "wb").write("one\ntwo\r\nthree")
    handle = app.OpenTextFile("lines.txt")
    other = app.OpenTextFile("missing.txt")
    check("handles differ", handle != other and handle != 0, True)
    check("line count", app.GetTextFileLineCount(handle), 3)
    for index, line in [(0, "one"), (1, "two"), (2, "three"), (3, ""), (-1, ""), (2 ** 31 - 1, "")]:
        check("line %d" % index, app.GetTextFileLine(handle, index), line)
    check("a missing file has no lines", app.GetTextFileLineCount(other), 0)
    check("CloseTextFile", app.CloseTextFile(handle), None)
    check("a closed handle reads as empty", (app.GetTextFileLineCount(handle), app.GetTextFileLine(handle, 0)),
          (0, ""))
    check("closing twice", app.CloseTextFile(handle), None)
    check("CloseTextFile(0)", app.CloseTextFile(0), None)
    check("a made-up handle", app.GetTextFileLineCount(123456789), 0)
    app.CloseTextFile(other)


def check_atomic_write():
    def content(name):
        return open(name, "rb").read()

    cases = [
        # path, the same path in UTF-8, data, result, content after
        (u"out.txt", "out.txt", "bytes\x00\xff", True, "bytes\x00\xff"),
        (u"out.txt", "out.txt", u"\u00e7a\u011f", True, "\xc3\xa7a\xc4\x9f"),
        (u"out.txt", "out.txt", "", True, ""),
        (u"d\u00e9j\u00e0.txt", "d\xc3\xa9j\xc3\xa0.txt", "x", True, "x"),
    ]
    for path, name, data, result, after in cases:
        check("AtomicWriteFile(%r, %r)" % (path, data), app.AtomicWriteFile(path, data), result)
        check("content of %r" % name, content(name), after)
        check("no temporary file beside %r" % name, app.IsFileExist(name + ".tmp"), 0)

    check("into a missing directory", app.AtomicWriteFile(u"missing/dir/out.txt", "x"), False)
    check("nothing left in the missing directory",
          (app.IsFileExist("missing/dir/out.txt.tmp"), app.IsFileExist("missing")), (0, 0))
    app.AtomicWriteFile(u"adir/keep.txt.tmp", "x")  # fails: no directory "adir" either
    open("target.txt", "w").write("old")
    check("over a file", app.AtomicWriteFile(u"target.txt", "new"), True)
    check("the file was replaced", content("target.txt"), "new")

    raises("a byte-string path", lambda: app.AtomicWriteFile("out.txt", "x"), TypeError,
           "AtomicWriteFile path must be unicode")
    raises("an integer as data", lambda: app.AtomicWriteFile(u"out.txt", 5), TypeError,
           "AtomicWriteFile data must be string or unicode")
    check("a missing argument", app.AtomicWriteFile(u"out.txt"), None)
    check("the file after the refused calls", content("out.txt"), "")


def check_files():
    for name in ["a.lst", "b.lst"]:
        open(name, "w").write("x")
    check("GetFileList", sorted(app.GetFileList("*.lst")), ["a.lst", "b.lst"])
    check("GetFileList of nothing", app.GetFileList("*.none"), [])
    check("IsExistFile of a loose file", app.IsExistFile("lines.txt"), 1)
    check("IsExistFile of a missing file", app.IsExistFile("none.txt"), 0)
    check("IsFileExist", (app.IsFileExist("lines.txt"), app.IsFileExist("none.txt")), (1, 0))

    # A 3 x 2 bitmap: the file header, the info header, and 2 rows of 3 pixels padded to 12 bytes.
    def le(value, size):
        return "".join(chr((value >> (8 * i)) & 0xFF) for i in range(size))
    pixels = "\x00" * 24
    bmp = ("BM" + le(54 + len(pixels), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(3, 4) + le(2, 4) + le(1, 2) +
           le(24, 2) + le(0, 4) + le(len(pixels), 4) + le(0, 16) + pixels)
    open("image.bmp", "wb").write(bmp)
    for path, info in [("image.bmp", (1, 3, 2)), ("lines.txt", (0, 0, 0)), ("none.bmp", (0, 0, 0))]:
        check("GetImageInfo(%r)" % path, app.GetImageInfo(path), info)

    open("run_me.py", "w").write("RAN_FROM_FILE = 7\n")
    check("RunPythonFile", app.RunPythonFile("run_me.py"), 1)
    check("what the file ran", globals().get("RAN_FROM_FILE"), 7)
    check("RunPythonFile of a missing file", app.RunPythonFile("none.py"), 0)


def check_text_measures():
    for text, length in [("abc", 4), ("", 1), ("a b\tc", 6)]:
        check("GetTextLength(%r)" % text, app.GetTextLength(text), length)
    check("GetTextLength()", app.GetTextLength(), 0)
    check("GetTextWidth()", app.GetTextWidth(), 0)
    check("GetTextWidth('')", app.GetTextWidth(""), 0)
    one, two = app.GetTextWidth("Wi"), app.GetTextWidth("WiWi")
    check("a width", one > 0, True)
    check("widths add up, each rounded up", two - 2 * one in (-1, 0), True)
    check("SetDefaultFontName", app.SetDefaultFontName("DejaVu Sans:24"), None)
    check("the new font is larger", app.GetTextWidth("Wi") > one, True)
    check("SetGuildSymbolPath", app.SetGuildSymbolPath("20"), None)
    # The guild marks' prefix: the text before its first ".tga", or all of it; one too long for the
    # whole file name is refused and the one before kept.
    for path, name in [("mark/10/guild.tga", "mark/mark/10/guild_4.tga"), ("tw", "mark/tw_4.tga"),
                       ("a.tga.tga", "mark/a_4.tga"), ("x" * 300, "mark/a_4.tga")]:
        check("SetGuildMarkPath(%r)" % path[:20], app.SetGuildMarkPath(path), None)
        check("its file name", appprobe.MarkImageFilename(4), name)
    check("SetGuildMarkPath()", app.SetGuildMarkPath(), None)


def check_cipher():
    key = appprobe.DefaultCipherKey()
    texts = ["", "a", "ab", "abc", "player-one|secret=1", "\x01\x7f\x80\xff" * 9, "x" * 100]
    for text in texts:
        sealed = app.EncryptText(text, "k1")
        check("length of the sealed %r" % text, len(sealed), (len(text) + 2) // 3 * 4)
        check("round trip of %r" % text, app.DecryptText(sealed, "k1"), text)
        check("the default key for %r" % text, app.EncryptText(text), app.EncryptText(text, key))
    check("one byte", app.EncryptText("a")[2:], "==")
    check("two bytes", (app.EncryptText("ab")[2] != "=", app.EncryptText("ab")[3]), (True, "="))
    # The key follows the 19 characters of the prefix, so only a longer text shows it.
    long_text = "a text longer than the prefix"
    check("keys differ", app.EncryptText(long_text, "k1") != app.EncryptText(long_text, "k2"), True)
    check("a key that is not a text is the default",
          app.EncryptText("text", 5), app.EncryptText("text"))
    sealed = app.EncryptText("line breaks are skipped", "k")
    wrapped = sealed[:4] + "\r\n" + sealed[4:10] + " \t" + sealed[10:]
    check("breaks and blanks", app.DecryptText(wrapped, "k"), "line breaks are skipped")
    check("up to the first zero byte", app.DecryptText(app.EncryptText("ab\x00cd")), "ab")
    check("EncryptText()", app.EncryptText(), None)
    check("DecryptText(5)", app.DecryptText(5), None)


check_locale()
check_locale_addr()
check_text_files()
check_atomic_write()
check_files()
check_text_measures()
check_cipher()
finish()
