# Served from the test archive: runs every argument reader and the format fixing of the call glue
# over a table of script values, through the test-only module glueprobe. Each probe answers
# (reader answered, value stored, name of the error left pending or None); the value starts as the
# case's preset, so "left unchanged" shows. Mismatches are collected in FAILURES.
import glueprobe

class ByteText(str):
    pass

class Numberish(object):
    def __int__(self):
        return 42

class Floatish(object):
    def __float__(self):
        return 0.5

class OldStyle:
    pass

HELD = object()

READER_CASES = [
    # reader, arguments, index, preset, expected answer
    ("GetInteger", (1, 2), 2, 77, (False, 77, None)),
    ("GetInteger", (1, 2), -1, 77, (False, 77, None)),
    ("GetInteger", (), 0, 77, (False, 77, None)),
    ("GetInteger8", (1, 2), 2, 7, (False, 7, None)),
    ("GetInteger16", (1, 2), 2, 7, (False, 7, None)),
    ("GetByte", (1, 2), 2, 7, (False, 7, None)),
    ("GetInteger", (2.9,), 0, 0, (True, 2, None)),
    ("GetInteger", (-2.9,), 0, 0, (True, -2, None)),
    ("GetInteger", (4294967297,), 0, 0, (True, 1, None)),
    ("GetInteger", (True,), 0, 0, (True, 1, None)),
    ("GetInteger", (-1,), 0, 0, (True, -1, None)),
    ("GetInteger", (Numberish(),), 0, 0, (True, 42, None)),
    ("GetInteger", (2.0,), 0, 0, (True, 2, None)),
    ("GetInteger", (5L,), 0, 0, (True, 5, None)),
    # Of the wrong type, or a number without a 64-bit value: refused, the preset left alone; the
    # error is logged, not left pending.
    ("GetInteger", ("5",), 0, 7, (False, 7, None)),
    ("GetInteger", (u"5",), 0, 7, (False, 7, None)),
    ("GetInteger", (None,), 0, 7, (False, 7, None)),
    ("GetInteger", ((1,),), 0, 7, (False, 7, None)),
    ("GetInteger", (HELD,), 0, 7, (False, 7, None)),
    ("GetInteger", (OldStyle(),), 0, 7, (False, 7, None)),
    ("GetInteger", (float("nan"),), 0, 7, (False, 7, None)),
    ("GetInteger", (float("inf"),), 0, 7, (False, 7, None)),
    ("GetInteger", (-1e30,), 0, 7, (False, 7, None)),
    ("GetInteger", (1j,), 0, 7, (False, 7, None)),
    ("GetLong", ("5",), 0, 7, (False, 7, None)),
    ("GetUnsignedLong", (None,), 0, 7, (False, 7, None)),
    ("GetUnsignedInteger", ("5",), 0, 7, (False, 7, None)),
    ("GetInteger16", ("5",), 0, 7, (False, 7, None)),
    ("GetInteger8", (None,), 0, 7, (False, 7, None)),
    ("GetByte", ("x",), 0, 7, (False, 7, None)),
    ("GetLongLong", (2 ** 70,), 0, 5, (False, 5, None)),
    ("GetLongLong", (-2 ** 63 - 1,), 0, 5, (False, 5, None)),
    ("GetLong", (2 ** 31,), 0, 0, (True, -2 ** 31, None)),
    ("GetLongLong", (2 ** 40,), 0, 0, (True, 2 ** 40, None)),
    ("GetLongLong", (-2 ** 63,), 0, 0, (True, -2 ** 63, None)),
    ("GetUnsignedInteger", (-1,), 0, 0, (True, 2 ** 32 - 1, None)),
    ("GetUnsignedLong", (2 ** 32 + 5,), 0, 0, (True, 5, None)),
    ("GetInteger16", (65537,), 0, 0, (True, 1, None)),
    ("GetInteger16", (-1,), 0, 0, (True, 65535, None)),
    ("GetInteger8", (300,), 0, 0, (True, 44, None)),
    ("GetByte", (255,), 0, 0, (True, 255, None)),
    ("GetFloat", (1,), 0, 0.0, (True, 1.0, None)),
    ("GetFloat", (2 ** 40,), 0, 0.0, (True, float(2 ** 40), None)),
    ("GetFloat", (0.1,), 0, 0.0, (True, glueprobe.AsFloat32(0.1), None)),
    ("GetFloat", (Floatish(),), 0, 0.0, (True, 0.5, None)),
    ("GetFloat", ("x",), 0, 3.5, (False, 3.5, None)),
    ("GetFloat", (None,), 0, 3.5, (False, 3.5, None)),
    ("GetFloat", (Numberish(),), 0, 3.5, (False, 3.5, None)),
    ("GetFloat", (2 ** 2000,), 0, 3.5, (False, 3.5, None)),
    ("GetFloat", (), 0, 3.5, (False, 3.5, None)),
    ("GetBoolean", (0,), 0, True, (True, False, None)),
    ("GetBoolean", (3,), 0, False, (True, True, None)),
    ("GetBoolean", (0.5,), 0, True, (True, False, None)),
    ("GetBoolean", (-(2 ** 33),), 0, False, (True, True, None)),
    ("GetBoolean", ("",), 0, True, (False, True, None)),
    ("GetBoolean", (None,), 0, True, (False, True, None)),
    ("GetString", ("abc",), 0, "preset", (True, "abc", None)),
    ("GetString", (ByteText("sub"),), 0, "preset", (True, "sub", None)),
    ("GetString", ("a\0b",), 0, "preset", (True, "a", None)),
    ("GetString", (u"x",), 0, "preset", (False, "preset", None)),
    ("GetString", (5,), 0, "preset", (False, "preset", None)),
    ("GetString", ("abc",), 1, "preset", (False, "preset", None)),
    ("GetObject", (HELD,), 0, None, (True, HELD, None)),
    ("GetObject", (HELD,), 1, None, (False, None, None)),
]

# Kinds: 0 as is, 1 int and narrower, 2 unsigned int, 3 long/long long, 4 unsigned long, 5 pointer.
FORMAT_CASES = [
    # format, kinds, expected format, expected to be the given text itself
    ("(ii)", (1, 1), "(ii)", True),
    ("(l)", (1,), "(i)", False),
    ("n", (1,), "i", False),
    ("L", (1,), "i", False),
    ("k", (1,), "I", False),
    ("K", (2,), "I", False),
    ("i", (3,), "L", False),
    ("L", (5,), "L", True),
    ("(s#i)", (5, 2, 1), "(s#i)", True),
    ("lnLkKbBhHiI", (1,) * 11, "iiiIIbBhHiI", False),
    ("lnLkKbBhHiI", (2,) * 11, "IIIIIbBhHiI", False),
    ("lnLkKbBhHiI", (3,) * 11, "LLLLLLLLLLL", False),
    ("lnLkKbBhHiI", (5,) * 11, "LLLLLLLLLLL", False),
    ("lnLkKbBhHiI", (4,) * 11, "KKKKKKKKKKK", False),
    ("lnLkKbBhHiI", (0,) * 11, "lnLkKbBhHiI", True),
    ("{s:l,s:k}", (0, 1, 0, 3), "{s:i,s:L}", False),
    ("[O&i]", (0, 0, 3), "[O&L]", False),
    ("N&S&l", (0, 0, 0, 0, 1), "N&S&i", False),
    ("z#t#u#l", (0, 0, 0, 0, 0, 0, 1), "z#t#u#i", False),
    ("fdcl", (0, 0, 0, 1), "fdci", False),
    ("(ll)", (1,), "(il)", False),
    ("l", (), "l", True),
    ("", (), "", True),
    ("\t ( l , l )", (1, 1), "\t ( i , i )", False),
]

FAILURES = []
CHECKED = [0]

def check(label, got, expected):
    CHECKED[0] += 1
    if got != expected:
        FAILURES.append("%s: got %r, expected %r" % (label, got, expected))

for reader, arguments, index, preset, expected in READER_CASES:
    check("%s%r[%d]" % (reader, arguments, index), glueprobe.Read(reader, arguments, index, preset), expected)

for format, kinds, expected, same in FORMAT_CASES:
    check("FixFormat(%r, %r)" % (format, kinds), glueprobe.FixFormat(format, kinds), (expected, same))

# A format rewritten on this thread stays valid only until the next rewrite; an unchanged one is
# never copied, so a long format does not disturb an earlier answer.
long_format = "(" + "i" * 300 + "l)"
check("long FixFormat", glueprobe.FixFormat(long_format, (1,) * 301), ("(" + "i" * 301 + ")", False))
